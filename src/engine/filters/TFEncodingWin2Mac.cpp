#include "engine/filters/TFEncodingWin2Mac.h"

#include "engine/filters/CharacterMap.h"
#include "engine/strings/WesternCharsets.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFEncodingWin2Mac::TFEncodingWin2Mac() : TextFilter("TFEncodingWin2Mac")
{
    Guarded("TFEncodingWin2Mac.Constructor", [&] {
        name = Locales::kMainWDEncodingWin2MacTEXT();
        tooltipText = Locales::kMainWDEncodingWin2MacEXPLANATION();
        uniqId = "TFEncodingWin2Mac";
    });
}

std::string TFEncodingWin2Mac::Transformation(std::string_view text)
{
    return MapNonAsciiCharacters(text, [](char32_t c) -> char32_t {
        const int b = WesternCharsets::MacRomanByte(c);
        if (b < 0) return 0;
        const char32_t w = WesternCharsets::WindowsLatin1Char(static_cast<std::uint8_t>(b));
        // Bytes that Windows Latin 1 leaves undefined, and counterparts that
        // Mac OS Roman lacks, keep the character instead of inserting a
        // control character or "?".
        if (w == 0 || WesternCharsets::MacRomanByte(w) < 0) return 0;
        return w;
    });
}
