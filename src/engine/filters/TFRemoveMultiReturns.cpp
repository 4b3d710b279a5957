#include "engine/filters/TFRemoveMultiReturns.h"

#include "engine/strings/StringMethods.h"
#include "engine/strings/LineEndScan.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFRemoveMultiReturns::TFRemoveMultiReturns() : TextFilter("TFRemoveMultiReturns")
{
    Guarded("TFRemoveMultiReturns.Constructor", [&] {
        name = Locales::kMainWDRemoveMultiReturnsTEXT();
        tooltipText = Locales::kMainWDRemoveMultiReturnsEXPLANATION();
        uniqId = "TFRemoveMultiReturns";
    });
}

std::string TFRemoveMultiReturns::Transformation(std::string_view text)
{
    return Squeeze(text, StringMethods::myEndOfLine());
}

std::string TFRemoveMultiReturns::transformOnLineFeeds(std::string_view text)
{
    return guardedAlgorithm([&] { return Squeeze(text, "\n"); });
}

std::string TFRemoveMultiReturns::Squeeze(std::string_view text, std::string_view eol)
{
    // The replacement of "(\r\n+|\r+|\n+)" by one CR, then Trim, done by hand:
    // a CR with the LFs after it, a run of CRs, or a run of LFs, becomes one
    // CR. Trimming first gives the same text, as the runs at both ends go.
    const std::string_view t = StringMethods::Trim(text);
    std::string out;
    out.reserve(t.size());
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t p = StringMethods::FindLineEnd(t, i);
        out.append(t.substr(i, p - i));
        if (p == n) break;
        if (t[p] == '\r' && p + 1 < n && t[p + 1] == '\n') {
            ++p;
            while (p < n && t[p] == '\n')
                ++p;
        } else {
            const char c = t[p];
            while (p < n && t[p] == c)
                ++p;
        }
        out.append(eol);
        i = p;
    }
    return out;
}
