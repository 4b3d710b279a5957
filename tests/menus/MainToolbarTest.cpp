/*
 * Tests the main window's toolbar from the outside: the fourteen items it starts with, inserting
 * and removing them, the room it leaves for a search field, and the signals that clicks and menu
 * choices send. Items are Qt actions, so the tests look at them twice, through the toolbar's Count
 * and Item and through the widget that widgetForAction gives for them. The expected start state
 * stands in one table whose row numbers are the item indexes. Where geometry or mouse events
 * matter, the toolbar sits in a shown QMainWindow and the test first waits until that window is
 * exposed.
 */
#include "platform/Resources.h"
#include "menus/MainToolbar.h"
#include "menus/MenuItem.h"

#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

struct ItemRow
{
    const char* name;
    ToolItem::Style style;
    const char* caption;
    const char* shown; // what the button reads; nullptr for separators and the space
    bool hasIcon;
};

// Row numbers double as indexes for Item(): Stats is row 8 and CleanClipboard row 9, which the
// insertion test relies on. The Find row differs in its two texts because the stored caption
// doubles the "&" to keep Qt from reading it as a mnemonic mark.
const ItemRow kItems[] = {
    {"Back", ToolItem::PushButton, "Back", "Back", true},
    {"Forward", ToolItem::PushButton, "Forward", "Forward", true},
    {"Sep1", ToolItem::Separator, "Untitled", nullptr, false},
    {"Paste", ToolItem::PushButton, "Paste", "Paste", true},
    {"PasteOver", ToolItem::PushButton, "Paste Over", "Paste Over", true},
    {"CopyAll", ToolItem::PushButton, "Copy All", "Copy All", true},
    {"Sep2", ToolItem::Separator, "Untitled", nullptr, false},
    {"Find", ToolItem::PushButton, "Find && Replace", "Find & Replace", true},
    {"Stats", ToolItem::PushButton, "Statistics", "Statistics", true},
    {"CleanClipboard", ToolItem::PushButton, "Fix clipboard", "Fix clipboard", true},
    {"Iconize", ToolItem::PushButton, "Iconize", "Iconize", true},
    {"NewWindow", ToolItem::PushButton, "New Window", "New Window", true},
    {"Sep4", ToolItem::Separator, "Untitled", nullptr, false},
    {"ToolItem1", ToolItem::FlexibleSpace, "Untitled", nullptr, false},
};

} // namespace

