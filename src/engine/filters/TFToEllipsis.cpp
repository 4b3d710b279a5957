/*
 * Swaps three ASCII full stops for U+2026, which also takes three bytes in UTF-8, so the byte
 * length stays; "...." gives the ellipsis and one stop.
 */
#include "engine/filters/TFToEllipsis.h"

#include "engine/filters/PlainReplace.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFToEllipsis::TFToEllipsis() : TextFilter("TFToEllipsis")
{
    Guarded("TFToEllipsis.Constructor", [&] {
        name = Locales::kMainWDToEllipsisTEXT();
        tooltipText = Locales::kMainWDToEllipsisEXPLANATION();
        uniqId = "TFToEllipsis";
    });
}

std::string TFToEllipsis::Transformation(std::string_view text) { return PlainReplaceAll(text, "...", "\u2026"); }
