#include "engine/filters/TFConvertSmartQuotes.h"

#include "engine/filters/FilterRegEx.h"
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

std::string TFConvertSmartQuotes::Transformation(std::string_view text)
{
    std::string t = FilterRegEx::Replace(text, R"re("\b|"(?="))re", "\u201C");
    t = FilterRegEx::Replace(t, R"re(\b"|(?=")")re", "\u201D");
    t = FilterRegEx::Replace(t, "\\b['`\u00B4]", "\u2019");
    return FilterRegEx::Replace(t, "['`\u00B4]\\b", "\u2018");
}
