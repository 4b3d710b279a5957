#include "engine/ConfigurableTextFilter.h"

#include "errors/core/Guarded.h"
#include "platform/core/CFPreferencesMBS.h"

std::int32_t ConfigurableTextFilter::readCount() const
{
    // Only a number counts: a missing value, or one of another kind, gives the
    // first-run count instead of failing the run.
    return SettingsTable::ReadCount(CFPreferencesMBS::Shared(), preferencesKey);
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
