#pragma once

#include <functional>
#include <vector>

class QObject;
class QWidget;

// How the program's windows come forward, and the one record of their order.
// The window manager decides which window is active and gets the keys: the
// program asks it to activate a window through BringToFront alone (the
// tests' hook aside), once, through Qt's activateWindow, which sends the X
// server's time of the last event the program received; the rest is the
// window manager's. Nothing here grabs the keyboard, hands keys from one
// window to another or asks again.
//
// The record: the program's windows in the order they were last shown in
// front (ShowRaised, BringToFront, ShowWithoutKeys, NoteInFront) or made
// active by the window system (the user's click, Alt+Tab), front first. A
// window put in front is first at once, before the window manager has
// carried the request out; while the window last asked to be active is not
// on the screen yet, the activation of another window (one asked for
// earlier, carried out late) does not take its place. A hidden window keeps
// its place; an activation of a hidden window does not count.
namespace WindowShowing {

// On the screen, not minimized (a maximized or full-screen window stays so)
// and raised over the other windows, without asking for the keys: for
// windows brought forward behind the one that is to be active. First in the
// record.
void ShowRaised(QWidget* window);

// ShowRaised, and asked to be active (the window manager may refuse, as it
// refuses any program that would take the keys from the window the user
// works in) once it is on the screen; a box asked for while the window it
// stands over still waits is asked for after that window and, when it is
// not on the screen yet, shown only then. A window still waiting is not
// asked for at all once another window, not its box, has been brought to
// the front. For every window the program brings to the user: a new
// document window, one chosen in the Window menu, a box to answer, a panel
// opened from a menu.
void BringToFront(QWidget* window);

// Once a box has gone (the window that had the keys): the window in front
// is asked to be active through BringToFront, as without a window manager
// nobody gives the keys back. That is a modal window still up, else the
// first window of the record on the screen that does not float: one that
// the box's answer brought to the front (it is not asked for twice while
// its activation is still to come), else the one the box stood over.
void ActivateFront();

// Shown and raised over the windows shown before it without asking for the
// keys (a restored session shows its windows back to front, and brings the
// front one to the front last). First in the record.
void ShowWithoutKeys(QWidget* window);

// Makes a utility window (Qt::Tool) float over every other window of the
// program, and not over other programs' windows, under an X11 window manager:
// it is made transient for the program's whole window group, and raised
// again whenever the window manager stacks a window of the program over it
// (a window shown after it joins the group it floats over): a few times at
// most, then the manager's stacking is taken as it is until the window is
// shown again or the program puts a window in front. Call it once, before
// the window is first shown; each showing keeps it so.
void FloatOverTheProgram(QWidget* window);
bool IsFloating(const QWidget* window);

// Counts `window` first in the record without showing it (a restored
// session's windows in their saved order, also while the iconized mode
// keeps them hidden).
void NoteInFront(QWidget* window);

// The record, front first: the windows still there, hidden ones included.
std::vector<QWidget*> FrontOrder();

// `changed` is called with the record's first window whenever that changes,
// for as long as `context` lives.
void WatchFront(QObject* context, std::function<void(QWidget*)> changed);

} // namespace WindowShowing
