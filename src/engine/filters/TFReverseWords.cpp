#include "engine/filters/TFReverseWords.h"

#include "engine/strings/WordTokens.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFReverseWords::TFReverseWords() : TextFilter("TFReverseWords")
{
    Guarded("TFReverseWords.Constructor", [&] {
        name = Locales::kMainWDReverseWordsTEXT();
        tooltipText = Locales::kMainWDReverseWordsEXPLANATION();
        uniqId = "TFReverseWords";
    });
}

std::string TFReverseWords::Transformation(std::string_view text)
{
    // The token that ends at byte b of the input starts at byte size - b of
    // the result, so one pass over the tokens fills the result from its end
    // without keeping a list of them.
    const std::size_t n = text.size();
    std::string out(n, '\0');
    std::size_t end = n;
    WordTokens::ForEach(text, [&](std::string_view token, bool) {
        end -= token.size();
        token.copy(out.data() + end, token.size());
    });
    return out;
}
