/*
 * Finds each U+2026 by a plain text search and writes three full stops, which take the same three
 * UTF-8 bytes, so the byte length stays.
 */
#include "engine/filters/TFFromEllipsis.h"

#include "engine/filters/PlainReplace.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFFromEllipsis::TFFromEllipsis() : TextFilter("TFFromEllipsis")
{
    Guarded("TFFromEllipsis.Constructor", [&] {
        name = Locales::kMainWDFromEllipsisTEXT();
        tooltipText = Locales::kMainWDFromEllipsisEXPLANATION();
        uniqId = "TFFromEllipsis";
    });
}

std::string TFFromEllipsis::Transformation(std::string_view text) { return PlainReplaceAll(text, "\u2026", "..."); }
