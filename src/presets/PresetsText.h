#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers shared by the preset files and the preset list.
namespace PresetsText
{
// One code point of well-formed UTF-8 at `pos`, advancing `pos` past it; nothing
// (and `pos` unchanged) when the bytes there are not a shortest-form sequence of
// a Unicode scalar value.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& pos);

void AppendUtf8(std::string& out, char32_t c);

bool IsValidUtf8(std::string_view s);

// The text with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD, so that bytes from a file never reach the engine unvalidated.
std::string ReplaceInvalidUtf8(std::string_view s);

// Two names are the same name when their case-folded forms are equal
// (CaseFold::Fold).
bool SameName(std::string_view a, std::string_view b);

// The number written by a key prefix: decimal digits without sign, blanks or
// leading zeros ("0", "7", "12"), within Int32; nothing for any other text.
std::optional<std::int32_t> ParseActionIndex(std::string_view digits);
} // namespace PresetsText
