#pragma once

#include "engine/TextFilter.h"

// Replaces every three full stops, from left to right, by one ellipsis
// character "…".
class TFToEllipsis : public TextFilter
{
public:
    TFToEllipsis();

protected:
    std::string Transformation(std::string_view text) override;
};
