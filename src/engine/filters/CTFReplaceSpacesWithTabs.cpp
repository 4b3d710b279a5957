/*
 * Collapses runs of spaces in one pass over a preallocated buffer, then trims that buffer in
 * place. The unnamed count parameter plays no part.
 */
#include "engine/filters/CTFReplaceSpacesWithTabs.h"

#include "engine/strings/StringMethods.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

CTFReplaceSpacesWithTabs::CTFReplaceSpacesWithTabs() : ConfigurableTextFilter("CTFReplaceSpacesWithTabs")
{
    Guarded("CTFReplaceSpacesWithTabs.Constructor", [&] {
        name = Locales::kMainWDReplaceSpacesWithTabsTEXT();
        tooltipText = Locales::kMainWDReplaceSpacesWithTabsEXPLANATION();
        uniqId = "CTFReplaceSpacesWithTabs";
        preferencesKey = "MainWDReplaceTabSpaces";
    });
}

std::string CTFReplaceSpacesWithTabs::Transformation(std::string_view text, std::int32_t)
{
    // Every run of spaces becomes one tab: the replace-all of " +" by "\t",
    // in one pass without a search per run.
    std::string out(text.size(), '\0');
    // Each input character writes at most one output character, so the buffer cannot overflow.
    char* o = out.data();
    bool inRun = false;
    for (const char c : text) {
        if (c != ' ')
            *o++ = c;
        else if (!inRun)
            *o++ = '\t';
        inRun = c == ' ';
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    const std::string_view kept = StringMethods::Trim(out);
    // This subtraction relies on kept pointing into out. For "  a   b " out is tab, a, tab, b,
    // tab, and start is 1.
    const auto start = static_cast<std::size_t>(kept.data() - out.data());
    // The tail is cut first, while start still fits; erasing the front first would shift the text.
    out.resize(start + kept.size());
    out.erase(0, start);
    return out;
}