TEST(MainToolbar, BuildsTheFourteenItemsInOrder)
{
    MainToolbar toolbar;
    EXPECT_EQ(toolbar.objectName(), QStringLiteral("Toolbar"));
    // The loop below reads fourteen table rows and as many properties, so a wrong count has to
    // stop the test here.
    ASSERT_EQ(toolbar.Count(), 14);
    // The named members must be the very objects that Item() returns, so this list follows the
    // order of kItems.
    ToolButton* properties[] = {toolbar.Back, toolbar.Forward, toolbar.Sep1, toolbar.Paste, toolbar.PasteOver,
                                toolbar.CopyAll, toolbar.Sep2, toolbar.Find, toolbar.Stats, toolbar.CleanClipboard,
                                toolbar.Iconize, toolbar.NewWindow, toolbar.Sep4, toolbar.ToolItem1};
    for (int i = 0; i < 14; ++i) {
        const ItemRow& row = kItems[i];
        SCOPED_TRACE(row.name);
        ToolItem* item = toolbar.Item(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item, properties[i]);
        EXPECT_EQ(item->Name().toStdString(), row.name);
        EXPECT_EQ(item->ButtonStyle(), row.style);
        EXPECT_EQ(item->Caption().toStdString(), row.caption);
        EXPECT_TRUE(item->Enabled());
        EXPECT_EQ(item->HelpTag(), QString());
        EXPECT_EQ(!item->Icon().isNull(), row.hasIcon);
        QWidget* widget = toolbar.widgetForAction(item);
        ASSERT_NE(widget, nullptr);
        // Separators and the space have a widget too, but not a QToolButton. The cast then gives
        // null, which the else branch expects.
        auto* button = qobject_cast<QToolButton*>(widget);
        if (row.shown) {
            ASSERT_NE(button, nullptr);
            // The button's "&&" shows as one "&".
            EXPECT_EQ(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString(), row.shown);
        } else {
            EXPECT_EQ(button, nullptr);
        }
    }
    // Fourteen items make 0 to 13 the valid indexes; one step past either end gives null instead
    // of an item.
    EXPECT_EQ(toolbar.Item(14), nullptr);
    EXPECT_EQ(toolbar.Item(-1), nullptr);
    // An expanding policy lets the layout give this widget the spare width, which is what pushes
    // later widgets to the right.
    EXPECT_EQ(toolbar.widgetForAction(toolbar.ToolItem1)->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_NE(qobject_cast<QFrame*>(toolbar.widgetForAction(toolbar.Sep1)), nullptr);
}

TEST(MainToolbar, InsertPutsTheActionButtonAtItsIndex)
{
    MainToolbar toolbar;
    auto* action = new ToolButton;
    action->SetName(QStringLiteral("Action"));
    action->SetStyle(ToolItem::MenuButton);
    // The new button goes between Stats at 8 and CleanClipboard, which moves from 9 to 10.
    ASSERT_TRUE(toolbar.Insert(9, action));
    EXPECT_EQ(toolbar.Count(), 15);
    EXPECT_EQ(toolbar.Item(9), action);
    EXPECT_EQ(toolbar.Item(8), toolbar.Stats);
    EXPECT_EQ(toolbar.Item(10), toolbar.CleanClipboard);
    EXPECT_EQ(toolbar.Item(0), toolbar.Back);
    EXPECT_EQ(toolbar.Item(1), toolbar.Forward);
    // Qt draws the bar from its own action list, so that list has to agree with Item() about the
    // place.
    EXPECT_EQ(toolbar.actions().indexOf(action), 9);
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar.widgetForAction(action))->popupMode(), QToolButton::InstantPopup);

    struct Row
    {
        const char* name;
        int index;
    };
    // With 15 items in the bar, 17 and 1 << 30 both lie past the end. A refused Insert returns
    // false and leaves the count alone.
    const Row outOfRange[] = {{"negative", -1}, {"past_the_end", 17}, {"far", 1 << 30}};
    for (const Row& row : outOfRange) {
        // This button dies at the end of each round, so the toolbar must not hold on to an item it
        // has refused.
        ToolButton extra;
        EXPECT_FALSE(toolbar.Insert(row.index, &extra)) << row.name;
        EXPECT_EQ(toolbar.Count(), 15) << row.name;
    }
    toolbar.Remove(15);
    toolbar.Remove(-1);
    EXPECT_EQ(toolbar.Count(), 15);
    toolbar.Remove(9);
    EXPECT_EQ(toolbar.Count(), 14);
    EXPECT_EQ(toolbar.Item(9), toolbar.CleanClipboard);
    // Remove leaves the item to its caller, who deletes it here.
    delete action;
}

TEST(MainToolbar, AppendedItemsStayBeforeTheSearchField)
{
    MainToolbar toolbar;
    auto* field = new QWidgetAction(&toolbar);
    field->setDefaultWidget(new QLineEdit);
    // The field comes in through Qt's own addAction and is not one of the counted items. Append
    // therefore gives extra index 14 and moves the field on to place 15 of the action list.
    toolbar.addAction(field);
    auto* extra = new ToolButton;
    toolbar.Append(extra);
    EXPECT_EQ(toolbar.Item(14), extra);
    EXPECT_EQ(toolbar.actions().last(), field);
    EXPECT_EQ(toolbar.actions().indexOf(extra), 14);
}

