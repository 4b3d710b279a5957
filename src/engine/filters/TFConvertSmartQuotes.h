#pragma once

#include "engine/TextFilter.h"

// Turns straight double quotes into typographic ones (left before a word or
// another quote, right elsewhere), and apostrophes, grave and acute accents
// next to a word into typographic single quotes. One with no word character
// on either side stays.
class TFConvertSmartQuotes : public TextFilter
{
public:
    TFConvertSmartQuotes();

protected:
    std::string Transformation(std::string_view text) override;
};
