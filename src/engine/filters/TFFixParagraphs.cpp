#include "engine/filters/TFFixParagraphs.h"

#include "engine/strings/StringMethods.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <cstring>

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
    // not followed by a line end, which is quadratic in the run's length. From
    // each carriage return the run of blanks before it is found backwards
    // instead, and the text between is copied whole.
    std::string out;
    out.reserve(text.size());
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t copied = 0;
    for (const void* found = std::memchr(s, '\r', n); found;) {
        const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - s);
        const std::size_t run = StringMethods::BlankRunStart(text, cr, copied);
        out.append(s + copied, run - copied);
        copied = cr;  // the carriage return goes with the next stretch
        found = cr + 1 < n ? std::memchr(s + cr + 1, '\r', n - cr - 1) : nullptr;
    }
    out.append(s + copied, n - copied);
    return out;
}

std::string TFFixParagraphs::JoinLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 1);
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const void* found = std::memchr(s + i, '\r', n - i);
        if (!found) {
            out.append(s + i, n - i);
            break;
        }
        const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - s);
        if (cr == i) {  // no line before this carriage return: left as it is
            out.push_back('\r');
            ++i;
            continue;
        }
        std::size_t after = cr + 1;
        while (after < n && s[after] == '\r')
            ++after;
        out.append(s + i, cr - i);
        out.append(after - cr >= 2 ? " \r\r" : " ");
        i = after;
    }
    return out;
}

std::string TFFixParagraphs::Transformation(std::string_view text)
{
    std::string t = StringMethods::ReplaceLineEndings(text);
    t = RemoveBlanksBeforeReturns(t);
    t = std::string(StringMethods::Trim(t));
    t = JoinLines(t);
    t = RemoveBlanksBeforeReturns(t);
    return std::string(StringMethods::Trim(t));
}
