/*
 * Gives the text controls a common set of Edit-menu answers: captions, enabling, clipboard
 * copying, a context menu and shortcuts. The context menu and RunShortcut each ask the target to
 * enable its items into a LocalMenuEnabling, then pass an item on to the target's MenuHandler.
 * EnableTextItems is the shared rule a control can use for that enabling step.
 */
#include "controls/EditMenuSupport.h"

#include "errors/QtTextConversion.h"
#include "platform/ClipboardOffer.h"
#include "texts/Locales.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace {

// The items of the context menu, in the Edit menu's order; empty names are
// separators.
const char* const kContextItems[] = {"MenuEditUndo", "MenuEditRedo", "",           "MenuEditCut",
                                     "MenuEditCopy", "MenuEditPaste", "MenuEditClear", "",
                                     "MenuEditSelectAll"};

} // namespace

// Any name without a branch of its own gets the Select All caption, so a new context item needs
// one here.
QString EditMenuCaption(const QString& item)
{
    std::string caption;
    if (item == u"MenuEditUndo")
        caption = Locales::kMENUEditUndo();
    else if (item == u"MenuEditRedo")
        caption = Locales::kMENUEditRedo();
    else if (item == u"MenuEditCut")
        caption = Locales::kMENUEditCut();
    else if (item == u"MenuEditCopy")
        caption = Locales::kMENUEditCopy();
    else if (item == u"MenuEditPaste")
        caption = Locales::kMENUEditPaste();
    else if (item == u"MenuEditClear")
        caption = Locales::kMENUEditClear();
    else
        caption = Locales::kMENUEditSelectAll();
    return Utf8ToQString(caption);
}

namespace EditMenuSupport {

bool ClipboardHasText()
{
    return ClipboardOffer::HoldsText();
}

void CopyToClipboard(const QString& text)
{
    // The clipboard takes ownership of the data in setMimeData, so it must not be deleted here.
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}

void EnableTextItems(MenuEnabling& menu, qint64 length, qint64 selected)
{
    // Select All is off when everything is already selected, which includes an empty text: length
    // 0 and selection 0 are equal. With length 5 and 2 selected, Select All, Copy, Cut and Clear
    // are all on.
    menu.SetEnabled(QStringLiteral("MenuEditSelectAll"), selected != length);
    menu.SetEnabled(QStringLiteral("MenuEditCopy"), selected > 0);
    menu.SetEnabled(QStringLiteral("MenuEditCopyAll"), length > 0);
    // Read back from the menu so that Cut and Clear follow the state it holds for Copy.
    const bool copy = menu.IsEnabled(QStringLiteral("MenuEditCopy"));
    menu.SetEnabled(QStringLiteral("MenuEditCut"), copy);
    menu.SetEnabled(QStringLiteral("MenuEditClear"), copy);
    const bool clipboardText = ClipboardHasText();
    menu.SetEnabled(QStringLiteral("MenuEditPaste"), clipboardText);
    menu.SetEnabled(QStringLiteral("MenuEditPasteOver"), clipboardText);
}

QMenu* CreateContextMenu(QWidget* parent, QObject* owner, MenuTarget* target)
{
    // The items are enabled once, as the target stands when the menu is made; an open menu does
    // not follow later changes.
    LocalMenuEnabling enabling;
    target->EnableMenuItems(enabling);
    auto* menu = new QMenu(parent);
    for (const char* item : kContextItems) {
        const QString name = QString::fromLatin1(item);
        if (name.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(EditMenuCaption(name));
        action->setObjectName(name);
        action->setEnabled(enabling.IsEnabled(name));
        // `target` is a plain pointer, so the owner's life stands in for it: `owner` is also the
        // connection's context, and its end cuts the connection.
        QPointer<QObject> self(owner);
        QObject::connect(action, &QAction::triggered, owner, [self, target, name] {
            if (self)
                target->MenuHandler(name);
        });
    }
    // The menu is a child of `parent`, which deletes it at the latest with itself.
    return menu;
}

void RunShortcut(MenuTarget& target, const QString& itemName)
{
    LocalMenuEnabling enabling;
    target.EnableMenuItems(enabling);
    // An item the target never mentioned counts as disabled, so its shortcut does nothing.
    if (enabling.IsEnabled(itemName))
        target.MenuHandler(itemName);
}

} // namespace EditMenuSupport
