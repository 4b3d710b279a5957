#include "engine/filters/SpecialTFFixAll.h"

#include "errors/core/RuntimeException.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/FilterRegEx.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

SpecialTFFixAll::SpecialTFFixAll() : TextFilter("SpecialTFFixAll")
{
    Guarded("SpecialTFFixAll.Constructor", [&] {
        name = Locales::kMainWDFixAllTEXT();
    });
}

namespace {

// The registered filter under `id`; the registered instance, not a copy.
TextFilter& Registered(const char* id)
{
    if (!Globals::TextFilterMap) throw NilObjectException("The filter registry has not been built");
    const auto filter = Globals::TextFilterMap->Value(id);
    if (!filter) throw NilObjectException(std::string("No filter under ") + id);
    return *filter;
}

} // namespace

std::string SpecialTFFixAll::Transformation(std::string_view text)
{
    std::string t = Registered("TFRemoveQuotingCharacters").transform(text);
    t = FilterRegEx::Replace(t, R"re(^[ \t\xA0]+)re", R"re(\1)re");
    t = Registered("TFFixParagraphs").transform(t);
    return Registered("TFFixSpaces").transform(t);
}
