#pragma once

#include "engine/strings/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Positions and lengths of the program's texts count Unicode code points,
// whether the text is held as UTF-8 (the engine, the undo records) or as
// UTF-16 (Qt's widgets). This is the one count of both, so that a position
// names the same character on either side.
namespace CodePoints {

// Every byte that is not a continuation byte counts: an ill-formed lead byte
// counts as one character, a stray continuation byte as none.
std::int64_t Count(std::string_view utf8);
// A high surrogate followed by a low one counts as one character; a lone
// surrogate of either half counts as one, as the U+FFFD it is written as in
// UTF-8.
std::int64_t Count(std::u16string_view utf16);

// The byte offset of the code point that starts `n` code points into `utf8`
// (its size when it has fewer), counting as Count does.
std::size_t ByteOffset(std::string_view utf8, std::int64_t n);
// The byte offset of the code point that has `n` code points from it to the
// end of `utf8` (0 when it has fewer).
std::size_t ByteOffsetFromEnd(std::string_view utf8, std::int64_t n);

// What two texts share at their start and at their end, in whole code points
// and never overlapping: the prefix and suffix that a replacement leaves as
// they were.
struct CommonEnds
{
    std::size_t prefixBytes = 0;
    std::size_t suffixBytes = 0;
    std::int64_t prefixCodePoints = 0;
    std::int64_t suffixCodePoints = 0;
};

inline CommonEnds FindCommonEnds(std::string_view a, std::string_view b)
{
    const auto startsCodePoint = [](std::string_view t, std::size_t i) {
        return i >= t.size() || !Utf8::IsContinuation(static_cast<unsigned char>(t[i]));
    };
    const std::size_t limit = a.size() < b.size() ? a.size() : b.size();
    // Eight bytes at a time while they agree, then byte by byte.
    std::size_t p = 0;
    while (p + 8 <= limit && std::memcmp(a.data() + p, b.data() + p, 8) == 0)
        p += 8;
    while (p < limit && a[p] == b[p])
        ++p;
    while (p > 0 && !(startsCodePoint(a, p) && startsCodePoint(b, p)))
        --p;
    std::size_t s = 0;
    while (s + 8 <= limit - p && std::memcmp(a.data() + a.size() - s - 8, b.data() + b.size() - s - 8, 8) == 0)
        s += 8;
    while (s < limit - p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    while (s > 0 && !(startsCodePoint(a, a.size() - s) && startsCodePoint(b, b.size() - s)))
        --s;
    CommonEnds ends;
    ends.prefixBytes = p;
    ends.suffixBytes = s;
    ends.prefixCodePoints = Count(a.substr(0, p));
    ends.suffixCodePoints = Count(a.substr(a.size() - s));
    return ends;
}

} // namespace CodePoints
