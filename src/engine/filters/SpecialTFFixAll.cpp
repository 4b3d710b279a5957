/*
 * Chains three registered filters, with a pass that strips leading blanks after the first, each
 * step taking the text the one before returned. The filters are looked up by id on every run, so
 * the registry must be built before Transformation is called.
 */
#include "engine/filters/SpecialTFFixAll.h"

#include "errors/core/RuntimeException.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "engine/strings/LineEndScan.h"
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

std::string SpecialTFFixAll::RemoveBlanksAtLineStarts(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        for (;;) {
            if (text[i] == ' ' || text[i] == '\t')
                ++i;
            else if (text[i] == '\xC2' && i + 1 < n && text[i + 1] == '\xA0')
                i += 2;
            else
                break;
            // The loop reads text[i] at its top, so blanks that run to the end of the text must
            // leave here.
            if (i == n) return out;
        }
        const std::size_t end = StringMethods::FindLineEnd(text, i);
        // The byte at `end` goes out with its line. In CR LF that is the CR, and the next round
        // copies the LF as a line of its own.
        out.append(text.substr(i, end == n ? n - i : end + 1 - i));
        i = end + 1;
    }
    return out;
}

std::string SpecialTFFixAll::Transformation(std::string_view text)
{
    std::string t = Registered("TFRemoveQuotingCharacters").transform(text);
    t = RemoveBlanksAtLineStarts(t);
    t = Registered("TFFixParagraphs").transform(t);
    return Registered("TFFixSpaces").transform(t);
}
