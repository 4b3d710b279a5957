/*
 * Checks what a newly built menu bar contains and how its tree of items can be searched and
 * changed. The tree is read with Count and Item, its Qt side with SharedAction and Submenu, and
 * MenuItem::FromAction leads from an action back to its item. The two sides need not agree on
 * places: Preferences belongs to the File menu in the tree but shows at the end of Edit, so tests
 * must choose which side they mean. Tests of the bar build a Menu of their own, apart from the one
 * about Menu::Shared. The last test converts shortcut texts to key sequences without a bar.
 */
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

// Turns the class of an item into a plain value, so that a table row can state it and EXPECT_EQ
// can compare it.
enum class Cls { Plain, Apple, Prefs, Quit, CheckForUpdates, Window };

// The first cast that fits decides, so a class that derives from another one in this list must be
// asked for before its base. A null item fits none of them and comes out as Plain.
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

// Marks an item outside any numbered family. In the lookup table it selects the search by name
// alone.
constexpr int kNo = MenuItem::kNoIndex;
// The Cmd of a shortcut text is Qt's ControlModifier on Linux.
const auto C = Qt::ControlModifier;
const auto S = Qt::ShiftModifier;

// Every item of the tree under `menu`, depth first, in appending order.
void Walk(const MenuItem* menu, std::vector<const MenuItem*>& items)
{
    for (int i = 0; i < menu->Count(); ++i) {
        const MenuItem* item = menu->Item(i);
        items.push_back(item);
        // Items are stored before their children, so a menu comes ahead of its contents.
        // FirstNamed depends on this order when several items share a name.
        Walk(item, items);
    }
}

// The bar itself is left out but its six titles are included, which ItemsShowInTheirLinuxPlaces
// allows for when it subtracts 6.
std::vector<const MenuItem*> AllItems(const Menu& bar)
{
    std::vector<const MenuItem*> items;
    Walk(&bar, items);
    return items;
}

// Gives the first match in walking order, or null. The comparison respects case, so
// "MENUEditFindQuick" and "MenuEditFindQuick" are different names.
const MenuItem* FirstNamed(const Menu& bar, const char* name)
{
    for (const MenuItem* item : AllItems(bar))
        if (item->Name() == QLatin1String(name))
            return item;
    return nullptr;
}

// Tries the bar's direct children before searching the whole tree, so a top menu wins over a
// deeper item of the same name.
MenuItem* MenuNamed(Menu& bar, const char* title)
{
    if (MenuItem* top = bar.Child(QString::fromLatin1(title)))
        return top;
    return bar.Lookup(QString::fromLatin1(title));
}

// Lists the rows as Qt shows them, not as the tree holds them. An action without an item becomes
// "?" so that it still takes up its row.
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

TEST(Menu, TheSixMenusInOrder)
{
    Menu bar;
    const char* topOrder[] = {"UntitledMenu8", "UntitledMenu3", "MenuView", "MenuHistory", "MenuWindow", "MenuHelp"};
    // Help already uses H as its letter, so History marks its "s" instead.
    const char* captions[] = {"&File", "&Edit", "&View", "Hi&story", "&Window", "&Help"};
    ASSERT_EQ(bar.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bar.Item(i)->Name().toStdString(), topOrder[i]) << "menu " << i;
        EXPECT_EQ(bar.Item(i)->Text().toStdString(), captions[i]) << "menu " << i;
        EXPECT_EQ(bar.Item(i)->KeyboardShortcut(), QString());
    }
}

