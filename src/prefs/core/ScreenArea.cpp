/*
 * Works out where window rectangles go on the screens' available areas. A home screen is picked
 * first, by overlap alone for a restored window and by HomeOf otherwise, then the two axes pass
 * separately through Fit. Edges are added up in 64 bits, because left plus width can overflow 32.
 * An empty screen list must be dealt with before a home is picked, since the fallback indexes the
 * list.
 */
#include "prefs/core/ScreenArea.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Moves a span along one axis into the area. With an area of 0 to 1000 and a size of 300, `last`
// is 700: a start of 900 becomes 700, and -50 becomes 0. A size of 1200 gives a `last` of -200,
// which clamp could not take as its upper bound, so the area's start is returned.
std::int32_t Fit(std::int32_t start, std::int32_t size, std::int32_t areaStart, std::int32_t areaSize)
{
    const std::int64_t last = std::int64_t{areaStart} + areaSize - size;
    if (last <= areaStart)
        return areaStart;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(start, areaStart, last));
}

std::int64_t OverlapArea(const ScreenArea& a, const ScreenArea& b)
{
    const std::int64_t width = std::min(std::int64_t{a.left} + a.width, std::int64_t{b.left} + b.width) -
                               std::max(std::int64_t{a.left}, std::int64_t{b.left});
    const std::int64_t height = std::min(std::int64_t{a.top} + a.height, std::int64_t{b.top} + b.height) -
                                std::max(std::int64_t{a.top}, std::int64_t{b.top});
    // Both must be positive: two negative gaps would multiply to a positive area.
    return width > 0 && height > 0 ? width * height : 0;
}

bool Holds(const ScreenArea& area, std::int64_t x, std::int64_t y)
{
    return x >= area.left && x < std::int64_t{area.left} + area.width && y >= area.top &&
           y < std::int64_t{area.top} + area.height;
}

// The screen a window belongs to: the one that holds its centre, else the
// one it overlaps most, else screens[primary]. `screens` is not empty.
const ScreenArea& HomeOf(const ScreenArea& window, const std::vector<ScreenArea>& screens, std::size_t primary)
{
    const std::int64_t centreX = std::int64_t{window.left} + window.width / 2;
    const std::int64_t centreY = std::int64_t{window.top} + window.height / 2;
    const ScreenArea* home = nullptr;
    std::int64_t most = 0;
    for (const ScreenArea& screen : screens) {
        if (Holds(screen, centreX, centreY))
            return screen;
        // Strictly more, so the first of equal overlaps wins, and no overlap leaves `home` null.
        if (const std::int64_t area = OverlapArea(window, screen); area > most) {
            most = area;
            home = &screen;
        }
    }
    return home ? *home : screens[primary < screens.size() ? primary : 0];
}

} // namespace

ScreenArea KeepSizedOnScreen(ScreenArea window, const std::vector<ScreenArea>& screens, std::size_t primary)
{
    if (screens.empty())
        return window;
    const ScreenArea* home = &screens[primary < screens.size() ? primary : 0];
    std::int64_t most = 0;
    for (const ScreenArea& screen : screens)
        if (const std::int64_t area = OverlapArea(window, screen); area > most) {
            most = area;
            home = &screen;
        }
    // Shrunk before Fit, which works from the final size.
    window.width = std::min(window.width, home->width);
    window.height = std::min(window.height, home->height);
    window.left = Fit(window.left, window.width, home->left, home->width);
    window.top = Fit(window.top, window.height, home->top, home->height);
    return window;
}

ScreenArea KeepWholeOnScreen(ScreenArea window, const std::vector<ScreenArea>& screens, std::size_t primary)
{
    if (screens.empty())
        return window;
    const ScreenArea& home = HomeOf(window, screens, primary);
    window.left = Fit(window.left, window.width, home.left, home.width);
    window.top = Fit(window.top, window.height, home.top, home.height);
    return window;
}

ScreenArea CascadeFrom(const ScreenArea& front, std::int32_t width, std::int32_t height, std::int32_t step,
                       const std::vector<ScreenArea>& screens, std::size_t primary)
{
    const auto clamped = [](std::int64_t value) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                                   std::numeric_limits<std::int32_t>::max()));
    };
    ScreenArea window{clamped(std::int64_t{front.left} + step), clamped(std::int64_t{front.top} + step), width,
                      height};
    if (screens.empty())
        return window;
    // Judged by the front window, since the stepped one's centre may already lie on a neighbouring
    // screen.
    const ScreenArea& home = HomeOf(front, screens, primary);
    // On a screen 1920 wide at 0, a left of 1220 with a width of 800 would end at 2020, so the
    // window restarts at 0.
    if (std::int64_t{window.left} + width > std::int64_t{home.left} + home.width)
        window.left = home.left;
    if (std::int64_t{window.top} + height > std::int64_t{home.top} + home.height)
        window.top = home.top;
    // Still needed where the front window hangs out past the left or top edge.
    window.left = Fit(window.left, window.width, home.left, home.width);
    window.top = Fit(window.top, window.height, home.top, home.height);
    return window;
}
