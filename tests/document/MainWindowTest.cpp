/*
 * Checks a document window and the parts that hang on it: layout, focus order, tabs, text sizes,
 * toolbar, menu states, the splitter and the selection's colours, and, apart from the window,
 * caption shortening and spelling marks. The window tests take their window from the shared
 * fixture and look controls up either through its accessors or by name through a table of getters.
 * Layout is compared with a table of rectangles, once as opened and once after a resize. Tests
 * that need real input send key, mouse or focus events and then let the event loop run before they
 * look. Preferences, hooks and the dictionary are shared beyond one test, so those that change
 * them set them again at the end.
 */
#include "DocumentWindowFixture.h"

#include "app/MainApp.h"
#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/GlobalsGraphics.h"
#include "controls/PresetsManager.h"
#include "controls/SpellChecker.h"
#include "controls/TextActionListener.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/MainWindow.h"
#include "menus/MainToolbar.h"
#include "menus/SearchFieldToolbarItem.h"
#include "platform/WindowControls.h"
#include "prefs/core/GlobalsSettings.h"
#include "splitter/SmartSplitter.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

namespace {

// The letters name the locked sides: L left, T top, R right, B bottom. In the table below, a
// control locked on two opposite sides stretches with its holder, and one locked on a single side
// of a pair keeps its size and its distance from that side. The splitter, locked top, right and
// bottom, moves from 706 to 946 and grows from 780 to 900 high, yet stays 10 wide.
const ControlLocks kNone;
const ControlLocks kL = ControlLock::Left;
const ControlLocks kR = ControlLock::Right;
const ControlLocks kLR = ControlLock::Left | ControlLock::Right;
const ControlLocks kLTB = ControlLock::Left | ControlLock::Top | ControlLock::Bottom;
const ControlLocks kTRB = ControlLock::Top | ControlLock::Right | ControlLock::Bottom;
const ControlLocks kLTRB = ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom;

// A new document window as the program makes it, from the shared fixture,
// and its controls by name.
class DocumentWindow : public DocumentWindowFixture
{
protected:
    // Finds a control by the name used in the geometry table. The index picks the member of a
    // family, such as the quick-replace group, and is ignored by the getters of single controls.
    // An unknown name makes at() throw std::out_of_range, so a misspelt row fails its test instead
    // of being passed over.
    QWidget* Control(const std::string& name, int index)
    {
        MainWindow& w = *window;
        // The getters hold references to the local window and index, so the map is built anew in
        // each call and must not outlive it. Only the getter asked for runs, which keeps the other
        // accessors from being called with an index meant for a different family.
        const std::map<std::string, std::function<QWidget*()>> getters = {
            {"MainFLD", [&] { return w.MainFLD(); }},
            {"text", [&] { return w.text(index); }},
            {"RightPANEL", [&] { return w.RightPANEL(); }},
            {"FakeTabPANEL", [&] { return w.FakeTabPANEL(); }},
            {"CommandsFilterSelector", [&] { return w.CommandsFilterSelector(); }},
            {"ChangeGROUP", [&] { return w.QuickReplace().ChangeGROUP(index); }},
            {"ChangeFromFLD", [&] { return w.QuickReplace().ChangeFromFLD(index); }},
            {"WithTEXT", [&] { return w.QuickReplace().WithTEXT(index); }},
            {"ChangeToFLD", [&] { return w.QuickReplace().ChangeToFLD(index); }},
            {"WholeWordsOnlyCHECK", [&] { return w.QuickReplace().WholeWordsOnlyCHECK(index); }},
            {"RegExpCHECK", [&] { return w.QuickReplace().RegExpCHECK(index); }},
            {"MatchCaseCHECK", [&] { return w.QuickReplace().MatchCaseCHECK(index); }},
            {"ChangeSEPARATOR", [&] { return w.QuickReplace().ChangeSEPARATOR(index); }},
            {"ChangeApplyBTN", [&] { return w.QuickReplace().ChangeApplyBTN(index); }},
            {"ReplaceTEXT", [&] { return w.QuickReplace().ReplaceTEXT(index); }},
            {"PresetsFilterSelector", [&] { return w.PresetsFilterSelector(); }},
            {"OptionsTAB", [&] { return w.OptionsTAB(); }},
            {"MainFieldSide", [&] { return w.MainFieldSide(); }},
            {"theSplitter", [&] { return w.theSplitter(); }},
            {"CommandsSCROLL", [&] { return w.CommandsSCROLL(); }},
            {"PresetsSCROLL", [&] { return w.PresetsSCROLL(); }},
        };
        return getters.at(name)();
    }
};

// Writes a rectangle as left, top, width and height, the order of the table's braces. Comparing
// these strings makes a failed row print both rectangles in a form that can be set against the
// table directly.
QString Show(const QRect& r)
{
    return QStringLiteral("%1, %2, %3, %4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// One control's expected place in both states, and its locks, which are checked once, before the
// resize. The rectangles are measured in the content area and not in the control's own holder:
// ReplaceTEXT has no locks and still goes from 733 to 973, because the panel that holds it moves
// by 240.
struct GeometryRow
{
    const char* name;
    int index;
    QRect open;     // after the window is made, the bar at 706
    QRect resized;  // after the content area grows to 1200 × 900
    ControlLocks locks;
};

// The layout as made (the bar then moved from 534 to 706: everything right
// of it moves 172 to the right and narrows by as much; the Apply buttons lie
// 31 from the right edge and the fields end 2 beyond them), and after a
// resize by 240 × 120 (the bar keeps the side panel's width; the fields keep
// theirs, the Apply buttons follow the right edge).
const GeometryRow kGeometry[] = {
    {"MainFLD", 0, {6, 0, 702, 780}, {6, 0, 942, 900}, kLTRB},
    {"RightPANEL", 0, {715, 0, 240, 780}, {955, 0, 240, 900}, kTRB},
    {"FakeTabPANEL", 0, {715, 34, 238, 746}, {955, 34, 238, 866}, kTRB},
    {"CommandsFilterSelector", 0, {718, 34, 224, 746}, {958, 34, 224, 866}, kTRB},
    {"PresetsFilterSelector", 0, {719, 34, 222, 746}, {959, 34, 222, 866}, kTRB},
    {"OptionsTAB", 0, {715, 6, 238, 28}, {955, 6, 238, 28}, kLR},
    {"MainFieldSide", 0, {0, 0, 6, 780}, {0, 0, 6, 900}, kLTB},
    {"theSplitter", 0, {706, 0, 10, 780}, {946, 0, 10, 900}, kTRB},
    {"CommandsSCROLL", 0, {945, 34, 15, 731}, {1185, 34, 15, 851}, kTRB},
    {"PresetsSCROLL", 0, {945, 34, 15, 731}, {1185, 34, 15, 851}, kTRB},
    {"ChangeGROUP", 0, {722, 39, 215, 189}, {962, 39, 215, 189}, kLR},
    {"ReplaceTEXT", 0, {733, 46, 74, 21}, {973, 46, 74, 21}, kNone},
    {"ChangeFromFLD", 0, {814, 46, 117, 34}, {1054, 46, 117, 34}, kL},
    {"WithTEXT", 0, {733, 91, 74, 21}, {973, 91, 74, 21}, kNone},
    {"ChangeToFLD", 0, {814, 91, 117, 34}, {1054, 91, 117, 34}, kNone},
    {"WholeWordsOnlyCHECK", 0, {733, 134, 184, 20}, {973, 134, 184, 20}, kL},
    {"MatchCaseCHECK", 0, {733, 154, 155, 20}, {973, 154, 155, 20}, kL},
    {"RegExpCHECK", 0, {733, 173, 184, 20}, {973, 173, 184, 20}, kL},
    {"ChangeApplyBTN", 0, {857, 194, 72, 20}, {1097, 194, 72, 20}, kR},
    {"ChangeSEPARATOR", 0, {730, 223, 198, 4}, {970, 223, 198, 4}, kLR},
    {"ChangeGROUP", 1, {722, 233, 215, 189}, {962, 233, 215, 189}, kLR},
    {"ChangeFromFLD", 1, {814, 240, 117, 34}, {1054, 240, 117, 34}, kL},
    {"ChangeToFLD", 1, {814, 285, 117, 34}, {1054, 285, 117, 34}, kNone},
    {"ChangeApplyBTN", 1, {857, 388, 72, 20}, {1097, 388, 72, 20}, kR},
    {"ChangeSEPARATOR", 1, {730, 417, 198, 4}, {970, 417, 198, 4}, kLR},
    {"ChangeGROUP", 2, {722, 427, 215, 189}, {962, 427, 215, 189}, kLR},
    {"MatchCaseCHECK", 2, {733, 542, 155, 20}, {973, 542, 155, 20}, kL},
    {"ChangeApplyBTN", 2, {857, 582, 72, 20}, {1097, 582, 72, 20}, kR},
};

} // namespace

TEST_F(DocumentWindow, ContentAreaHasItsFixedSize)
{
    EXPECT_EQ(window->centralWidget()->size(), QSize(960, 780));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Sivlo"));
    // The last quick-replace group's bottom is the lowest the content goes.
    EXPECT_EQ(window->centralWidget()->minimumSize(), QSize(960, 616));
}

// Shown, its toolbar filled, the window keeps its layout's content area; at
// that size and at the first window's size of a fresh start (960 x 760), the
// filter list shows its last filter whole before any scrolling, and no
// control reaches past the one that holds it.
TEST_F(DocumentWindow, ShownTheLastFilterShowsWholeAtTheLayoutAndTheFirstRunSize)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
    EXPECT_EQ(window->centralWidget()->size(), QSize(960, 780));
    for (const int height : {780, 760}) {
        SCOPED_TRACE(height);
        // The window is higher than its content area by the toolbar and whatever else surrounds
        // it. Adding the difference between the wanted and the present content height leaves that
        // extra untouched: going from 780 to 760 takes 20 off the window, whatever its full height
        // is.
        window->resize(window->width(), window->height() + height - window->centralWidget()->height());
        QApplication::processEvents();
        ASSERT_EQ(window->centralWidget()->size(), QSize(960, height));
        const FilterSelector* list = window->CommandsFilterSelector();
        // Stops the test here if the list has no sections, since back() on an empty container is
        // undefined.
        ASSERT_FALSE(list->getSections().empty());
        const auto& last = list->getSections().back()->getElements().back();
        EXPECT_EQ(window->CommandsSCROLL()->value(), 0);
        // The lower edge of the last filter is its top plus its height. With the scroll bar at 0,
        // an edge no lower than the list's own height means the filter is seen whole without
        // scrolling.
        EXPECT_LE(last->getLastY() + last->getHeight(), list->height())
            << last->getText().toStdString() << " at " << last->getLastY() << ", " << last->getHeight() << " high";
        // Walks down the tree of controls one level at a time. A child's geometry is given in its
        // holder's coordinates, so it can be compared with the holder's rect() only for direct
        // children. The function is a std::function, held by reference, because it has to call
        // itself.
        const std::function<void(const QWidget*)> inside = [&](const QWidget* holder) {
            for (const QWidget* control : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // A child that is a window of its own is placed on the screen and not inside its
                // holder, and a control that is not visible takes no room in the picture. Both are
                // passed over together with what they hold.
                if (control->isWindow() || !control->isVisible())
                    continue;
                EXPECT_TRUE(holder->rect().contains(control->geometry()))
                    << control->objectName().toStdString() << " past " << holder->objectName().toStdString();
                inside(control);
            }
        };
        inside(window->centralWidget());
    }
}

TEST_F(DocumentWindow, EachControlHasItsPlaceAndLocksAfterOpenAndAfterAResize)
{
    WindowControls* controls = window->Controls();
    for (const GeometryRow& row : kGeometry) {
        QWidget* control = Control(row.name, row.index);
        // An assertion, because the lines below would use the pointer. The row's name and index
        // are printed, as the loop itself gives no other hint of which row failed.
        ASSERT_NE(control, nullptr) << row.name << "(" << row.index << ")";
        EXPECT_EQ(Show(controls->Bounds(control)), Show(row.open)) << row.name << "(" << row.index << ") after open";
        EXPECT_EQ(controls->Locks(control), row.locks) << row.name << "(" << row.index << ")";
    }
    // Grows the window by the same amount its content is to grow: 960 + 240 = 1200 and 780 + 120 =
    // 900. The size is asserted before the second pass, so that a window held back by its
    // surroundings fails once here and not in each row.
    window->resize(window->size() + QSize(240, 120));
    QCoreApplication::processEvents();
    ASSERT_EQ(window->centralWidget()->size(), QSize(1200, 900));
    for (const GeometryRow& row : kGeometry) {
        QWidget* control = Control(row.name, row.index);
        EXPECT_EQ(Show(controls->Bounds(control)), Show(row.resized))
            << row.name << "(" << row.index << ") after a resize";
    }
}

TEST_F(DocumentWindow, ControlsAreMadeInTheirOrder)
{
    const std::vector<const char*>& order = MainWindow::ControlOrder();
    ASSERT_EQ(order.size(), 28u);
    WindowControls* controls = window->Controls();
    // Member 0 of each family comes first; the further groups follow later.
    std::vector<std::string> made;
    // Collects the distinct object names in the order in which they first appear and stops at 28
    // of them. Later members of a family carry a name already collected and are dropped, so the
    // comparison covers the order of first appearance and says nothing of where groups 1 and 2
    // follow.
    for (int i = 0; i < controls->ControlCount() && made.size() < order.size(); ++i) {
        const std::string name = controls->Control(i)->objectName().toStdString();
        if (std::find(made.begin(), made.end(), name) == made.end())
            made.push_back(name);
    }
    // Guards the indexing below: with fewer names collected than expected, made[i] would run past
    // its end.
    ASSERT_EQ(made.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(made[i], order[i]) << "control " << i;
}

TEST_F(DocumentWindow, FocusGoesFromTheTextThroughEachGroupInOrder)
{
    // The text comes first, then six controls for each of three groups, 1 + 3 × 6 = 19 in all.
    std::vector<QWidget*> expected{window->MainFLD()};
    for (int i = 0; i < 3; ++i) {
        expected.push_back(window->QuickReplace().ChangeFromFLD(i));
        expected.push_back(window->QuickReplace().ChangeToFLD(i));
        expected.push_back(window->QuickReplace().WholeWordsOnlyCHECK(i));
        expected.push_back(window->QuickReplace().MatchCaseCHECK(i));
        expected.push_back(window->QuickReplace().RegExpCHECK(i));
        expected.push_back(window->QuickReplace().ChangeApplyBTN(i));
    }
    std::vector<QWidget*> chain;
    QWidget* w = window->MainFLD();
    // The focus chain is a ring through the window's widgets, so the walk ends when it is back at
    // the text. Widgets that are not expected are skipped, which means the test fixes the relative
    // order of the 19 and not that they are direct neighbours. The body runs before the condition
    // because the walk starts on the very widget that ends it.
    do {
        if (std::find(expected.begin(), expected.end(), w) != expected.end())
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w && w != window->MainFLD() && chain.size() < expected.size());
    ASSERT_EQ(chain.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(chain[i], expected[i]) << "focus step " << i << ": " << chain[i]->objectName().toStdString();
    // The text takes the Tab key; the quick-replace fields pass it on.
    EXPECT_FALSE(window->MainFLD()->tabChangesFocus());
    EXPECT_TRUE(window->QuickReplace().ChangeFromFLD(0)->tabChangesFocus());
    EXPECT_EQ(window->OptionsTAB()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window->CommandsFilterSelector()->focusPolicy(), Qt::NoFocus);
}

TEST_F(DocumentWindow, NewWindowStartState)
{
    EXPECT_EQ(window->FakeTabPANEL()->currentIndex(), 0);
    EXPECT_EQ(window->OptionsTAB()->Value(), 0);
    // A new group has an empty find field, and the Apply button is enabled only while that field
    // holds text.
    EXPECT_FALSE(window->QuickReplace().ChangeApplyBTN(0)->isEnabled());
    EXPECT_FALSE(window->ReadOnlyOffFieldTimer()->isActive());
    EXPECT_FALSE(window->UpdateStatsTimer()->isActive());
    EXPECT_EQ(window->UpdateStatsTimer()->interval(), 400);
    EXPECT_EQ(window->ReadOnlyOffFieldTimer()->interval(), 1000);
    // Three groups; the first two end with a line, the third has none.
    EXPECT_NE(window->QuickReplace().ChangeSEPARATOR(0), nullptr);
    EXPECT_NE(window->QuickReplace().ChangeSEPARATOR(1), nullptr);
    EXPECT_EQ(window->QuickReplace().ChangeSEPARATOR(2), nullptr);
    // The groups are numbered 0 to 2; asking for one past the last gives null and not a new group.
    EXPECT_EQ(window->QuickReplace().ChangeGROUP(3), nullptr);
    // The tab strip splits its names at the carriage returns: three tabs.
    EXPECT_EQ(window->OptionsTAB()->tabRightEdges().size(), 3u);
    EXPECT_EQ(window->OptionsTAB()->TabNames, QStringLiteral("Modify\rReplace\rMacros"));
    // The splitter stops the side panel at the tabs' width plus 50.
    EXPECT_EQ(window->theSplitter()->MaxLimitOffset, window->OptionsTAB()->tabWidth() + 50);
}

TEST_F(DocumentWindow, FilterListHoldsItsSevenSectionsAndPresetsListItsTwo)
{
    const auto& sections = window->CommandsFilterSelector()->getSections();
    ASSERT_EQ(sections.size(), 7u);
    std::size_t elements = 0;
    for (const auto& section : sections)
        elements += section->getElements().size();
    EXPECT_EQ(elements, 35u);
    EXPECT_EQ(window->PresetsFilterSelector()->getSections().size(), 2u);
    // The window's lists part filled the filter list, and its presets
    // manager the preset list.
    ASSERT_TRUE(window->Lists().FixAllListener());
    // The listener for Fix All has to belong to the first filter of the first section. Putting
    // another section or filter before it breaks this tie even if the totals of 7 and 35 still
    // hold.
    EXPECT_EQ(window->Lists().FixAllListener()->getElement(), sections[0]->getElements()[0]);
    EXPECT_EQ(window->MainPresetsManager()->filterSel, window->PresetsFilterSelector());
}

TEST_F(DocumentWindow, ChoosingATabShowsItsPageAndHidesTheOtherBars)
{
    // Setting the strip's value is enough to turn the page and sort out the scroll bars; no click
    // is needed. The bars are asked with isHidden(), which reports a control's own hiding, whereas
    // isVisible() would also be false if the window were not on the screen.
    window->OptionsTAB()->setValue(1);
    EXPECT_EQ(window->FakeTabPANEL()->currentIndex(), 1);
    EXPECT_TRUE(window->CommandsSCROLL()->isHidden());
    EXPECT_TRUE(window->PresetsSCROLL()->isHidden());
    window->OptionsTAB()->setValue(2);
    EXPECT_EQ(window->FakeTabPANEL()->currentIndex(), 2);
    EXPECT_TRUE(window->CommandsSCROLL()->isHidden());
    window->OptionsTAB()->setValue(0);
    EXPECT_EQ(window->FakeTabPANEL()->currentIndex(), 0);
    EXPECT_TRUE(window->PresetsSCROLL()->isHidden());
    // The filter list does not fit beside 780 pixels of height at this width.
    EXPECT_GT(window->CommandsSCROLL()->maximum(), 0);
    EXPECT_FALSE(window->CommandsSCROLL()->isHidden());
}

TEST_F(DocumentWindow, HintShowsOverAnEmptyTextOnlyAndSitsAboveItsMiddle)
{
    QLabel* hint = window->text(0);
    EXPECT_FALSE(hint->isHidden());
    const QRect area = window->Controls()->Bounds(window->MainFLD());
    const QRect label = window->Controls()->Bounds(hint);
    // The hint is centred in the text's width less 16 pixels. For an area at 6 and 702 wide, a
    // label 200 wide would start at (702 - 16 - 200) / 2 + 6 = 249.
    EXPECT_EQ(label.left(), (area.width() - 16 - label.width()) / 2 + area.left());
    // Centred in height, then raised by 100. In an area 780 high that starts at 0, a label 30 high
    // would have its top at (780 - 30) / 2 - 100 = 275.
    EXPECT_EQ(label.top(), (area.height() - label.height()) / 2 + area.top() - 100);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(0x99, 0x99, 0x99));
    EXPECT_TRUE(hint->font().bold());
    // The hint follows each change of the text at once: it goes when the text is filled and comes
    // back when the text is emptied, without the event loop having to run in between.
    window->MainFLD()->SetText("Some text");
    EXPECT_TRUE(hint->isHidden());
    window->MainFLD()->SetText("");
    EXPECT_FALSE(hint->isHidden());
}

TEST_F(DocumentWindow, ViewSizesGoOnAsAskedAndTheShownFontNeverBelowOnePoint)
{
    // The preference reaches the window only when updatedPrefs is called; from then on 12 is the
    // size that Default goes back to. Three steps up make 15, and Default brings 12 back without
    // touching the font family.
    Globals::MainWDTextSize = 12;
    window->updatedPrefs();
    for (int i = 0; i < 3; ++i)
        window->_MenuViewBigger_Action();
    EXPECT_EQ(window->RequestedTextSize(), 15);
    EXPECT_EQ(window->MainFLD()->font().pointSizeF(), 15);
    const QString family = window->MainFLD()->font().family();
    window->_MenuViewDefault_Action();
    EXPECT_EQ(window->RequestedTextSize(), 12);
    EXPECT_EQ(window->MainFLD()->font().family(), family);
    Globals::MainWDTextSize = 1;
    window->updatedPrefs();
    // The asked size and the shown size part here. Two steps down from 1 ask for 0 and then -1,
    // while the font stays at 1 point. The three steps up then pass through 0 and 1 to 2, so the
    // first two show no change. Limiting the asked size to 1 would make the last check see 4.
    window->_MenuViewSmaller_Action();
    window->_MenuViewSmaller_Action();
    EXPECT_EQ(window->RequestedTextSize(), -1);
    EXPECT_EQ(window->MainFLD()->font().pointSizeF(), 1);
    window->_MenuViewBigger_Action();
    window->_MenuViewBigger_Action();
    window->_MenuViewBigger_Action();
    EXPECT_EQ(window->MainFLD()->font().pointSizeF(), 2);
    // The preference is a global and outlives this window, so it is not left at the 1 set above.
    Globals::MainWDTextSize = 0;
}

// Bigger Text answers the key that delivers "+", not the "=" key that most
// keyboards have beneath it (Shift and "=" deliver "+" on those).
TEST_F(DocumentWindow, BiggerTextAnswersThePlusKeyOnly)
{
    struct Row
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        // By how many points the asked text size must change for this key; 0 means the key has no
        // effect on it.
        double grows;
    };
    const Row rows[] = {
        {"plus_on_its_own_key", Qt::Key_Plus, Qt::ControlModifier, "+", 1},
        {"equals_beneath_it", Qt::Key_Equal, Qt::ControlModifier, "=", 0},
    };
    // A window's shortcuts are matched only while it is active, and the native handle used below
    // exists only once the window has been created on the platform. Without the wait, the keys
    // could arrive too early.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->MainFLD()->setFocus();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Read afresh for each row, since the first key leaves the text one point larger for the
        // second.
        const double before = window->RequestedTextSize();
        QWindow* handle = window->windowHandle();
        ASSERT_TRUE(handle);
        // As the platform delivers a key: to the window, which looks for a
        // shortcut before the focused control sees the key.
        QTest::sendKeyEvent(QTest::Press, handle, row.key, QString::fromLatin1(row.text), row.modifiers);
        QTest::sendKeyEvent(QTest::Release, handle, row.key, QString::fromLatin1(row.text), row.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(window->RequestedTextSize(), before + row.grows);
        // Neither key may end up as a character in the text: the plus is used up by the shortcut,
        // and the equals sign is held together with Control.
        EXPECT_EQ(window->MainFLD()->Text(), "");
    }
}

TEST_F(DocumentWindow, ApplyFollowsTheFindTextAndRegExpDisablesFullWord)
{
    // Each group keeps its own state: text in group 1 enables that group's button and leaves group
    // 0's alone. The same holds below for the regular-expression box of group 2, which disables
    // whole words there and not in group 0.
    window->QuickReplace().ChangeFromFLD(1)->SetText("x");
    EXPECT_TRUE(window->QuickReplace().ChangeApplyBTN(1)->isEnabled());
    EXPECT_FALSE(window->QuickReplace().ChangeApplyBTN(0)->isEnabled());
    window->QuickReplace().ChangeFromFLD(1)->SetText("");
    EXPECT_FALSE(window->QuickReplace().ChangeApplyBTN(1)->isEnabled());
    window->QuickReplace().RegExpCHECK(2)->setChecked(true);
    EXPECT_FALSE(window->QuickReplace().WholeWordsOnlyCHECK(2)->isEnabled());
    EXPECT_TRUE(window->QuickReplace().WholeWordsOnlyCHECK(0)->isEnabled());
    window->QuickReplace().RegExpCHECK(2)->setChecked(false);
    EXPECT_TRUE(window->QuickReplace().WholeWordsOnlyCHECK(2)->isEnabled());
}

TEST_F(DocumentWindow, SplitterAtItsMaximumHidesAppliesSeparatorsAndBars)
{
    SmartSplitter* bar = window->theSplitter();
    // The distance is far more than the content is wide, so the bar stops at its own limit, 25
    // from the right edge: 960 - 25 = 935. The mouse-up handler is called by hand because no mouse
    // takes part, and the controls are checked after it has run.
    bar->moveDistance(10000, false);
    window->theSplitterMouseUp(false);
    EXPECT_EQ(bar->position(), 960 - 25);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->QuickReplace().ChangeApplyBTN(i)->isHidden()) << i;
    EXPECT_TRUE(window->QuickReplace().ChangeSEPARATOR(0)->isHidden());
    EXPECT_TRUE(window->QuickReplace().ChangeSEPARATOR(1)->isHidden());
    EXPECT_TRUE(window->CommandsSCROLL()->isHidden());
    EXPECT_TRUE(window->PresetsSCROLL()->isHidden());
    // The box now lies right of the Apply button's last place: no room to
    // measure, so the caption stays whole in all three groups.
    EXPECT_EQ(window->QuickReplace().MatchCaseCHECK(0)->text(), QStringLiteral("Ignore case"));
    EXPECT_EQ(window->QuickReplace().MatchCaseCHECK(1)->text(), window->QuickReplace().MatchCaseCHECK(0)->text());
    // Puts the bar back where the window opened, so that the buttons and the captions can be seen
    // to recover from the narrow state and not merely to start out right.
    bar->setPosition(706);
    bar->behave();
    window->theSplitterMouseUp(true);
    EXPECT_FALSE(window->QuickReplace().ChangeApplyBTN(0)->isHidden());
    EXPECT_EQ(window->QuickReplace().MatchCaseCHECK(2)->text(), QStringLiteral("Ignore case"));
}

