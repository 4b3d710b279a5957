/*
 * Passes the whole text, line ends included, to StringMethods::ReverseChar in one call, so "ab" CR
 * "cd" comes out as "dc" CR "ba".
 */
#include "engine/filters/TFReverseChar.h"

#include "engine/strings/ReverseChar.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFReverseChar::TFReverseChar() : TextFilter("TFReverseChar")
{
    Guarded("TFReverseChar.Constructor", [&] {
        name = Locales::kMainWDReverseCharactersTEXT();
        tooltipText = Locales::kMainWDReverseCharactersEXPLANATION();
        uniqId = "TFReverseChar";
    });
}

std::string TFReverseChar::Transformation(std::string_view text) { return StringMethods::ReverseChar(text); }
