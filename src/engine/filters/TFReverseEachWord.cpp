#include "engine/filters/TFReverseEachWord.h"

#include "engine/strings/ReverseChar.h"
#include "engine/strings/WordTokens.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

TFReverseEachWord::TFReverseEachWord() : TextFilter("TFReverseEachWord")
{
    Guarded("TFReverseEachWord.Constructor", [&] {
        name = Locales::kMainWDReverseEachWordTEXT();
        tooltipText = Locales::kMainWDReverseEachWordEXPLANATION();
        uniqId = "TFReverseEachWord";
    });
}

std::string TFReverseEachWord::Transformation(std::string_view text)
{
    // Every token keeps its place and its size, so the result is written in
    // one buffer of the input's size: separators copied, words reversed.
    std::string out(text.size(), '\0');
    char* o = out.data();
    WordTokens::ForEach(text, [&](std::string_view token, bool isWord) {
        if (isWord)
            StringMethods::ReverseCharInto(token, o);
        else
            token.copy(o, token.size());
        o += token.size();
    });
    return out;
}
