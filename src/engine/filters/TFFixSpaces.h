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

protected:
    std::string Transformation(std::string_view text) override;
};
