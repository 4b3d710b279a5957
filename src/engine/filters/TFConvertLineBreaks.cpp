#include "engine/filters/TFConvertLineBreaks.h"

#include "engine/Globals.h"
#include "engine/filters/FilterRegEx.h"
#include "errors/Guarded.h"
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
    return FilterRegEx::Replace(text, R"re((\r\n|\r|\n))re", replaceWith);
}
