/*
 * Converts UTF-16 to UTF-8 and answers questions about UTF-16 input: whether its surrogates pair
 * up and which byte order raw bytes probably have. ToUtf8 works in two passes, first measuring
 * with Utf8Length, then filling a string of that size through Encode. The two passes must
 * therefore classify every unit alike, or the buffer would be overrun or keep stray zero bytes. No
 * state is kept between calls.
 */
#include "engine/strings/Utf16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Utf16 {

namespace {

// Whether the eight units at p are all ASCII (most of most texts): such runs
// go eight at a time.
bool Ascii8(const char16_t* p)
{
    // Copying into integers avoids any alignment demand on p. The mask covers bits 7 to 15 of each
    // unit, so one unit of 0x80 or more makes the result nonzero.
    std::uint64_t a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 4, sizeof b);
    return ((a | b) & 0xFF80FF80FF80FF80ull) == 0;
}

} // namespace

bool IsValid(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A pair takes two steps, one here and one in the loop header, so its low half is never
        // tested as a lone surrogate.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        else if (IsHighSurrogate(c) || IsLowSurrogate(c))
            return false;
    }
    return true;
}

std::size_t Utf8Length(std::u16string_view text)
{
    const char16_t* p = text.data();
    const std::size_t n = text.size();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (i + 8 <= n && Ascii8(p + i)) {
            bytes += 8;
            i += 8;
        }
        // The block loop can end exactly at n, where reading p[i] would pass the end.
        if (i == n)
            break;
        const char16_t c = p[i];
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(p[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // a lone surrogate is written as U+FFFD
        }
    }
    return bytes;
}

char* Encode(std::u16string_view text, char* o)
{
    const char16_t* p = text.data();
    const std::size_t n = text.size();
    const auto put3 = [&o](char32_t c) {
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    };
    std::size_t i = 0;
    while (i < n) {
#ifdef __SSE2__
        // Sixteen ASCII units at a time, narrowed to bytes in one step.
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
            const __m128i over = _mm_and_si128(_mm_or_si128(a, b), high);
            // A unit without high bits compares as all ones, so only a full mask means sixteen
            // ASCII units.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF)
                break;
            // The packing saturates, but values below 0x80 pass through unchanged.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
            o += 16;
            i += 16;
        }
#endif
        while (i + 8 <= n && Ascii8(p + i)) {
            for (std::size_t k = 0; k < 8; ++k)
                o[k] = static_cast<char>(p[i + k]);
            o += 8;
            i += 8;
        }
        if (i == n)
            break;
        const char16_t c = p[i++];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (IsHighSurrogate(c) && i < n && IsLowSurrogate(p[i])) {
            // Here i already points at the low half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written as F0 9F 98 80.
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (p[i] - 0xDC00);
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            put3(0xFFFD); // a lone surrogate
        } else {
            put3(c);
        }
    }
    return o;
}

bool LooksLittleEndian(std::string_view bytes)
{
    // The division drops an odd last byte, keeping 2 * k + 1 in range.
    const std::size_t units = std::min(bytes.size(), kByteOrderSample) / 2;
    std::size_t zerosFirst = 0;
    std::size_t zerosSecond = 0;
    for (std::size_t k = 0; k < units; ++k) {
        zerosFirst += bytes[2 * k] == '\0';
        zerosSecond += bytes[2 * k + 1] == '\0';
    }
    return zerosSecond > zerosFirst;
}

std::string ToUtf8(std::u16string_view text)
{
    // Sized exactly: a record may keep the string a long time.
    std::string out(Utf8Length(text), '\0');
    // Encode adds no terminator and needs none, since the string keeps its own.
    Encode(text, out.data());
    return out;
}

} // namespace Utf16
