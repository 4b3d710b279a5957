/*
 * Reverses the text and swaps characters for mirrored look-alikes in one call on a table that the
 * constructor has built beforehand.
 */
#include "engine/filters/TFMirror.h"

#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFMirror::TFMirror() : TextFilter("TFMirror")
{
    Guarded("TFMirror.Constructor", [&] {
        name = Locales::kMainWDMirrorTEXT();
        tooltipText = Locales::kMainWDMirrorEXPLANATION();
        uniqId = "TFMirror";
        // Must run before the first Transformation, which dereferences the table without testing
        // it.
        Init();
    });
}

void TFMirror::Init()
{
    Guarded("TFMirror.Init", [&] {
        // A further call keeps the table that is already there.
        if (conversionTable) return;
        // A pair that swaps needs an entry for each direction, as with b and d or the two square
        // brackets.
        conversionTable = std::make_shared<const ConversionTable>(
            std::initializer_list<std::pair<char32_t, std::string_view>>{
            {U'a', "\u0252"}, {U'b', "d"}, {U'c', "\u0254"}, {U'd', "b"},
            {U'e', "\u0258"}, {U'f', "\u0287"}, {U'g', "\u03F1"}, {U'h', "\u043D"},
            {U'j', "\u0269"}, {U'k', "\u029E"}, {U'm', "\u043C"}, {U'n', "\u0438"},
            {U'p', "q"}, {U'q', "p"}, {U'r', "\u027F"}, {U's', "\u01A8"},
            {U't', "\u025F"}, {U'y', "\u03B3"}, {U'z', "z"}, {U'B', "\u15FA"},
            {U'C', "\u0186"}, {U'D', "\u024A"}, {U'E', "\u018E"}, {U'F', "\uA7FB"},
            {U'G', "\u018F"}, {U'J', "\u0196"}, {U'K', "\u22CA"}, {U'L', "\u2143"},
            {U'N', "\u0418"}, {U'P', "\uA7FC"}, {U'Q', "\u038C"}, {U'R', "\u042F"},
            {U'S', "\u01A7"}, {U'Z', "Z"}, {U'1', "1"}, {U'2', "5"},
            {U'3', "\u01B8"}, {U'4', "4"}, {U'5', "2"}, {U'6', "6"},
            {U'7', "7"}, {U'9', "9"}, {U'[', "]"}, {U']', "["},
            {U'(', ")"}, {U')', "("}, {U'{', "}"}, {U'}', "{"},
            {U'<', ">"}, {U'>', "<"}, {U'/', "\\"},
            });
    });
}

// Brackets still enclose their content: "[b]" reversed is "]b[", and with each character replaced
// it reads "[d]".
std::string TFMirror::Transformation(std::string_view text) { return conversionTable->ConvertReversed(text); }
