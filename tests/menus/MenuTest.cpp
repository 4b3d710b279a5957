#include "menus/KeyboardShortcut.h"
#include "menus/Menu.h"
#include "menus/MenuHandlerTable.h"
#include "menus/SparkleCheckForUpdatesMenuItem.h"
#include "menus/WindowMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

enum class Cls { Plain, Apple, Prefs, Quit, CheckForUpdates, Window };

Cls ClassOf(const MenuItem* item)
{
    if (dynamic_cast<const SparkleModule::SparkleCheckForUpdatesMenuItem*>(item))
        return Cls::CheckForUpdates;
    if (dynamic_cast<const WindowMenu*>(item))
        return Cls::Window;
    if (dynamic_cast<const QuitMenuItem*>(item))
        return Cls::Quit;
    if (dynamic_cast<const PrefsMenuItem*>(item))
        return Cls::Prefs;
    if (dynamic_cast<const AppleMenuItem*>(item))
        return Cls::Apple;
    return Cls::Plain;
}

// The described tables: menu title, then each item in appending order.
struct ItemRow
{
    const char* name;
    Cls cls;
    const char* caption;
    const char* shortcut; // nullptr: not set
    QKeySequence keys;
    bool autoEnable;
    int index;
    QAction::MenuRole role;
};

struct MenuTable
{
    const char* title;
    const char* caption;
    bool autoEnable;
    std::vector<ItemRow> items;
};

constexpr int kNo = MenuItem::kNoIndex;
const auto kNoRole = QAction::NoRole;
const auto kAppRole = QAction::ApplicationSpecificRole;
const QKeySequence kNone;
QKeySequence Keys(QKeyCombination c) { return QKeySequence(c); }
const auto C = Qt::ControlModifier;
const auto S = Qt::ShiftModifier;

