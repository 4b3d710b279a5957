#include "engine/filters/TFFixParagraphs.h"

#include "engine/filters/FilterRegEx.h"
#include "engine/strings/StringMethods.h"
#include "errors/Guarded.h"
#include "texts/Locales.h"

TFFixParagraphs::TFFixParagraphs() : TextFilter("TFFixParagraphs")
{
    Guarded("TFFixParagraphs.Constructor", [&] {
        name = Locales::kMainWDFixParagraphsTEXT();
        tooltipText = Locales::kMainWDFixParagraphsEXPLANATION();
        uniqId = "TFFixParagraphs";
    });
}

std::string TFFixParagraphs::RemoveBlanksBeforeReturns(std::string_view text)
{
    // A regular expression would retry inside every long run of blanks that is
    // not followed by a line end, which is quadratic in the run's length.
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        const bool nbsp = c == '\xC2' && i + 1 < n && text[i + 1] == '\xA0';
        if (c != ' ' && c != '\t' && !nbsp) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n) {
            if (text[j] == ' ' || text[j] == '\t')
                ++j;
            else if (text[j] == '\xC2' && j + 1 < n && text[j + 1] == '\xA0')
                j += 2;
            else
                break;
        }
        if (j >= n || text[j] != '\r') out.append(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string TFFixParagraphs::Transformation(std::string_view text)
{
    std::string t = StringMethods::ReplaceLineEndings(text);
    t = RemoveBlanksBeforeReturns(t);
    t = std::string(StringMethods::Trim(t));
    t = FilterRegEx::Replace(t, R"re(([^\r]+)\r(\r?)\r*)re", R"re(\1 \2\2)re");
    t = RemoveBlanksBeforeReturns(t);
    return std::string(StringMethods::Trim(t));
}
