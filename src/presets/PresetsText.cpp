/*
 * Wraps the Utf8 and CaseFold helpers for preset names and texts, and adds a strict parser for the
 * index in a key.
 */
#include "presets/PresetsText.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/Utf8.h"


namespace PresetsText
{
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& pos)
{
    if (pos >= s.size())
        return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[pos]);
    // A byte of 0x80 or above cannot stand alone, so a length of 1 marks a malformed sequence;
    // returning here leaves pos unmoved.
    if (b0 >= 0x80 && Utf8::ValidSequenceLength(s, pos) == 1)
        return std::nullopt;
    return Utf8::Decode(s, pos);
}

void AppendUtf8(std::string& out, char32_t c) { Utf8::Append(out, c); }

bool IsValidUtf8(std::string_view s) { return Utf8::IsValid(s); }

std::string ReplaceInvalidUtf8(std::string_view s) { return Utf8::Sanitize(s); }

bool SameName(std::string_view a, std::string_view b)
{
    return a == b || CaseFold::Fold(a) == CaseFold::Fold(b);
}
std::optional<std::int32_t> ParseActionIndex(std::string_view digits)
{
    // Ten digits are enough for 2147483647 and keep value far below the Int64 limit; "2147483648"
    // passes the loop and is refused by the range check after it.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > 0x7FFFFFFF)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}
} // namespace PresetsText
