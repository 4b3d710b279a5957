#pragma once

#include "engine/ConfigurableTextFilter.h"

// Removes exactly the configured number of blanks ("MainWDShiftSpaces") from
// the start of every line that begins with at least that many; a tab and a
// no-break space count as one blank each. Other lines stay, and a count of 0
// or less leaves the text unchanged.
class CTFShiftTextLeft : public ConfigurableTextFilter
{
public:
    CTFShiftTextLeft();

    // Its expression reads a line feed as a line start as it reads a carriage
    // return, and writes no line end.
    bool takesLineFeeds() const override { return true; }

protected:
    using ConfigurableTextFilter::Transformation;
    std::string Transformation(std::string_view text, std::int32_t count) override;
    bool implementsCountTransformation() const override { return true; }
};
