#pragma once

#include "engine/TextFilter.h"

// Every letter in upper case (full Unicode mapping: "ß" becomes "SS"); all
// other characters stay.
class TFUppercase : public TextFilter
{
public:
    TFUppercase();

    // Line ends are copied as they are and play no part in the case of a letter.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
