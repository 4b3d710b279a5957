#include "engine/filters/TFRot13.h"

#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <algorithm>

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
    //
    // One pass from the text to the result: a kilobyte at a time turned in a
    // buffer that stays in the cache and appended whole, rather than the text
    // copied into the result first and turned there, a second pass over
    // memory that a large text has long pushed out of the cache.
    std::string out;
    out.reserve(text.size());
    unsigned char buffer[1024];
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); i += sizeof buffer) {
        const std::size_t n = std::min(sizeof buffer, text.size() - i);
        for (std::size_t k = 0; k < n; ++k) {
            // Without a branch, so that the loop runs many bytes at a time: a
            // letter of the first half of the alphabet moves 13 on, one of the
            // second half 13 back, anything else stays.
            const unsigned char c = p[i + k];
            const unsigned char lower = c | 0x20;
            const bool letter = static_cast<unsigned char>(lower - 'a') < 26;
            const unsigned char step = lower < 'n' ? 13 : static_cast<unsigned char>(256 - 13);
            buffer[k] = static_cast<unsigned char>(c + (letter ? step : 0));
        }
        out.append(reinterpret_cast<const char*>(buffer), n);
    }
    return out;
}
