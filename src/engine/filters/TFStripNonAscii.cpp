#include "engine/filters/TFStripNonAscii.h"

#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TFStripNonAscii::TFStripNonAscii() : TextFilter("TFStripNonAscii")
{
    Guarded("TFStripNonAscii.Constructor", [&] {
        name = Locales::kMainWDStripNonAsciiTEXT();
        tooltipText = Locales::kMainWDStripNonAsciiEXPLANATION();
        uniqId = "TFStripNonAscii";
    });
}

namespace {

bool Dropped(char c) { return static_cast<unsigned char>(static_cast<unsigned char>(c) - 1) >= 0x7F; }

// The first byte at or after `i` that the filter drops (0, or 0x80 and up),
// or `n`: sixteen bytes at a time, as most of a text is kept.
std::size_t NextDropped(const char* s, std::size_t n, std::size_t i)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const auto dropped = static_cast<unsigned>(_mm_movemask_epi8(block) |
                                                   _mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
        if (dropped != 0) return i + static_cast<std::size_t>(__builtin_ctz(dropped));
    }
#endif
    while (i < n && !Dropped(s[i]))
        ++i;
    return i;
}

} // namespace

std::string TFStripNonAscii::Transformation(std::string_view text)
{
    // The removal of "[^\x01-\x7F]": every byte of a multi-byte UTF-8
    // character is 0x80 or above, every ASCII character is one byte. The runs
    // of kept bytes between them are copied whole.
    std::string out;
    out.reserve(text.size());
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = NextDropped(s, n, i);
        out.append(s + i, end - i);
        i = end;
        while (i < n && Dropped(s[i]))
            ++i;
    }
    return out;
}