// Drags the bar with the mouse, pressed where it stands, through each
// position in turn (in steps, as a hand does), and lets go at the last.
void DragBar(SmartSplitter* bar, std::initializer_list<int> positions)
{
    // The middle of the bar, in the bar's own coordinates. A bar 10 wide and 780 high is held at
    // (5, 390).
    const QPoint grab(bar->width() / 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    // The point is where the pointer is, measured from the bar as it now
    // stands.
    const auto at = [&](int position) { return grab + QPoint(position - bar->position(), 0); };
    for (int target : positions) {
        // Goes in steps of at most 25: from 706 to 444 there are 262 pixels, ten steps of 25 and
        // one of 12. The loop counts the pointer's place and not the bar's, so it ends even if the
        // bar stops at a limit before the target. A target equal to the bar's position sends no
        // move at all.
        for (int x = bar->position(); x != target;) {
            x += std::clamp(target - x, -25, 25);
            const QPoint local = at(x);
            // A move has no button of its own, hence NoButton, but the left button has to be given
            // as held down, as it is during a real drag.
            QMouseEvent move(QEvent::MouseMove, local, bar->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        }
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at(bar->position()));
}

TEST_F(DocumentWindow, ListNamesShowWholeAfterEveryDragOfTheBar)
{
    struct Row
    {
        const char* name;
        int tab;
        std::initializer_list<int> positions;
    };
    // The rows share one window, so each starts where the last one left the bar. The fourth ends
    // at 444, which makes the first drag of the fifth a press and release on the spot; its second
    // drag is the one that moves. A smaller position makes the side panel wider.
    const Row rows[] = {
        {"filters_widened_and_back", 0, {444, 707}},
        {"filters_narrowed_and_back", 0, {900, 707}},
        {"filters_there_and_back_in_one_drag", 0, {444, 707}},
        {"filters_narrowed_then_widened", 0, {900, 444}},
        {"presets_widened_and_back", 2, {444, 707}},
    };
    SmartSplitter* bar = window->theSplitter();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window->OptionsTAB()->setValue(row.tab);
        FilterSelector* list = row.tab == 0 ? window->CommandsFilterSelector() : window->PresetsFilterSelector();
        // This row reaches both positions with the button held throughout. The others let go at
        // each position, so the work done on release also happens halfway.
        if (row.name == std::string("filters_there_and_back_in_one_drag")) {
            DragBar(bar, row.positions);
        } else {
            for (int position : row.positions)
                DragBar(bar, {position});
        }
        EXPECT_EQ(bar->position(), *(row.positions.end() - 1));
        // The picture the drags left is the one the list draws afresh at its
        // width: every name the list has room for shows whole.
        const QImage dragged = list->picture();
        // The picture is measured in device pixels and the list in logical ones, so the width is
        // divided by the pixel ratio: 480 pixels at a ratio of 2 are 240.
        EXPECT_EQ(qRound(dragged.width() / dragged.devicePixelRatio()), list->width());
        list->updateList();
        EXPECT_TRUE(dragged == list->picture());
    }
}

TEST_F(DocumentWindow, QuickSearchFieldStaysAtTheRightEndWithItsCaptionUnderIt)
{
    SearchFieldToolbarItem* search = window->SearchTB();
    QLineEdit* field = search->SearchField();
    auto* caption = field->parentWidget()->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    MainToolbar* toolbar = window->Toolbar();
    for (int width : {960, 1280, 1600, 2400}) {
        SCOPED_TRACE(width);
        window->resize(width, window->height());
        QApplication::processEvents();
        // The field and the caption are both brought into the toolbar's coordinates, since only
        // there can they be compared with each other and with the toolbar's edge.
        const QRect f(field->mapTo(toolbar, QPoint(0, 0)), field->size());
        const QRect c(caption->mapTo(toolbar, QPoint(0, 0)), caption->size());
        EXPECT_GE(f.width(), search->MinWidth());
        EXPECT_LE(f.width(), search->MaxWidth());
        // At 960 the field may be anywhere between its least and greatest width; from 1280 on it
        // must have reached the greatest.
        if (width >= 1280) {
            EXPECT_EQ(f.width(), search->MaxWidth()) << "room enough for the widest field";
        }
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // hence the - 1. In a toolbar 1280 wide, a field whose last column is 1263 leaves a gap of
        // 16, the most allowed.
        EXPECT_LE(toolbar->width() - 1 - f.right(), 16) << "the field ends the toolbar";
        EXPECT_LE(std::abs(c.center().x() - f.center().x()), 1) << "the caption is centred under the field";
        EXPECT_GE(c.width(), caption->sizeHint().width()) << "the caption shows whole";
        EXPECT_GT(c.top(), f.bottom());
    }
}

TEST_F(DocumentWindow, AFieldWhosePageGoesHandsTheKeysToTheText)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (int tab : {0, 2}) {
        SCOPED_TRACE(tab);
        // Goes back to the Replace page in each round, so that the field has its page and can take
        // the focus before that page is turned away.
        window->OptionsTAB()->setValue(1);
        window->QuickReplace().ChangeFromFLD(0)->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), window->QuickReplace().ChangeFromFLD(0));
        window->OptionsTAB()->setValue(tab);
        // When the page leaves, the focus must land on the text and not on the next widget in
        // line. A stop at the search field on the way would show in the next two checks, as a
        // read-only text or a running timer.
        EXPECT_EQ(QApplication::focusWidget(), window->MainFLD());
        // The focus never passed through the toolbar's search field: the
        // text takes keys at once.
        EXPECT_FALSE(window->MainFLD()->isReadOnly());
        EXPECT_FALSE(window->ReadOnlyOffFieldTimer()->isActive());
    }
}

