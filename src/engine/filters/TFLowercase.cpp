/*
 * Hands the whole text to CaseMapping::Lower in one call, because a final sigma can be told only
 * from its neighbours.
 */
#include "engine/filters/TFLowercase.h"

#include "engine/strings/CaseMapping.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFLowercase::TFLowercase() : TextFilter("TFLowercase")
{
    Guarded("TFLowercase.Constructor", [&] {
        name = Locales::kMainWDLowercaseTEXT();
        uniqId = "TFLowercase";
    });
}

std::string TFLowercase::Transformation(std::string_view text) { return CaseMapping::Lower(text); }
