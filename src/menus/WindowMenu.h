#pragma once

#include "menus/MenuItem.h"

// The class of the Window menu's document entries: one per open document
// window, all named "MenuWindowSV" and told apart by their index, each holding
// its window as its tag.
class WindowMenu : public MenuItem
{
    Q_OBJECT

public:
    using MenuItem::MenuItem;
};
