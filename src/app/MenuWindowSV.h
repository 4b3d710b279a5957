#pragma once

#include "menus/WindowMenu.h"

// A Window-menu entry for a document window after the first: named
// "MenuWindowSV", auto-enabled, no shortcut, captioned with the window title,
// and installed in the shared menu bar as the next member of its family (the
// first member, index 0, belongs to the bar itself). Throws when there is no
// menu bar or no family to join.
class MenuWindowSV : public WindowMenu
{
    Q_OBJECT

public:
    MenuWindowSV();
};
