#pragma once

#include <cstdint>
#include <vector>

// A rectangle of the desktop in screen coordinates: a screen's available area
// or a window's place and size.
struct ScreenArea
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const ScreenArea&) const = default;
};

// A window brought back from the settings (its whole frame, title bar
// included): no larger than the available area of the screen it lies on most
// (the primary one when it lies on none), since a window larger than any
// screen shows nothing more and its pixels alone can take gigabytes; then
// moved onto that area as far as needed, so that the whole of it, its title
// bar among it, can be seen and reached.
ScreenArea KeepSizedOnScreen(ScreenArea window, const std::vector<ScreenArea>& screens, std::size_t primary = 0);

// A window the program places itself (a new document window over the front
// one) lies whole on one screen: the one that holds its centre, else the one
// it overlaps most, else screens[primary]. It is moved onto that screen's
// area as far as needed; a window larger than the area starts at the area's
// left or top edge, so that its title bar stays in reach. No screens: the
// window as it is.
ScreenArea KeepWholeOnScreen(ScreenArea window, const std::vector<ScreenArea>& screens, std::size_t primary = 0);

// A new window that the program puts over the front one (`front`, the front
// window's frame; `width` and `height`, the new one's): `step` down and to
// the right of it, as the desktop's editors cascade their windows, so that
// the title bar of the one before stays in sight. Where the step would take
// it past the right (bottom) edge of the front window's screen (the one that
// holds its centre, else the one it overlaps most, else screens[primary]),
// it starts again at that screen's left (top) edge; then it is held whole on
// that screen. No screens: the step alone.
ScreenArea CascadeFrom(const ScreenArea& front, std::int32_t width, std::int32_t height, std::int32_t step,
                       const std::vector<ScreenArea>& screens, std::size_t primary = 0);
