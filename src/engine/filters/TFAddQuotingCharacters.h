#pragma once

#include "engine/TextFilter.h"

// Puts ">" right before the first character of every line, empty lines
// included; nothing is added after a line end that ends the text.
class TFAddQuotingCharacters : public TextFilter
{
public:
    TFAddQuotingCharacters();

protected:
    std::string Transformation(std::string_view text) override;
};