const std::vector<MenuTable>& Tables()
{
    static const std::vector<MenuTable> tables = {
        {"UntitledMenu8", "File", false, {
            {"AppleAboutSivlo", Cls::Apple, "About Sivlo", "", kNone, true, kNo, kAppRole},
            {"UntitledSeparator1", Cls::Apple, "-", nullptr, kNone, true, kNo, kAppRole},
            {"MenuFileCheckUpdates", Cls::CheckForUpdates, "Check for Updates", "", kNone, true, kNo, kAppRole},
            {"MenuPreferences", Cls::Prefs, "Preferences…", "Cmd+,", Keys(C | Qt::Key_Comma), true, kNo, QAction::PreferencesRole},
            {"UntitledSeparator2", Cls::Apple, "-", nullptr, kNone, true, kNo, kAppRole},
            {"MenuFileNewText", Cls::Plain, "New Window", "Cmd+N", Keys(C | Qt::Key_N), true, kNo, kNoRole},
            {"MenuFileOpen", Cls::Plain, "Open…", "Cmd+O", Keys(C | Qt::Key_O), true, kNo, kNoRole},
            {"UntitledSeparator0", Cls::Plain, "-", nullptr, kNone, true, kNo, kNoRole},
            {"MenuFileClose", Cls::Plain, "Close Window", "Cmd+W", Keys(C | Qt::Key_W), true, kNo, kNoRole},
            {"MenuFileSaveAs", Cls::Plain, "Save As…", "Cmd+S", Keys(C | Qt::Key_S), true, kNo, kNoRole},
            {"UntitledMenu10", Cls::Plain, "-", nullptr, kNone, false, kNo, kNoRole},
            {"MenuFilePageSetup", Cls::Plain, "Page Setup…", "Cmd+Shift+P", Keys(C | S | Qt::Key_P), true, kNo, kNoRole},
            {"MenuFilePrint", Cls::Plain, "Print…", "Cmd+P", Keys(C | Qt::Key_P), true, kNo, kNoRole},
            {"UntitledMenu9", Cls::Plain, "-", nullptr, kNone, false, kNo, kNoRole},
            {"MenuFileQuit", Cls::Quit, "Quit Sivlo", "Cmd+Q", Keys(C | Qt::Key_Q), true, kNo, QAction::QuitRole},
        }},
        {"UntitledMenu3", "Edit", false, {
            {"MenuEditUndo", Cls::Plain, "Undo", "Cmd+Z", Keys(C | Qt::Key_Z), false, kNo, kNoRole},
            {"MenuEditRedo", Cls::Plain, "Redo", "Cmd+Shift+Z", Keys(C | S | Qt::Key_Z), false, kNo, kNoRole},
            {"UntitledMenu7", Cls::Plain, "-", nullptr, kNone, false, kNo, kNoRole},
            {"MenuEditCut", Cls::Plain, "Cut", "Cmd+X", Keys(C | Qt::Key_X), false, kNo, kNoRole},
            {"MenuEditCopy", Cls::Plain, "Copy", "Cmd+C", Keys(C | Qt::Key_C), false, kNo, kNoRole},
            {"MenuEditCopyAll", Cls::Plain, "Copy All", "Cmd+Shift+C", Keys(C | S | Qt::Key_C), false, kNo, kNoRole},
            {"MenuEditPaste", Cls::Plain, "Paste", "Cmd+V", Keys(C | Qt::Key_V), false, kNo, kNoRole},
            {"MenuEditPasteOver", Cls::Plain, "Paste Over", "Cmd+Shift+V", Keys(C | S | Qt::Key_V), false, kNo, kNoRole},
            {"MenuEditClear", Cls::Plain, "Clear", "", kNone, false, kNo, kNoRole},
            {"UntitledMenu6", Cls::Plain, "-", nullptr, kNone, false, kNo, kNoRole},
            {"MenuEditSelectAll", Cls::Plain, "Select All", "Cmd+A", Keys(C | Qt::Key_A), false, kNo, kNoRole},
            {"MenuEditSep", Cls::Plain, "-", nullptr, kNone, false, 0, kNoRole},
            {"MenuEditFind", Cls::Plain, "Find", nullptr, kNone, false, kNo, kNoRole},
            {"UntitledMenu4", Cls::Plain, "-", nullptr, kNone, false, kNo, kNoRole},
        }},
        {"MenuEditFind", "Find", false, {
            {"MENUEditFindQuick", Cls::Plain, "Find", "Cmd+F", Keys(C | Qt::Key_F), true, kNo, kNoRole},
            {"MenuEditFindPanel", Cls::Plain, "Find && Replace…", "Cmd+Shift+F", Keys(C | S | Qt::Key_F), true, kNo, kNoRole},
            {"MenuEditFindNext", Cls::Plain, "Find Next", "Cmd+G", Keys(C | Qt::Key_G), false, kNo, kNoRole},
            {"MenuEditFindPrevious", Cls::Plain, "Find Previous", "Cmd+Shift+G", Keys(C | S | Qt::Key_G), false, kNo, kNoRole},
            {"MenuEditFindUseSelection", Cls::Plain, "Use Selection for Find", "Cmd+E", Keys(C | Qt::Key_E), false, kNo, kNoRole},
            {"MenuEditFindScrollToSelection", Cls::Plain, "Scroll to Selection", "Cmd+J", Keys(C | Qt::Key_J), false, kNo, kNoRole},
        }},
        {"MenuView", "View", true, {
            {"MenuViewBigger", Cls::Plain, "Bigger Text", "Cmd++", Keys(C | Qt::Key_Plus), true, kNo, kNoRole},
            {"MenuViewSmaller", Cls::Plain, "Smaller Text", "Cmd+-", Keys(C | Qt::Key_Minus), true, kNo, kNoRole},
            {"MenuViewDefault", Cls::Plain, "Default Text Size", "", kNone, true, kNo, kNoRole},
        }},
        {"MenuHistory", "History", true, {
            {"MenuHistoryBack", Cls::Plain, "Back", "Cmd+[", Keys(C | Qt::Key_BracketLeft), false, kNo, kNoRole},
            {"MenuHistoryForward", Cls::Plain, "Forward", "Cmd+]", Keys(C | Qt::Key_BracketRight), false, kNo, kNoRole},
        }},
        {"MenuWindow", "Window", true, {
            {"MenuWindowMinimize", Cls::Plain, "Minimize", "Cmd+M", Keys(C | Qt::Key_M), true, kNo, kNoRole},
            {"MenuWindowIconize", Cls::Plain, "Iconize", "Cmd+Option+M", Keys(C | Qt::AltModifier | Qt::Key_M), true, kNo, kNoRole},
            {"MenuWindowZoom", Cls::Plain, "Zoom", "Cmd+Control+Z", Keys(C | Qt::MetaModifier | Qt::Key_Z), false, kNo, kNoRole},
            {"UntitledItem", Cls::Plain, "-", nullptr, kNone, true, kNo, kNoRole},
            {"MenuWindowSV", Cls::Window, "Sivlo", "", kNone, true, 0, kNoRole},
            {"UntitledSeparator3", Cls::Plain, "-", nullptr, kNone, true, kNo, kNoRole},
            {"MenuWindowStat", Cls::Plain, "Statistics", "", kNone, true, kNo, kNoRole},
            {"MenuWindowFindWindow", Cls::Plain, "Find && Replace", "", kNone, true, kNo, kNoRole},
            {"UntitledItem", Cls::Plain, "-", nullptr, kNone, true, kNo, kNoRole},
            {"MenuWindowBringAllToFront", Cls::Plain, "Bring All to Front", "", kNone, true, kNo, kNoRole},
        }},
        {"MenuHelp", "Help", true, {
            {"MenuHelpOnlineManual", Cls::Plain, "Sivlo Help", "Cmd+?", Keys(C | Qt::Key_Question), true, kNo, kNoRole},
            {"MenuHelpOnlineSupport", Cls::Plain, "Sivlo Support", "", kNone, true, kNo, kNoRole},
            {"UntitledSeparator", Cls::Plain, "-", nullptr, kNone, true, kNo, kNoRole},
            {"MenuHelpLicense", Cls::Plain, "License Agreement", "", kNone, true, kNo, kNoRole},
            {"MenuHelpAcknowledgements", Cls::Plain, "Acknowledgements", "", kNone, true, kNo, kNoRole},
            {"UntitledSeparator4", Cls::Plain, "-", nullptr, kNone, true, kNo, kNoRole},
            {"MenuHelpVisitKorvia", Cls::Plain, "Korvia Site", "", kNone, true, kNo, kNoRole},
            {"MenuHelpVisitKorviaStore", Cls::Plain, "Korvia Store", "", kNone, true, kNo, kNoRole},
        }},
    };
    return tables;
}

