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

protected:
    using ConfigurableTextFilter::Transformation;
    std::string Transformation(std::string_view text, std::int32_t count) override;
    bool implementsCountTransformation() const override { return true; }
};
