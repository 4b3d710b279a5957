#pragma once

#include "engine/TextFilter.h"

// Removes, at the start of every line, blanks, one run of ">" and the blanks
// after it. Levels separated by blanks lose one level per run; a ">" inside a
// line stays.
class TFRemoveQuotingCharacters : public TextFilter
{
public:
    TFRemoveQuotingCharacters();

    // Its expression reads a line feed as a line start as it reads a carriage
    // return, and writes no line end.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
