#pragma once

#include "engine/TextFilter.h"

// Replaces every line end (CR LF, CR or LF) by one space, then trims the text.
// Runs are not merged: an empty line gives two spaces.
class TFRemoveReturns : public TextFilter
{
public:
    TFRemoveReturns();

    // Every line end, of either kind, becomes a space.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
