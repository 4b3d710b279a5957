/*
 * Checks a toolbar search field both on its own and placed in a real window: its properties,
 * placement, events, text selection, search menu and life after its window. The tests that need
 * focus or a menu use a fixture, which builds the window, appends the item and then zeroes the
 * event counts, so that a test sees only what it causes itself. Many tests run a table of rows;
 * where the rows share one item, the loop resets the state a row depends on first. Menus are not
 * operated by hand: a handler given to PopupRunner returns the chosen entry, and the fixture
 * removes it afterwards.
 */
#include "menus/MainToolbar.h"
#include "menus/PopupRunner.h"
#include "menus/SearchFieldToolbarItem.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// Counts every event of an item by name.
struct EventCounts
{
    // An event that was not raised has no entry here, or one of zero.
    std::map<std::string, int> counts;
    // The handlers capture this object's address, so it must stay in place while the item raises
    // events. MenuItemSelected is not counted; the menu test connects to it itself.
    void Listen(SearchFieldToolbarItem& item)
    {
        QObject::connect(&item, &SearchFieldToolbarItem::TextAccepted, [this] { ++counts["TextAccepted"]; });
        QObject::connect(&item, &SearchFieldToolbarItem::Cancel, [this] { ++counts["Cancel"]; });
        QObject::connect(&item, &SearchFieldToolbarItem::LostFocus, [this] { ++counts["LostFocus"]; });
        QObject::connect(&item, &SearchFieldToolbarItem::GotFocus, [this] { ++counts["GotFocus"]; });
        QObject::connect(&item, &SearchFieldToolbarItem::TextChanged, [this] { ++counts["TextChanged"]; });
        QObject::connect(&item, &SearchFieldToolbarItem::EnableMenuItems, [this] { ++counts["EnableMenuItems"]; });
        QObject::connect(&item, &SearchFieldToolbarItem::OverflowMenuItemSelected,
                         [this] { ++counts["OverflowMenuItemSelected"]; });
    }
    int operator[](const std::string& name) const
    {
        // Looks the name up with find, because the map's own operator[] would add an entry for
        // each name asked about and cannot be used in a const method.
        const auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }
};

// A document-like window: a toolbar with the field at its end, and another
// control to take the focus.
class SearchField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolbar = new MainToolbar(&window);
        window.addToolBar(toolbar);
        other = new QLineEdit(&window);
        window.setCentralWidget(other);
        // The width limits are set before Append, so the item is already configured when the
        // toolbar first lays it out.
        item.setProperty("Caption", QStringLiteral("Quick Search"));
        item.setProperty("MinWidth", 100);
        item.setProperty("MaxWidth", 200);
        item.Append(&window);
        events.Listen(item);
        window.resize(1400, 300);
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus only inside the active window, so the focus tests would mean
        // nothing before this wait succeeds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        // Showing and activating the window may already have moved the focus through the field.
        // Clearing comes last so that those events are not charged to the test.
        events.counts.clear();
    }
    // The handlers capture locals of the test body by reference, so none may stay set for a later
    // test.
    void TearDown() override { PopupRunner::Set({}); }

public:
    // Public, as are the members below, because the table rows reach them through a SearchField&.
    // A test class derived from the fixture may use protected members only through its own type.
    QLineEdit* Field() { return item.SearchField(); }

    // Members are destroyed in reverse order, so here the item goes while its window and toolbar
    // still exist. OutlivesItsWindow covers the opposite order.
    QMainWindow window;
    MainToolbar* toolbar = nullptr;
    QLineEdit* other = nullptr;
    SearchFieldToolbarItem item;
    EventCounts events;
};

} // namespace