TEST_F(DocumentWindow, ToolbarHoldsActionAtNineAndTheSearchFieldLast)
{
    MainToolbar* toolbar = window->Toolbar();
    const char* names[] = {"Back", "Forward", "Sep1", "Paste", "PasteOver", "CopyAll", "Sep2", "Find",
                           "Stats", "Action", "CleanClipboard", "Iconize", "NewWindow", "Sep4", "ToolItem1"};
    // Asserted, because the loop runs to the toolbar's count and indexes the names with it.
    // Positions start at 0, so Action at 9 is the tenth item.
    ASSERT_EQ(toolbar->Count(), int(std::size(names)));
    for (int i = 0; i < toolbar->Count(); ++i)
        EXPECT_EQ(toolbar->Item(i)->Name().toStdString(), names[i]) << "position " << i;
    EXPECT_EQ(toolbar->Item(9)->ButtonStyle(), ToolItem::MenuButton);
    EXPECT_EQ(toolbar->Item(9)->Caption(), QStringLiteral("Action"));
    ASSERT_NE(toolbar->Item(9)->DropDownMenu(), nullptr);
    // The entries are gathered into one list, so that a single comparison covers their number,
    // order and texts; the separator appears as an entry with the text "-".
    QStringList entries;
    for (int i = 0; i < toolbar->Item(9)->DropDownMenu()->Count(); ++i)
        entries << toolbar->Item(9)->DropDownMenu()->Item(i)->Text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Fix All"), QStringLiteral("-"), QStringLiteral("Insert Date"),
                                    QStringLiteral("Insert Time"), QStringLiteral("Insert Date and Time")}));
    EXPECT_EQ(toolbar->actions().last(), window->SearchTB()->ToolbarItem());
    EXPECT_EQ(window->SearchTB()->Caption(), QStringLiteral("Quick Search"));
    EXPECT_EQ(window->SearchTB()->MinWidth(), 100);
    EXPECT_EQ(window->SearchTB()->MaxWidth(), 200);
    EXPECT_FALSE(window->SearchTB()->CancelButton());
}

