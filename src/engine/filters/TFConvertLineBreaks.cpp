/*
 * Rewrites line breaks by copying the stretches between them whole and putting replaceWith where
 * each break stood. The constructor picks that string from kind, along with the matching name,
 * tooltip and id. Transformation only reads it, so an object keeps to one line ending.
 */
#include "engine/filters/TFConvertLineBreaks.h"

#include "engine/Globals.h"
#include "engine/strings/LineEndScan.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFConvertLineBreaks::TFConvertLineBreaks(std::int32_t kind) : TextFilter("TFConvertLineBreaks")
{
    Guarded("TFConvertLineBreaks.Constructor", [&] {
        switch (kind) {
        case 0:
            name = Locales::kMainWDLineBreaksMacTEXT();
            tooltipText = Locales::kMainWDLineBreaksMacEXPLANATION();
            uniqId = "TFConvertLineBreaksCR";
            replaceWith = Globals::cr;
            break;
        case 1:
            name = Locales::kMainWDLineBreaksUnixTEXT();
            tooltipText = Locales::kMainWDLineBreaksUnixEXPLANATION();
            uniqId = "TFConvertLineBreaksLF";
            replaceWith.assign(1, '\n');
            break;
        case 2:
            name = Locales::kMainWDLineBreaksWinTEXT();
            tooltipText = Locales::kMainWDLineBreaksWinEXPLANATION();
            uniqId = "TFConvertLineBreaksCRLF";
            replaceWith = Globals::cr;
        replaceWith += '\n';
            break;
        default:
            break;
        }
    });
}

std::string TFConvertLineBreaks::Transformation(std::string_view text)
{
    // The replacement of "(\r\n|\r|\n)" by the chosen line end, done by hand:
    // a CR LF pair is one line break, a lone CR or LF another.
    std::string out;
    // Only a two-byte ending can make the text longer, so room is added for one break per 32
    // bytes: 3200 bytes reserve 3300. With more breaks the string simply grows.
    out.reserve(text.size() + (replaceWith.size() > 1 ? text.size() / 32 : 0));
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t p = StringMethods::FindLineEnd(text, i);
        out.append(text.substr(i, p - i));
        // The last stretch had no break after it; going on would add one and read text[p] past the
        // end.
        if (p == n) break;
        out.append(replaceWith);
        i = p + (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n' ? 2 : 1);
    }
    return out;
}
