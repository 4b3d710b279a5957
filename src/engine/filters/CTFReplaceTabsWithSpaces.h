#pragma once

#include "engine/ConfigurableTextFilter.h"

// Replaces every tab by the configured number of spaces ("MainWDReplaceTabSpaces");
// a count of 0 or less deletes the tabs. Nothing else changes.
class CTFReplaceTabsWithSpaces : public ConfigurableTextFilter
{
public:
    CTFReplaceTabsWithSpaces();

    // Line ends are copied as they are.
    bool takesLineFeeds() const override { return true; }

protected:
    using ConfigurableTextFilter::Transformation;
    std::string Transformation(std::string_view text, std::int32_t count) override;
    bool implementsCountTransformation() const override { return true; }
};
