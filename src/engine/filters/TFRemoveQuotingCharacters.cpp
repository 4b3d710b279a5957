/*
 * Strips quote marks from the start of each line with one regular-expression replacement.
 */
#include "engine/filters/TFRemoveQuotingCharacters.h"

#include "engine/filters/FilterRegEx.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFRemoveQuotingCharacters::TFRemoveQuotingCharacters() : TextFilter("TFRemoveQuotingCharacters")
{
    Guarded("TFRemoveQuotingCharacters.Constructor", [&] {
        name = Locales::kMainWDRemoveQuotingCharactersTEXT();
        tooltipText = Locales::kMainWDRemoveQuotingCharactersEXPLANATION();
        uniqId = "TFRemoveQuotingCharacters";
    });
}

std::string TFRemoveQuotingCharacters::Transformation(std::string_view text)
{
    // The match is tied to the line start, so ">> > a" loses only ">> " and becomes "> a".
    return FilterRegEx::Replace(text, R"re(^[ \t\xA0]*>+[ \t\xA0]*)re", "");
}
