/*
 * Saves a command preset's action as the id of its filter and rebuilds the action by looking that
 * id up in the filter registry. The id is the only part of the action written, under the prefix
 * itself as key. The two directions treat trouble differently: retrieve answers null, while store
 * throws inside Guarded.
 */
#include "presets/CommandActionStorage.h"

#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "presets/CommandTextAction.h"
#include "presets/KorviaPrefs.h"
#include "presets/PresetsText.h"

namespace
{
// The registry's filter under `id`, compared without regard to case; throws
// when the registry holds none.
std::shared_ptr<TextFilter> LookupFilter(const std::string& id)
{
    // The registry has to be built before presets are loaded; until then retrieve gives null for
    // each id.
    if (!Globals::TextFilterMap)
        throw NilObjectException("the filter registry is not built");
    return Globals::TextFilterMap->Value(id);
}
} // namespace

TextActionRef CommandActionStorage::retrieve(const std::string& prefix, const KorviaPrefs& section) const
{
    try {
        auto filter = LookupFilter(section.getStrValue(prefix));
        if (!filter)
            return nullptr;
        return std::make_shared<CommandPresetTextAction>(std::move(filter), 0);
    } catch (...) {
        // An exception from the lookup ends the same way as a null filter, so callers have a
        // single failure to test for.
        return nullptr;
    }
}

bool CommandActionStorage::store(const std::string& prefix, KorviaPrefs& section, const TextAction& action) const
{
    return Guarded("CommandActionStorage.store", [&] {
        // The pointer form of dynamic_cast yields null for another kind of action, which the next
        // check turns into an exception with its own message.
        const auto* command = dynamic_cast<const CommandTextAction*>(&action);
        if (!command)
            throw IllegalCastException("a command preset holds only filters");
        const auto filter = command->getFilter();
        if (!filter)
            throw NilObjectException("a command action without a filter");
        // This must remain the id that LookupFilter can find, because retrieve has nothing else to
        // go by.
        return section.setValue(prefix, filter->getId());
    });
}

std::optional<PresetsAlert> CommandActionStorage::storeProblem(const TextAction&) const
{
    // Filter ids are plain ASCII names.
    return std::nullopt;
}

std::optional<std::int32_t> CommandActionStorage::actionIndexOfKey(std::string_view key) const
{
    return PresetsText::ParseActionIndex(key);
}
