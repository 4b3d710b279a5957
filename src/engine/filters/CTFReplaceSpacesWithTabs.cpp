#include "engine/filters/CTFReplaceSpacesWithTabs.h"

#include "engine/filters/FilterRegEx.h"
#include "engine/strings/StringMethods.h"
#include "errors/Guarded.h"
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
    const std::string t = FilterRegEx::Replace(text, " +", R"re(\t)re");
    return std::string(StringMethods::Trim(t));
}
