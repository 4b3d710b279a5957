#pragma once

#include <QRect>

#include <functional>

class QObject;
class QWidget;

// The one owner of which of the program's windows is held in front, floats
// over the others or has the keys against what the window manager does.
// The document windows put in front (also those the drop window brings
// back), the floating windows, the boxes that must be answered and the
// hand-over of the keys after a dialog go through here, and what the
// program asked for is checked against what the window manager shows (its
// stacking and its active window, read from the X server) once the event
// loop has carried the requests out: a float that fell under a window shown after it is
// raised again, a window put in front that the window manager left behind
// or unfocused (its focus-stealing rules, a click that landed on the
// desktop) is brought forward again, for a moment, until the user acts
// elsewhere. A window "shown" is on the screen, not minimized, in front of
// the others and, for the one the user is to work in, active. A window the
// program hides and shows again (the iconized mode) comes back with its
// keys in the control that had them, whatever the window system did with
// its focus while it was hidden.
//
// Windows the user opens beside the documents (Preferences, Find &
// Replace, the About box) and modal windows given their keys back as a
// window over them closes are raised and activated where they are made,
// once, without being held. The program's record of its document windows'
// order (the Window menu's, the saved session's) is the application's
// (MainApp::StackingOrder): it follows what was asked for here and what
// the window system did, and learns of the user's presses from this owner,
// the one filter of them for these ends (WatchUserPresses).
namespace WindowShowing {

// On the screen, not minimized (a maximized or full-screen window stays so)
// and raised over the other windows, without taking the focus: for windows
// brought forward behind the one that is to be active.
void ShowRaised(QWidget* window);

// ShowRaised, then the active window, and held so: the window manager's
// stacking and active window are checked once it has carried this out, and
// the request made again where they differ (until the user presses a key or
// a button elsewhere, or a moment after they agree; a second click of a
// double-click that lands on the desktop does not take the keys away). A
// window not on the screen yet is asked to be active once it is there, and
// not at all when another window has been put in front meanwhile.
void BringToFront(QWidget* window);

// Shown and raised over the windows shown before it without taking the
// focus (a restored session shows its windows back to front, the front one
// activated last).
void ShowWithoutKeys(QWidget* window);

// Makes a utility window (Qt::Tool) float over every other window of the
// program, and not over other programs' windows, under an X11 window manager:
// it is made transient for the program's whole window group, and raised
// again whenever the window manager stacks a window of the program over it
// (a window shown after it joins the group it floats over). Call it once,
// before the window is first shown; each showing keeps it so.
void FloatOverTheProgram(QWidget* window);

// A box the user must answer (a warning, a question): in front and active
// at once, so that the next keys (Return among them) are its, whatever
// window the program or the window manager activates meanwhile; held so
// until it closes or the user acts elsewhere.
void TakeKeys(QWidget* box);

// The keys the user types from now on belong to the window the program
// brings to the front next (or the box that takes the keys): until that
// window is active, keys that reach another of the program's windows (the
// dialog that just closed, the window under it) are kept and then given to
// it, in order. `closing` (the dialog the user just answered) is kept until
// then, so that keys the X server still sends to it are not lost with it;
// it is deleted afterwards. Without such a window by the time the event loop
// is back, the keys go to the active window.
void HoldKeys(QWidget* closing = nullptr);
// The same from inside a dialog's answer, before it leaves the screen (its
// done()): the keys the X server delivers with the answer are held, and
// the caller's HoldKeys names the dialog once its loop is over. Until the
// window that takes them is active, and a few seconds at most, the keyboard
// is the program's (grabbed on the window `leaving` stands over): no key
// typed meanwhile reaches the window manager's own window, which has the
// X server's focus between the dialog's leaving and the next window.
void StartHoldingKeys(QWidget* leaving = nullptr);

// `pressed` is called with the widget of each key and mouse button the user
// presses in the program's windows, for as long as `context` lives. Keys
// held for a window to come (HoldKeys) are that window's, not a press
// elsewhere, and are left out.
void WatchUserPresses(QObject* context, std::function<void(QWidget*)> pressed);

// Where a window the program places itself may go: `wanted` (its frame, in
// screen coordinates) as it is when nothing is in the way, else moved as
// little as it takes, on the screen's available area, so that it covers the
// title bar of none of the program's
// visible windows and, when it is not a floating window itself, no floating
// window covers its own title bar. `titleBar` is the height of a title bar
// (the frame's top edge); `self` is left out of the windows looked at.
QRect PlaceClear(const QRect& wanted, int titleBar, const QWidget* self, bool floating);

// The height of a title bar as the window manager draws them (a shown window
// of the program measured; a usual one before any is shown).
int TitleBarHeight();

// A window brought back from the settings, once the window manager has
// framed it: the whole frame, title bar included, on a screen's available
// area, the size reduced where it cannot fit (FrameOnScreen).
void KeepFrameOnScreen(QWidget* window);

} // namespace WindowShowing
