#include "platform/OnScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// HoldToScreen on the test's screen: what a window asks for where it fits,
// and what it may ask for where it does not (the limits in each row are in
// screens: 0.5 is half the room the screen has for a window's content).

namespace {

struct Limits
{
    double minWidth, minHeight, maxWidth, maxHeight, width, height;
};

} // namespace

TEST(HoldToScreen, LimitsAndSizeHeldToTheRoom)
{
    struct Row
    {
        const char* name;
        Limits asked;
        Limits held;
    };
    const double any = 16777215.0;  // Qt's largest size, in pixels
    const std::vector<Row> rows = {
        {"fits_left_alone", {0.5, 0.5, any, any, 0.75, 0.75}, {0.5, 0.5, any, any, 0.75, 0.75}},
        {"minimum_too_tall", {0.5, 1.5, any, any, 0.5, 1.5}, {0.5, 1, any, any, 0.5, 1}},
        {"minimum_too_wide", {2, 0.5, any, any, 2, 0.5}, {1, 0.5, any, any, 1, 0.5}},
        {"fixed_size_too_large", {1.25, 1.25, 1.25, 1.25, 1.25, 1.25}, {1, 1, 1, 1, 1, 1}},
        {"fixed_width_only", {1.5, 0.25, 1.5, any, 1.5, 0.5}, {1, 0.25, 1, any, 1, 0.5}},
        {"size_larger_than_the_minimum", {0.25, 0.25, any, any, 3, 3}, {0.25, 0.25, any, any, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        const QSize room = RoomOnScreen(&window);
        const auto size = [&](double w, double h) {
            return QSize(w == any ? QWIDGETSIZE_MAX : int(w * room.width()),
                         h == any ? QWIDGETSIZE_MAX : int(h * room.height()));
        };
        window.setMinimumSize(size(row.asked.minWidth, row.asked.minHeight));
        window.setMaximumSize(size(row.asked.maxWidth, row.asked.maxHeight));
        window.resize(size(row.asked.width, row.asked.height));
        HoldToScreen(&window);
        EXPECT_EQ(window.minimumSize(), size(row.held.minWidth, row.held.minHeight));
        EXPECT_EQ(window.maximumSize(), size(row.held.maxWidth, row.held.maxHeight));
        EXPECT_EQ(window.size(), size(row.held.width, row.held.height));
    }
}

TEST(HoldToScreen, AMainWindowsContentIsHeldBelowItsBars)
{
    QMainWindow window;
    auto* content = new QWidget;
    window.setCentralWidget(content);
    window.addToolBar(QStringLiteral("bar"))->addAction(QStringLiteral("action"));
    const QSize room = RoomOnScreen(&window);
    content->setMinimumSize(room.width() / 2, room.height() * 2);
    window.resize(room.width() / 2, room.height() * 2);
    window.layout()->activate();
    const int bars = window.minimumHeight() - content->minimumHeight();
    ASSERT_GT(bars, 0);
    HoldToScreen(&window);
    EXPECT_EQ(window.minimumHeight(), room.height());
    EXPECT_EQ(window.height(), room.height());
    // The content gives way, the bars keep their height.
    EXPECT_EQ(content->minimumHeight(), room.height() - bars);
    EXPECT_EQ(content->minimumWidth(), room.width() / 2);
}

TEST(HoldToScreen, HeldAgainKeepsWhatTheWindowAskedForAndANewMinimumIsItsOwn)
{
    QWidget window;
    const QSize room = RoomOnScreen(&window);
    window.setMinimumSize(room.width() / 2, room.height() * 2);
    HoldToScreen(&window);
    ASSERT_EQ(window.minimumSize(), QSize(room.width() / 2, room.height()));
    // Held again, the minimum is not taken for one the window asked for.
    HoldToScreen(&window);
    EXPECT_EQ(window.minimumSize(), QSize(room.width() / 2, room.height()));
    // A minimum the window sets anew is its own: kept where it fits.
    window.setMinimumSize(room.width() / 4, room.height() / 4);
    HoldToScreen(&window);
    EXPECT_EQ(window.minimumSize(), QSize(room.width() / 4, room.height() / 4));
    window.setMinimumSize(room.width() * 3, room.height() / 4);
    HoldToScreen(&window);
    EXPECT_EQ(window.minimumSize(), QSize(room.width(), room.height() / 4));
}

TEST(HoldWindowsOnScreen, AWindowShownLargerThanTheScreenIsHeldAsItShows)
{
    HoldWindowsOnScreen(*qApp);
    QMainWindow window;
    auto* content = new QWidget;
    content->setMinimumSize(100, 3000);
    window.setCentralWidget(content);
    window.resize(100, 3000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    EXPECT_LE(window.frameGeometry().height(), area.height());
    EXPECT_LE(window.minimumHeight(), area.height());
    // A menu is the window system's own: left alone.
    QWidget popup(nullptr, Qt::Popup);
    popup.setMinimumSize(100, 3000);
    popup.show();
    EXPECT_EQ(popup.minimumHeight(), 3000);
}
