/*
 * Checks MacMenu, a handle with items counted from 1 over a shared native menu that is shown as a
 * QMenu. The tests change a menu through its handle, then compare what the handle reads back with
 * the actions of the widget, which count from 0. Bad items and empty handles must leave everything
 * unchanged, and many of those calls report through the MacOSError signal, which ErrorLog
 * collects. Submenus are held by their parent's item, and their IDs come from a counter in the
 * handle that attaches them. ScriptedPopup replaces the interactive pop-up so that Show can be
 * tested.
 */
#include "menus/MacMenu.h"
#include "menus/PopupRunner.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Reads through the public getter from 1 up to and including Count. Staying in that range matters,
// because a read outside it would raise MacOSError and spoil a test that counts events.
std::vector<QString> Texts(const MacMenu& menu)
{
    std::vector<QString> texts;
    for (int i = 1; i <= menu.Count(); ++i)
        texts.push_back(menu.Text(i));
    return texts;
}

// Keeps each MacOSError as tag, function and status, in the order raised, so a test can check both
// the number of reports and their sequence.
struct ErrorLog
{
    std::vector<std::tuple<QString, QString, int>> errors;
    void Listen(MacMenu& menu)
    {
        // The lambda holds a bare pointer to this log and the connection has no receiver object,
        // so it lasts as long as the menu. The log must stay in place for as long as the menu can
        // still report.
        QObject::connect(&menu, &MacMenu::MacOSError,
                         [this](const QString& tag, const QString& function, int status) {
                             errors.emplace_back(tag, function, status);
                         });
    }
};

// The texts are appended in order, so the first one becomes item 1.
std::shared_ptr<MacMenu> MenuOf(std::initializer_list<const char*> texts)
{
    auto menu = MacMenu::Create();
    for (const char* text : texts)
        menu->Append(QString::fromUtf8(text));
    return menu;
}

// Pop-ups answer what the test says instead of waiting for a person.
class ScriptedPopup
{
public:
    explicit ScriptedPopup(std::function<QAction*(QMenu&)> choose)
    {
        // Installs the scripted answer for every pop-up and ignores the position. Returning null
        // stands for a menu dismissed without a choice.
        PopupRunner::Set([choose](QMenu& menu, const QPoint&) { return choose(menu); });
    }
    // This clears the runner and does not restore an earlier one, so two of these must not
    // overlap.
    ~ScriptedPopup() { PopupRunner::Set({}); }
};

} // namespace

