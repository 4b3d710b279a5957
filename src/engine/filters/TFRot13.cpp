#include "engine/filters/TFRot13.h"

#include "errors/core/Guarded.h"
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
    const std::size_t n = out.size();
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < n; ++i) {
        // Without a branch, so that the loop runs many bytes at a time: a
        // letter of the first half of the alphabet moves 13 on, one of the
        // second half 13 back, anything else stays.
        const unsigned char c = p[i];
        const unsigned char lower = c | 0x20;
        const bool letter = static_cast<unsigned char>(lower - 'a') < 26;
        const unsigned char step = lower < 'n' ? 13 : static_cast<unsigned char>(256 - 13);
        p[i] = static_cast<unsigned char>(c + (letter ? step : 0));
    }
    return out;
}
