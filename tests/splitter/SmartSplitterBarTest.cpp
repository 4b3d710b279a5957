// The bar itself: its initialisation, the misuse messages, the mouse, the
// cursor and the window's close.
#include "SplitterTestSupport.h"

#include <QCloseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A window with a bar, a control touching it and a stranger.
struct Owner {
    TestWindow window{QSize(975, 400)};
    QWidget* mainField = nullptr;
    QWidget* stranger = nullptr;
    SmartSplitter* bar = nullptr;

    // The main field ends at 100 and the stranger begins at 600, both far beyond the 4 pixels
    // within which a bar at 300 picks up neighbours. With attachInOpen false the bar therefore has
    // nothing attached, which the setPosition and setProportion rows depend on.
    explicit Owner(bool warnings, bool attachInOpen = true)
    {
        mainField = window.Add(ControlKind::Canvas, QRect(0, 0, 100, 400), ControlLock::Left | ControlLock::Top,
                               nullptr, {}, QStringLiteral("MainFLD"));
        stranger = window.Add(ControlKind::Canvas, QRect(600, 0, 100, 400), ControlLock::Left | ControlLock::Top,
                              nullptr, {}, QStringLiteral("Stranger"));
        bar = window.AddSplitter(QRect(300, 0, 10, 400));
        // Initialisation turns the warnings off before it emits Open, so the handler is the place
        // to turn them on. The lambda holds this, so an Owner must stay where it was built.
        QObject::connect(bar, &SmartSplitter::Open, bar, [this, warnings, attachInOpen] {
            bar->showWarningsDialogs = warnings;
            if (attachInOpen)
                bar->attach(mainField);
        });
    }
};

// A call made on a bar that is already initialised, with the one message it should give when
// warnings are on.
struct MessageCase {
    const char* name;
    bool attachInOpen;
    std::function<void(Owner&)> action;
    QString message;  // empty: no message
};

// The %1 takes the name of the method. This string has to be defined above the table, because
// globals of one source file are initialised in order and the rows call arg() on it.
const QString kNotAttached = QStringLiteral(
    "The control 'Stranger' passed to the SmartSplitter 'theSplitter' method '%1' has not been attached.\n\n"
    "Control must be attached BEFORE calling this method.");

// The setProportion rows turn on the type of the value and not just its size. The integer 2 gives
// a message, while the double 2.0, the single 0.25 and the integer 1 give none. The quiet rows
// pass true to unAttach, which drops the message for a nil control as well as for a stranger.
const MessageCase kMessageCases[] = {
    {"attach_twice", true, [](Owner& o) { o.bar->attach(o.mainField); },
     QStringLiteral("The control 'MainFLD' is already attached to smartSplitter 'theSplitter'.   This attach "
                    "request will be ignored.")},
    {"unattach_nil", true, [](Owner& o) { o.bar->unAttach(nullptr, false); },
     QStringLiteral("The control passed to the SmartSplitter 'theSplitter' method 'unAttach' is NIL.\n\n"
                    "Don't go calling this method with nonexistent controls!")},
    {"unattach_stranger", true, [](Owner& o) { o.bar->unAttach(o.stranger, false); },
     kNotAttached.arg(QStringLiteral("unAttach"))},
    {"unattach_stranger_quietly", true, [](Owner& o) { o.bar->unAttach(o.stranger, true); }, QString()},
    {"unattach_nil_quietly", true, [](Owner& o) { o.bar->unAttach(nullptr, true); }, QString()},
    {"min_size_of_stranger", true, [](Owner& o) { o.bar->setAttachedControlMinSizeVisible(o.stranger, 5); },
     kNotAttached.arg(QStringLiteral("setAttachedControlMinSizeVisible"))},
    {"normally_visible_of_stranger", true,
     [](Owner& o) { o.bar->setAttachedControlNormallyVisible(o.stranger, true); },
     kNotAttached.arg(QStringLiteral("setAttachedControlNormallyVisible"))},
    {"centre_stranger", true, [](Owner& o) { o.bar->setAttachedControlShouldCenter(o.stranger, true); },
     kNotAttached.arg(QStringLiteral("setAttachedControlShouldCenter"))},
    {"move_stranger", true, [](Owner& o) { o.bar->setAttachedControlShouldMove(o.stranger, true); },
     kNotAttached.arg(QStringLiteral("setAttachedControlShouldMove"))},
    {"resize_nil", true, [](Owner& o) { o.bar->setAttachedControlShouldResize(nullptr, true); },
     QStringLiteral("The control passed to the SmartSplitter 'theSplitter' method 'setAttachedControlShouldResize' "
                    "is NIL.\n\nDon't go calling this method with nonexistent controls!")},
    {"set_position_with_nothing_attached", false, [](Owner& o) { o.bar->setPosition(200); },
     QStringLiteral("SmartSplitter 'theSplitter' method 'setPosition' WARNING:\n\n"
                    "All controls should be attached BEFORE calling this method.   Call will be ignored.")},
    {"set_proportion_with_nothing_attached", false, [](Owner& o) { o.bar->setProportion(0.5); },
     QStringLiteral("SmartSplitter 'theSplitter' method 'setProportion' WARNING:\n\n"
                    "All controls should be attached BEFORE calling this method.   Call will be ignored.")},
    {"set_proportion_integer_two", true, [](Owner& o) { o.bar->setProportion(2); },
     QStringLiteral("The value type passed to the SmartSplitter 'theSplitter' method 'setProportion' is not a "
                    "single or double.\n\nProportion must be referenced as a single or double - double is "
                    "preferred as that is how it is referenced internally.")},
    {"set_proportion_integer_one", true, [](Owner& o) { o.bar->setProportion(1); }, QString()},
    {"set_proportion_single", true, [](Owner& o) { o.bar->setProportion(QVariant(0.25f)); }, QString()},
    {"set_proportion_double_above_one", true, [](Owner& o) { o.bar->setProportion(2.0); }, QString()},
    {"debug_without_a_canvas", true, [](Owner& o) { o.bar->setDebug(true); },
     QStringLiteral("SmartSplitter 'theSplitter' needs a CanvasSmartSplitterDebugger to be present in the window "
                    "for debug mode to work.")},
};

