/*
 * Checks the timing of a tooltip: a request waits out its delay, the tag appears, and it goes
 * again when its time is over. The tests call Show() and then Action() in place of the timer,
 * reading the timer's mode and period between the steps; only the last test waits for real
 * firings. Shows and hides land in tags.calls in the order they happen, so an index there is a
 * position in time.
 */
#include "ListTestSupport.h"

#include "controls/MyTooltip.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The timer is driven by hand: Action() is what its firing runs, and the mode
// and period are what the tooltip last set.
class MyTooltipTiming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control.setGeometry(100, 200, 300, 200);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    }

    QWidget control;
    // A tooltip made in a test body is destroyed before this recorder, so a hide from its
    // destructor is still recorded.
    RecordedTags tags;
};

TEST_F(MyTooltipTiming, ATagComesAfterTheDelayAndGoesAfterItsTime)
{
    MyTooltip tooltip(&control);
    EXPECT_EQ(tooltip.timerMode(), 0);
    tooltip.Show(QStringLiteral("Fix spaces"), 20, 30, 4000, 4000);
    EXPECT_EQ(tooltip.timerMode(), 1);
    EXPECT_EQ(tooltip.timerPeriod(), 4000);
    EXPECT_FALSE(tooltip.isShown());
    EXPECT_TRUE(tags.calls.empty());

    tooltip.Action();
    ASSERT_EQ(tags.calls.size(), 1u);
    EXPECT_TRUE(tags.calls[0].show);
    EXPECT_EQ(tags.calls[0].text, QStringLiteral("Fix spaces"));
    // Below the point, 15 pixels to its right, in screen coordinates.
    EXPECT_EQ(tags.calls[0].topLeft, control.mapToGlobal(QPoint(20, 30)) + QPoint(15, 0));
    EXPECT_TRUE(tooltip.isShown());
    EXPECT_EQ(tooltip.timerMode(), 1);
    EXPECT_EQ(tooltip.timerPeriod(), 4000);

    tooltip.Action();
    ASSERT_EQ(tags.calls.size(), 2u);
    EXPECT_FALSE(tags.calls[1].show);
    EXPECT_FALSE(tooltip.isShown());
    EXPECT_EQ(tooltip.timerMode(), 0);
}

TEST_F(MyTooltipTiming, OnlyTheLastPendingRequestIsShown)
{
    MyTooltip tooltip(&control);
    tooltip.Show(QStringLiteral("first"), 1, 1, 4000, 4000);
    tooltip.Show(QStringLiteral("second"), 2, 2, 1000, 3000);
    // The fourth argument is the delay and the fifth the time on screen: the period is 1000 until
    // the firing and 3000 after it.
    EXPECT_EQ(tooltip.timerPeriod(), 1000);
    tooltip.Action();
    ASSERT_EQ(tags.calls.size(), 1u);
    EXPECT_EQ(tags.calls[0].text, QStringLiteral("second"));
    EXPECT_EQ(tooltip.timerPeriod(), 3000);
}

TEST_F(MyTooltipTiming, NoDelayShowsAtOnceAndReplacesAShownTag)
{
    MyTooltip tooltip(&control);
    tooltip.Show(QStringLiteral("pending"), 1, 1, 4000, 4000);
    tooltip.Show(QStringLiteral("one"), 1, 1, 0, 4000);
    tooltip.Show(QStringLiteral("two"), 1, 1, 0, 2500);
    // Three calls, not four: "pending" was replaced during its delay and never came up. What
    // remains is show "one", hide, show "two".
    ASSERT_EQ(tags.calls.size(), 3u);
    EXPECT_EQ(tags.calls[0].text, QStringLiteral("one"));
    EXPECT_FALSE(tags.calls[1].show); // the first removed before the second
    EXPECT_EQ(tags.calls[2].text, QStringLiteral("two"));
    EXPECT_EQ(tooltip.timerPeriod(), 2500);
}

TEST_F(MyTooltipTiming, AnEmptyMessageShowsNothingButCountsAsShown)
{
    MyTooltip tooltip(&control);
    tooltip.Show(QString(), 1, 1, 0, 4000);
    EXPECT_TRUE(tags.calls.empty());
    EXPECT_TRUE(tooltip.isShown());
    // The end of the time still asks for a hide, although no show was recorded before it.
    tooltip.Action();
    ASSERT_EQ(tags.calls.size(), 1u);
    EXPECT_FALSE(tags.calls[0].show);
}

TEST_F(MyTooltipTiming, HideStopsAPendingTagWithoutTouchingTheScreen)
{
    MyTooltip tooltip(&control);
    tooltip.Show(QStringLiteral("never"), 1, 1, 4000, 4000);
    tooltip.Hide();
    EXPECT_EQ(tooltip.timerMode(), 0);
    EXPECT_TRUE(tags.calls.empty());
}

TEST_F(MyTooltipTiming, DestroyingATooltipRemovesItsTag)
{
    {
        MyTooltip tooltip(&control);
        tooltip.Show(QStringLiteral("up"), 1, 1, 0, 4000);
    }
    ASSERT_EQ(tags.calls.size(), 2u);
    EXPECT_FALSE(tags.calls[1].show);
}

TEST_F(MyTooltipTiming, TheRealTimerFires)
{
    MyTooltip tooltip(&control);
    tooltip.Show(QStringLiteral("soon"), 1, 1, 10, 10);
    // Two firings are needed, one after the 10 ms delay and one after the 10 ms on screen. The
    // 5000 is only a limit; the wait ends with the second call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tags.calls.size() >= 2; }, 5000));
    EXPECT_TRUE(tags.calls[0].show);
    EXPECT_FALSE(tags.calls[1].show);
}

} // namespace
