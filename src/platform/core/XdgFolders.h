#pragma once

#include <filesystem>

// The desktop's base folders: the user's settings go to ConfigHome ("the
// Preferences folder"), presets to DataHome ("Application Support").
namespace XdgFolders {

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path ConfigHome();
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::filesystem::path DataHome();

} // namespace XdgFolders
