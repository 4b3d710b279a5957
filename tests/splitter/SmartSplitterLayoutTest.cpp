// Laying out the attached controls: moving, resizing, centring, the cover
// and container rules, hiding below the minimum size, nested bars, and
// controls that go away while attached.
#include "SplitterTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>

namespace {

// One control beside one bar. A resizing control after the bar gives up width to keep its far
// edge: 310 to 510 becomes 360 to 510 after a move of 50. A centred one is put midway between the
// bar and the limit: 310 to 600 has its middle at 455, so a width of 100 starts at 405.
struct LayoutCase {
    const char* name;
    bool vertical;
    // A Listbox is hidden below a width of 20: 300 - 285 = 15 is hidden, 300 - 280 = 20 is shown.
    // The Canvas that shrinks is hidden when nothing is left of it.
    ControlKind kind;
    QRect bounds;           // window coordinates
    bool inContainer;       // inside a container at (320, 0, 300, 300), itself not attached
    // Empty means that the setter is not called and the bar's own choice for the control stands.
    std::optional<bool> shouldMove;
    std::optional<bool> shouldResize;
    std::optional<bool> shouldCenter;
    bool hiddenWhenAttached;
    int distance;           // 0: the owner lets the bar behave
    QRect expected;         // as the widget has it afterwards
    // Fixed controls may reach 1 pixel under a vertical bar and 2 under a horizontal one before
    // they are hidden: with a vertical bar at 300, a far edge of 301 is shown and 302 is hidden. A
    // control in a container must lie wholly within it, in height too even for a vertical bar; 521
    // + 100 = 621 is one past the container's 620.
    bool expectVisible;
};

// A vertical bar at x = 300 (a horizontal one at y = 300), 10 pixels thick,
// MinLimit -10 and MaxLimit 600, offsets too small to stop anything here.
const LayoutCase kLayoutCases[] = {
    {"before_resizes_with_the_bar", true, ControlKind::Canvas, {0, 0, 300, 100}, false, {}, {}, {}, false, 50,
     {0, 0, 350, 100}, true},
    {"before_moves_and_resizes", true, ControlKind::Canvas, {0, 0, 300, 100}, false, true, {}, {}, false, 50,
     {50, 0, 350, 100}, true},
    {"after_keeps_its_far_edge", true, ControlKind::Canvas, {310, 0, 200, 100}, false, {}, {}, {}, false, 50,
     {360, 0, 150, 100}, true},
    {"after_moves_only", true, ControlKind::Canvas, {310, 0, 200, 100}, false, {}, false, {}, false, 50,
     {360, 0, 200, 100}, true},
    {"fixed_control_stays", true, ControlKind::Canvas, {0, 0, 100, 100}, false, false, false, {}, false, 50,
     {0, 0, 100, 100}, true},
    {"centred_before", true, ControlKind::Canvas, {0, 0, 100, 100}, false, {}, {}, true, false, 0,
     {100, 0, 100, 100}, true},
    {"centred_before_after_a_move", true, ControlKind::Canvas, {0, 0, 100, 100}, false, {}, {}, true, false, 50,
     {125, 0, 100, 100}, true},
    {"centred_after", true, ControlKind::Canvas, {310, 0, 100, 100}, false, {}, {}, true, false, 0,
     {405, 0, 100, 100}, true},
    {"shrunk_to_nothing_is_hidden", true, ControlKind::Canvas, {250, 0, 50, 100}, false, {}, {}, {}, false, -100,
     {250, 0, 0, 100}, false},
    {"listbox_below_twenty_is_hidden", true, ControlKind::Listbox, {0, 0, 300, 100}, false, {}, {}, {}, false,
     -285, {0, 0, 15, 100}, false},
    {"listbox_at_twenty_is_shown", true, ControlKind::Listbox, {0, 0, 300, 100}, false, {}, {}, {}, false, -280,
     {0, 0, 20, 100}, true},
    {"normally_hidden_is_never_shown", true, ControlKind::Canvas, {0, 0, 300, 100}, false, {}, {}, {}, true, 50,
     {0, 0, 350, 100}, false},
    {"fixed_before_one_pixel_under_the_bar_is_shown", true, ControlKind::Canvas, {200, 0, 101, 100}, false, false,
     false, {}, false, 0, {200, 0, 101, 100}, true},
    {"fixed_before_two_pixels_under_the_bar_is_hidden", true, ControlKind::Canvas, {200, 0, 102, 100}, false,
     false, false, {}, false, 0, {200, 0, 102, 100}, false},
    {"fixed_after_at_the_bar_edge_less_one_is_shown", true, ControlKind::Canvas, {309, 0, 100, 100}, false, false,
     false, {}, false, 0, {309, 0, 100, 100}, true},
    {"fixed_after_one_further_is_hidden", true, ControlKind::Canvas, {308, 0, 100, 100}, false, false, false, {},
     false, 0, {308, 0, 100, 100}, false},
    {"fixed_above_two_pixels_under_a_horizontal_bar_is_shown", false, ControlKind::Canvas, {0, 200, 100, 102},
     false, false, false, {}, false, 0, {0, 200, 100, 102}, true},
    {"fixed_above_three_pixels_under_a_horizontal_bar_is_hidden", false, ControlKind::Canvas, {0, 200, 100, 103},
     false, false, false, {}, false, 0, {0, 200, 100, 103}, false},
    {"fixed_below_at_the_bar_edge_less_two_is_shown", false, ControlKind::Canvas, {0, 308, 100, 100}, false, false,
     false, {}, false, 0, {0, 308, 100, 100}, true},
    {"fixed_below_one_further_is_hidden", false, ControlKind::Canvas, {0, 307, 100, 100}, false, false, false, {},
     false, 0, {0, 307, 100, 100}, false},
    {"inside_its_container_is_shown", true, ControlKind::Canvas, {320, 10, 300, 50}, true, false, false, {}, false,
     0, {320, 10, 300, 50}, true},
    {"one_pixel_left_of_its_container_is_hidden", true, ControlKind::Canvas, {319, 10, 100, 50}, true, false,
     false, {}, false, 0, {319, 10, 100, 50}, false},
    {"one_pixel_past_its_container_is_hidden", true, ControlKind::Canvas, {521, 10, 100, 50}, true, false, false,
     {}, false, 0, {521, 10, 100, 50}, false},
    {"below_its_container_is_hidden_across_a_vertical_bar", true, ControlKind::Canvas, {400, 260, 100, 50}, true,
     false, false, {}, false, 0, {400, 260, 100, 50}, false},
};

TEST(SmartSplitterLayout, RulesOfEachControl)
{
    for (const LayoutCase& row : kLayoutCases) {
        SCOPED_TRACE(row.name);
        TestWindow window(QSize(1000, 1000));
        const QRect barBounds = row.vertical ? QRect(300, 0, 10, 300) : QRect(0, 300, 300, 10);
        SmartSplitter* bar = window.AddSplitter(barBounds, [](SmartSplitter& s) {
            // Fixed limits keep the result independent of the one attached control. With a bar 10
            // thick, a limit of -10 lets the free space before it begin at 0, so a centred control
            // of width 100 lands at (0 + 300 - 100) / 2 = 100.
            s.MinLimit = -10;
            s.MaxLimit = 600;
            s.MinLimitOffset = 1;
            s.MaxLimitOffset = 1;
        });
        QWidget* container = nullptr;
        if (row.inContainer)
            container = window.Add(ControlKind::Canvas, QRect(320, 0, 300, 300));
        QWidget* control = window.Add(row.kind, row.bounds, ControlLock::Left | ControlLock::Top, container);
        if (row.hiddenWhenAttached)
            control->hide();
        // Attached before the setters run, because they ignore a control the bar does not know.
        // The hiding above must come earlier still, so that the bar takes hidden as the control's
        // normal state.
        bar->attach(control);
        if (row.shouldMove)
            bar->setAttachedControlShouldMove(control, *row.shouldMove);
        if (row.shouldResize)
            bar->setAttachedControlShouldResize(control, *row.shouldResize);
        if (row.shouldCenter)
            bar->setAttachedControlShouldCenter(control, *row.shouldCenter);
        if (row.distance != 0)
            bar->moveDistance(row.distance, false);
        else
            bar->behave();
        EXPECT_EQ(window.Shown(control), row.expected);
        // isHidden() tells the state of the control itself; isVisible() would be false for any
        // control of a window that is not shown.
        EXPECT_EQ(!control->isHidden(), row.expectVisible);
    }
}

// The document window's side of it: a text area, the bar, and a panel whose
// controls follow the bar, with nothing to stop the bar at either end.
struct DocumentLike {
    TestWindow window{QSize(960, 400)};
    QWidget* text = nullptr;
    QWidget* panel = nullptr;
    QWidget* tabs = nullptr;
    QWidget* list = nullptr;
    QWidget* button = nullptr;
    SmartSplitter* bar = nullptr;

