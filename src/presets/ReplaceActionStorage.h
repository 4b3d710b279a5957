#pragma once

#include "presets/PresetActionStorage.h"

// Keeps a replace preset's entries: under the prefix of each entry, "r" the find
// text, "w" the replacement (Strings), "x" the regular-expression flag and "c"
// the match-case flag (Booleans). Missing keys read as empty texts and False.
class ReplaceActionStorage : public PresetActionStorage
{
public:
    TextActionRef retrieve(const std::string& prefix, const KorviaPrefs& section) const override;
    bool store(const std::string& prefix, KorviaPrefs& section, const TextAction& action) const override;
    std::optional<PresetsAlert> storeProblem(const TextAction& action) const override;
    std::optional<std::int32_t> actionIndexOfKey(std::string_view key) const override;
};