TEST(SmartSplitterBar, MisuseMessages)
{
    for (bool warnings : {true, false}) {
        for (const MessageCase& row : kMessageCases) {
            SCOPED_TRACE(testing::Message() << row.name << (warnings ? " with warnings" : " without warnings"));
            Owner owner(warnings, row.attachInOpen);
            // Initialises the bar before the capture exists, so that only messages from the action
            // are compared.
            owner.bar->behave();
            MessageCapture capture;
            row.action(owner);
            QStringList expected;
            // Debug mode's message does not depend on the warnings setting.
            if (!row.message.isEmpty() && (warnings || QString(row.name) == "debug_without_a_canvas"))
                expected << row.message;
            // Comparing the whole list also catches a second message, or one where none is due.
            EXPECT_EQ(capture.messages, expected);
        }
    }
}

// The type test is part of the warnings. With them on, the integer 2 is refused and the position
// stays. With them off it is taken as a proportion and the bar moves.
TEST(SmartSplitterBar, SetProportionOfTwoIsRefusedOnlyWithWarnings)
{
    for (bool warnings : {true, false}) {
        SCOPED_TRACE(warnings);
        Owner owner(warnings);
        owner.bar->behave();
        MessageCapture capture;
        const int before = owner.bar->position();
        owner.bar->setProportion(2);
        // Without warnings there is no test: the bar goes to its far end.
        EXPECT_EQ(owner.bar->position() == before, warnings);
    }
}

TEST(SmartSplitterBar, DebugWithoutACanvasStaysOff)
{
    Owner owner(false);
    // The message about the canvas comes even with warnings off, so a capture is in place although
    // its content is not read here.
    MessageCapture capture;
    owner.bar->setDebug(true);
    EXPECT_FALSE(SmartSplitterProbe::Debug(*owner.bar));
    EXPECT_EQ(SmartSplitterProbe::DebugCanvas(*owner.bar), nullptr);
}

