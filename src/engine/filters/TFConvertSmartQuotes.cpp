#include "engine/filters/TFConvertSmartQuotes.h"

#include "engine/strings/AnchoredRegEx.h"
#include "errors/Guarded.h"
#include "texts/Locales.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TFConvertSmartQuotes::TFConvertSmartQuotes() : TextFilter("TFConvertSmartQuotes")
{
    Guarded("TFConvertSmartQuotes.Constructor", [&] {
        name = Locales::kMainWDConvertSmartQuotesTEXT();
        tooltipText = Locales::kMainWDConvertSmartQuotesEXPLANATION();
        uniqId = "TFConvertSmartQuotes";
    });
}

namespace {

// Offset of the next byte at or after `c` that may start a quote character:
// the straight double quote, or the apostrophe, the grave accent and the lead
// byte of the acute accent. Sixteen bytes at a time, since quotes are rare.
std::size_t NextQuoteByte(std::string_view text, std::size_t c, bool doubleQuote)
{
    const char* s = text.data();
    const std::size_t n = text.size();
    if (doubleQuote) {
        const void* p = c < n ? std::memchr(s + c, '"', n - c) : nullptr;
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s) : n;
    }
#if defined(__SSE2__)
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i grave = _mm_set1_epi8('`');
    const __m128i acuteLead = _mm_set1_epi8(static_cast<char>(0xC2));
    for (; c + 16 <= n; c += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, apostrophe), _mm_cmpeq_epi8(block, grave)),
                                          _mm_cmpeq_epi8(block, acuteLead));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return c + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    while (c < n && s[c] != '\'' && s[c] != '`' && s[c] != '\xC2')
        ++c;
    return c;
}

// One replace-all of a pattern whose every match is one quote character at
// its start (the word boundaries and the look-ahead only look around it): the
// expression is tried, anchored, at the quote characters alone instead of at
// every position of the text. `doubleQuote` picks the straight double quote;
// otherwise the apostrophe, the grave accent and the acute accent. The result
// goes to `out`, whose memory is used again from pass to pass.
void ReplaceAtQuotes(std::string_view text, const char* pattern, bool doubleQuote, std::string_view replacement,
                     std::string& out)
{
    AnchoredRegEx re(pattern);
    out.clear();
    out.reserve(text.size() + text.size() / 64);  // a no-op while the buffer is large enough
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t copied = 0;
    for (std::size_t c = NextQuoteByte(text, 0, doubleQuote); c < n; c = NextQuoteByte(text, c + 1, doubleQuote)) {
        if (s[c] == 0xC2 && !(c + 1 < n && s[c + 1] == 0xB4)) continue;
        std::size_t end = 0;
        if (!re.MatchAt(text, c, end)) continue;
        out.append(text.substr(copied, c - copied));
        out.append(replacement);
        copied = end;
        c = end - 1;
    }
    out.append(text.substr(copied));
}

} // namespace

std::string TFConvertSmartQuotes::Transformation(std::string_view text)
{
    // Four replace-alls, each on the result of the one before; two buffers
    // take turns, so that a large text costs two fresh copies, not four.
    std::string a, b;
    a.reserve(text.size() + text.size() / 16);
    b.reserve(a.capacity());
    ReplaceAtQuotes(text, R"re("\b|"(?="))re", true, "\u201C", a);
    ReplaceAtQuotes(a, R"re(\b"|(?=")")re", true, "\u201D", b);
    ReplaceAtQuotes(b, "\\b['`\u00B4]", false, "\u2019", a);
    ReplaceAtQuotes(a, "['`\u00B4]\\b", false, "\u2018", b);
    return b;
}
