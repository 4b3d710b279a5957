/*
 * Runs a subclass's algorithm with a bounded count inside two nested guards, the inner one named
 * after the concrete class; a class without a count algorithm yields empty text.
 */
#include "engine/ConfigurableTextFilter.h"

#include "errors/core/Guarded.h"

#include <algorithm>

std::string ConfigurableTextFilter::Transformation(std::string_view)
{
    return Guarded("ConfigurableTextFilter.Transformation", [] { return std::string(); });
}

std::string ConfigurableTextFilter::Transformation(std::string_view, std::int32_t) { return {}; }

std::string ConfigurableTextFilter::transform(std::string_view text)
{
    return guardedCountAlgorithm([&](std::int32_t held) { return Transformation(text, held); });
}

std::string ConfigurableTextFilter::guardedCountAlgorithm(const std::function<std::string(std::int32_t)>& algorithm)
{
    return Guarded("ConfigurableTextFilter.transform", [&] {
        if (!implementsCountTransformation()) return std::string();
        // A count of 250 runs as 100 and -3 as 0, while the field itself keeps the value it was
        // given.
        const std::int32_t held = std::clamp<std::int32_t>(count, 0, kMaxCount);
        const std::string location = std::string(className()) + ".Transformation";
        return Guarded(location.c_str(), [&] { return algorithm(held); });
    });
}
