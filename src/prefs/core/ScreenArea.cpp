#include "prefs/core/ScreenArea.h"

#include <algorithm>

namespace {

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
    return width > 0 && height > 0 ? width * height : 0;
}

bool Holds(const ScreenArea& area, std::int64_t x, std::int64_t y)
{
    return x >= area.left && x < std::int64_t{area.left} + area.width && y >= area.top &&
           y < std::int64_t{area.top} + area.height;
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
    const std::int64_t centreX = std::int64_t{window.left} + window.width / 2;
    const std::int64_t centreY = std::int64_t{window.top} + window.height / 2;
    const ScreenArea* home = nullptr;
    std::int64_t most = 0;
    for (const ScreenArea& screen : screens) {
        if (Holds(screen, centreX, centreY)) {
            home = &screen;
            break;
        }
        if (const std::int64_t area = OverlapArea(window, screen); area > most) {
            most = area;
            home = &screen;
        }
    }
    if (!home)
        home = &screens[primary < screens.size() ? primary : 0];
    window.left = Fit(window.left, window.width, home->left, home->width);
    window.top = Fit(window.top, window.height, home->top, home->height);
    return window;
}
