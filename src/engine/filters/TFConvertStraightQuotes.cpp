/*
 * Straightens quotes and accents in a single pass over the UTF-8 bytes, matching each character by
 * its byte sequence. Every match shrinks to one ASCII byte, and all other bytes are copied
 * unchanged.
 */
#include "engine/filters/TFConvertStraightQuotes.h"

#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFConvertStraightQuotes::TFConvertStraightQuotes() : TextFilter("TFConvertStraightQuotes")
{
    Guarded("TFConvertStraightQuotes.Constructor", [&] {
        name = Locales::kMainWDConvertStraightQuotesTEXT();
        tooltipText = Locales::kMainWDConvertStraightQuotesEXPLANATION();
        uniqId = "TFConvertStraightQuotes";
    });
}

std::string TFConvertStraightQuotes::Transformation(std::string_view text)
{
    // “ ” to ", and ` ´ ‘ ’ to ': the six replacements in one pass, which gives
    // the same text since no replacement makes a character that a later one
    // looks for.
    std::string out;
    // No replacement is longer than what it replaces, so this room is enough.
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '`') {
            out.push_back('\'');
        } else if (c == '\xC2' && i + 1 < n && text[i + 1] == '\xB4') {
            out.push_back('\'');
            ++i;
        } else if (c == '\xE2' && i + 2 < n && text[i + 1] == '\x80') {
            const char d = text[i + 2];
            if (d == '\x9C' || d == '\x9D') {
                out.push_back('"');
                i += 2;
            } else if (d == '\x98' || d == '\x99') {
                out.push_back('\'');
                i += 2;
            } else {
                // Only the lead byte is copied here. The other two follow in the next rounds, as
                // continuation bytes match no branch: "…" (E2 80 A6) comes out whole.
                out.push_back(c);
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}
