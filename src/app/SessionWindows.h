#pragma once

#include "prefs/core/SavedSession.h"

#include <cstddef>
#include <functional>
#include <vector>

class MainApp;
class MainWindow;

// Moves a session between the document windows and the plain SavedSession
// that the settings model writes and reads: the restore makes the windows of
// the last session at start-up, the save takes the open windows' state.
namespace SessionWindows {

// Makes the windows of `session` in place of CreateNewDocument at start-up:
// window 0 at once, its text as the session says (the stored one, none, or
// the clipboard's); then each further window with its number, title and
// Window-menu entry, one window per turn of the event loop, so that the
// windows already there, the menus and SIGTERM stay answered meanwhile. The
// windows named by the stacking order are shown back to front, each once it
// is made and those behind it are shown, the window of the first title last
// and in front; each lies on a screen, and at least one window ends visible.
// A window takes its text once it is laid out; one that the restore does not
// show, only when something shows it (until then it keeps the session's
// text, and nothing of it is laid out); one whose text stays in its own file
// (SessionText::InFile), or has a line too long to show, opens empty and
// keeps it (MainWindow::PutSessionText). Then
// `restored` runs: at once when window 0 is the only one. A quit meanwhile
// ends the restore once it goes ahead (a quit that asks the user first holds
// it until the answer); the windows not made yet are saved as the session
// held them (Collect).
void Restore(MainApp& app, const SavedSession& session, std::function<void()> restored = {});

// Whether a restore is still making the windows of `app`.
bool Restoring(const MainApp& app);
// How many windows the restore of `app` has still to make; 0 when none runs.
std::size_t StillToMake(const MainApp& app);

// The session to save: the open document windows in creation order, and
// their titles front first. During a restore, the windows it has still to
// make are in it too, with the numbers and titles they will have, in the
// places the restore will give them.
SavedSession Collect(const MainApp& app);

// One window's state, and putting it back: geometry, toolbar and tab (the
// text, with its selection and scroll position, goes in once the window is
// laid out, so that a large text is laid out once at the window's own
// width: MainWindow::PutSessionText). The splitter goes with the layout.
// Capture gives a text that the window keeps without showing it
// (MainWindow::KeptText) as it is kept.
SessionWindow Capture(MainWindow& window);
void Apply(MainWindow& window, const SessionWindow& state);

// The pause between two windows of a restore, or of the files handed over
// to open, in milliseconds (0: none). The tests lengthen it, to act while
// windows are still coming.
void SetPauseBetweenWindows(int milliseconds);
int PauseBetweenWindows();

} // namespace SessionWindows