TEST_F(DocumentWindow, FindAndHistoryItemsFollowTheWindowsState)
{
    // Stands in for the real menu and records what the window sets for each name. A name the
    // window never sets counts as disabled, and at() is reached only for names that count() has
    // found.
    struct FakeMenu : MenuEnabling
    {
        std::map<QString, bool> items;
        void SetEnabled(const QString& n, bool e) override { items[n] = e; }
        bool IsEnabled(const QString& n) const override { return items.count(n) && items.at(n); }
    } menu;
    window->MainFLD()->SetText("one two");
    window->EnableMenuItems(menu);
    EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuEditFind")));
    EXPECT_FALSE(menu.IsEnabled(QStringLiteral("MenuEditFindNext")));
    EXPECT_FALSE(menu.IsEnabled(QStringLiteral("MenuEditFindPrevious")));
    EXPECT_FALSE(menu.IsEnabled(QStringLiteral("MenuEditFindUseSelection")));
    EXPECT_FALSE(menu.IsEnabled(QStringLiteral("MenuEditFindScrollToSelection")));
    // Selects "one", the first three characters of the text. The menu does not follow by itself:
    // the window reads its state at the moment EnableMenuItems is called, so that call is repeated
    // after the changes.
    window->MainFLD()->SetSelStart(0);
    window->MainFLD()->SetSelLength(3);
    // The two history items take their state from the toolbar's Back and Forward buttons at 0 and
    // 1. Giving the two opposite states shows that each item follows its own button.
    window->Toolbar()->Item(0)->SetEnabled(true);
    window->Toolbar()->Item(1)->SetEnabled(false);
    window->EnableMenuItems(menu);
    EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuEditFindUseSelection")));
    EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuEditFindScrollToSelection")));
    EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuHistoryBack")));
    EXPECT_FALSE(menu.IsEnabled(QStringLiteral("MenuHistoryForward")));
}

