#include "engine/filters/TFEncodingMac2Win.h"

#include "engine/filters/CharacterMap.h"
#include "engine/strings/WesternCharsets.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFEncodingMac2Win::TFEncodingMac2Win() : TextFilter("TFEncodingMac2Win")
{
    Guarded("TFEncodingMac2Win.Constructor", [&] {
        name = Locales::kMainWDEncodingMac2WinTEXT();
        tooltipText = Locales::kMainWDEncodingMac2WinEXPLANATION();
        uniqId = "TFEncodingMac2Win";
    });
}

std::string TFEncodingMac2Win::Transformation(std::string_view text)
{
    return MapNonAsciiCharacters(text, [](char32_t c) -> char32_t {
        const int b = WesternCharsets::WindowsLatin1Byte(c);
        // A character that Windows Latin 1 lacks has no byte to re-read: it
        // stays as it is rather than turning into "?" or a control character.
        if (b < 0) return 0;
        return WesternCharsets::MacRomanChar(static_cast<std::uint8_t>(b));
    });
}
