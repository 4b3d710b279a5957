#include "engine/filters/TFStripNonAscii.h"

#include "errors/Guarded.h"
#include "texts/Locales.h"

TFStripNonAscii::TFStripNonAscii() : TextFilter("TFStripNonAscii")
{
    Guarded("TFStripNonAscii.Constructor", [&] {
        name = Locales::kMainWDStripNonAsciiTEXT();
        tooltipText = Locales::kMainWDStripNonAsciiEXPLANATION();
        uniqId = "TFStripNonAscii";
    });
}

std::string TFStripNonAscii::Transformation(std::string_view text)
{
    // The removal of "[^\x01-\x7F]" byte by byte: every byte of a multi-byte
    // UTF-8 character is 0x80 or above, every ASCII character is one byte.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x01 && b <= 0x7F) out.push_back(c);
    }
    return out;
}
