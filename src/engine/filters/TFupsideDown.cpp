/*
 * Turns text upside down in one step: ConvertReversed walks the text through a table of turned
 * look-alikes and gives the result in reverse order. The constructor calls Init, which builds that
 * table, and Transformation then only reads it. The table is const and held by a shared pointer,
 * so runs share it without changing it.
 */
#include "engine/filters/TFupsideDown.h"

#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFupsideDown::TFupsideDown() : TextFilter("TFupsideDown")
{
    Guarded("TFupsideDown.Constructor", [&] {
        name = Locales::kMainWDupsideDownTEXT();
        tooltipText = Locales::kMainWDUpsideDownEXPLANATION();
        uniqId = "TFupsideDown";
        Init();
    });
}

void TFupsideDown::Init()
{
    Guarded("TFupsideDown.Init", [&] {
        // A second call keeps the table that is there, so pointers already handed out and
        // conversionTable go on naming the same object.
        if (conversionTable) return;
        // Brackets are swapped because the order is reversed too: "(a)" is read from its end, ")"
        // gives "(", then "ɐ", then "(" gives ")", so the result "(ɐ)" still opens and closes
        // properly. The table is no two-way mapping: "b" and "q" swap, but "ɐ" has no entry back
        // to "a".
        conversionTable = std::make_shared<const ConversionTable>(
            std::initializer_list<std::pair<char32_t, std::string_view>>{
            {U'a', "\u0250"}, {U'b', "q"}, {U'c', "\u0254"}, {U'd', "p"},
            {U'e', "\u01DD"}, {U'f', "\u025F"}, {U'g', "\u0253"}, {U'h', "\u0265"},
            {U'i', "\u0131"}, {U'j', "\u027E"}, {U'k', "\u029E"}, {U'l', "l"},
            {U'm', "\u026F"}, {U'n', "u"}, {U'o', "o"}, {U'p', "d"},
            {U'q', "b"}, {U'r', "\u0279"}, {U's', "s"}, {U't', "\u0287"},
            {U'u', "n"}, {U'v', "\u028C"}, {U'w', "\u028D"}, {U'x', "x"},
            {U'y', "\u028E"}, {U'z', "z"}, {U'A', "\u2200"}, {U'B', "\u15FA"},
            {U'C', "\u0186"}, {U'D', "\u024A"}, {U'E', "\u018E"}, {U'F', "\u2132"},
            {U'G', "\u2142"}, {U'H', "H"}, {U'I', "I"}, {U'J', "\u017F"},
            {U'K', "\u22CA"}, {U'L', "\u02E5"}, {U'M', "W"}, {U'N', "N"},
            {U'O', "O"}, {U'P', "\u0500"}, {U'Q', "\u038C"}, {U'R', "\u1D1A"},
            {U'S', "S"}, {U'T', "\u22A5"}, {U'U', "\u2229"}, {U'V', "\u039B"},
            {U'W', "M"}, {U'X', "X"}, {U'Y', "\u2144"}, {U'Z', "Z"},
            {U'0', "0"}, {U'1', "\u21C2"}, {U'2', "\u1105"}, {U'3', "\u0190"},
            {U'4', "\u3123"}, {U'5', "\u03DB"}, {U'6', "9"}, {U'7', "\u3125"},
            {U'8', "8"}, {U'9', "6"}, {U';', "\u061B"}, {U',', "'"},
            {U'.', "\u02D9"}, {U'\'', ","}, {U'"', "\u201E"}, {U'!', "\u00A1"},
            {U'?', "\u00BF"}, {U'_', "\u203E"}, {U'&', "\u214B"}, {U'[', "]"},
            {U']', "["}, {U'(', ")"}, {U')', "("}, {U'{', "}"},
            {U'}', "{"}, {U'<', ">"}, {U'>', "<"}, {U'/', "\\"},
            });
    });
}

// Dereferences the table without a check, so Init must have filled it before the first run.
std::string TFupsideDown::Transformation(std::string_view text) { return conversionTable->ConvertReversed(text); }
