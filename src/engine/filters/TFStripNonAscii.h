#pragma once

#include "engine/TextFilter.h"

// Removes every character outside codes 1 to 127, the character 0 included.
// Tabs and line ends stay.
class TFStripNonAscii : public TextFilter
{
public:
    TFStripNonAscii();

    // Line ends are ASCII and kept as they are.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