TEST(MainToolbar, FlexibleSpacePushesTheFieldToTheRightEnd)
{
    QMainWindow window;
    auto* toolbar = new MainToolbar(&window);
    window.addToolBar(toolbar);
    auto* field = new QWidgetAction(toolbar);
    auto* edit = new QLineEdit;
    edit->setFixedWidth(150);
    field->setDefaultWidget(edit);
    toolbar->addAction(field);
    // Qt moves what does not fit into the toolbar's extension popup, so the window has to be wide
    // enough for all items and the 150 pixel field.
    window.resize(1400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect fieldRect = toolbar->widgetForAction(field)->geometry();
    // Without the space the field would follow closely on NewWindow; a gap of more than 100 pixels
    // shows that the space took up the free width.
    EXPECT_GT(fieldRect.left(), toolbar->widgetForAction(toolbar->NewWindow)->geometry().right() + 100);
    EXPECT_GE(fieldRect.right(), toolbar->width() - 30);
}

TEST(MainToolbar, ClicksAndDropDownChoicesReachTheWindow)
{
    QMainWindow window;
    auto* toolbar = new MainToolbar(&window);
    // The spy has to exist before the window is shown, or it would miss the Open signal of the
    // first showing. Hiding and showing again must not send a second one.
    QSignalSpy opened(toolbar, &MainToolbar::Open);
    window.addToolBar(toolbar);
    window.resize(1400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(opened.count(), 1);
    window.hide();
    window.show();
    EXPECT_EQ(opened.count(), 1);

    std::vector<QString> clicked;
    QObject::connect(toolbar, &MainToolbar::Action, [&](MainToolbar* from, ToolItem* item) {
        EXPECT_EQ(from, toolbar);
        clicked.push_back(item->Name());
    });
    QTest::mouseClick(toolbar->widgetForAction(toolbar->Back), Qt::LeftButton);
    QTest::mouseClick(toolbar->widgetForAction(toolbar->NewWindow), Qt::LeftButton);
    // A disabled button ignores the mouse, so Stats has to be absent from the recorded names.
    toolbar->Stats->SetEnabled(false);
    QTest::mouseClick(toolbar->widgetForAction(toolbar->Stats), Qt::LeftButton);
    EXPECT_EQ(clicked, std::vector<QString>({"Back", "NewWindow"}));

    MenuItem menu;
    auto* first = new MenuItem;
    first->SetName(QStringLiteral("First"));
    first->SetText(QStringLiteral("First"));
    auto* second = new MenuItem;
    second->SetName(QStringLiteral("Second"));
    second->SetText(QStringLiteral("Second"));
    menu.Append(first);
    menu.Append(second);
    auto* action = new ToolButton;
    action->SetName(QStringLiteral("Action"));
    action->SetStyle(ToolItem::MenuButton);
    action->SetDropDownMenu(&menu);
    ASSERT_TRUE(toolbar->Insert(9, action));
    // The button holds the menu's own QMenu and not a copy, so a choice made there triggers the
    // shared action of the item.
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar->widgetForAction(action))->defaultAction()->menu(), menu.Submenu());

    std::vector<std::pair<QString, QString>> chosen;
    QObject::connect(toolbar, &MainToolbar::DropDownMenuAction, [&](MainToolbar*, ToolItem* item, MenuItem* choice) {
        chosen.emplace_back(item->Name(), choice->Name());
    });
    second->SharedAction()->trigger();
    EXPECT_EQ(chosen, (std::vector<std::pair<QString, QString>>{{"Action", "Second"}}));
    // Locals are destroyed in reverse order, so menu goes before window and its toolbar. Taking
    // the button out first keeps it from outliving the menu it was given.
    toolbar->Remove(9);
    delete action;
}

TEST(MainToolbar, MissingPicturesLeaveButtonsWithCaptionsOnly)
{
    QTemporaryDir empty;
    Resources::SetResourcesFolderForTesting(empty.path());
    // Pictures already read stay available in this process, and an empty folder could no longer
    // take them away. The test then has nothing to check.
    if (Resources::back_available())
        GTEST_SKIP() << "the pictures were read earlier in this process";
    MainToolbar toolbar;
    Resources::SetResourcesFolderForTesting(QString());
    for (int i = 0; i < toolbar.Count(); ++i) {
        EXPECT_TRUE(toolbar.Item(i)->Icon().isNull()) << toolbar.Item(i)->Name().toStdString();
        EXPECT_FALSE(toolbar.Item(i)->Caption().isEmpty());
    }
    EXPECT_EQ(qobject_cast<QToolButton*>(toolbar.widgetForAction(toolbar.Paste))->text(), QStringLiteral("Paste"));
}
