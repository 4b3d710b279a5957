#pragma once

#include "engine/TextFilter.h"
#include "prefs/core/SettingsTable.h"

#include <cstdint>
#include <string>

// A filter whose result depends on a count kept in the preferences domain
// (spaces per tab, spaces per indent). The count is read at every run, so a
// changed setting takes effect at the next run.
class ConfigurableTextFilter : public TextFilter
{
public:
    // The name of the preference that holds the count.
    std::string preferencesKey;

    std::string transform(std::string_view text) override;

    // The count used when nothing, or something that is not a number, is
    // stored under the key: the first-run value of both counts.
    static constexpr std::int32_t kDefaultCount = SettingsTable::Get("MainWDShiftSpaces").fixed;
    // Larger counts are held to this: a few hundred thousand tabs times an
    // unchecked count would otherwise ask for gigabytes.
    static constexpr std::int32_t kMaxCount = SettingsTable::Get("MainWDShiftSpaces").max;

    // The count as the next run reads it, by the settings table's rule for
    // the key (the same rule as the settings loader).
    std::int32_t readCount() const;

protected:
    using TextFilter::TextFilter;

    // The one-argument algorithm of a configurable filter does nothing.
    std::string Transformation(std::string_view text) override;
    // The algorithm of a configurable filter; only called when
    // implementsCountTransformation() says that the class has one.
    virtual std::string Transformation(std::string_view text, std::int32_t count);
    virtual bool implementsCountTransformation() const { return false; }
};
