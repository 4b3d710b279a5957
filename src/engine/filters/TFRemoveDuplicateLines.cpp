#include "engine/filters/TFRemoveDuplicateLines.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MemBlockString.h"
#include "engine/strings/StringMethods.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <unordered_set>

TFRemoveDuplicateLines::TFRemoveDuplicateLines() : TextFilter("TFRemoveDuplicateLines")
{
    Guarded("TFRemoveDuplicateLines.Constructor", [&] {
        name = Locales::kMainWDRemoveDuplicateLinesTEXT();
        tooltipText = Locales::kMainWDRemoveDuplicateLinesEXPLANATION();
        uniqId = "TFRemoveDuplicateLines";
    });
}

std::string TFRemoveDuplicateLines::Transformation(std::string_view text)
{
    if (text.empty()) return {};
    const std::string& eol = StringMethods::myEndOfLine();
    const char cut = eol[0];

    // The lines are read one by one from the text, with no list of them: the
    // memory is that of the distinct lines, however many lines there are.
    std::unordered_set<std::string_view, CaseFold::Hasher, CaseFold::Equals> seen;
    MemBlockString out(text.size() + eol.size());
    // Written in the order of first occurrence, as the help text promises.
    for (std::size_t g = 0; g < text.size();) {
        std::size_t h = text.find(cut, g);
        if (h == std::string_view::npos) h = text.size();
        const std::string_view line = text.substr(g, h - g);
        if (seen.insert(line).second) {
            out.append(line);
            out.append(eol);
        }
        g = h + 1;
    }
    if (!text.ends_with(eol)) out.CutEnd(eol.size());
    return out.release();
}
