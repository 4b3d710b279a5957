#pragma once

#include "engine/TextFilter.h"

// Every letter in lower case (full Unicode mapping, with the final sigma of
// Greek words); all other characters stay.
class TFLowercase : public TextFilter
{
public:
    TFLowercase();

    // Line ends are copied as they are and play no part in the case of a letter.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
