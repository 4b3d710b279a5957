#pragma once

#include <filesystem>

// The program's own data folder, "Korvia"/"Sivlo" in $XDG_DATA_HOME (else
// ~/.local/share), which holds the two presets files.
namespace PresetsFolder
{
std::filesystem::path Path();

// Creates every missing level of the folder. A failure is shown to the user
// once, and false returned; the presets then stay empty and every change to
// them reports that it could not be saved.
bool Ensure();
} // namespace PresetsFolder
