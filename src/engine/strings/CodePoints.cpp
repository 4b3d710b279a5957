#include "engine/strings/CodePoints.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodePoints {

namespace {

// The bytes of eight that start a code point: those that do not continue one
// (10xxxxxx), summed a byte at a time by one multiplication.
int Leads8(const char* p)
{
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    const std::uint64_t continuing = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
    return 8 - static_cast<int>((continuing * 0x0101010101010101ull) >> 56);
}

} // namespace

std::size_t ByteOffset(std::string_view utf8, std::int64_t n)
{
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (end - p >= 8) {
        const int leads = Leads8(p);
        if (leads > n)
            break;
        n -= leads;
        p += 8;
    }
    for (; p < end; ++p) {
        if (!Utf8::IsContinuation(static_cast<unsigned char>(*p))) {
            if (n <= 0)
                break;
            --n;
        }
    }
    return static_cast<std::size_t>(p - utf8.data());
}

std::size_t ByteOffsetFromEnd(std::string_view utf8, std::int64_t n)
{
    const char* begin = utf8.data();
    const char* q = begin + utf8.size();
    while (q - begin >= 8) {
        const int leads = Leads8(q - 8);
        if (leads >= n)
            break;
        n -= leads;
        q -= 8;
    }
    while (n > 0 && q > begin) {
        --q;
        if (!Utf8::IsContinuation(static_cast<unsigned char>(*q)))
            --n;
    }
    return static_cast<std::size_t>(q - begin);
}

std::int64_t Count(std::string_view utf8)
{
    // Whole texts are counted (a filter's result, an undo record): sixteen
    // bytes at a time, each byte's "starts a code point" added up in a byte
    // lane for up to 255 blocks before the lanes are summed.
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    // As signed bytes, continuation bytes (0x80 to 0xBF) are -128 to -65.
    const __m128i continuation = _mm_set1_epi8(-65);
    while (i + 16 <= utf8.size()) {
        __m128i lanes = _mm_setzero_si128();
        for (int block = 0; block < 255 && i + 16 <= utf8.size(); ++block, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpgt_epi8(v, continuation));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < utf8.size(); ++i)
        count += !Utf8::IsContinuation(static_cast<unsigned char>(utf8[i]));
    return static_cast<std::int64_t>(count);
}

std::int64_t Count(std::u16string_view utf16)
{
    const auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::size_t pairs = 0;
    for (std::size_t i = 1; i < utf16.size(); ++i)
        pairs += (isLow(utf16[i]) && isHigh(utf16[i - 1])) ? 1 : 0;
    return static_cast<std::int64_t>(utf16.size() - pairs);
}

} // namespace CodePoints
