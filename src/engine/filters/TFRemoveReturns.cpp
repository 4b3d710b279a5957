#include "engine/filters/TFRemoveReturns.h"

#include "engine/strings/StringMethods.h"
#include "engine/strings/LineEndScan.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFRemoveReturns::TFRemoveReturns() : TextFilter("TFRemoveReturns")
{
    Guarded("TFRemoveReturns.Constructor", [&] {
        name = Locales::kMainWDRemoveReturnsTEXT();
        tooltipText = Locales::kMainWDRemoveReturnsEXPLANATION();
        uniqId = "TFRemoveReturns";
    });
}

std::string TFRemoveReturns::Transformation(std::string_view text)
{
    // The replacement of "(\r\n|\r|\n)" by a space, then Trim, done by hand.
    // Trimming first gives the same text: the blanks and line ends at both ends
    // are exactly those that would become spaces there.
    const std::string_view t = StringMethods::Trim(text);
    std::string out;
    out.reserve(t.size());
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t p = StringMethods::FindLineEnd(t, i);
        out.append(t.substr(i, p - i));
        if (p == n) break;
        out.push_back(' ');
        i = p + (t[p] == '\r' && p + 1 < n && t[p + 1] == '\n' ? 2 : 1);
    }
    return out;
}