// What each menu shows on Linux, top to bottom.
const std::vector<std::pair<const char*, std::vector<const char*>>>& ShownMenus()
{
    static const std::vector<std::pair<const char*, std::vector<const char*>>> shown = {
        {"UntitledMenu8", {"MenuFileNewText", "MenuFileOpen", "UntitledSeparator0", "MenuFileClose",
                           "MenuFileSaveAs", "UntitledMenu10", "MenuFilePageSetup", "MenuFilePrint",
                           "UntitledMenu9", "MenuFileQuit"}},
        {"UntitledMenu3", {"MenuEditUndo", "MenuEditRedo", "UntitledMenu7", "MenuEditCut", "MenuEditCopy",
                           "MenuEditCopyAll", "MenuEditPaste", "MenuEditPasteOver", "MenuEditClear",
                           "UntitledMenu6", "MenuEditSelectAll", "MenuEditSep", "MenuEditFind",
                           "UntitledMenu4", "MenuPreferences"}},
        {"MenuEditFind", {"MENUEditFindQuick", "MenuEditFindPanel", "MenuEditFindNext",
                          "MenuEditFindPrevious", "MenuEditFindUseSelection", "MenuEditFindScrollToSelection"}},
        {"MenuView", {"MenuViewBigger", "MenuViewSmaller", "MenuViewDefault"}},
        {"MenuHistory", {"MenuHistoryBack", "MenuHistoryForward"}},
        {"MenuWindow", {"MenuWindowMinimize", "MenuWindowIconize", "MenuWindowZoom", "UntitledItem",
                        "MenuWindowSV", "UntitledSeparator3", "MenuWindowStat", "MenuWindowFindWindow",
                        "UntitledItem", "MenuWindowBringAllToFront"}},
        {"MenuHelp", {"MenuHelpOnlineManual", "MenuHelpOnlineSupport", "UntitledSeparator", "MenuHelpLicense",
                      "MenuHelpAcknowledgements", "UntitledSeparator4", "MenuHelpVisitKorvia",
                      "MenuHelpVisitKorviaStore", "UntitledSeparator2", "MenuFileCheckUpdates",
                      "UntitledSeparator1", "AppleAboutSivlo"}},
    };
    return shown;
}