    // The bar covers 534-544, the text 6-536 and the panel 543-955, so the neighbours overlap it
    // by a pixel or two. Tabs, list and button are children of the panel but attached on their
    // own, so the bar lays out parent and children separately.
    DocumentLike()
    {
        const ControlLocks all = ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom;
        text = window.Add(ControlKind::TextArea, QRect(6, 0, 530, 400), all);
        panel = window.Add(ControlKind::Canvas, QRect(543, 0, 412, 400), ControlLock::Top | ControlLock::Right);
        tabs = window.Add(ControlKind::Canvas, QRect(543, 6, 410, 28), ControlLock::Left | ControlLock::Right, panel);
        list = window.Add(ControlKind::Listbox, QRect(546, 34, 396, 300), ControlLock::Top | ControlLock::Right, panel);
        button = window.Add(ControlKind::PushButton, QRect(849, 350, 72, 20), ControlLock::Right, panel);
        bar = window.AddSplitter(QRect(534, 0, 10, 400), {}, ControlLock::Top | ControlLock::Right);
        // Connected before Show() and before any call that initialises the bar, since Open comes
        // during the initialisation and a later connection would miss it.
        QObject::connect(bar, &SmartSplitter::Open, bar, [this] {
            bar->doNotAttachEmbeddedControls = true;
            for (QWidget* w : {text, panel, tabs, list, button})
                bar->attach(w);
            bar->setAttachedControlShouldResize(list, true);
            bar->setAttachedControlShouldMove(list, true);
        });
        window.Show();
    }
    std::vector<QRect> Geometry() const
    {
        std::vector<QRect> out;
        for (QWidget* w : {text, panel, tabs, list, button, static_cast<QWidget*>(bar)})
            out.push_back(window.Bounds(w));
        return out;
    }
};

// Goes one way as far as the bar is allowed and back by the distance it really covered. Collapsing
// the panel asks for 600 from 534 but stops at 955, so the way back is 421. The exact comparison
// catches any size lost while a control was squeezed to nothing.
TEST(SmartSplitterLayout, CollapsingAndReexpandingRestoresEveryControlExactly)
{
    struct Case {
        const char* name;
        int distance;
    };
    const Case cases[] = {
        {"collapse_the_panel", 600},
        {"collapse_the_text", -700},
        {"half_way_and_back", 200},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        DocumentLike doc;
        const std::vector<QRect> before = doc.Geometry();
        const int start = doc.bar->position();
        doc.bar->moveDistance(row.distance, false);
        const int moved = doc.bar->position() - start;
        // A bar that never moved would pass the rest trivially.
        ASSERT_NE(moved, 0);
        doc.bar->moveDistance(-moved, false);
        ASSERT_EQ(doc.bar->position(), start);
        EXPECT_EQ(doc.Geometry(), before);
        for (QWidget* w : {doc.text, doc.panel, doc.tabs, doc.list, doc.button})
            EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    }
}

TEST(SmartSplitterLayout, ControlsOutsideTheWindowListAlsoComeBackExactly)
{
    // The bar keeps its own record of what it laid out, for any widget.
    TestWindow window(QSize(600, 300));
    auto* left = new QWidget(window.root);
    left->setGeometry(0, 0, 300, 300);
    auto* right = new QWidget(window.root);
    right->setGeometry(310, 0, 290, 300);
    SmartSplitter* bar = window.AddSplitter(QRect(300, 0, 10, 300), [](SmartSplitter& s) {
        s.MinLimit = -200;
        s.MaxLimit = 800;
    });
    bar->attach(left);
    bar->attach(right);
    bar->setAttachedControlShouldResize(left, true);
    bar->setAttachedControlShouldResize(right, true);
    bar->moveDistance(400, false);  // the right side 110 pixels less than nothing
    // The widget shows 0, but the bar has to remember -110: adding 400 to that gives back 290,
    // while starting from 0 would give 400.
    EXPECT_EQ(window.Shown(right).width(), 0);
    EXPECT_TRUE(right->isHidden());
    bar->moveDistance(-400, false);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 300, 300));
    EXPECT_EQ(right->geometry(), QRect(310, 0, 290, 300));
    EXPECT_FALSE(right->isHidden());
}