TEST_F(DocumentWindow, EveryWindowItemIsBoundAndAnswersWithoutAWindowOfItsOwn)
{
    // Save As, Page Setup and Print are cancelled.
    const MainWindow::Hooks saved = MainWindow::hooks();
    MainWindow::hooks().chooseSaveFile = [](QWidget*) { return QString(); };
    MainWindow::hooks().pageSetupDialog = [](QWidget*, QPrinter&) { return false; };
    MainWindow::hooks().printDialog = [](QWidget*, QPrinter&) { return false; };
    for (const char* name : {"MenuEditCopyAll", "MenuEditFindNext", "MenuEditFindPanel", "MenuEditFindPrevious",
                             "MenuEditFindScrollToSelection", "MenuEditFindUseSelection", "MenuEditPasteOver",
                             "MenuFilePageSetup", "MenuFilePrint", "MenuFileSaveAs", "MenuHistoryBack",
                             "MenuHistoryForward", "MENUEditFindQuick", "MenuViewBigger", "MenuViewSmaller",
                             "MenuViewDefault"})
        EXPECT_TRUE(window->MenuHandler(QString::fromLatin1(name))) << name;
    // An item the window does not handle itself has to be turned down, or the sixteen successes
    // above would prove nothing about the names.
    EXPECT_FALSE(window->MenuHandler(QStringLiteral("MenuFileNewText")));
    MainWindow::hooks() = saved;
}

