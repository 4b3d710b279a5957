#pragma once

#include "prefs/core/SavedSession.h"
#include "prefs/core/ScreenArea.h"

#include <cstddef>
#include <vector>

class MainApp;
class MainWindow;

// Moves a session between the document windows and the plain SavedSession
// that the settings model writes and reads: the restore makes the windows of
// the last session at start-up, the save takes the open windows' state.
namespace SessionWindows {

// Makes the windows of `session` in place of CreateNewDocument at start-up:
// window 0 always, its text as the session says (the stored one, none, or the
// clipboard's); each further window with its number, title and Window-menu
// entry; then lays out and shows the windows named by the stacking order,
// back to front, each kept on a screen. At least one window ends visible.
void Restore(MainApp& app, const SavedSession& session);

// The open document windows in creation order, and their titles front first.
SavedSession Collect(const MainApp& app);

// One window's state, and putting it back (text, selection, toolbar, tab,
// geometry; the splitter goes with the layout).
SessionWindow Capture(MainWindow& window);
void Apply(MainWindow& window, const SessionWindow& state, bool withText);

// The available area of every screen, and which of them is the primary one.
std::vector<ScreenArea> Screens(std::size_t& primary);

} // namespace SessionWindows
