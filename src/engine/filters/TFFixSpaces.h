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

protected:
    std::string Transformation(std::string_view text) override;
};
