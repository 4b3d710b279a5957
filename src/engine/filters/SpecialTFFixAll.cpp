#include "engine/filters/SpecialTFFixAll.h"

#include "errors/RuntimeException.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/FilterRegEx.h"
#include "errors/Guarded.h"
#include "texts/Locales.h"

SpecialTFFixAll::SpecialTFFixAll() : TextFilter("SpecialTFFixAll")
{
    Guarded("SpecialTFFixAll.Constructor", [&] {
        name = Locales::kMainWDFixAllTEXT();
    });
}

std::string SpecialTFFixAll::Transformation(std::string_view text)
{
    const auto map = Globals::TextFilterMap;
    if (!map) throw NilObjectException("The filter registry has not been built");
    std::string t = map->Value("TFRemoveQuotingCharacters")->transform(text, 0);
    t = FilterRegEx::Replace(t, R"re(^[ \t\xA0]+)re", R"re(\1)re");
    t = map->Value("TFFixParagraphs")->transform(t, 0);
    return map->Value("TFFixSpaces")->transform(t, 0);
}
