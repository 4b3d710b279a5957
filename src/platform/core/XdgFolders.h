#pragma once

#include <filesystem>
#include <string>

// The desktop's base folders: the user's settings go to ConfigHome ("the
// Preferences folder"), presets to DataHome ("Application Support").
namespace XdgFolders {

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path ConfigHome();
// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::filesystem::path DataHome();

// Makes `folder` and every missing level above it, each the user's alone
// (0700), as the base folders' rules ask of a program that makes them: the
// session's texts may go there. A level that is there already keeps its
// mode: ~/.config is the desktop's, not ours. False, with the system's
// reason, when `folder` is not a folder in the end.
bool CreateFolders(const std::filesystem::path& folder, std::string& error);

// The same for a folder that is the program's own (the presets folder), which
// is also made the user's alone when it is there already: a real folder of the
// user's, never through a link.
bool CreateOwnFolder(const std::filesystem::path& folder, std::string& error);

} // namespace XdgFolders