MenuItem* MenuNamed(Menu& bar, const char* title)
{
    if (MenuItem* top = bar.Child(QString::fromLatin1(title)))
        return top;
    return bar.Lookup(QString::fromLatin1(title));
}

std::vector<std::string> ShownNames(const QMenu* menu)
{
    std::vector<std::string> names;
    for (const QAction* action : menu->actions()) {
        const MenuItem* item = MenuItem::FromAction(action);
        names.push_back(item ? item->Name().toStdString() : std::string("?"));
    }
    return names;
}

} // namespace

TEST(Menu, BuiltTreeMatchesTheTables)
{
    Menu bar;
    const char* topOrder[] = {"UntitledMenu8", "UntitledMenu3", "MenuView", "MenuHistory", "MenuWindow", "MenuHelp"};
    ASSERT_EQ(bar.Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.Item(i)->Name().toStdString(), topOrder[i]) << "menu " << i;

    for (const MenuTable& table : Tables()) {
        SCOPED_TRACE(table.title);
        MenuItem* menu = MenuNamed(bar, table.title);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->Text().toStdString(), table.caption);
        EXPECT_EQ(menu->AutoEnable(), table.autoEnable);
        EXPECT_EQ(menu->KeyboardShortcut(), QString());
        ASSERT_EQ(menu->Count(), static_cast<int>(table.items.size()));
        for (int i = 0; i < menu->Count(); ++i) {
            const ItemRow& row = table.items[static_cast<size_t>(i)];
            const MenuItem* item = menu->Item(i);
            SCOPED_TRACE(row.name);
            EXPECT_EQ(item->Name().toStdString(), row.name);
            EXPECT_EQ(ClassOf(item), row.cls);
            EXPECT_EQ(item->Text().toStdString(), row.caption);
            EXPECT_EQ(item->KeyboardShortcut().toStdString(), row.shortcut ? row.shortcut : "");
            EXPECT_EQ(item->SharedAction()->shortcut(), row.keys) << item->SharedAction()->shortcut().toString().toStdString();
            EXPECT_EQ(item->AutoEnable(), row.autoEnable);
            EXPECT_EQ(item->Index(), row.index);
            EXPECT_EQ(item->SharedAction()->menuRole(), row.role);
            EXPECT_EQ(item->IsSeparator(), std::string(row.caption) == "-");
            EXPECT_EQ(item->SharedAction()->isSeparator(), std::string(row.caption) == "-");
            EXPECT_TRUE(item->Visible());
            // Before anyone answers, every item is as its AutoEnable says.
            EXPECT_EQ(item->Enabled(), row.autoEnable);
        }
    }
}

TEST(Menu, ItemsShowInTheirLinuxPlaces)
{
    Menu bar;
    for (const auto& [title, expected] : ShownMenus()) {
        SCOPED_TRACE(title);
        MenuItem* menu = MenuNamed(bar, title);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->Submenu(), nullptr);
        EXPECT_EQ(ShownNames(menu->Submenu()), std::vector<std::string>(expected.begin(), expected.end()));
        for (size_t row = 0; row < expected.size(); ++row) {
            const MenuItem* item = MenuItem::FromAction(menu->Submenu()->actions().at(static_cast<int>(row)));
            EXPECT_EQ(bar.ShownInMenu(item), menu) << expected[row];
            EXPECT_EQ(bar.ShownAtRow(item), static_cast<int>(row)) << expected[row];
        }
    }
    // Every item of the tree shows exactly once.
    int shownCount = 0;
    for (const auto& entry : ShownMenus())
        shownCount += static_cast<int>(entry.second.size());
    int itemCount = 0;
    for (const MenuTable& table : Tables())
        itemCount += static_cast<int>(table.items.size());
    EXPECT_EQ(shownCount, itemCount);
}

TEST(Menu, MenuBarShowsTheSixMenusInOrder)
{
    Menu bar;
    QMainWindow window;
    bar.SetMenuBarOf(&window);
    QStringList titles;
    for (const QAction* action : window.menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"File", "Edit", "View", "History", "Window", "Help"}));
    EXPECT_FALSE(window.menuBar()->isNativeMenuBar());
}

