#pragma once

#include "engine/ConfigurableTextFilter.h"

// Indents every line, also an empty one and the empty line after a final
// line end, by the configured number of spaces ("MainWDShiftSpaces"). Every
// line feed becomes a carriage return, so a CR LF pair counts as two line
// ends. A count of 0 or less only turns line feeds into carriage returns.
class CTFShiftTextRight : public ConfigurableTextFilter
{
public:
    CTFShiftTextRight();

    // A line feed stays one there.
    bool takesLineFeeds() const override { return true; }

protected:
    using ConfigurableTextFilter::Transformation;
    std::string Transformation(std::string_view text, std::int32_t count) override;
    bool implementsCountTransformation() const override { return true; }
    std::string transformOnLineFeeds(std::string_view text) override;

private:
    // The filter, writing `eol` for each line end.
    static std::string Shift(std::string_view text, std::int32_t count, std::string_view eol);
};
