#pragma once

#include "engine/TextFilter.h"

// Keeps the first line of each group of lines that are equal apart from case,
// in the order of their first occurrence, and drops the others. A final line
// end is kept.
class TFRemoveDuplicateLines : public TextFilter
{
public:
    TFRemoveDuplicateLines();

protected:
    std::string Transformation(std::string_view text) override;
};
