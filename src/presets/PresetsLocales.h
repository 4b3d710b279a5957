#pragma once

#include <string>
#include <string_view>

// The presets' own texts beside the shared table: the messages for a presets
// file that cannot be read or written, a damaged one kept aside, a folder that
// cannot be made, and names or texts the file cannot hold. Looked up like every
// other text, under "Locales." and the getter's name.
namespace Locales
{
std::string kPresetsFileNotSavedMESSAGE(std::string_view language = {});
std::string kPresetsFileNotSavedEXPLANATION(std::string_view language = {});
std::string kPresetsFileNotReadMESSAGE(std::string_view language = {});
std::string kPresetsFileNotReadEXPLANATION(std::string_view language = {});
std::string kPresetsFileSetAsideMESSAGE(std::string_view language = {});
std::string kPresetsFileSetAsideEXPLANATION(std::string_view language = {});
std::string kPresetsFolderNotCreatedMESSAGE(std::string_view language = {});
std::string kPresetsFolderNotCreatedEXPLANATION(std::string_view language = {});
std::string kPresetsFileNameNotStorableMESSAGE(std::string_view language = {});
std::string kPresetsFileNameNotMacRomanEXPLANATION(std::string_view language = {});
std::string kPresetsFileNameTooLongEXPLANATION(std::string_view language = {});
std::string kPresetsFileTextNotStorableMESSAGE(std::string_view language = {});
std::string kPresetsFileTextNotMacRomanEXPLANATION(std::string_view language = {});
std::string kPresetsFileTextTooLongEXPLANATION(std::string_view language = {});
} // namespace Locales
