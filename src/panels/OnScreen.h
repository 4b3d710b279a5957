#pragma once

#include <QRect>

// A window place restored from the settings, used as saved unless the window
// would lie on no screen at all (a monitor since unplugged, a resolution since
// lowered); then it is moved onto the primary screen's available area, so the
// user can always reach it.
QRect OnScreen(const QRect& frame);
