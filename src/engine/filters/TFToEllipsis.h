#pragma once

#include "engine/TextFilter.h"

// Replaces every three full stops, from left to right, by one ellipsis
// character "…".
class TFToEllipsis : public TextFilter
{
public:
    TFToEllipsis();

    // Line ends are copied as they are.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
