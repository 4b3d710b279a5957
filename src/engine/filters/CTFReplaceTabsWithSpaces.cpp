/*
 * Counts the tabs first, so that the result's size is checked before anything large is reserved,
 * then copies the stretches between tabs with the spaces put in.
 */
#include "engine/filters/CTFReplaceTabsWithSpaces.h"

#include "engine/Globals.h"
#include "engine/strings/StringMethods.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <algorithm>

CTFReplaceTabsWithSpaces::CTFReplaceTabsWithSpaces() : ConfigurableTextFilter("CTFReplaceTabsWithSpaces")
{
    Guarded("CTFReplaceTabsWithSpaces.Constructor", [&] {
        name = Locales::kMainWDReplaceTabsWithSpacesTEXT();
        tooltipText = Locales::kMainWDReplaceTabsWithSpacesEXPLANATION();
        uniqId = "CTFReplaceTabsWithSpaces";
        preferencesKey = "MainWDReplaceTabSpaces";
    });
}

std::string CTFReplaceTabsWithSpaces::Transformation(std::string_view text, std::int32_t count)
{
    const std::string spaces = StringMethods::Spaces(count);
    const char tab = Globals::tb.empty() ? '\t' : Globals::tb[0];
    const auto tabs = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), tab));
    // The tab count cannot exceed the text's size, so the subtraction does not wrap. "a", tab, "b"
    // with 4 spaces gives 3 - 1 + 4 = 6 bytes.
    CheckResultSize(text.size() - tabs + tabs * spaces.size());

    std::string out;
    out.reserve(text.size() - tabs + tabs * spaces.size());
    std::size_t i = 0;
    for (std::size_t p = text.find(tab); p != std::string_view::npos; p = text.find(tab, i)) {
        out.append(text.substr(i, p - i));
        out.append(spaces);
        i = p + 1;
    }
    // Copies what follows the last tab, or the whole text when there was none.
    out.append(text.substr(i));
    return out;
}