// Hiding a control must not change the limit. 534 + 600 is past the panel's far edge, so the bar
// stops at 955; a further layout and a push of 10 leave both the limit and the bar there.
TEST(SmartSplitterLayout, ACollapsedSideIsHiddenAndKeepsItsLimit)
{
    DocumentLike doc;
    doc.bar->moveDistance(600, false);
    EXPECT_EQ(doc.bar->position(), 955);  // the panel's far edge: no room left after the bar
    for (QWidget* w : {doc.panel, doc.tabs, doc.list})
        EXPECT_TRUE(w->isHidden());
    // Dragging again from the collapsed place does not creep past the limit.
    doc.bar->behave();
    doc.bar->moveDistance(10, false);
    EXPECT_EQ(doc.bar->MaxLimit, 955);
    EXPECT_EQ(doc.bar->position(), 955);
}

// Collapsed by 421, the panel has a width of 412 - 421 = -9. The window then grows by 100 and the
// right lock carries the panel along. At 634 the bar is 100 right of its start, so the panel must
// be at 543 + 100 with its full 412, and the text 530 + 100 wide.
TEST(SmartSplitterLayout, AControlMovedByItsLocksWhileCollapsedKeepsItsSize)
{
    DocumentLike doc;
    doc.bar->moveDistance(600, false);  // the panel is 9 pixels less than nothing
    doc.window.Resize(QSize(1060, 400));
    doc.bar->setMaxLimit(1060 - 25);
    doc.bar->behave();
    doc.bar->setPosition(634);  // 100 pixels right of where it began
    EXPECT_EQ(doc.window.Bounds(doc.panel), QRect(643, 0, 412, 400));
    EXPECT_EQ(doc.window.Bounds(doc.text), QRect(6, 0, 630, 400));
}

