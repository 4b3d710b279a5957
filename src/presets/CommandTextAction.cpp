#include "presets/CommandTextAction.h"

#include "engine/ConfigurableTextFilter.h"
#include "engine/TextFilter.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "platform/core/CFPreferencesMBS.h"

#include <limits>
#include <optional>
#include "prefs/core/SettingsTable.h"

CommandTextAction::CommandTextAction(std::shared_ptr<TextFilter> textFilter) : filter(std::move(textFilter))
{
}

std::string CommandTextAction::getDescriptiveText() const
{
    return Guarded("CommandTextAction.getDescriptiveText", [&] {
        if (!filter)
            throw NilObjectException("a command action without a filter");
        return filter->getName();
    });
}

std::int32_t CommandTextAction::getNumber() const
{
    return Guarded("CommandTextAction.getNumber", [&] {
        const auto* configurable = dynamic_cast<const ConfigurableTextFilter*>(filter.get());
        if (!configurable)
            throw IllegalCastException("the filter has no count");
        const SettingsTable::Setting* setting = SettingsTable::Find(configurable->preferencesKey);
        if (!setting || setting->kind() != SettingsTable::Kind::Integer)
            throw KeyNotFoundException("the count is no setting");
        const auto value = CFPreferencesMBS::Shared().CopyAppValue(configurable->preferencesKey,
                                                                   CFPreferencesMBS::kCurrentApplication);
        // The same rule as the filter's own read, except that a missing or
        // ill-typed count is an error here rather than the first-run count.
        const SettingsTable::Reading count = SettingsTable::Read(*setting, value, PreferencesEnvironment{});
        if (count.mend == SettingsTable::Mend::Absent)
            throw NilObjectException("no count in the preferences");
        if (count.mend == SettingsTable::Mend::WrongKind)
            throw TypeMismatchException("the count is not a number");
        return std::get<std::int32_t>(count.value);
    });
}

static_assert(ConfigurableTextFilter::kDefaultCount == SettingsTable::Get("MainWDShiftSpaces").fixed &&
                  ConfigurableTextFilter::kDefaultCount == SettingsTable::Get("MainWDReplaceTabSpaces").fixed,
              "the filters' first-run count is the settings' one");
static_assert(ConfigurableTextFilter::kMaxCount == SettingsTable::Get("MainWDShiftSpaces").max &&
                  ConfigurableTextFilter::kMaxCount == SettingsTable::Get("MainWDReplaceTabSpaces").max,
              "the filters hold their count to the settings' largest");

std::int32_t CommandTextAction::ReadCount(const ConfigurableTextFilter& filter)
{
    return SettingsTable::ReadCount(CFPreferencesMBS::Shared(), filter.preferencesKey);
}

void CommandTextAction::ConfigureCount(TextFilter& filter)
{
    if (auto* configurable = dynamic_cast<ConfigurableTextFilter*>(&filter))
        configurable->count = ReadCount(*configurable);
}

std::string CommandTextAction::performAction(const std::string& text) const { return run(text).text; }

FilterOutput CommandTextAction::run(const std::string& text) const
{
    return guardedRun(text, [&] { return filter->run(text); });
}

bool CommandTextAction::takesLineFeeds() const { return filter && filter->takesLineFeeds(); }

FilterOutput CommandTextAction::runOnLineFeeds(std::string_view text) const
{
    return guardedRun(text, [&] { return filter->runOnLineFeeds(text); });
}

FilterOutput CommandTextAction::guardedRun(std::string_view text, const std::function<FilterOutput()>& body) const
{
    // A failure the guard absorbs leaves the text as it was, never empty, and
    // its line ends are then no filter's own. The text is copied for that
    // only when it happens: a copy made beforehand would be one more whole
    // copy of a large text, in memory touched for the first time, at every
    // press.
    std::optional<FilterOutput> output = Guarded("CommandTextAction.performAction", [&] {
        if (!filter)
            throw NilObjectException("a command action without a filter");
        ConfigureCount(*filter);
        return std::optional<FilterOutput>(body());
    }, std::nullopt);
    if (!output) return FilterOutput{std::string(text), false};
    return std::move(*output);
}

CommandPresetTextAction::CommandPresetTextAction(std::shared_ptr<TextFilter> textFilter, std::int32_t presetNumber)
    : CommandTextAction(std::move(textFilter)), number(presetNumber)
{
}
