#pragma once

#include "engine/TextFilter.h"

// Moves every letter A-Z and a-z 13 places on in the alphabet of its own
// case; every other character, accented letters and look-alikes included,
// stays.
class TFRot13 : public TextFilter
{
public:
    TFRot13();

    // Line ends are copied as they are.
    bool takesLineFeeds() const override { return true; }

protected:
    std::string Transformation(std::string_view text) override;
};