TEST(SearchFieldItem, ConstructionDefaultsBeforePlacement)
{
    SearchFieldToolbarItem item;
    QLineEdit* field = item.SearchField();
    ASSERT_NE(field, nullptr);
    item.Constructor();
    EXPECT_EQ(item.SearchField(), field) << "a second construction makes no second field";
    EXPECT_EQ(item.Text(), QString());
    // The default caption is a single space, not an empty string.
    EXPECT_EQ(item.Caption(), QStringLiteral(" "));
    EXPECT_EQ(item.DescriptiveText(), QStringLiteral("Descriptive Text"));
    EXPECT_FALSE(item.CancelButton());
    EXPECT_FALSE(item.SearchIcon());
    EXPECT_EQ(item.Left(), 0);
    // Left and Width describe the placed field, so both are 0 before placement even though
    // MinWidth is already 100.
    EXPECT_EQ(item.Width(), 0);
    EXPECT_EQ(item.MinWidth(), 100);
    EXPECT_EQ(item.MaxWidth(), 100);
    EXPECT_TRUE(item.Enabled());
    EXPECT_EQ(item.HelpTag(), QString());
    EXPECT_FALSE(item.OverflowMenuItemEnabled());
    EXPECT_EQ(item.SelStart(), 0);
    EXPECT_EQ(item.SelLength(), 0);

    // Before placement the setters already work.
    item.SetText(QStringLiteral("abc"));
    item.SetCancelButton(true);
    EXPECT_EQ(item.Text(), QStringLiteral("abc"));
    EXPECT_TRUE(item.CancelButton());
    EXPECT_FALSE(item.SearchIcon()) << "the two buttons are independent";
    // The search icon is switched on while the cancel button is on, and the cancel button off
    // while the icon is on. Each switch must leave the other flag as it was.
    item.SetSearchIcon(true);
    item.SetCancelButton(false);
    EXPECT_TRUE(item.SearchIcon());
    EXPECT_FALSE(item.CancelButton());
    item.SetText(QString());
    EXPECT_EQ(item.Text(), QString());
    item.SetDescriptiveText(QString());
    EXPECT_EQ(field->placeholderText(), QString());
}

TEST(SearchFieldItem, PropertiesByNameAsTheWindowSetsThem)
{
    SearchFieldToolbarItem item;
    struct Row
    {
        const char* property;
        QVariant value;
    };
    // The rows are applied in order to one item, so Text has to come before SelStart and
    // SelLength: a selection that does not fit the text is ignored. Start 1 and length 2 in "word"
    // select "or", which is checked below.
    const Row rows[] = {
        {"Caption", QStringLiteral("Quick Search")}, {"SearchIcon", false},  {"HelpTag", QStringLiteral("Find it")},
        {"OverflowMenuItemEnabled", true},           {"Enabled", false},     {"DescriptiveText", QString()},
        {"CancelButton", true},                      {"Text", QStringLiteral("word")}, {"MinWidth", 100},
        {"MaxWidth", 200},                           {"SelStart", 1},        {"SelLength", 2},
    };
    for (const Row& row : rows) {
        // setProperty returns true only for a property the class declares and can write. A
        // misspelt name would merely create a dynamic property and return false.
        ASSERT_TRUE(item.setProperty(row.property, row.value)) << row.property;
        EXPECT_EQ(item.property(row.property), row.value) << row.property;
    }
    EXPECT_EQ(item.SearchField()->minimumWidth(), 100);
    EXPECT_EQ(item.SearchField()->maximumWidth(), 200);
    EXPECT_FALSE(item.ToolbarItem()->isEnabled());
    EXPECT_EQ(item.SearchField()->selectedText(), QStringLiteral("or"));
    EXPECT_FALSE(item.setProperty("Left", 5)) << "Left and Width are read only";
}

TEST_F(SearchField, PlacedOnceAtTheEndOfTheToolbar)
{
    EXPECT_EQ(toolbar->actions().last(), item.ToolbarItem());
    EXPECT_GT(item.Left(), toolbar->widgetForAction(toolbar->NewWindow)->geometry().right());
    EXPECT_GE(item.Width(), 100);
    // The window is 1400 wide, so there is room for the field to grow from its minimum of 100 to
    // its maximum of 200.
    EXPECT_EQ(item.SearchField()->width(), 200);
    const auto count = toolbar->actions().size();
    // Once placed, the item ignores further placement: Insert at 0 neither moves it to the front
    // nor adds it twice, and Append does not add it again.
    item.Insert(&window, 0);
    item.Append(&window);
    EXPECT_EQ(toolbar->actions().size(), count);
    EXPECT_EQ(toolbar->actions().last(), item.ToolbarItem());
}

