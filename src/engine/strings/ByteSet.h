#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A few bytes looked for in a large text, sixteen bytes at a time: the
// filters that work only near some marks (punctuation, quotes) pass over
// every byte of the text to find those.
class ByteSet
{
public:
    explicit ByteSet(std::string_view bytes)
    {
        for (char c : bytes)
            is_[static_cast<unsigned char>(c)] = true;
#if defined(__SSE2__)
        count_ = bytes.size() <= kMost ? bytes.size() : 0;  // more: byte by byte
        for (std::size_t k = 0; k < count_; ++k)
            vectors_[k] = _mm_set1_epi8(bytes[k]);
#endif
    }

    // Offset of the first of the bytes at or after `pos`, or the size of the text.
    std::size_t next(std::string_view text, std::size_t pos) const
    {
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
#if defined(__SSE2__)
        if (count_ > 0) {
            for (; pos + 16 <= n; pos += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
                __m128i hits = _mm_cmpeq_epi8(block, vectors_[0]);
                for (std::size_t k = 1; k < count_; ++k)
                    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, vectors_[k]));
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
                if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
            }
        }
#endif
        while (pos < n && !is_[s[pos]])
            ++pos;
        return pos;
    }

private:
    bool is_[256] = {};
#if defined(__SSE2__)
    static constexpr std::size_t kMost = 8;
    __m128i vectors_[kMost];
    std::size_t count_ = 0;
#endif
};
