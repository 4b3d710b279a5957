#include "engine/filters/TFAddQuotingCharacters.h"

#include "engine/filters/FilterRegEx.h"
#include "errors/Guarded.h"
#include "texts/Locales.h"

TFAddQuotingCharacters::TFAddQuotingCharacters() : TextFilter("TFAddQuotingCharacters")
{
    Guarded("TFAddQuotingCharacters.Constructor", [&] {
        name = Locales::kMainWDAddQuotingCharactersTEXT();
        tooltipText = Locales::kMainWDAddQuotingCharactersEXPLANATION();
        uniqId = "TFAddQuotingCharacters";
    });
}

std::string TFAddQuotingCharacters::Transformation(std::string_view text)
{
    // With dot-matches-all the first character of an empty line is its line
    // end, so empty lines are quoted too.
    FilterRegEx::DotMatchAllScope dotMatchesAll;
    return FilterRegEx::Replace(text, "^(.)", ">$1");
}