// What holds for every item, whatever the menus come to hold.
TEST(Menu, EveryItemFollowsTheMenuRules)
{
    Menu bar;
    const auto items = AllItems(bar);
    // A lower bound instead of an exact count lets the menus grow, yet keeps the loop below from
    // passing on a nearly empty bar.
    ASSERT_GT(items.size(), 50u);
    std::set<QString> keys;
    // Titles are the bar's direct children. They are kept out of the AutoEnable check at the end,
    // because a title stays usable whatever its flag says.
    const auto isTop = [&](const MenuItem* item) {
        for (int i = 0; i < bar.Count(); ++i)
            if (bar.Item(i) == item)
                return true;
        return false;
    };
    for (const MenuItem* item : items) {
        SCOPED_TRACE(item->Name().toStdString());
        // The text "-" is what makes an item a separator, and both the item and its Qt action have
        // to report it.
        const bool separator = item->Text() == QLatin1String("-");
        EXPECT_FALSE(item->Name().isEmpty());
        EXPECT_FALSE(item->Text().isEmpty());
        EXPECT_EQ(item->IsSeparator(), separator);
        EXPECT_EQ(item->SharedAction()->isSeparator(), separator);
        if (separator) {
            EXPECT_EQ(item->KeyboardShortcut(), QString());
        }
        // A shortcut text always becomes a key sequence, and no two items share one.
        const QKeySequence sequence = item->SharedAction()->shortcut();
        // Both must be empty or both filled. A shortcut text that cannot be converted leaves the
        // sequence empty and fails here.
        EXPECT_EQ(sequence.isEmpty(), item->KeyboardShortcut().isEmpty()) << item->KeyboardShortcut().toStdString();
        if (!sequence.isEmpty()) {
            // insert() reports false in second when the set already holds the sequence, which
            // means that an earlier item has taken the same keys.
            EXPECT_TRUE(keys.insert(sequence.toString()).second) << sequence.toString().toStdString();
        }
        // A lone "&" underlines the next letter, which chooses the item
        // from the keyboard: a caption has one, unless it is a separator or a
        // document entry of the Window menu (a window's title); "&&" is a
        // plain "&".
        const QString text = item->Text();
        int marks = 0;
        // Moving on by 2 steps over the character after each "&", so the second half of "&&" is
        // not taken for a mark. In "Find && &Replace…" the first hit is at 5 and is followed by
        // "&", so it does not count; the next is at 8, before "R", and gives the single mark.
        for (qsizetype at = text.indexOf('&'); at >= 0; at = text.indexOf('&', at + 2))
            marks += at + 1 < text.size() && text[at + 1] != '&' ? 1 : 0;
        // The condition covers the whole "or": separators and document entries must have 0 marks,
        // the other items exactly 1.
        EXPECT_EQ(marks, separator || ClassOf(item) == Cls::Window ? 0 : 1) << text.toStdString();
        // Captions use the single character "…", not three dots.
        EXPECT_FALSE(text.contains(QLatin1String("...")));
        EXPECT_TRUE(item->Visible());
        // Before anyone answers, every item in a menu is as its AutoEnable says.
        if (!isTop(item)) {
            EXPECT_EQ(item->Enabled(), item->AutoEnable());
        }
    }
}

// The items whose class, caption, keys, index or role are easiest to get wrong.
TEST(Menu, EasyToBreakItems)
{
    struct Row {
        const char* name;
        Cls cls;
        const char* caption;
        const char* shortcut;
        // Written out with Qt key constants, independent of the shortcut text beside it, so an
        // error in the conversion shows up as a difference.
        QKeySequence keys;
        bool autoEnable;
        int index;
        // Qt uses the role to move items into the application menu on macOS. It does not move
        // anything on Linux, where the bar has to arrange the items itself.
        QAction::MenuRole role;
    };
    const auto none = QAction::NoRole;
    const auto app = QAction::ApplicationSpecificRole;
    // MenuEditSep and MenuWindowSV are members of numbered families and have index 0; the other
    // rows have none. The two items captioned "&Find" are the submenu and the quick search inside
    // it, so their letters do not collide.
    const Row rows[] = {
        {"AppleAboutSivlo", Cls::Apple, "&About Sivlo", "", {}, true, kNo, app},
        {"MenuFileCheckUpdates", Cls::CheckForUpdates, "Check for &Updates", "", {}, true, kNo, app},
        {"MenuPreferences", Cls::Prefs, "Prefere&nces…", "Cmd+,", QKeySequence(C | Qt::Key_Comma), true, kNo,
         QAction::PreferencesRole},
        {"MenuFileQuit", Cls::Quit, "&Quit Sivlo", "Cmd+Q", QKeySequence(C | Qt::Key_Q), true, kNo, QAction::QuitRole},
        {"MenuFilePageSetup", Cls::Plain, "Page Set&up…", "Cmd+Shift+P", QKeySequence(C | S | Qt::Key_P), true, kNo, none},
        {"MenuEditUndo", Cls::Plain, "&Undo", "Cmd+Z", QKeySequence(C | Qt::Key_Z), false, kNo, none},
        {"MenuEditRedo", Cls::Plain, "&Redo", "Cmd+Shift+Z", QKeySequence(C | S | Qt::Key_Z), false, kNo, none},
        {"MenuEditPasteOver", Cls::Plain, "Paste &Over", "Cmd+Shift+V", QKeySequence(C | S | Qt::Key_V), false, kNo, none},
        {"MenuEditSep", Cls::Plain, "-", "", {}, false, 0, none},
        {"MenuEditFind", Cls::Plain, "&Find", "", {}, false, kNo, none},
        {"MENUEditFindQuick", Cls::Plain, "&Find", "Cmd+F", QKeySequence(C | Qt::Key_F), true, kNo, none},
        {"MenuEditFindPanel", Cls::Plain, "Find && &Replace…", "Cmd+Shift+F", QKeySequence(C | S | Qt::Key_F), true, kNo,
         none},
        {"MenuViewBigger", Cls::Plain, "&Bigger Text", "Cmd++", QKeySequence(C | Qt::Key_Plus), true, kNo, none},
        {"MenuViewSmaller", Cls::Plain, "&Smaller Text", "Cmd+-", QKeySequence(C | Qt::Key_Minus), true, kNo, none},
        {"MenuHistoryBack", Cls::Plain, "&Back", "Cmd+[", QKeySequence(C | Qt::Key_BracketLeft), false, kNo, none},
        {"MenuWindowIconize", Cls::Plain, "&Iconize", "Cmd+Option+M", QKeySequence(C | Qt::AltModifier | Qt::Key_M), true,
         kNo, none},
        {"MenuWindowZoom", Cls::Plain, "&Zoom", "Cmd+Control+Z", QKeySequence(C | Qt::MetaModifier | Qt::Key_Z), false,
         kNo, none},
        {"MenuWindowSV", Cls::Window, "Sivlo", "", {}, true, 0, none},
        {"MenuWindowFindWindow", Cls::Plain, "&Find && Replace", "", {}, true, kNo, none},
        {"MenuHelpOnlineManual", Cls::Plain, "Sivlo &Help", "Cmd+?", QKeySequence(C | Qt::Key_Question), true, kNo, none},
    };
    Menu bar;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MenuItem* item = FirstNamed(bar, row.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(ClassOf(item), row.cls);
        EXPECT_EQ(item->Text().toStdString(), row.caption);
        EXPECT_EQ(item->KeyboardShortcut().toStdString(), row.shortcut);
        EXPECT_EQ(item->SharedAction()->shortcut(), row.keys) << item->SharedAction()->shortcut().toString().toStdString();
        EXPECT_EQ(item->AutoEnable(), row.autoEnable);
        EXPECT_EQ(item->Index(), row.index);
        EXPECT_EQ(item->SharedAction()->menuRole(), row.role);
    }
}

