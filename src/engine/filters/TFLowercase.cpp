#include "engine/filters/TFLowercase.h"

#include "engine/strings/CaseMapping.h"
#include "texts/Locales.h"

TFLowercase::TFLowercase() : TextFilter("TFLowercase")
{
    name = Locales::kMainWDLowercaseTEXT();
    uniqId = "TFLowercase";
}

std::string TFLowercase::Transformation(std::string_view text) { return CaseMapping::Lower(text); }
