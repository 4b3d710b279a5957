#pragma once

#include "presets/PresetsAlerts.h"
#include "presets/TextAction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class KorviaPrefs;

// How one kind of preset keeps one action in its preset's section, under keys
// made from the action's position in the preset ("0", "1", ...). A storage
// holds no state and never writes the file itself.
class PresetActionStorage
{
public:
    virtual ~PresetActionStorage() = default;

    // The action stored under `prefix`, or null when it cannot be read. The
    // caller tells the user, once for the whole preset.
    virtual TextActionRef retrieve(const std::string& prefix, const KorviaPrefs& section) const = 0;

    // Sets the action's keys under `prefix` in the section. False, with the
    // section as it was, when the action is not of this storage's kind or the
    // file cannot hold one of its texts.
    virtual bool store(const std::string& prefix, KorviaPrefs& section, const TextAction& action) const = 0;

    // Why the action cannot be stored in a preset file, for the user; nothing
    // when it can.
    virtual std::optional<PresetsAlert> storeProblem(const TextAction& action) const = 0;

    // The position of the action that a key of this storage belongs to ("12"
    // for a command preset's "12", for a replace preset's "12r"), nothing for any
    // other key. Lets a damaged action count be bounded by the records present.
    virtual std::optional<std::int32_t> actionIndexOfKey(std::string_view key) const = 0;
};
