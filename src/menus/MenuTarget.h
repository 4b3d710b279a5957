#pragma once

#include <QString>

// The menu bar's view of one object that can answer menu items: the focused
// control, a window or the application. Before a menu opens or a shortcut
// fires, the menu model resets every auto-enabled item and lets the focused
// control, then its window, then the application enable what they answer;
// a chosen item goes to the same chain, the first handler returning true wins.
class MenuEnabling
{
public:
    virtual ~MenuEnabling() = default;
    virtual void SetEnabled(const QString& itemName, bool enabled) = 0;
    virtual bool IsEnabled(const QString& itemName) const = 0;
};

class MenuTarget
{
public:
    virtual ~MenuTarget() = default;
    // The enabling pass: enable the items this object can answer now.
    virtual void EnableMenuItems(MenuEnabling& menu) { (void)menu; }
    // A chosen item, by its name ("EditUndo"); true when handled here.
    virtual bool MenuHandler(const QString& itemName) { (void)itemName; return false; }
    // A chosen member of an indexed family of items sharing one name (the
    // Window menu's document entries), with the member's index; true when
    // handled here.
    virtual bool MenuIndexHandler(const QString& itemName, int index)
    {
        (void)itemName;
        (void)index;
        return false;
    }
};
