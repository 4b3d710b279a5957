#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The character table of the upside-down and mirror filters: a code point to
// the one character that replaces it. Keys match by value only.
class ConversionTable
{
public:
    // `entries` in the order in which they are defined; each value is one
    // character in UTF-8. A key given twice keeps its first value.
    ConversionTable(std::initializer_list<std::pair<char32_t, std::string_view>> entries);

    bool HasKey(char32_t c) const;
    // The replacement of `c`; empty when it has none.
    std::string_view Value(char32_t c) const;
    std::size_t Count() const { return entries_.size(); }
    const std::vector<std::pair<char32_t, std::string>>& Entries() const { return entries_; }

    // The characters of `text` from the last to the first, each replaced when
    // the table has it. Characters are those of the backward character walk,
    // so bytes that are not UTF-8 come out unchanged, each exactly once.
    std::string ConvertReversed(std::string_view text) const;

private:
    // Every ASCII character's output (itself when it has no entry), so that
    // the common case needs no test.
    struct Ascii
    {
        std::array<char, 4> bytes{};
        std::uint8_t length = 1;
    };
    std::array<Ascii, 128> ascii_{};
    std::unordered_map<char32_t, std::size_t> others_;  // keys beyond ASCII
    std::vector<std::pair<char32_t, std::string>> entries_;
};
