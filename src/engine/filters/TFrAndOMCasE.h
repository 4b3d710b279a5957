#pragma once

#include "engine/TextFilter.h"

#include <array>
#include <cstdint>
#include <optional>

// Puts each letter of a fixed list (a-z and 91 accented or other Latin
// lower-case letters, with their capitals) in upper or lower case at random,
// one coin toss per letter. Every other character, digits, punctuation, Greek
// and Cyrillic letters and look-alikes such as the Kelvin sign included, stays.
class TFrAndOMCasE : public TextFilter
{
public:
    TFrAndOMCasE();

    // The letters that the filter changes, in lower case: 117 characters.
    static constexpr std::u32string_view kLetters =
        U"abcdefghijklmnopqrstuvwxyzáàâäãåāąăéèêëēęěĕėíìîïĭįıóòôöõōőŏúùûüūűŭũųñćčĉċďđĝğġģĥħĵķĸłľĺļŀńňņŉŋŕřŗśšşŝșťţŧțŵýŷžżźÿçæœø";

    // With a seed, every run starts its random source from it, so tests can
    // predict the result; without one (the default), every run is seeded anew.
    void setSeed(std::optional<std::uint64_t> seed) { seed_ = seed; }

    // True for the listed letters and their capitals.
    bool isRandomCaseLetter(char32_t c) const;

protected:
    std::string Transformation(std::string_view text) override;

private:
    // Every listed letter and its capital lies below U+0800 (at most two
    // UTF-8 bytes); for each such code point: whether it is one, and its lower
    // and upper case.
    struct Entry
    {
        bool member = false;
        char16_t lower = 0;
        char16_t upper = 0;
    };
    static constexpr std::size_t kTableSize = 0x800;
    std::array<Entry, kTableSize> table_{};
    std::optional<std::uint64_t> seed_;
};
