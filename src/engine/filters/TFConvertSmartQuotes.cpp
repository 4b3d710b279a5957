#include "engine/filters/TFConvertSmartQuotes.h"

#include "engine/strings/RegEx.h"
#include "errors/Guarded.h"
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
// otherwise the apostrophe, the grave accent and the acute accent.
std::string ReplaceAtQuotes(std::string_view text, const char* pattern, bool doubleQuote, std::string_view replacement)
{
    RegEx re(pattern);
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t copied = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const unsigned char b = s[c];
        const bool quote = doubleQuote ? b == '"' : (b == '\'' || b == '`' || (b == 0xC2 && c + 1 < n && s[c + 1] == 0xB4));
        if (!quote) continue;
        std::size_t start = 0, end = 0;
        if (!re.Find(text, c, start, end, true)) continue;
        out.append(text.substr(copied, c - copied));
        out.append(replacement);
        copied = end;
        c = end - 1;
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace

std::string TFConvertSmartQuotes::Transformation(std::string_view text)
{
    std::string t = ReplaceAtQuotes(text, R"re("\b|"(?="))re", true, "\u201C");
    t = ReplaceAtQuotes(t, R"re(\b"|(?=")")re", true, "\u201D");
    t = ReplaceAtQuotes(t, "\\b['`\u00B4]", false, "\u2019");
    return ReplaceAtQuotes(t, "['`\u00B4]\\b", false, "\u2018");
}
