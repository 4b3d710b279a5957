/*
 * Checks three placement rules for window rectangles on a desk of two screens: holding a window
 * whole on its screen at its own size, cutting a saved window to its screen as well, and stepping
 * a new window off the front one. Each takes a rectangle and the list of screens and gives back a
 * rectangle. The first screen listed is the primary, the fallback for a window that overlaps none.
 */
#include "prefs/core/ScreenArea.h"

#include <gtest/gtest.h>

namespace {

// A primary screen and one to its left, as many desks have them.
const std::vector<ScreenArea> screens = {{0, 27, 1920, 1053}, {-1280, 0, 1280, 1024}};

struct Row
{
    const char* name;
    ScreenArea window;
    ScreenArea expected;
};

} // namespace

TEST(KeepWholeOnScreen, AWindowTheProgramPlacesLiesWholeOnTheScreenOfItsCentre)
{
    // A far edge is held by subtracting the window's size from it: 1920 - 960 = 960 on the right,
    // 27 + 1053 - 760 = 320 at the bottom. The window centred on (0, 1090) lies below both screens
    // there, but overlaps the primary by 200 by 40 and the left one not at all.
    const Row rows[] = {
        {"inside_stays", {50, 100, 960, 760}, {50, 100, 960, 760}},
        {"above_and_left_of_the_primary", {-101, -208, 960, 760}, {0, 27, 960, 760}},
        {"off_the_right_edge", {1800, 100, 960, 760}, {960, 100, 960, 760}},
        {"below_the_bottom", {100, 900, 960, 760}, {100, 320, 960, 760}},
        {"centre_on_the_left_screen", {-1000, 500, 960, 760}, {-1000, 264, 960, 760}},
        {"centre_on_no_screen_takes_the_one_it_overlaps_most", {-200, 1040, 400, 100}, {0, 980, 400, 100}},
        {"on_no_screen_goes_to_the_primary", {5000, 5000, 960, 760}, {960, 320, 960, 760}},
        {"bigger_than_the_screen_starts_at_its_corner", {-40, -40, 2000, 1200}, {0, 27, 2000, 1200}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeepWholeOnScreen(row.window, screens), row.expected) << row.name;
    // With no screens to choose from, the window comes back unchanged.
    EXPECT_EQ(KeepWholeOnScreen({-5, -5, 10, 10}, {}), (ScreenArea{-5, -5, 10, 10}));
}

TEST(KeepSizedOnScreen, AWindowBroughtBackIsNoLargerThanItsScreenAndWhollyOnIt)
{
    // The place follows from the cut size: a height of 1200 becomes 1053, which fits only at y 27.
    // The window at -1270 covers 1270 of the left screen's width and 130 of the primary's, so it
    // takes the left one's size.
    const Row rows[] = {
        {"fits_stays_as_saved", {50, 100, 960, 760}, {50, 100, 960, 760}},
        {"on_the_left_screen_keeps_its_place", {-1200, 10, 960, 760}, {-1200, 10, 960, 760}},
        {"wider_than_the_primary", {50, 100, 16384, 760}, {0, 100, 1920, 760}},
        {"larger_than_every_screen", {60, 60, 2147483647, 2147483647}, {0, 27, 1920, 1053}},
        {"mostly_on_the_left_screen_takes_its_size", {-1270, 0, 1400, 5000}, {-1280, 0, 1280, 1024}},
        {"bottom_below_the_screen_comes_up", {60, 400, 960, 864}, {60, 216, 960, 864}},
        {"right_edge_past_the_screen_comes_left", {1200, 100, 961, 864}, {959, 100, 961, 864}},
        {"title_bar_above_the_screen_comes_down", {60, 0, 960, 760}, {60, 27, 960, 760}},
        {"left_of_the_edge_comes_right", {-20, 300, 960, 760}, {0, 300, 960, 760}},
        {"taller_than_the_screen_is_cut_to_it", {60, 500, 960, 1200}, {60, 27, 960, 1053}},
        {"on_no_screen_takes_the_primarys_size_and_place", {5000, 5000, 8000, 8000}, {0, 27, 1920, 1053}},
        {"held_and_then_on_no_screen", {-30000, -30000, 16384, 16384}, {0, 27, 1920, 1053}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KeepSizedOnScreen(row.window, screens), row.expected) << row.name;
    EXPECT_EQ(KeepSizedOnScreen({-5, -5, 99999, 10}, {}), (ScreenArea{-5, -5, 99999, 10}));
}

TEST(CascadeFrom, ANewWindowStepsDownAndRightOfTheFrontOneWholeOnItsScreen)
{
    // The front window's frame and the new frame at a step of 25.
    const Row rows[] = {
        {"one_step_down_and_right", {50, 100, 960, 760}, {75, 125, 960, 760}},
        {"past_the_right_edge_starts_at_the_left", {950, 100, 960, 760}, {0, 125, 960, 760}},
        {"past_the_bottom_starts_at_the_top", {50, 300, 960, 760}, {75, 27, 960, 760}},
        {"past_both_starts_at_the_corner", {950, 300, 960, 760}, {0, 27, 960, 760}},
        {"on_the_left_screen_stays_there", {-1250, 240, 960, 760}, {-1225, 0, 960, 760}},
        {"front_above_the_screen_comes_down", {50, -100, 960, 760}, {75, 27, 960, 760}},
        {"front_on_no_screen_goes_to_the_primary", {5000, 5000, 960, 760}, {0, 27, 960, 760}},
        {"larger_than_the_screen_starts_at_its_corner", {0, 27, 2000, 1100}, {0, 27, 2000, 1100}},
    };
    for (const Row& row : rows) {
        const ScreenArea& front = row.window;
        // Each axis wraps on its own: 950 + 25 + 960 = 1935 passes 1920, so x returns to 0 while y
        // still steps to 125.
        EXPECT_EQ(CascadeFrom(front, front.width, front.height, 25, screens), row.expected) << row.name;
    }
    // The new window's own size, not the front one's, decides what fits.
    EXPECT_EQ(CascadeFrom({50, 100, 400, 300}, 1900, 300, 25, screens), (ScreenArea{0, 125, 1900, 300}));
    // Step after step, each window leaves the one before it in sight, and
    // every one lies whole on the screen.
    ScreenArea window{0, 27, 960, 760};
    // From 27, y takes 11 steps before 327 + 760 passes 1080, and x takes 38, so 100 steps wrap
    // both axes repeatedly.
    for (int n = 0; n < 100; ++n) {
        const ScreenArea next = CascadeFrom(window, 960, 760, 25, screens);
        EXPECT_NE(next, window) << n;
        EXPECT_EQ(KeepWholeOnScreen(next, screens), next) << n;
        window = next;
    }
    // Without screens the step is still taken, and nothing wraps.
    EXPECT_EQ(CascadeFrom({-5, -5, 10, 10}, 10, 10, 25, {}), (ScreenArea{20, 20, 10, 10}));
}