TEST(SmartSplitterLayout, AControlDestroyedWhileAttachedIsLeftOut)
{
    DocumentLike doc;
    delete doc.list;
    doc.list = nullptr;
    doc.bar->moveDistance(-50, false);
    doc.bar->behave();
    // Moved 50 left and grown by 50: 543 - 50 = 493 and 410 + 50 = 460.
    EXPECT_EQ(doc.window.Bounds(doc.tabs), QRect(493, 6, 460, 28));

    // The outermost control after the bar goes: the limit follows the window.
    delete doc.panel;
    // Qt deletes children with their parent, so the tabs and the button went with the panel and
    // their pointers must not be used again.
    doc.panel = doc.tabs = doc.button = nullptr;
    doc.bar->behave();
    EXPECT_EQ(SmartSplitterProbe::MaxControl(*doc.bar), nullptr);
    doc.bar->moveDistance(1000, false);
    EXPECT_LE(doc.bar->position(), 960);
}

// The canvas touches the bar, and behave() attaches it without a call to attach(). Once it is
// deleted there is nothing to lay out, and setPosition() leaves the bar where it is.
TEST(SmartSplitterLayout, SetPositionWithEveryControlGoneIsIgnored)
{
    TestWindow window;
    QWidget* only = window.Add(ControlKind::Canvas, QRect(0, 0, 100, 100));
    SmartSplitter* bar = window.AddSplitter(QRect(100, 0, 10, 300));
    bar->behave();
    ASSERT_EQ(SmartSplitterProbe::Attached(*bar).size(), 1u);
    delete only;
    bar->setPosition(400);
    EXPECT_EQ(bar->position(), 100);
}

// A parallel nested bar gets its own behave() after the outer bar moves, seen as one Moved from
// it; a plain behave() of the outer bar does not pass down.
TEST(SmartSplitterLayout, NestedBarOfTheSameOrientationBehavesAfterADragOnly)
{
    TestWindow window(QSize(1000, 300));
    window.Add(ControlKind::Canvas, QRect(0, 0, 300, 300));
    SmartSplitter* outer = window.AddSplitter(QRect(300, 0, 10, 300), {}, {}, nullptr, QStringLiteral("outer"));
    QWidget* middle = window.Add(ControlKind::Canvas, QRect(310, 0, 290, 300));
    SmartSplitter* inner = window.AddSplitter(QRect(600, 0, 10, 300), {}, {}, nullptr, QStringLiteral("inner"));
    window.Add(ControlKind::Canvas, QRect(610, 0, 390, 300));
    outer->attach(window.controls->RectControl(0));
    outer->attach(middle);
    outer->attach(inner);
    // Run before the spy exists, so signals from the inner bar's first layout are not counted.
    inner->behave();
    QSignalSpy innerMoved(inner, &SmartSplitter::Moved);
    outer->moveDistance(20, false);
    EXPECT_EQ(innerMoved.count(), 1);
    innerMoved.clear();
    outer->behave();
    EXPECT_EQ(innerMoved.count(), 0);
    // The nested bar is parallel: it moves with the bar but keeps its thickness.
    EXPECT_EQ(window.Bounds(inner), QRect(620, 0, 10, 300));
}