TEST(FitCaption, ShortensToTheLongestStartThatFitsAndStopsAtDotsAlone)
{
    // One pixel per character keeps the arithmetic visible.
    const auto width = [](const QString& s) { return int(s.size()) * 10; };
    // The caption has 11 characters, 110 wide at 10 each. It fits a room of exactly 110, but a
    // shortened one has to be narrower than its room: at 109 "Ignore ..." takes 100, at 99 that no
    // longer fits and "Ignore..." takes 90, and at 51 "Ig..." takes 50. From 30 down to 0 the dots
    // stay even where they are too wide, and a negative room leaves the caption whole.
    const struct {
        const char* name;
        int room;
        const char* expected;
    } rows[] = {
        {"fits", 200, "Ignore case"},
        {"exactly_as_wide", 110, "Ignore case"},
        {"one_short_keeps_the_blank", 109, "Ignore ..."},
        {"two_short", 99, "Ignore..."},
        {"room_for_two", 51, "Ig..."},
        {"dots_alone", 30, "..."},
        {"narrower_than_dots", 10, "..."},
        {"nothing", 0, "..."},
        {"negative_room_keeps_caption", -5, "Ignore case"},
    };
    for (const auto& row : rows) {
        const QString fitted = QuickReplacePanel::FitCaption(QStringLiteral("Ignore case"), row.room, width);
        EXPECT_EQ(fitted.toStdString(), row.expected) << row.name;
        // The strict limit holds for captions that were really shortened. The whole caption may be
        // exactly as wide as its room, and the dots alone may be wider.
        if (fitted != QStringLiteral("Ignore case") && fitted != QStringLiteral("...")) {
            EXPECT_LT(width(fitted), row.room) << row.name;
        }
    }
}

