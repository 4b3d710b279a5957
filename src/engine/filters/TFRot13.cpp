#include "engine/filters/TFRot13.h"

#include "errors/Guarded.h"
#include "texts/Locales.h"

TFRot13::TFRot13() : TextFilter("TFRot13")
{
    Guarded("TFRot13.Constructor", [&] {
        name = Locales::kMainWDRot13TEXT();
        tooltipText = Locales::kMainWDRot13EXPLANATION();
        uniqId = "TFRot13";
    });
}

std::string TFRot13::Transformation(std::string_view text)
{
    // Byte by byte: the letters are ASCII, and no byte of a multi-byte UTF-8
    // character is. A caseless "[a-z]" would also take the Kelvin sign and the
    // long s, which must stay as they are.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
    return out;
}
