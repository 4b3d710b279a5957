// Moving the bar: snap zones and stops at both ends, clamping, the
// proportional mode and the re-layout after a window resize.
#include "SplitterTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Rows of kMoveCases fill these fields by position and may leave out the tail, which then keeps
// the defaults given here: {0, 100} means a min offset of 100, with the max limit still 900 and
// both stops off. A new field belongs at the end, or the values in the existing rows would shift.
struct Limits {
    int minLimit = 0;
    int minOffset = 0;
    int maxLimit = 900;
    int maxOffset = 0;
    bool stopAtMin = false;
    bool stopAtMax = false;
};

// The steps of a row run one after another on the same bar, so a distance counts from where the
// previous step left it.
struct Step {
    int distance;
    int position;
    bool atMin;
    bool atMax;
    // This is the distance really covered, not the one asked for: 800 from position 200 is cut at
    // 900 and reports 700.
    std::optional<int> moved;  // the Moved signal's distance; none when not raised
};

struct MoveCase {
    const char* name;
    Limits limits;
    int start;
    std::vector<Step> steps;
};

// A min offset of 100 at limit 0 makes a zone with its middle at 50. In the first row 200 - 120 =
// 80 stops at 100, 100 - 60 = 40 snaps to 0, another 40 snaps to 0 again and so raises nothing,
// and 60 jumps to 100. Exactly 50 stops; with an offset of 101 the middle is 50.5, so 50 snaps and
// 51 stops. In the crossing row the target 250 goes to the min limit 300, which lies past the
// middle (250) of the max zone 100..400, hence 400 with both flags.
const MoveCase kMoveCases[] = {
    {"drag_into_zone_stops_then_snaps_then_jumps_back", {0, 100}, 200,
     {{-120, 100, false, false, -100}, {-60, 0, true, false, -100}, {40, 0, true, false, std::nullopt},
      {60, 100, false, false, 100}}},
    {"stop_at_min_offset_never_snaps", {0, 100, 900, 0, true}, 200,
     {{-190, 100, false, false, -100}, {-10, 100, false, false, std::nullopt}}},
    {"target_exactly_half_the_offset_stops", {0, 100}, 200, {{-150, 100, false, false, -100}}},
    {"odd_offset_half_is_fractional_snaps_at_50", {0, 101}, 200, {{-150, 0, true, false, -200}}},
    {"odd_offset_half_is_fractional_stops_at_51", {0, 101}, 200, {{-149, 101, false, false, -99}}},
    {"no_offsets_beyond_min_snaps_with_flag", {0, 0}, 200, {{-300, 0, true, false, -200}}},
    {"no_offsets_exactly_on_min_leaves_flag", {0, 0}, 200, {{-200, 0, false, false, -200}}},
    {"no_offsets_beyond_max_snaps_with_flag", {0, 0, 900, 0}, 200, {{800, 900, false, true, 700}}},
    {"no_offsets_exactly_on_max_leaves_flag", {0, 0, 900, 0}, 200, {{700, 900, false, false, 700}}},
    {"max_zone_snaps_holds_then_stops", {0, 0, 900, 100}, 200,
     {{660, 900, false, true, 700}, {-20, 900, false, true, std::nullopt}, {-60, 800, false, false, -100}}},
    {"stop_at_max_offset_never_snaps", {0, 0, 900, 100, false, true}, 200, {{690, 800, false, false, 600}}},
    {"free_move_inside_limits", {0, 100, 900, 100}, 200, {{250, 450, false, false, 250}}},
    {"zero_distance_inside_limits_raises_nothing", {0, 100, 900, 100}, 200,
     {{0, 200, false, false, std::nullopt}}},
    {"crossing_zones_snap_to_both_ends_at_max", {300, 100, 400, 300}, 350, {{-100, 400, true, true, 50}}},
    {"min_limit_above_max_limit_ends_at_max", {600, 0, 400, 0}, 200, {{10, 400, true, true, 200}}},
};

