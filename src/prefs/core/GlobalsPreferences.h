#pragma once

#include "prefs/core/SavedSession.h"
#include "prefs/core/SettingsTable.h"

#include <functional>
#include <string>
#include <vector>

class CFPreferencesMBS;

// Moving the settings and the session between the globals and the
// preferences domain. Every routine goes through the program's one handle
// (CFPreferencesMBS::Shared() in the program): the domain lives in memory per
// handle, so a second handle would write back stale values over the first.
//
// Start-up runs them in this order: ExaminePreferencesFile; on a first run
// SetDefaultPreferences, then SavePreferences with no window open; the
// warning, when there is one, shown once; the filter registry; then
// LoadPreferences. The quit and the Preferences window's close save with
// SavePreferences and tell the user when it fails.
namespace Globals {

// What the first-run values and the load open as windows; a null hook does
// nothing (the windows are not there yet, and tests need none).
struct PreferencesHooks
{
    // Shows the statistics window and starts its counting.
    std::function<void()> ShowStatistics;
    // Makes the document windows of the loaded session, then calls
    // `restored`: at once, or from the event loop once the last window is
    // made. The load goes on from there.
    std::function<void(const SavedSession&, std::function<void()> restored)> RestoreSession;
    // Enters the iconized mode through the first document window.
    std::function<void()> Iconize;
};

// The state of the settings file at start-up, found by its first read.
struct PreferencesFileState
{
    // No usable file: the first-run values are to be written.
    bool firstRun = false;
    // One warning for the user when the file was damaged or unreadable (it was
    // kept aside as ".bad" where that was possible); empty otherwise.
    std::string warning;
};
PreferencesFileState ExaminePreferencesFile(const CFPreferencesMBS& prefs);

// Puts the first-run value into every setting (SUCheckAtStartup keeps its
// initial True), empties PageSetupSettings, shows the statistics window when
// StatWDOpened says so and sets isStatVisible from it.
void SetDefaultPreferences(const PreferencesEnvironment& environment, const PreferencesHooks& hooks = {});

struct SaveResult
{
    bool ok = false;
    // Why the file could not be written, for the user.
    std::string error;
    explicit operator bool() const { return ok; }
};

// Writes every setting, then the session `open` (the open document windows in
// creation order and their titles front first) as the session mode asks, then
// the statistics and find window keys (left as the domain holds them while a
// load waits for its session's last window: they are not read yet), and
// writes the domain to its file. A file that could not be written is a
// failed result; the previous file is then left whole.
SaveResult SavePreferences(CFPreferencesMBS& prefs, const SavedSession& open);

// Writes every setting and writes the domain to its file, leaving the saved
// session as the domain holds it.
SaveResult SaveSettings(CFPreferencesMBS& prefs);

struct LoadReport
{
    // Every key that did not take its stored value, and why: the first-run
    // value of an absent or ill-typed key, a value held to its range.
    std::vector<SettingsTable::SettingMend> mends;
    // The session as read, handed to RestoreSession too; one default window
    // when a failure that the error guard absorbs ended the load.
    SavedSession session;
};

// Reads every setting in the loading order, the session in its place (handed
// to RestoreSession), then opens the statistics window and the iconized mode
// as the settings say. No stored value stops the load: each key that is
// absent, of another kind or out of range is mended by the settings table.
// What comes after the session waits for RestoreSession's `restored`; the
// report holds its mends only when that came before the return.
LoadReport LoadPreferences(const CFPreferencesMBS& prefs, const PreferencesEnvironment& environment,
                           const PreferencesHooks& hooks = {});

} // namespace Globals
