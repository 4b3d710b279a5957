#include "engine/filters/TFRemoveReturns.h"

#include "engine/filters/FilterRegEx.h"
#include "engine/strings/StringMethods.h"
#include "errors/Guarded.h"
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
    const std::string t = FilterRegEx::Replace(text, R"re((\r\n|\r|\n))re", " ");
    return std::string(StringMethods::Trim(t));
}
