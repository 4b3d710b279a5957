#pragma once

#include "engine/TextFilter.h"

#include <cstdint>
#include <string>

// A filter whose result depends on a count (spaces per tab, spaces per
// indent). The count is the filter's own setting: whoever runs the filter
// sets it first, the program from the preference named by preferencesKey at
// every run (CommandTextAction::ConfigureCount), so that a changed setting
// takes effect at the next run.
class ConfigurableTextFilter : public TextFilter
{
public:
    // The name of the preference that holds the count.
    std::string preferencesKey;

    // The first-run value of both counts, used until a count is set.
    static constexpr std::int32_t kDefaultCount = 4;
    // Larger counts are held to this: a few hundred thousand tabs times an
    // unchecked count would otherwise ask for gigabytes.
    static constexpr std::int32_t kMaxCount = 100;

    // The count the next run uses, held to 0 .. kMaxCount when it runs.
    std::int32_t count = kDefaultCount;

    std::string transform(std::string_view text) override;

protected:
    using TextFilter::TextFilter;

    // The one-argument algorithm of a configurable filter does nothing.
    std::string Transformation(std::string_view text) override;
    // The algorithm of a configurable filter; only called when
    // implementsCountTransformation() says that the class has one.
    virtual std::string Transformation(std::string_view text, std::int32_t count);
    virtual bool implementsCountTransformation() const { return false; }
    // Runs `algorithm` with the count held to its range, under the guards
    // that transform puts around Transformation(text, count).
    std::string guardedCountAlgorithm(const std::function<std::string(std::int32_t count)>& algorithm);
};