TEST(SearchFieldItem, InsertPlacesAtAnIndexInRange)
{
    struct Row
    {
        const char* name;
        bool withWindow;
        bool withToolbar;
        int index;
        int expectedPosition; // -1: not placed
    };
    // The valid range runs from 0 up to and including the number of actions already in the
    // toolbar. Index 14 lands behind the last one and 15 is refused, so the two rows around the
    // end depend on how many actions MainToolbar creates.
    const Row rows[] = {
        {"first", true, true, 0, 0},
        {"middle", true, true, 5, 5},
        {"at_the_end", true, true, 14, 14},
        {"past_the_end", true, true, 15, -1},
        {"negative", true, true, -1, -1},
        {"no_window", false, true, 0, -1},
        {"window_without_toolbar", true, false, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMainWindow window;
        MainToolbar* toolbar = nullptr;
        if (row.withToolbar) {
            toolbar = new MainToolbar(&window);
            window.addToolBar(toolbar);
        }
        SearchFieldToolbarItem item;
        item.Insert(row.withWindow ? &window : nullptr, row.index);
        // The row without a toolbar has no position to compare. It shows only that Insert returns
        // when the window has no toolbar to place the item in.
        if (toolbar) {
            EXPECT_EQ(toolbar->actions().indexOf(item.ToolbarItem()), row.expectedPosition);
        }
        if (row.expectedPosition < 0 && toolbar) {
            // A placement that did not happen can happen later.
            item.Append(&window);
            EXPECT_EQ(toolbar->actions().last(), item.ToolbarItem());
        }
    }
}

TEST_F(SearchField, EventsAndTheirTriggers)
{
    struct Row
    {
        const char* name;
        std::function<void(SearchField&)> act;
        std::map<std::string, int> expected;
    };
    // The mouse reason stands for a move made by the user. The reason matters, because moves with
    // the popup or menu bar reason are expected to raise nothing.
    const auto focusField = [](SearchField& t) { t.Field()->setFocus(Qt::MouseFocusReason); };
    const auto focusOther = [](SearchField& t) { t.other->setFocus(Qt::MouseFocusReason); };
    // A control before the field has the focus and goes: Qt hands the focus
    // on to the field, on its way elsewhere.
    enum class Gone { Hidden, Disabled };
    // The tab order puts the field right after the temporary control, so Qt picks the field when
    // that control is hidden or disabled. The control is returned to the caller to keep it alive
    // until the row is over; deleting it earlier would change the focus chain in mid-row.
    const auto passThrough = [](SearchField& t, Gone how) {
        auto gone = std::make_unique<QLineEdit>(&t.window);
        gone->show();
        QWidget::setTabOrder(gone.get(), t.Field());
        gone->setFocus(Qt::MouseFocusReason);
        if (how == Gone::Hidden)
            gone->hide();
        else
            gone->setEnabled(false);
        EXPECT_EQ(QApplication::focusWidget(), t.Field());
        return gone;
    };
    const Row rows[] = {
        {"return_accepts_the_text",
         [&](SearchField& t) { focusField(t); QTest::keyClick(t.Field(), Qt::Key_Return); },
         {{"GotFocus", 1}, {"TextAccepted", 1}}},
        {"keypad_enter_accepts_the_text",
         [&](SearchField& t) { focusField(t); QTest::keyClick(t.Field(), Qt::Key_Enter, Qt::KeypadModifier); },
         {{"GotFocus", 1}, {"TextAccepted", 1}}},
        {"every_return_counts",
         [&](SearchField& t) {
             focusField(t);
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(t.Field(), Qt::Key_Return);
         },
         {{"GotFocus", 1}, {"TextAccepted", 3}}},
        {"focus_loss_accepts_nothing",
         [&](SearchField& t) {
             // Two keys give two TextChanged, and leaving gives LostFocus alone. QLineEdit's
             // editingFinished also fires on focus loss, so it could not stand in for TextAccepted
             // directly.
             focusField(t);
             QTest::keyClicks(t.Field(), "ab");
             focusOther(t);
         },
         {{"GotFocus", 1}, {"TextChanged", 2}, {"LostFocus", 1}}},
        {"return_after_a_focus_loss_still_counts",
         [&](SearchField& t) {
             focusField(t);
             focusOther(t);
             focusField(t);
             QTest::keyClick(t.Field(), Qt::Key_Return);
         },
         {{"GotFocus", 2}, {"LostFocus", 1}, {"TextAccepted", 1}}},
        {"typing_changes_once_per_key",
         [&](SearchField& t) { focusField(t); QTest::keyClicks(t.Field(), "abc"); },
         {{"GotFocus", 1}, {"TextChanged", 3}}},
        {"text_set_by_the_owner_raises_nothing", [](SearchField& t) { t.item.SetText(QStringLiteral("x")); }, {}},
        {"cancel_button",
         [](SearchField& t) {
             // Setting the text from code raises nothing, so Cancel is the only event. The button
             // reports the click and leaves the text for the owner to deal with.
             t.item.SetText(QStringLiteral("keep"));
             t.item.SetCancelButton(true);
             t.item.CancelAction()->trigger();
             EXPECT_EQ(t.item.Text(), QStringLiteral("keep"));
         },
         {{"Cancel", 1}}},
        {"set_focus_raises_got_focus",
         [](SearchField& t) {
             t.item.SetFocus();
             EXPECT_EQ(QApplication::focusWidget(), t.Field());
         },
         {{"GotFocus", 1}}},
        {"a_popup_is_no_focus_move",
         [&](SearchField& t) {
             focusField(t);
             // The events are sent straight to the field, so the application's focus widget stays
             // the same. The single GotFocus comes from focusField.
             QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
             QApplication::sendEvent(t.Field(), &out);
             QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
             QApplication::sendEvent(t.Field(), &back);
         },
         {{"GotFocus", 1}}},
        {"tab_from_a_shown_control_is_the_users",
         [&](SearchField& t) {
             // The control left by Tab is still visible and enabled, which marks the move as the
             // user's, unlike the hand-over in passThrough.
             QWidget::setTabOrder(t.other, t.Field());
             QTest::keyClick(t.other, Qt::Key_Tab);
             EXPECT_EQ(QApplication::focusWidget(), t.Field());
             focusOther(t);
         },
         {{"GotFocus", 1}, {"LostFocus", 1}}},
        {"focus_passing_through_raises_nothing",
         [&](SearchField& t) {
             // LostFocus is raised only to match an earlier GotFocus. The field really holds Qt's
             // focus here, but since its arrival was not reported, its departure is not either.
             const auto gone = passThrough(t, Gone::Hidden);
             focusOther(t);
         },
         {}},
        {"a_click_takes_the_field_the_focus_passed_through",
         [&](SearchField& t) {
             // The field already has Qt's focus, so the click brings no new FocusIn event.
             // GotFocus has to come from the click itself, and from then on leaving counts as
             // well.
             const auto gone = passThrough(t, Gone::Disabled);
             QTest::mouseClick(t.Field(), Qt::LeftButton);
             focusOther(t);
         },
         {{"GotFocus", 1}, {"LostFocus", 1}}},
        {"set_focus_takes_the_field_the_focus_passed_through",
         [&](SearchField& t) {
             const auto gone = passThrough(t, Gone::Hidden);
             // The first call turns the focus that passed through into a reported one. The second
             // finds the field already taken and must not raise GotFocus again.
             t.item.SetFocus();
             t.item.SetFocus();
             focusOther(t);
         },
         {{"GotFocus", 1}, {"LostFocus", 1}}},
        {"a_menu_bar_borrowing_the_focus_is_no_move",
         [&](SearchField& t) {
             QMenuBar* bar = t.window.menuBar();
             if (bar->actions().isEmpty())
                 bar->addMenu(QStringLiteral("File"));
             bar->show();
             // GotFocus is raised here and not again when the bar hands the focus back. On the
             // second visit to the bar the focus goes on to the other control, so LostFocus has to
             // be raised although the field itself gets no FocusOut at that moment.
             focusField(t);
             bar->setFocus(Qt::MenuBarFocusReason);
             EXPECT_EQ(QApplication::focusWidget(), bar);
             t.Field()->setFocus(Qt::MenuBarFocusReason);
             bar->setFocus(Qt::MenuBarFocusReason);
             // Gone from the bar to another control: the field has lost it.
             focusOther(t);
         },
         {{"GotFocus", 1}, {"LostFocus", 1}}},
        {"overflow_action_while_disabled", [](SearchField& t) { t.item.ToolbarItem()->trigger(); }, {}},
        {"overflow_action_while_enabled",
         [](SearchField& t) {
             // The flag alone decides whether triggering the toolbar action raises the event. It
             // is switched back because the rows share one item.
             t.item.SetOverflowMenuItemEnabled(true);
             t.item.ToolbarItem()->trigger();
             t.item.SetOverflowMenuItemEnabled(false);
         },
         {{"OverflowMenuItemSelected", 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows often end with the focus still in the field. Moving it away raises LostFocus and
        // belongs to the previous row, so the counts are cleared only after the focus and text are
        // reset.
        other->setFocus();
        item.SetText(QString());
        events.counts.clear();
        row.act(*this);
        // This loop catches events that the row does not list or that came too often. The next one
        // catches listed events that were never raised, which have no entry in counts.
        for (auto& [name, count] : events.counts) {
            if (count == 0)
                continue;
            const auto it = row.expected.find(name);
            EXPECT_EQ(count, it == row.expected.end() ? 0 : it->second) << name;
        }
        for (const auto& [name, count] : row.expected)
            EXPECT_EQ(events[name], count) << name;
    }
}

TEST(SearchFieldItem, SetFocusOutsideAWindowDoesNothing)
{
    SearchFieldToolbarItem item;
    EventCounts events;
    events.Listen(item);
    // The field was never placed in a window, so it cannot take the focus and the call must raise
    // nothing.
    item.SetFocus();
    EXPECT_EQ(events["GotFocus"], 0);
    EXPECT_FALSE(item.SearchField()->hasFocus());
}

TEST(SearchFieldItem, SelectionArithmeticInCharacters)
{
    struct Row
    {
        const char* name;
        // UTF-8 text. Literals are split after \x80 because letters such as b and c are hex digits
        // and would otherwise be read as part of the escape.
        const char* text;
        int start;
        int length;
        // Runs after the text and the initial selection are set, so the expected values show the
        // effect of this change alone.
        std::function<void(SearchFieldToolbarItem&)> change;
        int expectedStart;
        int expectedLength;
        // Null skips the comparison of the selected text.
        const char* expectedSelected;
    };
    // Positions count characters, while QString counts an emoji as two units: start 1 and length 2
    // in the emoji row cover three units. A change is applied whole or not at all, and start plus
    // length may not pass the end. In "abcdef" with length 3, start 4 would reach 7 of 6, so 2 and
    // 3 stay; in "abc" with length 0, start 3 is accepted.
    const Row rows[] = {
        {"start_moves_keeping_the_length", "abcdefghij", 2, 3, [](auto& i) { i.SetSelStart(5); }, 5, 3, "fgh"},
        {"length_zero_leaves_a_caret", "abcdefghij", 5, 3, [](auto& i) { i.SetSelLength(0); }, 5, 0, ""},
        {"emoji_counts_as_one", "a\xF0\x9F\x98\x80" "cdef", 0, 0,
         [](auto& i) { i.SetSelStart(1); i.SetSelLength(2); }, 1, 2, "\xF0\x9F\x98\x80" "c"},
        {"after_an_emoji", "\xF0\x9F\x98\x80" "bcdef", 2, 3, [](auto&) {}, 2, 3, "cde"},
        {"start_at_the_end", "abc", 0, 0, [](auto& i) { i.SetSelStart(3); }, 3, 0, ""},
        {"start_past_the_end_changes_nothing", "abc", 1, 1, [](auto& i) { i.SetSelStart(4); }, 1, 1, "b"},
        {"start_plus_length_past_the_end_changes_nothing", "abcdef", 2, 3, [](auto& i) { i.SetSelStart(4); }, 2, 3, "cde"},
        {"negative_start_changes_nothing", "abc", 1, 1, [](auto& i) { i.SetSelStart(-1); }, 1, 1, "b"},
        {"negative_length_changes_nothing", "abc", 1, 1, [](auto& i) { i.SetSelLength(-1); }, 1, 1, "b"},
        {"huge_length_changes_nothing", "abc", 1, 1, [](auto& i) { i.SetSelLength(1 << 30); }, 1, 1, "b"},
        {"beyond_sixteen_bits", "", 0, 0,
         [](auto& i) {
             // The text is longer than QLineEdit's default limit of 32767, so it fits only if the
             // item has raised that limit. Start 65540 would wrap to 4 in sixteen bits.
             i.SetText(QString(70000, QLatin1Char('x')));
             i.SetSelStart(65540);
             i.SetSelLength(100);
         },
         65540, 100, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SearchFieldToolbarItem item;
        item.SetText(QString::fromUtf8(row.text));
        // The text is set first and the start before the length, as each step is checked against
        // what is already there.
        item.SetSelStart(row.start);
        item.SetSelLength(row.length);
        row.change(item);
        EXPECT_EQ(item.SelStart(), row.expectedStart);
        EXPECT_EQ(item.SelLength(), row.expectedLength);
        if (row.expectedSelected) {
            EXPECT_EQ(item.SearchField()->selectedText(), QString::fromUtf8(row.expectedSelected));
        }
    }
}

TEST_F(SearchField, SearchMenuChoicesAndDismissal)
{
    EXPECT_FALSE(item.SearchAction()->isVisible());
    auto menu = MacMenu::Create();
    menu->Append(QStringLiteral("Recent"));
    menu->Append(QStringLiteral("Clear"));
    auto sub = MacMenu::Create();
    sub->Append(QStringLiteral("Older"));
    menu->SetSubmenu(1, sub);
    item.SetMenu(menu);
    EXPECT_TRUE(item.SearchAction()->isVisible());
    auto read = item.Menu();
    auto readAgain = item.Menu();
    ASSERT_NE(read, nullptr);
    // Each read gives a new wrapper object. The next line shows that it still stands for the same
    // underlying menu.
    EXPECT_NE(read, readAgain);
    EXPECT_EQ(read->Operator_Convert(), menu->Operator_Convert());

    // No handler for choices: nothing is raised and nothing breaks.
    PopupRunner::Set([&](QMenu& shown, const QPoint&) { return shown.actions().at(1); });
    // Opening the menu raises EnableMenuItems once. The handler picks the second entry, but
    // MenuItemSelected has no listener yet.
    item.SearchAction()->trigger();
    EXPECT_EQ(events["EnableMenuItems"], 1);

    std::vector<std::pair<QMenu*, int>> chosen;
    QObject::connect(&item, &SearchFieldToolbarItem::MenuItemSelected, [&](std::shared_ptr<MacMenu> in, int index) {
        // Keeps the native widget, because wrappers for the same menu can be different objects and
        // would not compare equal.
        chosen.emplace_back(in->NativeMenuWidget(), index);
    });
    struct Row
    {
        const char* name;
        std::function<QAction*(QMenu&)> choose;
        QMenu* expectedMenu;
        int expectedIndex;
    };
    // The index counts from 1, so the action at(1) is reported as 2. A choice in the submenu is
    // reported with the submenu itself and the position inside it, not with the top menu. A null
    // action means the menu was closed without a choice and raises nothing.
    const Row rows[] = {
        {"dismissed", [](QMenu&) { return nullptr; }, nullptr, 0},
        {"top_item", [](QMenu& m) { return m.actions().at(1); }, menu->NativeMenuWidget(), 2},
        {"submenu_item", [&](QMenu&) { return sub->NativeMenuWidget()->actions().at(0); }, sub->NativeMenuWidget(), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        chosen.clear();
        PopupRunner::Set([&](QMenu& shown, const QPoint&) { return row.choose(shown); });
        item.SearchAction()->trigger();
        if (!row.expectedMenu) {
            EXPECT_TRUE(chosen.empty());
            continue;
        }
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].first, row.expectedMenu);
        EXPECT_EQ(chosen[0].second, row.expectedIndex);
    }

    // Removing the menu hides the search button again. Menu() still returns a wrapper, so callers
    // test the converted handle for null, not the pointer.
    item.SetMenu(nullptr);
    auto none = item.Menu();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Operator_Convert(), nullptr);
    EXPECT_FALSE(item.SearchAction()->isVisible());
}

TEST(SearchFieldItem, OutlivesItsWindow)
{
    // The item owns its field: when the window goes, the toolbar gives the
    // field back and the item keeps working, out of any toolbar.
    SearchFieldToolbarItem item;
    {
        QMainWindow window;
        auto* toolbar = new MainToolbar(&window);
        window.addToolBar(toolbar);
        item.Append(&window);
        item.SetText(QStringLiteral("abc"));
        EXPECT_EQ(item.SearchField()->window(), &window);
    }
    ASSERT_NE(item.SearchField(), nullptr);
    EXPECT_EQ(item.Text(), QStringLiteral("abc"));
    // With the window gone, the position and width read 0 again, as before placement, while the
    // text is kept.
    EXPECT_EQ(item.Left(), 0);
    EXPECT_EQ(item.Width(), 0);
    // Listening starts only now, so focus changes during the window's destruction are not counted.
    EventCounts events;
    events.Listen(item);
    item.SetFocus();
    EXPECT_EQ(events["GotFocus"], 0);
}
