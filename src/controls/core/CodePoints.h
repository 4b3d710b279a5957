#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Positions and lengths of the text controls count Unicode code points. These
// helpers measure UTF-8 text in code points without decoding it: every byte
// that is not a continuation byte starts a code point.
namespace CodePoints {

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

inline std::int64_t Count(std::string_view utf8)
{
    std::int64_t n = 0;
    for (const char c : utf8)
        n += IsContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return n;
}

// The byte offset of code point `index` (clamped to the end of the text).
inline std::size_t ByteOffset(std::string_view utf8, std::int64_t index)
{
    if (index <= 0)
        return 0;
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(utf8[i]))) {
            if (seen == index)
                return i;
            ++seen;
        }
    }
    return utf8.size();
}

// `count` code points from `start`, clamped to the text.
inline std::string_view Mid(std::string_view utf8, std::int64_t start, std::int64_t count)
{
    const std::size_t from = ByteOffset(utf8, start);
    const std::string_view rest = utf8.substr(from);
    return rest.substr(0, ByteOffset(rest, count));
}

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
        return i >= t.size() || !IsContinuation(static_cast<unsigned char>(t[i]));
    };
    const std::size_t limit = a.size() < b.size() ? a.size() : b.size();
    std::size_t p = 0;
    while (p < limit && a[p] == b[p])
        ++p;
    while (p > 0 && !(startsCodePoint(a, p) && startsCodePoint(b, p)))
        --p;
    std::size_t s = 0;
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