TEST(MacMenu, InsertAppendRemoveCountFromOne)
{
    struct Row
    {
        const char* name;
        std::function<void(MacMenu&)> change;
        std::vector<QString> expected;
    };
    // With three items the valid places to insert are 1 to 4, the last meaning the end, while
    // Remove and SetText accept 1 to 3. The large indexes catch a cut to 16 bits: 65537 is 65536 +
    // 1 and would turn into item 1, and 65538 into item 2. A lone "-" has to stay plain text and
    // not become a separator.
    const Row rows[] = {
        {"append_adds_at_the_end", [](MacMenu& m) { m.Append("D"); }, {"A", "B", "C", "D"}},
        {"insert_at_one_is_the_top", [](MacMenu& m) { m.Insert(1, "Top"); }, {"Top", "A", "B", "C"}},
        {"insert_at_count_plus_one_is_the_end", [](MacMenu& m) { m.Insert(4, "End"); }, {"A", "B", "C", "End"}},
        {"insert_in_the_middle", [](MacMenu& m) { m.Insert(2, "Mid"); }, {"A", "Mid", "B", "C"}},
        {"insert_at_zero_changes_nothing", [](MacMenu& m) { m.Insert(0, "X"); }, {"A", "B", "C"}},
        {"insert_past_the_end_changes_nothing", [](MacMenu& m) { m.Insert(5, "X"); }, {"A", "B", "C"}},
        {"remove_first", [](MacMenu& m) { m.Remove(1); }, {"B", "C"}},
        {"remove_last", [](MacMenu& m) { m.Remove(3); }, {"A", "B"}},
        {"remove_zero_changes_nothing", [](MacMenu& m) { m.Remove(0); }, {"A", "B", "C"}},
        {"remove_past_the_end_changes_nothing", [](MacMenu& m) { m.Remove(4); }, {"A", "B", "C"}},
        {"index_one_plus_65536_is_not_item_one", [](MacMenu& m) { m.Remove(65537); }, {"A", "B", "C"}},
        {"set_text", [](MacMenu& m) { m.SetText(2, "Bee && more"); }, {"A", "Bee && more", "C"}},
        {"set_text_out_of_range_changes_nothing", [](MacMenu& m) { m.SetText(65538, "X"); }, {"A", "B", "C"}},
        {"texts_are_literal", [](MacMenu& m) { m.SetText(1, "-"); }, {"-", "B", "C"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh menu, so the rows do not depend on their order.
        auto menu = MenuOf({"A", "B", "C"});
        row.change(*menu);
        EXPECT_EQ(Texts(*menu), row.expected);
        // The widget must carry exactly one action per item; an extra or leftover action would
        // shift the link between item n and action n - 1.
        EXPECT_EQ(menu->NativeMenuWidget()->actions().size(), static_cast<qsizetype>(row.expected.size()));
    }
    // What the menu shows is the text as written, "&" included.
    auto menu = MenuOf({"Salt & Pepper"});
    // Qt takes a single "&" in an action's text as the mark of a shortcut letter, so it is doubled
    // for display, while Text still returns what was written.
    EXPECT_EQ(menu->NativeMenuWidget()->actions().at(0)->text(), QStringLiteral("Salt && Pepper"));
}

TEST(MacMenu, ItemStateCheckedEnabledStylesIndent)
{
    auto menu = MenuOf({"A", "B"});
    ErrorLog log;
    log.Listen(*menu);
    // The second item is looked at as well, to show that a change to one item does not spread to
    // its neighbour.
    EXPECT_FALSE(menu->Checked(1));
    menu->SetChecked(1, true);
    EXPECT_TRUE(menu->Checked(1));
    EXPECT_FALSE(menu->Checked(2));
    menu->SetChecked(1, false);
    EXPECT_FALSE(menu->Checked(1));

    EXPECT_TRUE(menu->Enabled(2));
    menu->SetEnabled(2, false);
    EXPECT_FALSE(menu->Enabled(2));
    EXPECT_FALSE(menu->NativeMenuWidget()->actions().at(1)->isEnabled());

    // Each style bit on its own; the others stay.
    menu->SetBold(1, true);
    menu->SetItalic(1, true);
    menu->SetUnderline(1, true);
    // Italic is cleared last, with bold and underline already set. A setter that wrote the whole
    // style instead of its own bit would lose those two.
    menu->SetItalic(1, false);
    EXPECT_TRUE(menu->Bold(1));
    EXPECT_FALSE(menu->Italic(1));
    EXPECT_TRUE(menu->Underline(1));
    const QFont font = menu->NativeMenuWidget()->actions().at(0)->font();
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(menu->Bold(2));

    // The indent is kept apart from the text: Text still gives "B", while the action's text ends
    // in "B" and is longer than that one character.
    EXPECT_EQ(menu->Indent(2), 0);
    menu->SetIndent(2, 2);
    EXPECT_EQ(menu->Indent(2), 2);
    EXPECT_EQ(menu->Text(2), QStringLiteral("B"));
    EXPECT_TRUE(menu->NativeMenuWidget()->actions().at(1)->text().endsWith(QStringLiteral("B")));
    EXPECT_GT(menu->NativeMenuWidget()->actions().at(1)->text().size(), 1);

    // The code reads back as given, and it must also lead to a real icon on the action.
    menu->SetIcon(1, QStringLiteral("fold"));
    EXPECT_EQ(menu->IconCode(1), QStringLiteral("fold"));
    EXPECT_FALSE(menu->NativeMenuWidget()->actions().at(0)->icon().isNull());
    // The log has listened since the start, so this covers every call above: valid items raise no
    // event.
    EXPECT_TRUE(log.errors.empty());
}

// A bad item must leave the menu as it was, whether or not it is reported. The check mark, the
// styles and Remove stay silent; the other calls raise one event with their own tag and function
// name.
TEST(MacMenu, OutOfRangeItemsChangeNothingAndReport)
{
    struct Row
    {
        const char* name;
        std::function<void(MacMenu&)> call;
        const char* tag; // nullptr: no event
        const char* function;
    };
    // The getters check their fallback value inside the row: a null string, false, 0 or a null
    // submenu. The menu has two items, so 3 is the first index past the end.
    const Row rows[] = {
        {"text_get", [](MacMenu& m) { EXPECT_EQ(m.Text(3), QString()); }, "GetText", "CopyMenuItemTextAsCFString"},
        {"text_set", [](MacMenu& m) { m.SetText(0, "X"); }, "SetText", "SetMenuItemTextWithCFString"},
        {"insert", [](MacMenu& m) { m.Insert(-2, "X"); }, "Insert", "InsertMenuItemTextWithCFString"},
        {"enabled_get", [](MacMenu& m) { EXPECT_FALSE(m.Enabled(9)); }, "GetEnabled", "GetMenuItemAttributes"},
        {"enabled_set", [](MacMenu& m) { m.SetEnabled(9, false); }, "SetEnabled", "ChangeMenuItemAttributes"},
        {"indent_get", [](MacMenu& m) { EXPECT_EQ(m.Indent(9), 0); }, "GetIndent", "GetMenuItemIndent"},
        {"indent_set", [](MacMenu& m) { m.SetIndent(9, 1); }, "SetIndent", "SetMenuItemIndent"},
        {"icon", [](MacMenu& m) { m.SetIcon(9, "fold"); }, "SetIcon", "SetMenuItemIconHandle"},
        {"submenu_get", [](MacMenu& m) { EXPECT_EQ(m.Submenu(9), nullptr); }, "GetSubmenu", "GetMenuItemHierarchicalMenu"},
        {"submenu_set", [](MacMenu& m) { m.SetSubmenu(9, MacMenu::Create()); }, "SetSubmenu", "SetMenuItemHierarchicalMenu"},
        {"checked", [](MacMenu& m) { m.SetChecked(9, true); EXPECT_FALSE(m.Checked(9)); }, nullptr, nullptr},
        {"styles", [](MacMenu& m) { m.SetBold(65537, true); EXPECT_FALSE(m.Bold(65537)); }, nullptr, nullptr},
        {"remove", [](MacMenu& m) { m.Remove(-1); }, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto menu = MenuOf({"A", "B"});
        ErrorLog log;
        log.Listen(*menu);
        row.call(*menu);
        EXPECT_EQ(Texts(*menu), std::vector<QString>({"A", "B"}));
        // Item 1 is examined because a cut to 16 bits would send SetBold(65537) there.
        EXPECT_FALSE(menu->Bold(1));
        EXPECT_FALSE(menu->Checked(1));
        EXPECT_TRUE(menu->Enabled(1));
        EXPECT_EQ(menu->Submenu(1), nullptr);
        if (row.tag) {
            // Asserted before the entry is read, since indexing an empty log would be undefined.
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_EQ(std::get<0>(log.errors[0]).toStdString(), row.tag);
            EXPECT_EQ(std::get<1>(log.errors[0]).toStdString(), row.function);
            EXPECT_EQ(std::get<2>(log.errors[0]), MacMenu::kItemNotFoundStatus);
        } else {
            EXPECT_TRUE(log.errors.empty());
        }
    }
}

// A default-constructed handle has no native menu. Its setters and getters must cope with that,
// and none of them may create a menu as a side effect.
TEST(MacMenu, EmptyHandle)
{
    struct Row
    {
        const char* name;
        std::function<void(MacMenu&)> call;
        const char* tag; // nullptr: no event
    };
    // The last two rows show which test comes first in SetSubmenu. A real menu as argument reports
    // the empty handle, while an empty argument returns before that and stays silent.
    const Row rows[] = {
        {"count", [](MacMenu& m) { EXPECT_EQ(m.Count(), 0); }, nullptr},
        {"append", [](MacMenu& m) { m.Append("A"); }, nullptr},
        {"insert", [](MacMenu& m) { m.Insert(1, "A"); }, nullptr},
        {"remove", [](MacMenu& m) { m.Remove(1); }, nullptr},
        {"checked", [](MacMenu& m) { m.SetChecked(1, true); EXPECT_FALSE(m.Checked(1)); }, nullptr},
        {"styles", [](MacMenu& m) { m.SetBold(1, true); m.SetItalic(1, true); m.SetUnderline(1, true);
                                     EXPECT_FALSE(m.Bold(1) || m.Italic(1) || m.Underline(1)); }, nullptr},
        {"text_size_set", [](MacMenu& m) { m.SetTextSize(12); }, nullptr},
        {"indent_set", [](MacMenu& m) { m.SetIndent(1, 1); }, nullptr},
        {"show", [](MacMenu& m) { m.Show(0, 0); }, nullptr},
        {"text_get", [](MacMenu& m) { EXPECT_EQ(m.Text(1), QString()); }, "GetText"},
        {"text_set", [](MacMenu& m) { m.SetText(1, "A"); }, "SetText"},
        {"font_get", [](MacMenu& m) { EXPECT_EQ(m.TextFont(), QString()); }, "GetTextFont"},
        {"size_get", [](MacMenu& m) { EXPECT_EQ(m.TextSize(), 0); }, "GetTextSize"},
        {"enabled_get", [](MacMenu& m) { EXPECT_FALSE(m.Enabled(1)); }, "GetEnabled"},
        {"enabled_set", [](MacMenu& m) { m.SetEnabled(1, true); }, "SetEnabled"},
        {"indent_get", [](MacMenu& m) { EXPECT_EQ(m.Indent(1), 0); }, "GetIndent"},
        {"icon", [](MacMenu& m) { m.SetIcon(1, "fold"); }, "SetIcon"},
        {"submenu_get", [](MacMenu& m) { EXPECT_EQ(m.Submenu(1), nullptr); }, "GetSubmenu"},
        {"submenu_set", [](MacMenu& m) { m.SetSubmenu(1, MacMenu::Create()); }, "SetSubmenu"},
        {"submenu_set_empty_argument", [](MacMenu& m) { m.SetSubmenu(1, std::make_shared<MacMenu>()); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MacMenu empty;
        ErrorLog log;
        log.Listen(empty);
        row.call(empty);
        // Checked after every row, so Append and Insert in particular must not fill the handle.
        EXPECT_EQ(empty.Operator_Convert(), nullptr);
        EXPECT_EQ(empty.Count(), 0);
        if (row.tag) {
            ASSERT_EQ(log.errors.size(), 1u);
            EXPECT_EQ(std::get<0>(log.errors[0]).toStdString(), row.tag);
            // The status names the missing menu and not a missing item, although item 1 does not
            // exist either.
            EXPECT_EQ(std::get<2>(log.errors[0]), MacMenu::kInvalidMenuStatus);
        } else {
            EXPECT_TRUE(log.errors.empty());
        }
    }
    // The font setter does not test for an empty handle: the size read and the
    // setting both report.
    MacMenu empty;
    ErrorLog log;
    log.Listen(empty);
    empty.SetTextFont(QStringLiteral("Serif"));
    ASSERT_EQ(log.errors.size(), 2u);
    // SetTextFont reads the current size first in order to keep it, so the report from that read
    // precedes the one from the setting itself.
    EXPECT_EQ(std::get<0>(log.errors[0]), QStringLiteral("GetTextSize"));
    EXPECT_EQ(std::get<0>(log.errors[1]), QStringLiteral("SetTextFont"));
}

// Sizes from 9 to 24 are taken and 0 returns to the default; anything else leaves the size as it
// was.
TEST(MacMenu, SizeRules)
{
    struct Row
    {
        const char* name;
        int size;
        int expected;
    };
    const Row rows[] = {
        {"below_nine_ignored", 8, 12}, {"above_twenty_four_ignored", 25, 12}, {"negative_ignored", -3, 12},
        {"nine", 9, 9},                {"twenty_four", 24, 24},              {"zero_is_the_default", 0, 0},
    };
    // A size of 0 means that no size was chosen, so the widget is expected to show the point size
    // Qt uses for menus.
    const int defaultPoints = QApplication::font("QMenu").pointSize();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto menu = MenuOf({"A"});
        ErrorLog log;
        log.Listen(*menu);
        // Starting from 12 makes a refused size visible: after 8, 25 or -3 the menu still reads
        // 12, whereas on a fresh menu it would read 0.
        menu->SetTextSize(12);
        menu->SetTextSize(row.size);
        EXPECT_EQ(menu->TextSize(), row.expected);
        EXPECT_EQ(menu->NativeMenuWidget()->font().pointSize(), row.expected ? row.expected : defaultPoints);
        EXPECT_TRUE(log.errors.empty());
    }
}

TEST(MacMenu, FontFollowsTheFamilyAndKeepsTheSize)
{
    auto menu = MenuOf({"A"});
    EXPECT_EQ(menu->TextFont(), QApplication::font("QMenu").family());
    // Before any size is set the getter gives 0 and not the point size on screen, while the family
    // getter just above does answer with the default in use.
    EXPECT_EQ(menu->TextSize(), 0);
    menu->SetTextSize(14);
    menu->SetTextFont(QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(menu->TextFont(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(menu->TextSize(), 14);
    EXPECT_EQ(menu->NativeMenuWidget()->font().pointSize(), 14);
    // A null family goes back to the default one and must leave the chosen 14 points alone.
    menu->SetTextFont(QString());
    EXPECT_EQ(menu->TextFont(), QApplication::font("QMenu").family());
    EXPECT_EQ(menu->TextSize(), 14);
}

TEST(MacMenu, SubmenusGetTheAttachingHandlesIds)
{
    auto top = MenuOf({"A", "B", "C"});
    auto first = MenuOf({"A1"});
    auto second = MenuOf({"B1", "B2"});
    // The ID a menu has before it is attached. Attaching replaces it with the next number from the
    // attaching handle.
    EXPECT_EQ(first->MenuID(), 37);
    top->SetSubmenu(1, first);
    // The ID comes from the counter, not from the item number; they agree here only because items
    // 1 and 2 are filled in order.
    top->SetSubmenu(2, second);
    EXPECT_EQ(first->MenuID(), 1);
    EXPECT_EQ(second->MenuID(), 2);
    EXPECT_EQ(top->LastMenuIDAssigned(), 2);

    // Nothing to attach: nothing changes, the count stays.
    top->SetSubmenu(3, nullptr);
    top->SetSubmenu(3, std::make_shared<MacMenu>());
    EXPECT_EQ(top->Submenu(3), nullptr);
    EXPECT_EQ(top->LastMenuIDAssigned(), 2);

    // Each read is a new handle on the same menu.
    auto readOnce = top->Submenu(2);
    auto readTwice = top->Submenu(2);
    ASSERT_NE(readOnce, nullptr);
    EXPECT_NE(readOnce, readTwice);
    // The handles differ, but both lead to the same native menu, so equality has to be tested on
    // that and not on the handles.
    EXPECT_EQ(readOnce->Operator_Convert(), second->Operator_Convert());
    EXPECT_EQ(Texts(*readOnce), std::vector<QString>({"B1", "B2"}));

    // A second handle on the top menu counts from 1 again.
    auto again = MacMenu::Wrap(top->Operator_Convert());
    auto third = MenuOf({"C1"});
    again->SetSubmenu(3, third);
    EXPECT_EQ(third->MenuID(), 1);

    // The parent holds its submenus: they outlive their handles.
    const QMenu* secondWidget = second->NativeMenuWidget();
    second.reset();
    readOnce.reset();
    readTwice.reset();
    ASSERT_NE(top->Submenu(2), nullptr);
    EXPECT_EQ(top->Submenu(2)->NativeMenuWidget(), secondWidget);

    // A menu never becomes its own submenu, even through another.
    ErrorLog log;
    log.Listen(*first);
    // top already holds first at its item 1, so this would close a loop through another menu; the
    // next call tries the direct case. Both are refused with a parameter error and use up no ID.
    first->SetSubmenu(1, top);
    first->SetSubmenu(1, first);
    EXPECT_EQ(first->Submenu(1), nullptr);
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(std::get<2>(log.errors[0]), MacMenu::kParameterStatus);
    EXPECT_EQ(first->LastMenuIDAssigned(), 0);

    // Removing the item lets its submenu go.
    std::weak_ptr<NativeMenu> held = third->Operator_Convert();
    third.reset();
    top->Remove(3);
    EXPECT_TRUE(held.expired());
}

TEST(MacMenu, OpenIsRaisedForEveryTakeOver)
{
    int opens = 0;
    // An empty handle is made first, so that the listener is connected before Constructor takes a
    // menu and raises Open.
    auto made = std::make_shared<MacMenu>();
    QObject::connect(made.get(), &MacMenu::Open, [&] { ++opens; });
    made->Constructor();
    EXPECT_EQ(opens, 1);
    made->Constructor();
    EXPECT_EQ(opens, 1) << "a handle takes one menu for its life";

    auto copy = std::make_shared<MacMenu>();
    QObject::connect(copy.get(), &MacMenu::Open, [&] { ++opens; });
    made->Append(QStringLiteral("A"));
    made->SetChecked(1, true);
    // Copying gives a separate native menu with the same texts and check marks, and it raises Open
    // for the new handle. The text change that follows proves that the original is not touched.
    copy->Constructor(made.get());
    EXPECT_EQ(opens, 2);
    EXPECT_NE(copy->Operator_Convert(), made->Operator_Convert());
    EXPECT_EQ(Texts(*copy), std::vector<QString>({"A"}));
    EXPECT_TRUE(copy->Checked(1));
    copy->SetText(1, QStringLiteral("B"));
    EXPECT_EQ(made->Text(1), QStringLiteral("A"));

    auto fromEmpty = std::make_shared<MacMenu>();
    QObject::connect(fromEmpty.get(), &MacMenu::Open, [&] { ++opens; });
    MacMenu empty;
    // Three sources without a menu: an empty handle, a null handle pointer and a null native
    // reference. None of them raises Open, so the count stays at 2 and the handle stays empty.
    fromEmpty->Constructor(&empty);
    fromEmpty->Constructor(static_cast<const MacMenu*>(nullptr));
    fromEmpty->Constructor(NativeMenuRef());
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(fromEmpty->Operator_Convert(), nullptr);
}

TEST(MacMenu, ShowReportsTheChoiceWithItsOwnMenu)
{
    auto top = MenuOf({"A", "B", "C"});
    auto sub = MenuOf({"S1", "S2"});
    auto deeper = MenuOf({"D1", "D2", "D3"});
    top->SetSubmenu(3, sub);
    // A second handle gives the deeper menu the ID the submenu already has.
    auto subHandle = MacMenu::Wrap(sub->Operator_Convert());
    // sub got ID 1 from top, and the fresh handle on sub also starts at 1, so deeper gets the same
    // ID. Show therefore cannot tell the two menus apart by ID.
    subHandle->SetSubmenu(1, deeper);
    // This is the premise of the shared ID row; without equal IDs that row would prove nothing.
    ASSERT_EQ(sub->MenuID(), deeper->MenuID());

    struct Row
    {
        const char* name;
        std::function<QAction*()> choose;
        const QMenu* expectedMenu; // nullptr: no Action
        int expectedItem;
    };
    // The scripted choice is a position in the widget, counted from 0, and the reported item
    // counts from 1: actions().at(1) must arrive as item 2 and at(2) as item 3.
    const Row rows[] = {
        {"dismissed", [] { return nullptr; }, nullptr, 0},
        {"top_item", [&] { return top->NativeMenuWidget()->actions().at(1); }, top->NativeMenuWidget(), 2},
        {"submenu_item", [&] { return sub->NativeMenuWidget()->actions().at(1); }, sub->NativeMenuWidget(), 2},
        {"deeper_item_with_a_shared_id", [&] { return deeper->NativeMenuWidget()->actions().at(2); },
         deeper->NativeMenuWidget(), 3},
        {"not_in_this_tree", [&] { return static_cast<QAction*>(nullptr); }, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<std::shared_ptr<MacMenu>, int>> actions;
        // Connected anew for each row, because the lambda refers to this row's own vector. It has
        // to be disconnected before that vector goes out of scope.
        const auto connection = QObject::connect(top.get(), &MacMenu::Action,
                                                 [&](std::shared_ptr<MacMenu> menu, int item) {
                                                     actions.emplace_back(std::move(menu), item);
                                                 });
        {
            // The inner block limits the scripted answer to this one Show call. The pop-up must be
            // opened on the top menu's widget even when the choice lies in a submenu.
            ScriptedPopup popup([&](QMenu& shown) {
                EXPECT_EQ(&shown, top->NativeMenuWidget());
                return row.choose();
            });
            top->Show(10, 20);
        }
        QObject::disconnect(connection);
        if (!row.expectedMenu) {
            EXPECT_TRUE(actions.empty());
            continue;
        }
        ASSERT_EQ(actions.size(), 1u);
        // Compared by widget, because the handle reported for a submenu need not be the one the
        // test holds.
        EXPECT_EQ(actions[0].first->NativeMenuWidget(), row.expectedMenu);
        EXPECT_EQ(actions[0].second, row.expectedItem);
        if (row.expectedMenu == top->NativeMenuWidget()) {
            // For its own items the menu must hand out the very handle that was shown, not a
            // second one on the same native menu.
            EXPECT_EQ(actions[0].first, top) << "the handle itself for its own items";
        }
    }
}
