#pragma once

#include "engine/ConfigurableTextFilter.h"

// Replaces every run of spaces, whatever its length, by one tab, then trims
// spaces, tabs and line ends at both ends of the text. No-break spaces stay.
// The count of "MainWDReplaceTabSpaces" is read but does not change the result.
class CTFReplaceSpacesWithTabs : public ConfigurableTextFilter
{
public:
    CTFReplaceSpacesWithTabs();

protected:
    using ConfigurableTextFilter::Transformation;
    std::string Transformation(std::string_view text, std::int32_t count) override;
    bool implementsCountTransformation() const override { return true; }
};
