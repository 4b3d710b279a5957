#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace StringMethods {

// Offset of the first carriage return or line feed at or after `i`, or the
// size of the text: eight bytes at a time, since the filters that work on line
// ends pass over every byte of large texts.
inline std::size_t FindLineEnd(std::string_view text, std::size_t i)
{
    const char* s = text.data();
    const std::size_t n = text.size();
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        const std::uint64_t cr = w ^ 0x0D0D0D0D0D0D0D0Dull;
        const std::uint64_t lf = w ^ 0x0A0A0A0A0A0A0A0Aull;
        const std::uint64_t zero =
            ((cr - 0x0101010101010101ull) & ~cr) | ((lf - 0x0101010101010101ull) & ~lf);
        if (zero & 0x8080808080808080ull) break;
    }
    while (i < n && s[i] != '\r' && s[i] != '\n')
        ++i;
    return i;
}

} // namespace StringMethods
