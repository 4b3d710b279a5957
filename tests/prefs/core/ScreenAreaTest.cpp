#include "prefs/core/ScreenArea.h"

#include <gtest/gtest.h>

TEST(KeepOnScreen, AWindowOnAnyScreenStaysWhereItWasSaved)
{
    // A primary screen and one to its left, as many desks have them.
    const std::vector<ScreenArea> screens = {{0, 27, 1920, 1053}, {-1280, 0, 1280, 1024}};
    struct Row
    {
        const char* name;
        ScreenArea window;
        ScreenArea expected;
    };
    const Row rows[] = {
        {"on_the_primary_screen", {50, 100, 960, 760}, {50, 100, 960, 760}},
        {"on_the_left_screen", {-1200, 10, 960, 760}, {-1200, 10, 960, 760}},
        {"partly_off_the_right_edge", {1800, 100, 960, 760}, {1800, 100, 960, 760}},
        {"under_the_panel_only_partly", {50, -700, 960, 760}, {50, -700, 960, 760}},
        {"on_a_screen_that_is_gone", {3000, 200, 960, 760}, {960, 200, 960, 760}},
        {"far_above", {100, -5000, 960, 760}, {100, 27, 960, 760}},
        {"bigger_than_the_screen", {-9000, -9000, 4000, 3000}, {0, 27, 4000, 3000}},
        {"near_the_end_of_the_range", {2147483000, 2147483000, 960, 760}, {960, 320, 960, 760}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeepOnScreen(row.window, screens), row.expected) << row.name;
}

TEST(KeepOnScreen, WithoutScreensTheWindowIsLeftAlone)
{
    const ScreenArea w{-50000, 7, 960, 760};
    EXPECT_EQ(KeepOnScreen(w, {}), w);
}