// A shown text area with its spelling checker; the dictionary is unloaded
// after each test.
struct Spelling : ::testing::Test
{
    Spelling()
    {
        area.resize(400, 200);
        // Takes the checker that already belongs to the area, if there is one, so that the area
        // does not end up with two that both mark its words.
        checker = SpellChecker::Of(&area);
        if (!checker)
            checker = new SpellChecker(&area);
        area.show();
    }
    // The dictionary is set through a static function and so is not tied to this area. This body
    // runs before the members are destroyed, so the area is still there while the dictionary is
    // taken away.
    ~Spelling() override { SpellChecker::LoadDictionaryForTesting(QString(), QString()); }
    // Gives false if the dictionary cannot be loaded from these paths. The tests then skip
    // themselves instead of failing on a machine without it.
    static bool LoadEnglish()
    {
        return SpellChecker::LoadDictionaryForTesting(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                                                      QStringLiteral("/usr/share/hunspell/en_US.dic"));
    }

    UndoableTextArea area;
    SpellChecker* checker = nullptr;
};

TEST_F(Spelling, UnderlinesMisspeltWordsInViewOnlyWithADictionary)
{
    area.SetText("Helo wrld, this is fine.");
    // Starts from a known state without a dictionary, in which a check marks nothing, however odd
    // the words are.
    SpellChecker::LoadDictionaryForTesting(QString(), QString());
    checker->CheckNow();
    EXPECT_TRUE(checker->Underlined().isEmpty());
    if (!LoadEnglish())
        GTEST_SKIP() << "no en_US dictionary installed";
    checker->CheckNow();
    const auto marks = checker->Underlined();
    ASSERT_EQ(marks.size(), 2);
    // A mark is a start and a length: "Helo" is at 0 with 4 letters and "wrld" at 5 with 4. The
    // comma after it is not part of the word.
    EXPECT_EQ(marks[0], qMakePair(0, 4));
    EXPECT_EQ(marks[1], qMakePair(5, 4));
    EXPECT_FALSE(SpellChecker::Suggestions(QStringLiteral("Helo")).isEmpty());
    // A long text costs only what is on screen.
    std::string longText;
    // Each of the 20000 lines holds a misspelt word. Fewer than 100 marks in an area 200 pixels
    // high shows that the check keeps to the lines in view; a check of the whole text would find
    // thousands.
    for (int i = 0; i < 20000; ++i)
        longText += "wrld line\n";
    area.SetText(longText);
    checker->CheckNow();
    EXPECT_GT(checker->Underlined().size(), 0);
    EXPECT_LT(checker->Underlined().size(), 100);
}

