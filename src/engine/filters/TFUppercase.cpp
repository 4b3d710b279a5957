/*
 * Upper-cases the whole text in one call to CaseMapping::Upper; the constructor sets name and
 * uniqId only and leaves tooltipText as TextFilter made it.
 */
#include "engine/filters/TFUppercase.h"

#include "engine/strings/CaseMapping.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFUppercase::TFUppercase() : TextFilter("TFUppercase")
{
    Guarded("TFUppercase.Constructor", [&] {
        name = Locales::kMainWDUppercaseTEXT();
        uniqId = "TFUppercase";
    });
}

std::string TFUppercase::Transformation(std::string_view text) { return CaseMapping::Upper(text); }