TEST(Menu, SharedInstanceIsOneObject)
{
    Menu* first = Menu::Shared();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Menu::Shared(), first);
    EXPECT_EQ(Menu::Shared(), first);
}

namespace {

QAction* FindInBar(QMenuBar* bar, const QString& name)
{
    std::vector<QMenu*> menus;
    for (QAction* title : bar->actions())
        if (title->menu())
            menus.push_back(title->menu());
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* action : menu->actions()) {
            const MenuItem* item = MenuItem::FromAction(action);
            if (item && item->Name() == name)
                return action;
            if (action->menu())
                menus.push_back(action->menu());
        }
    }
    return nullptr;
}

} // namespace

TEST(Menu, ChangesThroughOneWindowShowInAnother)
{
    Menu bar;
    QMainWindow first;
    QMainWindow second;
    bar.SetMenuBarOf(&first);
    bar.SetMenuBarOf(&second);

    struct Row
    {
        const char* name;
        const char* item;
    };
    const Row rows[] = {{"file_item", "MenuFileSaveAs"}, {"find_submenu_item", "MenuEditFindNext"},
                        {"window_entry", "MenuWindowSV"}, {"moved_preferences", "MenuPreferences"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QAction* inFirst = FindInBar(first.menuBar(), QString::fromLatin1(row.item));
        QAction* inSecond = FindInBar(second.menuBar(), QString::fromLatin1(row.item));
        ASSERT_NE(inFirst, nullptr);
        ASSERT_EQ(inFirst, inSecond);
        MenuItem* item = MenuItem::FromAction(inFirst);
        item->SetVisible(false);
        item->SetChecked(true);
        item->SetText(QStringLiteral("Renamed && more"));
        EXPECT_FALSE(inSecond->isVisible());
        EXPECT_TRUE(inSecond->isChecked());
        EXPECT_EQ(inSecond->text(), QStringLiteral("Renamed && more"));
    }
}

TEST(Menu, LookupByNameAndByNameAndIndex)
{
    Menu bar;
    struct Row
    {
        const char* name;
        const char* lookup;
        int index; // kNo: by name only
        const char* expectedParent; // nullptr: not found
    };
    const Row rows[] = {
        {"quick_find_upper_case_prefix", "MENUEditFindQuick", kNo, "MenuEditFind"},
        {"quick_find_other_case_is_another_name", "MenuEditFindQuick", kNo, nullptr},
        {"preferences_in_file", "MenuPreferences", kNo, "UntitledMenu8"},
        {"about_in_file", "AppleAboutSivlo", kNo, "UntitledMenu8"},
        {"first_of_two_separators", "UntitledItem", kNo, "MenuWindow"},
        {"window_entry_zero", "MenuWindowSV", 0, "MenuWindow"},
        {"edit_separator_zero", "MenuEditSep", 0, "UntitledMenu3"},
        {"window_entry_one_absent", "MenuWindowSV", 1, nullptr},
        {"unknown", "MenuNothing", kNo, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.lookup);
        MenuItem* found = row.index == kNo ? bar.Lookup(name) : bar.Lookup(name, row.index);
        if (!row.expectedParent) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Name(), name);
        EXPECT_EQ(found->ParentItem()->Name().toStdString(), row.expectedParent);
    }
    // The two Window-menu separators share one name.
    MenuItem* window = bar.Child(Menu::kWindowMenuName);
    int separators = 0;
    for (int i = 0; i < window->Count(); ++i)
        separators += window->Item(i)->Name() == QStringLiteral("UntitledItem");
    EXPECT_EQ(separators, 2);
}

