#pragma once

#include "engine/TextFilter.h"

// Reverses the order of all characters of the text, line ends included, so the
// last line comes first and each line reads backwards. Multi-byte characters
// stay whole.
class TFReverseChar : public TextFilter
{
public:
    TFReverseChar();

protected:
    std::string Transformation(std::string_view text) override;
};