TEST(SmartSplitterMove, SnapZonesStopsAndClamping)
{
    for (const MoveCase& row : kMoveCases) {
        SCOPED_TRACE(row.name);
        // A new window for each row gives the bar a fresh position and fresh flags; within a row
        // they carry over from step to step.
        TestWindow window;
        SmartSplitter* bar = window.AddSplitter(QRect(row.start, 0, 10, 300), [&](SmartSplitter& s) {
            s.MinLimit = row.limits.minLimit;
            s.MinLimitOffset = row.limits.minOffset;
            s.MaxLimit = row.limits.maxLimit;
            s.MaxLimitOffset = row.limits.maxOffset;
            s.StopAtMinOffset = row.limits.stopAtMin;
            s.StopAtMaxOffset = row.limits.stopAtMax;
        });
        // Created after the bar is set up, so signals raised during the setup are not counted.
        QSignalSpy moved(bar, &SmartSplitter::Moved);
        int stepNumber = 0;
        for (const Step& step : row.steps) {
            SCOPED_TRACE(testing::Message() << "step " << stepNumber++);
            // Without this the count and at(0) would still show the signals of earlier steps.
            moved.clear();
            bar->moveDistance(step.distance, false);
            EXPECT_EQ(bar->position(), step.position);
            EXPECT_EQ(SmartSplitterProbe::AtMin(*bar), step.atMin);
            EXPECT_EQ(SmartSplitterProbe::AtMax(*bar), step.atMax);
            if (step.moved) {
                // An assertion, because at(0) must not be read from an empty spy. A failure leaves
                // the whole test function, so the remaining rows do not run.
                ASSERT_EQ(moved.count(), 1);
                EXPECT_EQ(moved.at(0).at(0).toInt(), *step.moved);
            } else {
                EXPECT_EQ(moved.count(), 0);
            }
        }
    }
}

// A text area before the bar and a panel after it, as in the document window.
struct TwoSides {
    // In the 1000 pixels the text side covers 0..400, the bar 400..410 and the panel 410..990,
    // with 10 left free at the right. The numbers expected in the tests follow from these.
    TestWindow window{QSize(1000, 300)};
    QWidget* before = nullptr;
    QWidget* after = nullptr;
    SmartSplitter* bar = nullptr;

    explicit TwoSides(const std::function<void(SmartSplitter&)>& settings = {})
    {
        before = window.Add(ControlKind::Canvas, QRect(0, 0, 400, 300),
                            ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom);
        // Locked to the right but not to the left, the bar shifts with the right edge at an
        // unchanged width: Grow(200) has already carried it from 400 to 600 when behave() starts.
        bar = window.AddSplitter(QRect(400, 0, 10, 300), settings, ControlLock::Top | ControlLock::Right);
        after = window.Add(ControlKind::Canvas, QRect(410, 0, 580, 300), ControlLock::Top | ControlLock::Right);
        window.Show();
    }
    // The window grows: the text side stretches, the bar and the panel keep
    // their distance from the right edge; then the owner lets the bar behave.
    void Grow(int by)
    {
        // The resize has to come first, since behave() works from the sizes it finds.
        window.Resize(QSize(window.root->width() + by, window.root->height()));
        bar->behave();
    }
};

TEST(SmartSplitterMove, LimitsFollowTheOutermostControls)
{
    TwoSides sides;
    sides.bar->behave();
    // The bar may slide over the whole of each side.
    EXPECT_EQ(sides.bar->MinLimit, -10);
    // The min limit is the left edge 0 of the text side less the bar's width of 10; the max limit
    // is the panel's right edge, 410 + 580.
    EXPECT_EQ(sides.bar->MaxLimit, 990);
    EXPECT_EQ(SmartSplitterProbe::ProportionMin(*sides.bar), -10);
    EXPECT_EQ(SmartSplitterProbe::ProportionMax(*sides.bar), 990);
}

TEST(SmartSplitterMove, LimitsGivenByTheLayoutAreKept)
{
    TwoSides sides([](SmartSplitter& s) {
        s.MinLimit = 5;
        s.MaxLimit = 800;
    });
    sides.bar->behave();
    EXPECT_EQ(sides.bar->MinLimit, 5);
    EXPECT_EQ(sides.bar->MaxLimit, 800);
    // The limits of the layout do not touch the reference positions: a proportion is still
    // measured over -10..990, although the bar can only go from 5 to 800.
    EXPECT_EQ(SmartSplitterProbe::ProportionMin(*sides.bar), -10);
    EXPECT_EQ(SmartSplitterProbe::ProportionMax(*sides.bar), 990);
}