TEST(Menu, InstallCloneAddsFamilyMembersAfterTheLast)
{
    Menu bar;
    MenuItem* window = bar.Child(Menu::kWindowMenuName);
    MenuItem* zero = bar.Lookup(QStringLiteral("MenuWindowSV"), 0);
    const int zeroRow = window->IndexOf(zero);

    auto* first = new WindowMenu;
    first->SetName(QStringLiteral("MenuWindowSV"));
    first->SetIndex(0);
    first->SetText(QStringLiteral("Sivlo 2"));
    ASSERT_TRUE(bar.InstallClone(first));
    auto* second = new WindowMenu;
    second->SetName(QStringLiteral("MenuWindowSV"));
    second->SetText(QStringLiteral("Sivlo 3"));
    ASSERT_TRUE(bar.InstallClone(second));

    EXPECT_EQ(first->Index(), 1);
    EXPECT_EQ(second->Index(), 2);
    EXPECT_EQ(bar.Lookup(QStringLiteral("MenuWindowSV"), 1), first);
    EXPECT_EQ(bar.Lookup(QStringLiteral("MenuWindowSV"), 2), second);
    EXPECT_EQ(window->IndexOf(first), zeroRow + 1);
    EXPECT_EQ(window->IndexOf(second), zeroRow + 2);
    EXPECT_EQ(bar.ShownInMenu(second), window);
    EXPECT_EQ(bar.ShownAtRow(second), zeroRow + 2);

    // No family of that name: nothing is installed, the caller keeps it.
    auto stray = std::make_unique<MenuItem>();
    stray->SetName(QStringLiteral("MenuNoFamily"));
    EXPECT_FALSE(bar.InstallClone(stray.get()));
    EXPECT_EQ(stray->ParentItem(), nullptr);

    // Removing a further entry takes it out of the menu.
    window->Remove(first);
    EXPECT_EQ(bar.Lookup(QStringLiteral("MenuWindowSV"), 1), nullptr);
    EXPECT_EQ(bar.ShownInMenu(second), window);
    EXPECT_FALSE(window->Submenu()->actions().contains(first->SharedAction()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Menu, TagForgetsAClosedWindow)
{
    Menu bar;
    MenuItem* entry = bar.Lookup(QStringLiteral("MenuWindowSV"), 0);
    auto window = std::make_unique<QMainWindow>();
    entry->SetTag(window.get());
    EXPECT_EQ(entry->Tag(), window.get());
    window.reset();
    EXPECT_EQ(entry->Tag(), nullptr);
}

TEST(Menu, OutOfRangeChildIndexesChangeNothing)
{
    Menu bar;
    MenuItem* view = bar.Child(Menu::kViewMenuName);
    const int before = view->Count();
    auto item = std::make_unique<MenuItem>();
    EXPECT_FALSE(view->Insert(-1, item.get()));
    EXPECT_FALSE(view->Insert(before + 1, item.get()));
    view->Remove(before);
    view->Remove(-1);
    EXPECT_EQ(view->Count(), before);
    EXPECT_EQ(view->Item(before), nullptr);
    EXPECT_EQ(view->Item(-1), nullptr);
}

TEST(KeyboardShortcut, TextsBecomeLinuxKeySequences)
{
    struct Row
    {
        const char* name;
        const char* text;
        QKeySequence expected;
    };
    const Row rows[] = {
        {"empty", "", QKeySequence()},
        {"command_letter", "Cmd+N", QKeySequence(C | Qt::Key_N)},
        {"lower_case_letter", "Cmd+n", QKeySequence(C | Qt::Key_N)},
        {"shift", "Cmd+Shift+Z", QKeySequence(C | S | Qt::Key_Z)},
        {"plus_key", "Cmd++", QKeySequence(C | Qt::Key_Plus)},
        {"minus_key", "Cmd+-", QKeySequence(C | Qt::Key_Minus)},
        {"question_mark", "Cmd+?", QKeySequence(C | Qt::Key_Question)},
        {"brackets", "Cmd+[", QKeySequence(C | Qt::Key_BracketLeft)},
        {"comma", "Cmd+,", QKeySequence(C | Qt::Key_Comma)},
        {"option_is_alt", "Cmd+Option+M", QKeySequence(C | Qt::AltModifier | Qt::Key_M)},
        {"control_is_meta", "Cmd+Control+Z", QKeySequence(C | Qt::MetaModifier | Qt::Key_Z)},
        {"named_key", "Cmd+F5", QKeySequence(C | Qt::Key_F5)},
        {"modifier_only", "Cmd+", QKeySequence()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeySequenceFromShortcutText(QString::fromLatin1(row.text)), row.expected)
            << row.name << ": " << KeySequenceFromShortcutText(QString::fromLatin1(row.text)).toString().toStdString();
}
