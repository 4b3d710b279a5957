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

// Puts a window that the window manager has not framed yet at `content` (the
// place and size of its content area, as the settings keep them), with the
// title bar it will get above it held on the screen by FrameOnScreen. Once
// the window is first shown and framed, its real frame is held on the screen
// the same way (WindowShowing::KeepFrameOnScreen).
void PlaceOnScreen(QWidget* window, const QRect& content);

// The top left corner of a new document window's frame (`frame`, its size)
// over the front one (`front`, its frame): a title bar's height down and to
// the right of it, whole on the front window's screen (CascadeFrom), so that
// new windows cascade as the desktop's editors do instead of hiding each
// other.
QPoint CascadedPlace(const QRect& front, const QSize& frame);
