#include "engine/filters/TFConvertSmartQuotes.h"

#include "engine/strings/AnchoredRegEx.h"
#include "engine/strings/ByteSet.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFConvertSmartQuotes::TFConvertSmartQuotes() : TextFilter("TFConvertSmartQuotes")
{
    Guarded("TFConvertSmartQuotes.Constructor", [&] {
        name = Locales::kMainWDConvertSmartQuotesTEXT();
        tooltipText = Locales::kMainWDConvertSmartQuotesEXPLANATION();
        uniqId = "TFConvertSmartQuotes";
    });
}

namespace {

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
    // The bytes that may start a quote character: the acute accent is C2 B4.
    const ByteSet quoteBytes(doubleQuote ? "\"" : "'`\xC2");
    for (std::size_t c = quoteBytes.next(text, 0); c < n; c = quoteBytes.next(text, c + 1)) {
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
