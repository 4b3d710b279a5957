#include "engine/filters/PlainReplace.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Needles up to this long are looked for sixteen places at a time.
constexpr std::size_t kShortNeedle = 16;

// The first occurrence of `what` (not empty) in `text` at or after `from`.
// glibc's memmem runs in linear time (two-way for long needles) and skips
// ahead many bytes at a time, where a first-byte scan followed by a compare
// would stop at every first byte and can go quadratic.
std::size_t Find(std::string_view text, std::string_view what, std::size_t from)
{
    if (from > text.size() || text.size() - from < what.size()) return std::string_view::npos;
    const char* s = text.data();
    const std::size_t m = what.size();
#if defined(__SSE2__)
    // A short needle (the ellipsis filters' three bytes) is found faster by
    // the places where both its first and its last byte stand, sixteen at a
    // time; only those are compared whole, at most 16 bytes each, so the time
    // stays linear in the text.
    if (m >= 2 && m <= kShortNeedle) {
        const __m128i first = _mm_set1_epi8(what[0]);
        const __m128i last = _mm_set1_epi8(what[m - 1]);
        std::size_t i = from;
        for (; i + (m - 1) + 16 <= text.size(); i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
            auto places = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            for (; places != 0; places &= places - 1) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(places));
                if (std::memcmp(s + at + 1, what.data() + 1, m - 2) == 0) return at;
            }
        }
        from = i;
        if (text.size() - from < m) return std::string_view::npos;
    }
#endif
    const void* at = ::memmem(s + from, text.size() - from, what.data(), m);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s) : std::string_view::npos;
}
} // namespace

std::string PlainReplaceAll(std::string_view text, std::string_view what, std::string_view with, std::size_t* count)
{
    if (count) *count = 0;
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(what.size() >= with.size() ? text.size() : text.size() + text.size() / 8);
    std::size_t i = 0;
    std::size_t found = 0;
    for (std::size_t p = Find(text, what, 0); p != std::string_view::npos; p = Find(text, what, i)) {
        out.append(text.substr(i, p - i));
        out.append(with);
        i = p + what.size();
        ++found;
    }
    out.append(text.substr(i));
    if (count) *count = found;
    return out;
}
