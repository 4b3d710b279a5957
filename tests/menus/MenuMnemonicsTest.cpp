#include "controls/EditMenuSupport.h"
#include "menus/Menu.h"
#include "menus/WindowMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// The letters a caption marks with a single "&" ("&&" is a plain "&").
QString MarkedLetters(const QString& caption)
{
    QString letters;
    for (qsizetype at = 0; at + 1 < caption.size(); ++at) {
        if (caption[at] != QLatin1Char('&'))
            continue;
        if (caption[at + 1] != QLatin1Char('&'))
            letters += caption[at + 1].toUpper();
        ++at;
    }
    return letters;
}

// The Window menu's document entries are named by their windows' titles,
// as many as there are windows: they carry no letter, and are reached with
// the arrow keys.
bool IsDocumentEntry(const QAction* action)
{
    return dynamic_cast<const WindowMenu*>(MenuItem::FromAction(action)) != nullptr;
}

// Checks one menu as the user sees it: every caption but the separators and
// the document entries marks one letter, and no letter chooses two items.
// Goes on into the submenus; `where` names the menu in failures.
void CheckMenu(const QList<QAction*>& actions, const std::string& where, int& checked)
{
    std::map<QChar, QString> taken;
    for (const QAction* action : actions) {
        if (action->isSeparator() || IsDocumentEntry(action))
            continue;
        const QString caption = action->text();
        SCOPED_TRACE(where + " > " + caption.toStdString());
        const QString letters = MarkedLetters(caption);
        ASSERT_EQ(letters.size(), 1) << "marked: " << letters.toStdString();
        const QChar letter = letters[0];
        EXPECT_TRUE(letter.isLetterOrNumber());
        // Qt reads the same letter from the caption.
        EXPECT_EQ(QKeySequence::mnemonic(caption), QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode()))));
        const auto [at, added] = taken.emplace(letter, caption);
        EXPECT_TRUE(added) << "the letter " << QString(letter).toStdString() << " also chooses "
                           << at->second.toStdString();
        ++checked;
        if (const QMenu* submenu = action->menu())
            CheckMenu(submenu->actions(), where + " > " + caption.toStdString(), checked);
    }
}

} // namespace

// Every menu title and item of the bar, as the bar shows them on Linux, can
// be chosen with a letter of its own in its menu (Alt and the letter for a
// title), as in the other programs of the desktop.
TEST(MenuMnemonics, EveryMenuAndItemHasALetterOfItsOwn)
{
    Menu bar;
    // A document entry beside the bar's own, as a second window adds.
    auto* entry = new WindowMenu;
    entry->SetName(QStringLiteral("MenuWindowSV"));
    entry->SetText(QStringLiteral("Sivlo 1"));
    ASSERT_TRUE(bar.InstallClone(entry));
    QWidget window;
    QMenuBar* shown = bar.CreateMenuBar(&window);
    int checked = 0;
    CheckMenu(shown->actions(), "the bar", checked);
    // The six titles, and the items of File, Edit with Find, View, History,
    // Window and Help.
    EXPECT_EQ(checked, 6 + 7 + 11 + 6 + 3 + 2 + 6 + 8);
}

// A letter typed with Alt opens a menu: none may be a shortcut of the
// program's own (the bar's shortcuts all go with Ctrl).
TEST(MenuMnemonics, NoTitleLetterIsAShortcut)
{
    Menu bar;
    std::map<QKeySequence, QString> titles;
    for (const QAction* title : bar.ChildActions())
        titles.emplace(QKeySequence::mnemonic(title->text()), title->text());
    ASSERT_EQ(titles.size(), 6u);
    const std::function<void(const MenuItem*)> visit = [&](const MenuItem* menu) {
        for (int row = 0; row < menu->Count(); ++row) {
            const MenuItem* item = menu->Item(row);
            const QKeySequence keys = item->SharedAction()->shortcut();
            if (!keys.isEmpty()) {
                EXPECT_EQ(titles.count(keys), 0u) << item->Name().toStdString() << " takes "
                                                  << keys.toString().toStdString();
            }
            visit(item);
        }
    };
    visit(&bar);
}

namespace {

// A text control for the context menu: everything enabled.
class AllEnabled final : public MenuTarget
{
public:
    void EnableMenuItems(MenuEnabling& menu) override
    {
        for (const char* name : {"MenuEditUndo", "MenuEditRedo", "MenuEditCut", "MenuEditCopy", "MenuEditPaste",
                                 "MenuEditClear", "MenuEditSelectAll"})
            menu.SetEnabled(QString::fromLatin1(name), true);
    }
    bool MenuHandler(const QString&) override { return false; }
};

} // namespace

// The text fields' context menu takes the Edit menu's captions: its items
// have their letters too, none twice.
TEST(MenuMnemonics, TheContextMenuOfTheTextFieldsToo)
{
    QWidget field;
    AllEnabled target;
    std::unique_ptr<QMenu> menu(EditMenuSupport::CreateContextMenu(&field, &field, &target));
    int checked = 0;
    CheckMenu(menu->actions(), "the context menu", checked);
    EXPECT_EQ(checked, 7);
}
