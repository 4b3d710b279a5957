#pragma once

#include "engine/TextFilter.h"

// Every letter in upper case (full Unicode mapping: "ß" becomes "SS"); all
// other characters stay.
class TFUppercase : public TextFilter
{
public:
    TFUppercase();

protected:
    std::string Transformation(std::string_view text) override;
};
