/*
 * Builds a regular expression around the configured count and lets FilterRegEx do the replacing.
 */
#include "engine/filters/CTFShiftTextLeft.h"

#include "engine/filters/FilterRegEx.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

CTFShiftTextLeft::CTFShiftTextLeft() : ConfigurableTextFilter("CTFShiftTextLeft")
{
    Guarded("CTFShiftTextLeft.Constructor", [&] {
        name = Locales::kMainWDShiftTextLeftTEXT();
        tooltipText = Locales::kMainWDShiftTextLeftEXPLANATION();
        uniqId = "CTFShiftTextLeft";
        preferencesKey = "MainWDShiftSpaces";
    });
}

std::string CTFShiftTextLeft::Transformation(std::string_view text, std::int32_t count)
{
    // A negative count would not form a valid repeat in the pattern.
    if (count <= 0) return std::string(text);
    // With count 2, a line starting with five blanks loses two and group 1 puts back three.
    const std::string pattern = R"re(^[ \t\xA0]{)re" + std::to_string(count) + R"re(}([ \t\xA0]*))re";
    return FilterRegEx::Replace(text, pattern, R"re(\1)re");
}
