#include "presets/CommandTextAction.h"

#include "engine/ConfigurableTextFilter.h"
#include "engine/TextFilter.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "platform/core/CFPreferencesMBS.h"

#include <limits>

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
        const auto value = CFPreferencesMBS::Shared().CopyAppValue(configurable->preferencesKey,
                                                                   CFPreferencesMBS::kCurrentApplication);
        if (!value)
            throw NilObjectException("no count in the preferences");
        const auto number = value->toInteger();
        if (!number || value->kind() == PrefValue::Kind::Boolean)
            throw TypeMismatchException("the count is not a number");
        if (*number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max())
            throw OutOfBoundsException("the count is out of range");
        return static_cast<std::int32_t>(*number);
    });
}

std::string CommandTextAction::performAction(const std::string& text) const { return run(text).text; }

FilterOutput CommandTextAction::run(const std::string& text) const
{
    // A failure the guard absorbs leaves the text as it was, never empty, and
    // its line ends are then no filter's own.
    return Guarded("CommandTextAction.performAction", [&] {
        if (!filter)
            throw NilObjectException("a command action without a filter");
        return filter->run(text);
    }, FilterOutput{text, false});
}

CommandPresetTextAction::CommandPresetTextAction(std::shared_ptr<TextFilter> textFilter, std::int32_t presetNumber)
    : CommandTextAction(std::move(textFilter)), number(presetNumber)
{
}