TEST(SmartSplitterMove, MaxLimitFollowsWindowGrowthWithoutAMaxControl)
{
    TestWindow window(QSize(975, 300));
    window.Add(ControlKind::Canvas, QRect(0, 0, 400, 300));
    SmartSplitter* bar = window.AddSplitter(QRect(400, 0, 10, 300));
    bar->behave();
    // With no control after the bar, the limit is the window's width less the bar's: 975 - 10.
    EXPECT_EQ(bar->MaxLimit, 965);
    window.Resize(QSize(1075, 300));
    bar->behave();
    EXPECT_EQ(bar->MaxLimit, 1065);
    EXPECT_EQ(SmartSplitterProbe::ProportionMax(*bar), 1065);
    // Shrinking back shows that the derived limit is worked out anew at each behave() and is not
    // taken for one given by the layout.
    window.Resize(QSize(975, 300));
    bar->behave();
    EXPECT_EQ(bar->MaxLimit, 965);
}

TEST(SmartSplitterMove, ACollapsedSideStaysCollapsedThroughAResize)
{
    // The zone is 890..990 with its middle at 940, and 400 + 560 = 960 lies past that.
    TwoSides sides([](SmartSplitter& s) { s.MaxLimitOffset = 100; });
    sides.bar->moveDistance(560, false);  // beyond the half zone: snaps to the max limit
    ASSERT_EQ(sides.bar->position(), 990);
    ASSERT_TRUE(SmartSplitterProbe::AtMax(*sides.bar));
    sides.Grow(200);
    // The limit moves by the growth, 990 + 200. The bar has to land exactly on it and keep its
    // flag, or the collapsed panel would open again.
    EXPECT_EQ(sides.bar->MaxLimit, 1190);
    EXPECT_EQ(sides.bar->position(), 1190);
    EXPECT_TRUE(SmartSplitterProbe::AtMax(*sides.bar));
    EXPECT_TRUE(sides.after->isHidden());
}

TEST(SmartSplitterMove, StayProportionalKeepsTheProportionThroughAResize)
{
    TwoSides sides([](SmartSplitter& s) { s.StayProportional = true; });
    sides.bar->moveDistance(90, false);  // position 490 of -10..990: one half
    ASSERT_DOUBLE_EQ(sides.bar->proportion(), 0.5);
    // The resize alone would carry the right-locked bar from 490 to 690; behave() then has to
    // bring it back to the middle of the new range.
    sides.Grow(200);
    // -10 + (1190 - -10) * 0.5
    EXPECT_EQ(sides.bar->position(), 590);
    EXPECT_DOUBLE_EQ(sides.bar->proportion(), 0.5);
    // The text side starts at 0, so its width equals the bar's position; the panel starts one bar
    // width further, at 590 + 10.
    EXPECT_EQ(sides.window.Bounds(sides.before).width(), 590);
    EXPECT_EQ(sides.window.Bounds(sides.after).left(), 600);
}

TEST(SmartSplitterMove, WithoutStayProportionalAResizeKeepsThePosition)
{
    TwoSides sides;
    // This puts the bar at 300, so the growth by 200 leads to 500.
    sides.bar->moveDistance(-100, false);
    sides.Grow(200);  // the right-locked bar moves with the edge and stays there
    EXPECT_EQ(sides.bar->position(), 500);
    EXPECT_EQ(sides.window.Bounds(sides.before).width(), 500);
    EXPECT_EQ(sides.window.Bounds(sides.after).left(), 510);
}

