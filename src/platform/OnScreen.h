#pragma once

#include "prefs/core/ScreenArea.h"

#include <QRect>

#include <cstddef>
#include <vector>

class QWidget;

// Where the program puts the windows it places itself: the document windows
// of a session, the statistics window, Find & Replace and the drop window.
// One rule for all of them, so that none can come back where the user cannot
// see or reach it.

// The available area of every screen, and which of them is the primary one.
std::vector<ScreenArea> AvailableAreas(std::size_t& primary);

// A window's frame, title bar included: kept where it lies whole on a
// screen's available area; otherwise no larger than the available area of
// the screen it lies on most (the primary one when it lies on none), and
// moved onto that area as far as needed.
QRect FrameOnScreen(const QRect& frame);

// A window brought back from the settings, once the window manager has
// framed it: the whole frame, title bar included, on a screen's available
// area, the size reduced where it cannot fit (FrameOnScreen).
void KeepFrameOnScreen(QWidget* window);

// Where a window the program places itself may go: `wanted` (its frame, in
// screen coordinates) as it is when nothing is in the way, else moved as
// little as it takes, on the screen's available area, so that it covers the
// title bar of none of the program's visible windows and, when it is not a
// floating window itself, no floating window (WindowShowing::IsFloating)
// covers its own title bar. `titleBar` is the height of a title bar (the
// frame's top edge); `self` is left out of the windows looked at.
QRect PlaceClear(const QRect& wanted, int titleBar, const QWidget* self, bool floating);

// The height of a title bar as the window manager draws them (a shown window
// of the program measured; a usual one before any is shown).
int TitleBarHeight();

// Puts a window that the window manager has not framed yet at `content` (the
// place and size of its content area, as the settings keep them), with the
// title bar it will get above it held on the screen by FrameOnScreen. Once
// the window is first shown and framed, its real frame is held on the screen
// the same way (KeepFrameOnScreen).
void PlaceOnScreen(QWidget* window, const QRect& content);

// The top left corner of a new document window's frame (`frame`, its size)
// over the front one (`front`, its frame): a title bar's height down and to
// the right of it, whole on the front window's screen (CascadeFrom), so that
// new windows cascade as the desktop's editors do instead of hiding each
// other.
QPoint CascadedPlace(const QRect& front, const QSize& frame);