// A bar lying across is treated like a plain control: its far edge stays at 1000 while it goes
// from 310 to 350 and shrinks from 690 to 650, and its own layout is not run.
TEST(SmartSplitterLayout, NestedBarAcrossIsOnlyMovedAndResized)
{
    TestWindow window(QSize(1000, 600));
    window.Add(ControlKind::Canvas, QRect(0, 0, 300, 600));
    SmartSplitter* outer = window.AddSplitter(QRect(300, 0, 10, 600), {}, {}, nullptr, QStringLiteral("outer"));
    SmartSplitter* across = window.AddSplitter(QRect(310, 300, 690, 10), {}, {}, nullptr, QStringLiteral("across"));
    outer->attach(window.controls->RectControl(0));
    outer->attach(across);
    across->behave();
    QSignalSpy acrossMoved(across, &SmartSplitter::Moved);
    outer->moveDistance(40, false);
    EXPECT_EQ(acrossMoved.count(), 0);
    EXPECT_EQ(window.Bounds(across), QRect(350, 300, 650, 10));
}

// The two settings exclude each other, and the later call wins. Centring acts at once, whereas
// resizing waits for the next move: the control stays at 100 and then grows by the 20 pixels the
// bar travels.
TEST(SmartSplitterLayout, CentringTurnsResizingOffAndResizingTurnsCentringOff)
{
    TestWindow window(QSize(1000, 300));
    SmartSplitter* bar = window.AddSplitter(QRect(300, 0, 10, 300), [](SmartSplitter& s) {
        s.MinLimit = -10;
        s.MaxLimit = 600;
    });
    QWidget* control = window.Add(ControlKind::Canvas, QRect(0, 0, 100, 100));
    bar->attach(control);
    bar->setAttachedControlShouldCenter(control, true);
    EXPECT_EQ(window.Bounds(control), QRect(100, 0, 100, 100));  // centred at once
    auto entries = SmartSplitterProbe::Attached(*bar);
    EXPECT_FALSE(SmartSplitterProbe::Find(entries, control)->shouldResize);
    bar->setAttachedControlShouldResize(control, true);
    // Read anew because entries is a copy taken before the setter.
    entries = SmartSplitterProbe::Attached(*bar);
    EXPECT_FALSE(SmartSplitterProbe::Find(entries, control)->shouldCenter);
    EXPECT_EQ(window.Bounds(control), QRect(100, 0, 100, 100));  // keeps its place until the bar moves
    bar->moveDistance(20, false);
    EXPECT_EQ(window.Bounds(control), QRect(100, 0, 120, 100));
}

// Covers a control unknown to the bar and a null pointer. The stranger starts at 500, far from the
// bar's edge at 110, so behave() does not attach it; the list must keep its length and the
// settings of its first entry.
TEST(SmartSplitterLayout, SettersOnAControlThatIsNotAttachedChangeNothing)
{
    TestWindow window;
    QWidget* attached = window.Add(ControlKind::Canvas, QRect(0, 0, 100, 100));
    QWidget* stranger = window.Add(ControlKind::Canvas, QRect(500, 0, 100, 100));
    SmartSplitter* bar = window.AddSplitter(QRect(100, 0, 10, 300));
    bar->behave();
    const auto before = SmartSplitterProbe::Attached(*bar);
    for (QWidget* w : {stranger, static_cast<QWidget*>(nullptr)}) {
        bar->setAttachedControlMinSizeVisible(w, 500);
        bar->setAttachedControlNormallyVisible(w, false);
        bar->setAttachedControlShouldCenter(w, true);
        bar->setAttachedControlShouldMove(w, true);
        bar->setAttachedControlShouldResize(w, false);
    }
    const auto after = SmartSplitterProbe::Attached(*bar);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].control, attached);
    EXPECT_EQ(after[0].minSizeVisible, before[0].minSizeVisible);
    EXPECT_EQ(after[0].shouldResize, before[0].shouldResize);
    EXPECT_EQ(window.Bounds(stranger), QRect(500, 0, 100, 100));
}

}  // namespace
