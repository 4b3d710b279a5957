#pragma once

#include "menus/MenuTarget.h"

#include <QString>

#include <map>

class QMenu;
class QObject;
class QWidget;

// The caption of an Edit-menu item in the controls' context menus.
QString EditMenuCaption(const QString& itemName);

// An enabling pass of its own, for the context menu and for shortcuts that
// reach a control outside a window with the menu bar.
class LocalMenuEnabling : public MenuEnabling
{
public:
    void SetEnabled(const QString& itemName, bool enabled) override { items_[itemName] = enabled; }
    bool IsEnabled(const QString& itemName) const override
    {
        const auto it = items_.find(itemName);
        return it != items_.end() && it->second;
    }

private:
    std::map<QString, bool> items_;
};

// The text controls answer the Edit menu alike whatever widget holds their
// text; what differs is only how they measure it, so that is passed in.
namespace EditMenuSupport {

// Whether the clipboard offers text, answered without waiting for the
// program that holds it (ClipboardOffer); its text itself comes through
// SelectionText, whole however large.
bool ClipboardHasText();
void CopyToClipboard(const QString& text);

// Enables the items every text control answers, from its length and the
// length of its selection, both in code points.
void EnableTextItems(MenuEnabling& menu, qint64 length, qint64 selected);

// A context menu of the Edit items, enabled as `target` enables them; an
// item chosen goes to `target` while `owner` (the control) still lives.
QMenu* CreateContextMenu(QWidget* parent, QObject* owner, MenuTarget* target);

// A shortcut that reached the control itself (no menu bar took it): enable
// as the menu bar would, and answer only an enabled item.
void RunShortcut(MenuTarget& target, const QString& itemName);

} // namespace EditMenuSupport
