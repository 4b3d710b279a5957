#include "engine/filters/TFStripNonAscii.h"

#include "errors/core/Guarded.h"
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
    // Each byte is written and kept or not without a branch.
    std::string out(text.size(), '\0');
    char* o = out.data();
    std::size_t k = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        o[k] = c;
        k += static_cast<unsigned char>(b - 1) < 0x7F;
    }
    out.resize(k);
    return out;
}
