#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace StringMethods {

// Offset of the first carriage return or line feed at or after `i`, or the
// size of the text: sixteen bytes at a time, since the filters that work on
// line ends pass over every byte of large texts.
inline std::size_t FindLineEnd(std::string_view text, std::size_t i)
{
    const char* s = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const auto ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        if (ends != 0) return i + static_cast<std::size_t>(__builtin_ctz(ends));
    }
#else
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        const std::uint64_t cr = w ^ 0x0D0D0D0D0D0D0D0Dull;
        const std::uint64_t lf = w ^ 0x0A0A0A0A0A0A0A0Aull;
        const std::uint64_t zero =
            ((cr - 0x0101010101010101ull) & ~cr) | ((lf - 0x0101010101010101ull) & ~lf);
        if (zero & 0x8080808080808080ull) break;
    }
#endif
    while (i < n && s[i] != '\r' && s[i] != '\n')
        ++i;
    return i;
}

} // namespace StringMethods
