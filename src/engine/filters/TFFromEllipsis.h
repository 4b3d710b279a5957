#pragma once

#include "engine/TextFilter.h"

// Replaces every ellipsis character "…" by three full stops.
class TFFromEllipsis : public TextFilter
{
public:
    TFFromEllipsis();

    // Line ends are copied as they are.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
