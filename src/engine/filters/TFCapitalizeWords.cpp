/*
 * Hands the whole text to CaseMapping::Title and returns its result; the class itself adds just
 * the name, tooltip and id that the constructor fills in.
 */
#include "engine/filters/TFCapitalizeWords.h"

#include "engine/strings/CaseMapping.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFCapitalizeWords::TFCapitalizeWords() : TextFilter("TFCapitalizeWords")
{
    Guarded("TFCapitalizeWords.Constructor", [&] {
        name = Locales::kMainWDCapitalizeWordsTEXT();
        tooltipText = Locales::kMainWDCapitalizeWordsEXPLANATION();
        uniqId = "TFCapitalizeWords";
    });
}

std::string TFCapitalizeWords::Transformation(std::string_view text) { return CaseMapping::Title(text); }