TEST(Menu, ItemsShowInTheirLinuxPlaces)
{
    Menu bar;
    // Every item shows exactly once, where ShownInMenu and ShownAtRow say.
    std::size_t shown = 0;
    for (const MenuItem* menu : AllItems(bar)) {
        // Plain items and empty menus have no rows to compare.
        if (!menu->Submenu() || menu->Count() == 0)
            continue;
        const QList<QAction*> actions = menu->Submenu()->actions();
        for (int row = 0; row < actions.size(); ++row) {
            const MenuItem* item = MenuItem::FromAction(actions.at(row));
            ASSERT_NE(item, nullptr);
            // The asserted menu and row are where Qt really has the action, so the answers of
            // ShownInMenu and ShownAtRow are checked against the menu as displayed, not against
            // the tree.
            EXPECT_EQ(bar.ShownInMenu(item), menu) << item->Name().toStdString();
            EXPECT_EQ(bar.ShownAtRow(item), row) << item->Name().toStdString();
            ++shown;
        }
    }
    // The six titles sit in the bar and not in a menu, hence the subtraction. An item shown twice
    // would fail the row check above, so an equal count also means that none is missing.
    EXPECT_EQ(shown, AllItems(bar).size() - 6);

    // The application items leave the File menu: Preferences ends the Edit
    // menu, the About box and the update check end the Help menu.
    const auto file = ShownNames(MenuNamed(bar, "UntitledMenu8")->Submenu());
    // front() and back() need at least one name, so an empty menu must end the test here.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.front(), "MenuFileNewText");
    EXPECT_EQ(file.back(), "MenuFileQuit");
    // Lookup still finds Preferences under the File menu; just its displayed place is at the end
    // of Edit.
    EXPECT_EQ(ShownNames(MenuNamed(bar, "UntitledMenu3")->Submenu()).back(), "MenuPreferences");
    const auto help = ShownNames(MenuNamed(bar, "MenuHelp")->Submenu());
    // The next check steps back four places from the end, which would leave the vector if it were
    // shorter.
    ASSERT_GE(help.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(help.end() - 4, help.end()),
              (std::vector<std::string>{"UntitledSeparator2", "MenuFileCheckUpdates", "UntitledSeparator1",
                                        "AppleAboutSivlo"}));
}

