#include "engine/filters/TFAddQuotingCharacters.h"

#include "engine/strings/LineEndScan.h"
#include "errors/core/Guarded.h"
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
    // The replacement of "^(.)" by ">$1" with dot-matches-all, done by hand: a
    // ">" before the first character of every line. With dot-matches-all the
    // first character of an empty line is its line end, so empty lines are
    // quoted too, and nothing follows a line end that ends the text. As the
    // expression does, an empty line that ends with CR LF gets a second ">"
    // before its LF (the next search starts between the two, where "^" holds),
    // while a line with text before its CR LF gets none there.
    std::string out;
    const std::size_t n = text.size();
    out.reserve(n + n / 32 + 1);
    std::size_t i = 0;
    while (i < n) {
        out.push_back('>');
        if (text[i] == '\r' || text[i] == '\n') {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        const std::size_t p = StringMethods::FindLineEnd(text, i + 1);
        if (p == n) {
            out.append(text.substr(i));
            break;
        }
        const std::size_t next = p + (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n' ? 2 : 1);
        out.append(text.substr(i, next - i));
        i = next;
    }
    return out;
}
