/*
 * Keeps one replace entry as four values of a preset's section, under a shared prefix followed by
 * r, w, x or c: find text, replacement, regular expression flag and match case flag. store and
 * retrieve must agree on these letters, and actionIndexOfKey recognises the same ones to get the
 * index back from a key.
 */
#include "presets/ReplaceActionStorage.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "presets/KorviaPrefs.h"
#include "presets/PresetsAlerts.h"
#include "presets/PresetsText.h"
#include "presets/ReplaceAction.h"

namespace
{
const ReplaceAction& AsReplaceAction(const TextAction& action)
{
    const auto* entry = dynamic_cast<const ReplaceAction*>(&action);
    if (!entry)
        throw IllegalCastException("a replace preset holds only replace entries");
    return *entry;
}
} // namespace

TextActionRef ReplaceActionStorage::retrieve(const std::string& prefix, const KorviaPrefs& section) const
{
    // An exception from reading any of the four values gives a null pointer, so no partly read
    // entry is returned.
    try {
        return std::make_shared<ReplaceAction>(section.getStrValue(prefix + "r"), section.getStrValue(prefix + "w"),
                                               section.getBoolValue(prefix + "x"), section.getBoolValue(prefix + "c"));
    } catch (...) {
        return nullptr;
    }
}

bool ReplaceActionStorage::store(const std::string& prefix, KorviaPrefs& section, const TextAction& action) const
{
    return Guarded("ReplaceActionStorage.store", [&] {
        const auto& entry = AsReplaceAction(action);
        // Checked before the first setValue, so a refused entry leaves none of its keys in the
        // section.
        if (storeProblem(entry))
            return false;
        section.setValue(prefix + "r", entry.replaceT);
        section.setValue(prefix + "w", entry.swith);
        section.setValue(prefix + "x", entry.isRegEx);
        section.setValue(prefix + "c", entry.matchCase);
        return true;
    });
}

std::optional<PresetsAlert> ReplaceActionStorage::storeProblem(const TextAction& action) const
{
    const auto* entry = dynamic_cast<const ReplaceAction*>(&action);
    if (!entry)
        return std::nullopt; // not a text problem: store() reports the wrong kind
    // When both texts have a problem, only the one of the find text is returned.
    if (auto problem = PresetsAlerts::ReplaceTextProblem(entry->replaceT))
        return problem;
    return PresetsAlerts::ReplaceTextProblem(entry->swith);
}

std::optional<std::int32_t> ReplaceActionStorage::actionIndexOfKey(std::string_view key) const
{
    // At least one digit must precede the letter: "12r" gives 12, while "r" and "012r" give
    // nothing.
    if (key.size() < 2)
        return std::nullopt;
    switch (key.back()) {
    case 'r': case 'w': case 'x': case 'c':
    // Capital letters are accepted too, though store writes small ones.
    case 'R': case 'W': case 'X': case 'C':
        return PresetsText::ParseActionIndex(key.substr(0, key.size() - 1));
    default:
        return std::nullopt;
    }
}
