#include "engine/filters/TFRemoveDuplicateLines.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MemBlockString.h"
#include "engine/strings/StringMethods.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <unordered_set>
#include <vector>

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
    std::vector<LineRef> lines;
    StringMethods::DivideLines(text, lines);
    if (lines.empty()) return {};

    std::unordered_set<std::string_view, CaseFold::Hasher, CaseFold::Equals> seen;
    seen.reserve(lines.size());
    const std::string& eol = StringMethods::myEndOfLine();
    MemBlockString out(text.size() + eol.size());
    // Written in the order of first occurrence, as the help text promises.
    for (const LineRef& ref : lines) {
        const std::string_view line = ref.extract(text);
        if (seen.insert(line).second) {
            out.append(line);
            out.append(eol);
        }
    }
    if (!text.ends_with(eol)) out.CutEnd(eol.size());
    return out.release();
}
