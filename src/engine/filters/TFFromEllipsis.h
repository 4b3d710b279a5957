#pragma once

#include "engine/TextFilter.h"

// Replaces every ellipsis character "…" by three full stops.
class TFFromEllipsis : public TextFilter
{
public:
    TFFromEllipsis();

protected:
    std::string Transformation(std::string_view text) override;
};