TEST(SmartSplitterMove, TheUnsetMarkAsAMinLimitCountsAsZero)
{
    TestWindow window(QSize(1000, 300));
    SmartSplitter* bar = window.AddSplitter(QRect(400, 0, 10, 300));
    window.Show();
    // Set after the window is shown, so the mark is still in place when the press comes; the press
    // is what turns it into 0.
    bar->setMinLimit(SmartSplitter::kMinLimitNotDerived);
    SendMouse(*bar, QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_EQ(bar->MinLimit, 0);
    // The point is relative to the bar: from 5 to -600 is a drag by -605, aimed at -205, which the
    // limit 0 cuts off.
    SendMouse(*bar, QEvent::MouseMove, QPoint(-600, 5));
    SendMouse(*bar, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(bar->position(), 0);
}

// Unlike moveDistance(0), which raises nothing inside the limits, behave() reports its layout with
// a distance of 0 even though the bar stays in place.
TEST(SmartSplitterMove, BehaveLaysOutAndRaisesMovedZero)
{
    TwoSides sides;
    QSignalSpy moved(sides.bar, &SmartSplitter::Moved);
    sides.bar->behave();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 0);
}

TEST(SmartSplitterMove, DeferredDragLaysOutOnResizeWithoutMoved)
{
    TwoSides sides([](SmartSplitter& s) {
        s.DisableLiveDrag = true;
        s.StayProportional = true;
    });
    sides.bar->setProportion(0.5);
    ASSERT_EQ(sides.bar->position(), 490);
    ASSERT_EQ(sides.window.Bounds(sides.before).width(), 490);
    // Created after setProportion(), so it watches the resize alone. With live dragging disabled,
    // behave() leaves out the Moved(0) that it raises otherwise.
    QSignalSpy moved(sides.bar, &SmartSplitter::Moved);
    sides.Grow(200);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(sides.bar->position(), 590);
    EXPECT_EQ(sides.window.Bounds(sides.before).width(), 590);
    EXPECT_EQ(sides.window.Bounds(sides.after).left(), 600);
}

TEST(SmartSplitterMove, ProportionStaysWithinZeroAndOne)
{
    TwoSides sides([](SmartSplitter& s) {
        s.MinLimit = -200;  // the bar may go beyond the reference positions
        s.MaxLimit = 1100;
    });
    // 400 - 600 = -200 would give (-200 + 10) / 1000 = -0.19, and 1100 further down would give
    // 1.11; both are cut to the range.
    sides.bar->moveDistance(-600, false);
    EXPECT_EQ(sides.bar->position(), -200);
    EXPECT_DOUBLE_EQ(sides.bar->proportion(), 0.0);
    sides.bar->moveDistance(1300, false);
    EXPECT_EQ(sides.bar->position(), 1100);
    EXPECT_DOUBLE_EQ(sides.bar->proportion(), 1.0);
}

TEST(SmartSplitterMove, EqualReferencePositionsGiveNoNaN)
{
    // The control that sets proportionMin lies where the one that sets
    // proportionMax ends: no room to measure a proportion in.
    TestWindow window(QSize(500, 300));
    SmartSplitter* bar = window.AddSplitter(QRect(200, 0, 10, 300), [](SmartSplitter& s) {
        s.StayProportional = true;
        s.MinLimit = 100;
        s.MaxLimit = 300;
    });
    QWidget* a = window.Add(ControlKind::Canvas, QRect(300, 0, 50, 300));
    QWidget* b = window.Add(ControlKind::Canvas, QRect(250, 0, 40, 300));
    bar->attach(a);
    bar->attach(b);
    // Neither control may move or resize, so the reference positions taken from their edges stay
    // equal through the calls below.
    for (QWidget* w : {a, b}) {
        bar->setAttachedControlShouldMove(w, false);
        bar->setAttachedControlShouldResize(w, false);
    }
    bar->setMinAttachedControl(a, false);
    bar->setMaxAttachedControl(b, false);
    bar->behave();
    // The first is a's left edge less the bar's width, 300 - 10, the second b's right edge, 250 +
    // 40. Their difference of 0 would be the divisor of the proportion. The asserts make sure that
    // this case is really reached.
    ASSERT_EQ(SmartSplitterProbe::ProportionMin(*bar), 290);
    ASSERT_EQ(SmartSplitterProbe::ProportionMax(*bar), 290);
    EXPECT_FALSE(std::isnan(bar->proportion()));
    bar->setProportion(0.5);
    EXPECT_FALSE(std::isnan(bar->proportion()));
    bar->moveDistance(50, false);
    EXPECT_FALSE(std::isnan(bar->proportion()));
    bar->behave();
    EXPECT_FALSE(std::isnan(bar->proportion()));
    // A NaN turned into a position could end up anywhere, so the limits are checked too.
    EXPECT_GE(bar->position(), 100);
    EXPECT_LE(bar->position(), 300);
}

TEST(SmartSplitterMove, NotANumberProportionMovesNothing)
{
    TwoSides sides;
    const int before = sides.bar->position();
    // Comparisons with NaN are false, so a plain range check can let it through, and converting it
    // to int is undefined behaviour.
    sides.bar->setProportion(std::nan(""));
    EXPECT_EQ(sides.bar->position(), before);
    EXPECT_FALSE(std::isnan(sides.bar->proportion()));
}

struct PositionCase {
    const char* name;
    int wanted;
    int expected;
};

TEST(SmartSplitterMove, SetPositionKeepsWithinLimits)
{
    // The start is 400, so the distance to INT_MIN does not fit into an int; the last row fails if
    // it is computed in one.
    const PositionCase cases[] = {
        {"inside", 600, 600},
        {"beyond_max_snaps", 2000, 990},
        {"before_min_snaps", -500, -10},
        {"far_beyond_int_range_is_clamped", INT_MAX, 990},
        {"far_below_int_range_is_clamped", INT_MIN, -10},
    };
    for (const PositionCase& row : cases) {
        SCOPED_TRACE(row.name);
        TwoSides sides;
        sides.bar->setPosition(row.wanted);
        EXPECT_EQ(sides.bar->position(), row.expected);
    }
}

TEST(SmartSplitterMove, SetPositionWithDeferredDragMovesControlsWithoutMoved)
{
    TwoSides sides([](SmartSplitter& s) { s.DisableLiveDrag = true; });
    QSignalSpy moved(sides.bar, &SmartSplitter::Moved);
    // Disabling the live drag silences Moved here, but both sides must still be laid out at once.
    sides.bar->setPosition(500);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(sides.window.Bounds(sides.before).width(), 500);
    EXPECT_EQ(sides.window.Bounds(sides.after).left(), 510);
}

TEST(SmartSplitterMove, SetProportionRestoresStayProportional)
{
    TwoSides sides;
    // The bar is not proportional before the call and must not be afterwards, although the
    // proportion itself is applied.
    sides.bar->setProportion(0.25);
    EXPECT_FALSE(sides.bar->StayProportional);
    EXPECT_EQ(sides.bar->position(), 240);  // -10 + 1000 * 0.25
    EXPECT_DOUBLE_EQ(sides.bar->proportion(), 0.25);
}

TEST(SmartSplitterMove, SetProportionReportsWhereTheBarReallyStands)
{
    TwoSides sides([](SmartSplitter& s) { s.MinLimitOffset = 300; s.StopAtMinOffset = true; });
    sides.bar->setProportion(0.1);  // 90 lies inside the stop zone: the bar stops at 290
    EXPECT_EQ(sides.bar->position(), 290);
    // The position reached counts, not the 0.1 asked for: (290 + 10) / 1000.
    EXPECT_DOUBLE_EQ(sides.bar->proportion(), 0.3);
}

TEST(SmartSplitterMove, ResetPositionOfARightLockedBarKeepsItsDistanceFromTheEdge)
{
    TwoSides sides;
    // The growth takes the bar to 500 in a window of 1100, still 600 from the right edge. The
    // reset returns there and not to the 400 it was created at.
    sides.Grow(100);
    sides.bar->setPosition(100);
    sides.bar->resetPosition();
    EXPECT_EQ(sides.bar->position(), 500);
}

TEST(SmartSplitterMove, ResetPositionOfAProportionalBarRestoresItsProportion)
{
    TwoSides sides([](SmartSplitter& s) { s.StayProportional = true; });
    sides.bar->behave();  // proportion at open: (400 + 10) / 1000
    // This changes the current proportion to 0.81, so the reset has to use the one from the
    // opening: -10 + 1000 * 0.41 = 400.
    sides.bar->setPosition(800);
    sides.bar->resetPosition();
    EXPECT_EQ(sides.bar->position(), 400);
    EXPECT_TRUE(sides.bar->StayProportional);
}

}  // namespace
