#include "engine/ConfigurableTextFilter.h"

#include "errors/core/Guarded.h"
#include "platform/core/CFPreferencesMBS.h"

#include <algorithm>

std::int32_t ConfigurableTextFilter::readCount() const
{
    const PrefRef value =
        CFPreferencesMBS::Shared().CopyAppValue(preferencesKey, CFPreferencesMBS::kCurrentApplication);
    // Only a number counts: a missing value, or one of another kind, gives the
    // first-run count instead of failing the run.
    if (!value || !value->isNumber()) return kDefaultCount;
    const std::optional<std::int64_t> count = value->toInteger();
    if (!count) return kDefaultCount;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*count, -kMaxCount, kMaxCount));
}

std::string ConfigurableTextFilter::Transformation(std::string_view)
{
    return Guarded("ConfigurableTextFilter.Transformation", [] { return std::string(); });
}

std::string ConfigurableTextFilter::Transformation(std::string_view, std::int32_t) { return {}; }

std::string ConfigurableTextFilter::transform(std::string_view text)
{
    return Guarded("ConfigurableTextFilter.transform", [&] {
        if (!implementsCountTransformation()) return std::string();
        const std::int32_t count = readCount();
        const std::string location = std::string(className()) + ".Transformation";
        return Guarded(location.c_str(), [&] { return Transformation(text, count); });
    });
}