TEST(SmartSplitterBar, InitialisationOfTheSettings)
{
    TestWindow window(QSize(975, 400));
    // These values stand for what a layout might set. Initialisation has to replace negative
    // offsets with 0 and both flags with false before the owner's handler runs.
    SmartSplitter* bar = window.AddSplitter(QRect(534, 0, 10, 400), [](SmartSplitter& s) {
        s.MinLimitOffset = -5;
        s.MaxLimitOffset = -7;
        s.showWarningsDialogs = true;
        s.doNotAttachEmbeddedControls = true;
    });
    int minInOpen = 0, maxInOpen = 0;
    // Both start as true, the opposite of what is expected, so a handler that never ran would fail
    // the test.
    bool warningsInOpen = true, embeddedInOpen = true;
    QObject::connect(bar, &SmartSplitter::Open, bar, [&] {
        // Read inside Open, where the low limit is not derived yet. It becomes known only after
        // the handler returns, once the attached controls are settled.
        minInOpen = bar->MinLimit;
        maxInOpen = bar->MaxLimit;
        warningsInOpen = bar->showWarningsDialogs;
        embeddedInOpen = bar->doNotAttachEmbeddedControls;
    });
    // Called for its side effect: the first public call initialises the bar.
    bar->position();
    EXPECT_EQ(minInOpen, SmartSplitter::kMinLimitNotDerived);
    EXPECT_EQ(maxInOpen, 965);   // the window's width less the bar's
    EXPECT_FALSE(warningsInOpen);
    EXPECT_FALSE(embeddedInOpen);
    EXPECT_EQ(bar->MinLimitOffset, 0);
    EXPECT_EQ(bar->MaxLimitOffset, 0);
    EXPECT_EQ(bar->MinLimit, 0);  // no control before the bar
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
}

