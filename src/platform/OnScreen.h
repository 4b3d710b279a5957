#pragma once

#include "prefs/core/ScreenArea.h"

#include <QMargins>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <vector>

class QApplication;
class QWidget;

// Where the program puts its windows: every window held to the screen's
// available area as it is shown (HoldWindowsOnScreen), and the places of the
// windows it places itself: the document windows of a session, the
// statistics window, Find & Replace and the drop window. One rule for all of
// them, so that none can come where the user cannot see or reach it, also on
// a screen smaller than the window's own size.

// The available area of every screen, and which of them is the primary one.
std::vector<ScreenArea> AvailableAreas(std::size_t& primary);

// A window's frame, title bar included: kept where it lies whole on a
// screen's available area; otherwise no larger than the available area of
// the screen it lies on most (the primary one when it lies on none), and
// moved onto that area as far as needed.
QRect FrameOnScreen(const QRect& frame);

// A window, once the window manager has framed it: the whole frame, title
// bar included, on a screen's available area, the size reduced where it
// cannot fit (FrameOnScreen).
void KeepFrameOnScreen(QWidget* window);

// Where a window the program places itself may go: `wanted` (its frame, in
// screen coordinates) as it is when nothing is in the way, else moved as
// little as it takes, on the screen's available area, so that it covers the
// title bar of none of the program's visible windows and, when it is not a
// floating window itself, no floating window (WindowShowing::IsFloating)
// covers its own title bar. `titleBar` is the height of a title bar (the
// frame's top edge); `self` is left out of the windows looked at.
QRect PlaceClear(const QRect& wanted, int titleBar, const QWidget* self, bool floating);

// The frame the window manager draws around a window's content, its title
// bar on top: `window`'s own once it is framed, else that of a framed window
// of the program, else a usual title bar alone (before any is framed).
QMargins FrameMargins(const QWidget* window = nullptr);

// The height of a title bar as the window manager draws them
// (FrameMargins().top()).
int TitleBarHeight();

// The available area (the screen less the desktop's panels) of the screen
// that holds the centre of `frame`, else of the one it overlaps most, else of
// the primary screen; empty with no screen.
QRect AvailableAreaOf(const QRect& frame);

// The largest content a window may have on the available area of its screen
// with its whole frame there (FrameMargins).
QSize RoomOnScreen(const QWidget* window);

// Holds a top-level window to its screen's available area: its minimum size,
// and a fixed size, no larger than RoomOnScreen, and the window made smaller
// where it is larger. The minimum of a main window is made by its central
// widget's, so that one is held (the bars keep their own): its content is
// laid out smaller and scrolls or shrinks. What the window asked for itself
// comes back wherever the area has room for it, and a minimum the window
// sets anew is taken as its own.
void HoldToScreen(QWidget* window);

// Every window of the program, each time it is shown, held to the screen
// (HoldToScreen); and once it is first framed, held again with its real
// frame and the whole frame put on the available area (KeepFrameOnScreen). Windows of the window system's own
// (menus, tooltips) are left alone. Installed once, on the application.
void HoldWindowsOnScreen(QApplication& app);

// Puts a window that the window manager has not framed yet at `content` (the
// place and size of its content area, as the settings keep them), with the
// frame it will get around it (FrameMargins) held on the screen by
// FrameOnScreen. Once
// the window is first shown and framed, its real frame is held on the screen
// the same way (KeepFrameOnScreen).
void PlaceOnScreen(QWidget* window, const QRect& content);

// The top left corner of a new document window's frame (`frame`, its size)
// over the front one (`front`, its frame): a title bar's height down and to
// the right of it, whole on the front window's screen (CascadeFrom), so that
// new windows cascade as the desktop's editors do instead of hiding each
// other.
QPoint CascadedPlace(const QRect& front, const QSize& frame);
