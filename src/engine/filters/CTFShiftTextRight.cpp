/*
 * Indents by writing the spaces once in front and again after each line end. Both entry points
 * share Shift and differ in the line end they pass: the engine's own, or a line feed for text that
 * came in unconverted.
 */
#include "engine/filters/CTFShiftTextRight.h"

#include "engine/strings/StringMethods.h"
#include "engine/strings/LineEndScan.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

CTFShiftTextRight::CTFShiftTextRight() : ConfigurableTextFilter("CTFShiftTextRight")
{
    Guarded("CTFShiftTextRight.Constructor", [&] {
        name = Locales::kMainWDShiftTextRightTEXT();
        tooltipText = Locales::kMainWDShiftTextRightEXPLANATION();
        uniqId = "CTFShiftTextRight";
        preferencesKey = "MainWDShiftSpaces";
    });
}

std::string CTFShiftTextRight::Transformation(std::string_view text, std::int32_t count)
{
    return Shift(text, count, StringMethods::myEndOfLine());
}

std::string CTFShiftTextRight::transformOnLineFeeds(std::string_view text)
{
    return guardedCountAlgorithm([&](std::int32_t count) { return Shift(text, count, "\n"); });
}

std::string CTFShiftTextRight::Shift(std::string_view text, std::int32_t count, std::string_view eol)
{
    // The replacement of "[\n\r]" by the line end and the spaces, and the
    // spaces in front, in one pass.
    const std::string spaces = StringMethods::Spaces(count);
    std::uint64_t lineEnds = 0;
    for (char c : text)
        lineEnds += (c == '\r' || c == '\n');
    // Each line end already counts as one byte in text.size(), so only the rest of eol is added.
    // "a", line feed, "b" with a one-byte eol and 2 spaces gives 3 + 0 + 2 * 2 = 7.
    const std::uint64_t size = text.size() + lineEnds * (eol.size() - 1) + (lineEnds + 1) * spaces.size();
    CheckResultSize(size);

    std::string out;
    out.reserve(size);
    out.append(spaces);
    std::size_t i = 0;
    for (std::size_t p = StringMethods::FindLineEnd(text, i); p < text.size();
         p = StringMethods::FindLineEnd(text, i)) {
        out.append(text.substr(i, p - i));
        out.append(eol);
        out.append(spaces);
        // Steps over one character, so CR LF is met as two line ends with an empty line between.
        i = p + 1;
    }
    // After a final line end this adds nothing, as that last line's spaces are already written.
    out.append(text.substr(i));
    return out;
}
