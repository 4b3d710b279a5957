#pragma once

#include "engine/TextFilter.h"

// Puts ">" right before the first character of every line, empty lines
// included; nothing is added after a line end that ends the text.
class TFAddQuotingCharacters : public TextFilter
{
public:
    TFAddQuotingCharacters();

    // A line end of either kind starts a line, and is copied as it is.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
