#include "engine/filters/TFRemoveMultiReturns.h"

#include "engine/filters/FilterRegEx.h"
#include "engine/strings/StringMethods.h"
#include "errors/Guarded.h"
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
    const std::string t = FilterRegEx::Replace(text, R"re((\r\n+|\r+|\n+))re", R"re(\r)re");
    return std::string(StringMethods::Trim(t));
}
