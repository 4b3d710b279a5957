#pragma once

#include <cstdint>
#include <string>

// The program's settings: one global each, named like the preference key it is
// stored under. They start zero, False or empty (SUCheckAtStartup starts True);
// the first-run defaults and the loader fill them, the subsystems read them.
// SettingsTable.h gives each its key, kind, first-run value and valid range.
namespace Globals {

inline std::int32_t PreferencesVersion = 0;
inline std::string MainWDTextFont;
inline std::int32_t MainWDTextSize = 0;
inline std::int32_t MainWDUndoLevels = 0;
inline std::int32_t NewSessionsOpenWindowWith = 0;
inline std::int32_t MultiDocumentRadio = 0;
inline std::int32_t PrefWDSelectedPanel = 0;
inline bool SUCheckAtStartup = true;
inline std::int32_t DateFormat = 0;
inline std::int32_t TimeFormat = 0;
inline std::int32_t MainWDShiftSpaces = 0;
inline std::int32_t MainWDReplaceTabSpaces = 0;
inline bool MainWDShowTooltips = false;
inline double LastUpdateCheck = 0;
inline bool SoundEffects = false;
inline bool IconizeAtStartup = false;
inline std::int32_t IconizeWDLeft = 0;
inline std::int32_t IconizeWDTop = 0;
inline bool StatWDOpened = false;
inline std::int32_t StatWDLeft = 0;
inline std::int32_t StatWDTop = 0;
inline std::int32_t StatWDHeight = 0;
inline std::int32_t FindWDLeft = 0;
inline std::int32_t FindWDTop = 0;
inline std::int32_t ReadingSpeedIndex = 0;

// Kept for the run only, never stored.
inline std::string PageSetupSettings;

// Run-time state shared by several windows.
inline bool isStatVisible = false;
inline bool isIconized = false;
inline bool IsHidden = false;

} // namespace Globals