// The marks are drawn over the text, under the misspelt words alone; they
// move with what is typed before them until the next check, and the area is
// repainted where a check takes one away.
TEST_F(Spelling, MarksAreDrawnUnderTheWordsAndMoveWithTheText)
{
    if (!LoadEnglish())
        GTEST_SKIP() << "no en_US dictionary installed";
    area.SetText("Helo fine wrld");
    checker->CheckNow();
    ASSERT_EQ(checker->Underlined().size(), 2);

    // Gives the left edge, in the viewport, of the character at a position. Looking it up in the
    // laid-out text keeps the test free of any assumption about the width of the font.
    const auto xOf = [&](int position) {
        QTextCursor at(area.document());
        at.setPosition(position);
        return area.cursorRect(at).left();
    };
    // The columns of the viewport that hold a red pixel, as a mark draws.
    const auto redColumns = [&] {
        const QImage image = area.viewport()->grab().toImage();
        QSet<int> columns;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Strong red that stands well clear of green and blue: pure red passes, while
                // white, black and the greys of smoothed letters fail because their three parts
                // are equal or nearly so.
                if (c.red() > 200 && c.red() - c.green() > 60 && c.red() - c.blue() > 60)
                    columns.insert(x);
            }
        return columns;
    };
    // Counts the red columns between two text positions, with one pixel of slack on either side.
    // "fine" lies at 5 to 9 between two marked words, so a mark that ran on beneath the blanks
    // into it would be counted.
    const auto redWithin = [&](const QSet<int>& columns, int from, int to) {
        return std::count_if(columns.begin(), columns.end(), [&](int x) { return x >= xOf(from) - 1 && x <= xOf(to) + 1; });
    };
    QSet<int> red = redColumns();
    EXPECT_GT(redWithin(red, 0, 4), 10) << "Helo";
    EXPECT_GT(redWithin(red, 10, 14), 10) << "wrld";
    EXPECT_EQ(redWithin(red, 5, 9), 0) << "fine";

    area.SetSelStart(0);
    // Three characters typed at the start move both marks by 3, from 0 to 3 and from 10 to 13,
    // with their lengths kept. No check is asked for in between, so "ab" is not yet judged and
    // must show no red.
    QTest::keyClicks(&area, QStringLiteral("ab "));
    const QList<QPair<int, int>> moved{qMakePair(3, 4), qMakePair(13, 4)};
    EXPECT_EQ(checker->Underlined(), moved) << "typed before the next check";
    red = redColumns();
    EXPECT_GT(redWithin(red, 3, 7), 10);
    EXPECT_EQ(redWithin(red, 0, 2), 0);
    EXPECT_EQ(redWithin(red, 8, 12), 0);

    QRegion painted;
    // Gathers the areas the viewport is asked to paint. It returns false so that each event still
    // reaches the viewport and is really drawn. The region is declared before the watcher and so
    // outlives it.
    struct PaintWatch : QObject
    {
        QRegion* region;
        explicit PaintWatch(QRegion* r) : region(r) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } watch(&painted);
    // Paints still waiting from the typing are dealt with first and the region is emptied, so that
    // what is gathered afterwards comes from the change below.
    QCoreApplication::processEvents();
    area.viewport()->installEventFilter(&watch);
    painted = QRegion();
    QMenu menu;
    // The point lies inside "Helo", which now covers 3 to 7, at the height of the cursor's line;
    // the text has a single line, so that is the word's line too.
    checker->AddSuggestions(&menu, QPoint(xOf(5), area.cursorRect().center().y()));
    const auto actions = menu.actions();
    const auto ignore = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "Ignore"; });
    ASSERT_NE(ignore, actions.end());
    (*ignore)->trigger();
    const QList<QPair<int, int>> left{qMakePair(13, 4)};
    EXPECT_EQ(checker->Underlined(), left);
    const QPoint underHelo(xOf(5), area.cursorRect().bottom());
    // A repaint arrives through the event loop some time after it is asked for, so the test waits
    // up to five seconds for it. The point is at the foot of the line, where the mark was. The
    // grab further down draws the viewport by itself and could not show that a repaint had been
    // asked for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.contains(underHelo); }, 5000)) << "the mark's place is drawn again";
    red = redColumns();
    EXPECT_EQ(redWithin(red, 3, 7), 0);
    EXPECT_GT(redWithin(red, 13, 17), 10);
}

TEST_F(DocumentWindow, TheSelectionHidesOnlyWhileAnotherControlOfTheActiveWindowHasTheFocus)
{
    UndoableTextArea* text = window->MainFLD();
    // Hidden: drawn in the text's own background colour, with or without
    // the focus (the selection of a text without the focus takes the
    // inactive colours).
    const auto hidden = [text] {
        const QPalette p = text->palette();
        return p.color(QPalette::Active, QPalette::Highlight) == p.color(QPalette::Active, QPalette::Base) &&
               p.color(QPalette::Inactive, QPalette::Highlight) == p.color(QPalette::Inactive, QPalette::Base);
    };
    const auto shown = [text] {
        const QPalette p = text->palette();
        return p.color(QPalette::Active, QPalette::Highlight) != p.color(QPalette::Active, QPalette::Base) &&
               p.color(QPalette::Inactive, QPalette::Highlight) != p.color(QPalette::Inactive, QPalette::Base);
    };
    // Delivers the event straight to the text and returns once it has been handled. The window's
    // real focus is not moved by this, so each case can be played without other windows or menus.
    const auto send = [text](QEvent&& event) { QCoreApplication::sendEvent(text, &event); };

    send(QFocusEvent(QEvent::FocusIn));
    EXPECT_TRUE(shown());
    // Another window made active (Find & Replace, Statistics, a box), a
    // menu opened: the text keeps its window's focus.
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
        // Each round starts with the focus in the text, so a selection hidden by one reason cannot
        // carry over into the next.
        send(QFocusEvent(QEvent::FocusIn));
        send(QFocusEvent(QEvent::FocusOut, reason));
        EXPECT_TRUE(shown()) << reason;
    }
    // The focus gone to another control of its window.
    send(QFocusEvent(QEvent::FocusOut, Qt::TabFocusReason));
    EXPECT_TRUE(hidden());
    // Once the window is no longer active, the selection shows again, although the text does not
    // have the focus.
    send(QEvent(QEvent::WindowDeactivate));
    EXPECT_TRUE(shown());
    QWidget* other = window->CommandsFilterSelector();
    // When the window becomes active again, the text has to look at who holds the focus in it. The
    // focus is therefore really given to another control here, and the assertion makes sure it
    // arrived, as this control does not take focus from clicks or the Tab key.
    other->setFocus();
    ASSERT_EQ(window->focusWidget(), other);
    send(QEvent(QEvent::WindowActivate));
    EXPECT_TRUE(hidden());
    send(QFocusEvent(QEvent::FocusIn));
    EXPECT_TRUE(shown());
}
