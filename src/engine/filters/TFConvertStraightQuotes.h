#pragma once

#include "engine/TextFilter.h"

// Turns typographic double quotes into straight ones, and typographic single
// quotes, grave and acute accents into apostrophes.
class TFConvertStraightQuotes : public TextFilter
{
public:
    TFConvertStraightQuotes();

    // Line ends are copied as they are.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