TEST(Menu, MenuBarShowsTheSixMenusInOrder)
{
    Menu bar;
    QMainWindow window;
    bar.SetMenuBarOf(&window);
    QStringList titles;
    for (const QAction* action : window.menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "Hi&story", "&Window", "&Help"}));
    // A native bar could be taken out of the window and drawn by the desktop. This one has to stay
    // inside the window.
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

// Searches what the bar displays by way of the Qt actions, without using the item tree, so it also
// finds items that show outside their own menu. The titles themselves are not compared, and the
// result is null when no row has the name.
QAction* FindInBar(QMenuBar* bar, const QString& name)
{
    std::vector<QMenu*> menus;
    for (QAction* title : bar->actions())
        if (title->menu())
            menus.push_back(title->menu());
    // Menus still to be searched wait on a stack, and submenus join it as they are met. The last
    // one added is searched first, which makes no difference for a name that occurs once.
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
    // One bar serves both windows, and the second call must not take the menus away from the first
    // window.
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
        // Both windows display the same QAction object. This is why a change made through one is
        // seen in the other without any copying.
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
    // Lookup follows the tree and not the display: Preferences and the About box are found under
    // the File menu, although they show in Edit and Help. A family member that does not exist,
    // such as MenuWindowSV with index 1 in a new bar, gives null just like an unknown name.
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
        // Searching by name alone and by name with an index are separate overloads, and kNo stands
        // for the first of them.
        MenuItem* found = row.index == kNo ? bar.Lookup(name) : bar.Lookup(name, row.index);
        if (!row.expectedParent) {
            EXPECT_EQ(found, nullptr);
            // A row that expects nothing is finished here; the checks below would read through a
            // null pointer.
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
    // Later rows are measured from the entry that exists already, so the test does not depend on
    // how many items come before it.
    const int zeroRow = window->IndexOf(zero);

    auto* first = new WindowMenu;
    first->SetName(QStringLiteral("MenuWindowSV"));
    // Index 0 is taken by the bar's own entry. InstallClone has to assign the number itself, which
    // gives 1 here and 2 for the second entry, where none was set.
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
    // New members follow the last one of the family: the first lands one row after entry zero, the
    // second two rows after it.
    EXPECT_EQ(window->IndexOf(first), zeroRow + 1);
    EXPECT_EQ(window->IndexOf(second), zeroRow + 2);
    EXPECT_EQ(bar.ShownInMenu(second), window);
    // Nothing in the Window menu up to this entry is shown elsewhere, so its displayed row equals
    // its row in the tree.
    EXPECT_EQ(bar.ShownAtRow(second), zeroRow + 2);

    // No family of that name: nothing is installed, the caller keeps it.
    auto stray = std::make_unique<MenuItem>();
    // The smart pointer keeps the item because a failed InstallClone does not take it over. A
    // parent left set would show that the bar had.
    stray->SetName(QStringLiteral("MenuNoFamily"));
    EXPECT_FALSE(bar.InstallClone(stray.get()));
    EXPECT_EQ(stray->ParentItem(), nullptr);

    // Removing a further entry takes it out of the menu.
    window->Remove(first);
    // The remaining entries are not renumbered: the second one does not move down to index 1.
    EXPECT_EQ(bar.Lookup(QStringLiteral("MenuWindowSV"), 1), nullptr);
    EXPECT_EQ(bar.ShownInMenu(second), window);
    // The action is still read after Remove, so the item has to be alive at this point.
    EXPECT_FALSE(window->Submenu()->actions().contains(first->SharedAction()));
    // No event loop runs in this test, so deletions that were posted for later are carried out
    // here, after the last use of the removed entry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Menu, TagForgetsAClosedWindow)
{
    Menu bar;
    MenuItem* entry = bar.Lookup(QStringLiteral("MenuWindowSV"), 0);
    auto window = std::make_unique<QMainWindow>();
    entry->SetTag(window.get());
    EXPECT_EQ(entry->Tag(), window.get());
    // Destroying the window has to clear the tag by itself; otherwise the entry would keep a
    // pointer to an object that is gone.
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
    // With the last item at before - 1, an insertion at before + 1 would leave a gap.
    EXPECT_FALSE(view->Insert(before + 1, item.get()));
    // The count is one more than the last valid index, so this call has nothing to remove.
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
    // A "+" both separates the parts and can be the key itself: "Cmd++" is Ctrl with the plus key,
    // while "Cmd+" names no key and gives an empty sequence. Letters may be in either case. As Cmd
    // already becomes Ctrl, the word Control becomes Meta and Option becomes Alt.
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
