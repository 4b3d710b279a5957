#pragma once

#include "engine/TextFilter.h"

// Makes every run of blanks one space, puts exactly one space after
// punctuation and none before it, and removes blanks at the start and end of
// every line. Web addresses and file names are kept as they are, and so are
// numbers such as 3.14, 1,000 and 10:30. Line ends are never changed.
class TFFixSpaces : public TextFilter
{
public:
    TFFixSpaces();

    // The pattern of the web addresses and file names that the punctuation
    // rules leave alone.
    static const char* const kURLPattern;

    // Every run of spaces, tabs and no-break spaces made one space: the
    // replace-all of "[\t\xA0]+" by a space and then of "[ ]{2,}" by a
    // space, in one pass.
    static std::string CollapseBlanks(std::string_view text);
    // The same, appended to `out`.
    static void CollapseBlanks(std::string_view text, std::string& out);

    // The replace-all of "^[ \t\xA0\x01]+" by nothing and then of
    // "[ \t\xA0]+$" by nothing, in one pass, into `out` (emptied first).
    static void TrimLineBlanks(std::string_view text, std::string& out);

protected:
    std::string Transformation(std::string_view text) override;
};