TEST(SmartSplitterBar, Orientation)
{
    struct Case {
        const char* name;
        QSize size;
        bool swap;
        bool vertical;
    };
    // Upright means strictly taller than wide, so 10 by 11 is upright and 10 by 10 is not. The
    // swap inverts that result, which makes the square upright and the 10 by 300 bar level.
    const Case cases[] = {
        {"taller_than_wide", {10, 11}, false, true},
        {"square_is_horizontal", {10, 10}, false, false},
        {"square_swapped_is_vertical", {10, 10}, true, true},
        {"tall_swapped_is_horizontal", {10, 300}, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        SmartSplitter* bar = window.AddSplitter(QRect(QPoint(100, 100), row.size));
        // Has to come before behave(), whose initialisation works out the direction.
        SmartSplitterProbe::SetSwapOrientation(*bar, row.swap);
        bar->behave();
        EXPECT_EQ(SmartSplitterProbe::IsVertical(*bar), row.vertical);
    }
}

TEST(SmartSplitterBar, InitialisesOnceAtTheFirstCallOrShowing)
{
    struct Case {
        const char* name;
        // The way in that is being tried. The rows that make a public call show the window
        // afterwards, so they also prove that showing does not initialise the bar again.
        std::function<void(SmartSplitter&, TestWindow&)> first;
    };
    const Case cases[] = {
        {"public_call_before_showing", [](SmartSplitter& s, TestWindow& w) { s.position(); w.Show(); }},
        {"showing", [](SmartSplitter&, TestWindow& w) { w.Show(); }},
        {"conceal", [](SmartSplitter& s, TestWindow& w) { s.setConceal(true); w.Show(); }},
        {"handle_type", [](SmartSplitter& s, TestWindow& w) { s.setHandleType(3); w.Show(); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        SmartSplitter* bar = window.AddSplitter(QRect(300, 0, 10, 300));
        // The spy must exist before the first call, since Open is emitted during it.
        QSignalSpy opened(bar, &SmartSplitter::Open);
        row.first(*bar, window);
        EXPECT_EQ(opened.count(), 1);
        EXPECT_TRUE(SmartSplitterProbe::Initialized(*bar));
        bar->behave();
        EXPECT_EQ(opened.count(), 1);
    }
}

// Frame 9 makes the bar use dark shades, whose brightest dimple is 1.0 instead of 1.1. A tab panel
// between the bar and the window cancels this, even though the window's frame is still 9.
TEST(SmartSplitterBar, TextureFrameGivesDarkShades)
{
    struct Case {
        const char* name;
        int frame;
        bool inTabPanel;
        bool dark;
        double brightestDimple;
    };
    const Case cases[] = {
        {"metal_window", 9, false, true, 1.0},
        {"metal_window_inside_a_tab_panel", 9, true, false, 1.1},
        {"document_window", 0, false, false, 1.1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window(QSize(600, 400), row.frame);
        QWidget* parent = nullptr;
        if (row.inTabPanel) {
            auto* tabs = new QTabWidget(window.root);
            window.controls->Add(tabs, ControlKind::TabPanel);
            window.controls->SetBounds(tabs, QRect(0, 0, 600, 400));
            auto* page = new QWidget;
            // Hands the page to the tab widget, so the bar made on it below has the tab panel
            // among its ancestors.
            tabs->addTab(page, QStringLiteral("One"));
            parent = page;
        }
        auto* bar = new SmartSplitter(parent ? parent : window.root);
        window.controls->Add(bar, ControlKind::Canvas);
        window.controls->SetBounds(bar, QRect(100, 10, 10, 300));
        bar->behave();
        EXPECT_EQ(SmartSplitterProbe::BackgroundDark(*bar), row.dark);
        EXPECT_DOUBLE_EQ(SmartSplitterProbe::DimpleValue(*bar, 3, 4), row.brightestDimple);
    }
}

// Drags over a bar at x = 400 between a text side and a panel.
struct DragFixture {
    TestWindow window{QSize(1000, 300)};
    QWidget* before = nullptr;
    QWidget* after = nullptr;
    SmartSplitter* bar = nullptr;

    // The settings are applied as the bar is added, before showing initialises it. The controls on
    // both sides touch the bar and are attached as neighbours.
    explicit DragFixture(const std::function<void(SmartSplitter&)>& settings = {})
    {
        before = window.Add(ControlKind::Canvas, QRect(0, 0, 400, 300));
        bar = window.AddSplitter(QRect(400, 0, 10, 300), settings);
        after = window.Add(ControlKind::Canvas, QRect(410, 0, 590, 300));
        window.Show();
    }
};

TEST(SmartSplitterBar, LiveDragMovesControlsAtEveryStep)
{
    DragFixture f;
    QSignalSpy moved(f.bar, &SmartSplitter::Moved);
    QSignalSpy dragged(f.bar, &SmartSplitter::MouseDrag);
    QSignalSpy released(f.bar, &SmartSplitter::MouseUp);
    // The x values are window positions, and the bar is held 5 pixels in from its edge. 455 puts
    // it at 450 and 505 at 500, two moves of 50. The repeated 505 is still reported as a drag but
    // moves nothing.
    DragTo(*f.bar, *f.window.controls, QPoint(5, 100), {455, 505, 505});
    EXPECT_EQ(f.bar->position(), 500);
    EXPECT_EQ(f.window.Bounds(f.before).width(), 500);
    EXPECT_EQ(f.window.Bounds(f.after).left(), 510);
    EXPECT_EQ(dragged.count(), 3);
    ASSERT_EQ(moved.count(), 2);  // the third step changed nothing
    EXPECT_EQ(moved.at(0).at(0).toInt(), 50);
    EXPECT_EQ(moved.at(1).at(0).toInt(), 50);
    EXPECT_EQ(released.count(), 1);
}

// While the button is down only the bar follows the mouse. The release lays out the controls and
// emits Moved once with the whole distance, even when that distance is 0.
TEST(SmartSplitterBar, DeferredDragMovesControlsOnceAtRelease)
{
    struct Case {
        const char* name;
        std::vector<int> mouseXs;
        int moved;
    };
    const Case cases[] = {
        {"moved_away", {455, 505}, 100},
        {"back_where_it_began", {505, 405}, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DragFixture f([](SmartSplitter& s) { s.DisableLiveDrag = true; });
        QSignalSpy moved(f.bar, &SmartSplitter::Moved);
        SendMouse(*f.bar, QEvent::MouseButtonPress, QPoint(5, 100));
        // Turns a window position into one relative to the bar, which has to be read again each
        // time because the bar moves. In the first row, 455 - 400 and then 505 - 450 both give 55.
        for (int x : row.mouseXs)
            SendMouse(*f.bar, QEvent::MouseMove, QPoint(x - f.window.Bounds(f.bar).left(), 100));
        EXPECT_EQ(f.window.Bounds(f.before).width(), 400);  // only the bar moves meanwhile
        EXPECT_EQ(moved.count(), 0);
        // Five pixels into the bar is where the last move left the mouse, so the release adds no
        // distance.
        SendMouse(*f.bar, QEvent::MouseButtonRelease, QPoint(5, 100));
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved.at(0).at(0).toInt(), row.moved);
        EXPECT_EQ(f.window.Bounds(f.before).width(), 400 + row.moved);
    }
}

TEST(SmartSplitterBar, ConcealedBarDeclinesThePress)
{
    DragFixture f;
    f.bar->setConceal(true);
    QSignalSpy pressed(f.bar, &SmartSplitter::MouseDown);
    EXPECT_FALSE(SendMouse(*f.bar, QEvent::MouseButtonPress, QPoint(5, 100)));
    // Would be a drag of 100 pixels if the press had been taken. After a declined press, the move
    // and the release must leave the bar at 400.
    SendMouse(*f.bar, QEvent::MouseMove, QPoint(105, 100));
    SendMouse(*f.bar, QEvent::MouseButtonRelease, QPoint(105, 100));
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(f.bar->position(), 400);
    f.bar->setConceal(false);
    // The same press is accepted once the bar is shown again, so the refusal above was due to the
    // concealing.
    EXPECT_TRUE(SendMouse(*f.bar, QEvent::MouseButtonPress, QPoint(5, 100)));
    EXPECT_EQ(pressed.count(), 1);
}

TEST(SmartSplitterBar, Cursor)
{
    struct Case {
        const char* name;
        QRect bounds;
        bool conceal;
        bool enabled;
        bool ownCursor;
        // Compared only in rows where ownCursor is true.
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {"vertical", {400, 0, 10, 300}, false, true, true, Qt::SplitHCursor},
        {"horizontal", {0, 100, 300, 10}, false, true, true, Qt::SplitVCursor},
        {"concealed", {400, 0, 10, 300}, true, true, false, Qt::ArrowCursor},
        {"disabled", {400, 0, 10, 300}, false, false, false, Qt::ArrowCursor},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        SmartSplitter* bar = window.AddSplitter(row.bounds);
        bar->setConceal(row.conceal);
        bar->setEnabled(row.enabled);
        QSignalSpy entered(bar, &SmartSplitter::MouseEnter);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        // Sent directly, so the test needs neither a shown window nor a real pointer. MouseEnter
        // is expected in all four rows, also for a concealed or disabled bar.
        QApplication::sendEvent(bar, &enter);
        EXPECT_EQ(entered.count(), 1);
        // Without a cursor of its own, a widget reports the one it inherits, so the shape alone
        // would not tell whether the bar had set it. The attribute does.
        EXPECT_EQ(bar->testAttribute(Qt::WA_SetCursor), row.ownCursor);
        if (row.ownCursor) {
            EXPECT_EQ(bar->cursor().shape(), row.shape);
        }
    }
}

class RefusingWindow : public QWidget
{
public:
    bool refuse = false;

protected:
    // QWidget::close() sends this event and hides the window only if it is accepted, so refuse
    // keeps the window open.
    void closeEvent(QCloseEvent* event) override { event->setAccepted(!refuse); }
};

// The bar may detach its controls and emit Close only when the window really closes. A refused
// close must leave it working, with its attachments intact.
TEST(SmartSplitterBar, ClosingTheWindowDetachesEverything)
{
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "close refused" : "closed");
        // Lives on the stack and owns the widgets below through Qt's parent chain, so each pass
        // starts with a new bar.
        RefusingWindow top;
        top.refuse = refuse;
        top.resize(600, 300);
        auto* root = new QWidget(&top);
        root->resize(600, 300);
        auto* list = new WindowControls(root);
        auto* left = new QWidget(root);
        list->Add(left, ControlKind::Canvas);
        list->SetBounds(left, QRect(0, 0, 300, 300));
        auto* bar = new SmartSplitter(root);
        list->Add(bar, ControlKind::Canvas);
        list->SetBounds(bar, QRect(300, 0, 10, 300));
        QSignalSpy closed(bar, &SmartSplitter::Close);
        // Connected before the window is shown, because showing initialises the bar and emits
        // Open.
        QSignalSpy opened(bar, &SmartSplitter::Open);
        top.show();
        // The left control ends at the bar and was attached as a neighbour. Without it, the check
        // for an empty list after closing would prove nothing.
        ASSERT_EQ(SmartSplitterProbe::Attached(*bar).size(), 1u);
        top.close();
        EXPECT_EQ(closed.count(), refuse ? 0 : 1);
        EXPECT_EQ(SmartSplitterProbe::Attached(*bar).empty(), !refuse);
        // Having nothing attached after the close must not make the bar look uninitialised, or
        // Open would be emitted a second time.
        bar->behave();  // no second initialisation
        EXPECT_EQ(opened.count(), 1);
    }
}

}  // namespace
