#pragma once

#include "presets/PresetActionStorage.h"

// Keeps a command preset's actions: under the prefix of each action, the
// registry id of its filter (a String). An id the registry does not hold (from
// a damaged file or another version of the program) reads as no action.
class CommandActionStorage : public PresetActionStorage
{
public:
    TextActionRef retrieve(const std::string& prefix, const KorviaPrefs& section) const override;
    bool store(const std::string& prefix, KorviaPrefs& section, const TextAction& action) const override;
    std::optional<PresetsAlert> storeProblem(const TextAction& action) const override;
    std::optional<std::int32_t> actionIndexOfKey(std::string_view key) const override;
};
