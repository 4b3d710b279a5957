#include "platform/OnScreen.h"

#include "platform/WindowShowing.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

// On the screen, not minimized, with a window of the window system.
bool Shown(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized() && window->windowHandle()
           && window->windowHandle()->handle();
}

// Holds the window's frame on the screen once it is first shown (the frame
// is known only then), and goes.
class FirstShowing : public QObject
{
public:
    explicit FirstShowing(QWidget* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            KeepFrameOnScreen(static_cast<QWidget*>(watched));
            deleteLater();
        }
        return false;
    }
};

// Once framed (the window manager's frame is known a moment after the window
// is mapped): the whole frame on the available area of its screen.
void CheckFrame(const QPointer<QWidget>& held, int tries)
{
    QWidget* w = held;
    if (!w || !w->isVisible())
        return;
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    if (frame == inner && tries < 40) {
        QTimer::singleShot(50, w, [held, tries] { CheckFrame(held, tries + 1); });
        return;
    }
    const QRect placed = FrameOnScreen(frame);
    if (placed == frame)
        return;
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    if (placed.size() != frame.size())
        w->resize(std::max(placed.width() - margins.left() - margins.right(), 1),
                  std::max(placed.height() - margins.top() - margins.bottom(), 1));
    w->move(placed.topLeft());
}

} // namespace

std::vector<ScreenArea> AvailableAreas(std::size_t& primary)
{
    std::vector<ScreenArea> areas;
    primary = 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primary = areas.size();
        const QRect r = screen->availableGeometry();
        areas.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return areas;
}

QRect FrameOnScreen(const QRect& frame)
{
    std::size_t primary = 0;
    const ScreenArea placed =
        KeepSizedOnScreen({frame.x(), frame.y(), frame.width(), frame.height()}, AvailableAreas(primary), primary);
    return {placed.left, placed.top, placed.width, placed.height};
}

int TitleBarHeight()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (Shown(w) && w->windowType() == Qt::Window) {
            const int top = w->geometry().top() - w->frameGeometry().top();
            if (top > 0)
                return top;
        }
    }
    return 30;  // a usual title bar, before any window is framed
}

QRect PlaceClear(const QRect& wanted, int titleBar, const QWidget* self, bool floating)
{
    constexpr int kClearance = 6;
    QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The title bars it must leave free, and the windows that must leave its
    // own free.
    std::vector<QRect> bars, over;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == self || !Shown(w) || (w->windowType() != Qt::Window && w->windowType() != Qt::Tool))
            continue;
        // With a margin: a frame not drawn yet is measured without its
        // borders.
        const QRect frame = w->frameGeometry().adjusted(-kClearance, -kClearance, kClearance, kClearance);
        bars.emplace_back(frame.left(), frame.top(), frame.width(), std::max(titleBar, 1) + 2 * kClearance);
        if (!floating && WindowShowing::IsFloating(w))
            over.push_back(frame);
    }
    const auto clear = [&](const QRect& r) {
        const QRect mine(r.left(), r.top(), r.width(), std::max(titleBar, 1));
        return std::none_of(bars.begin(), bars.end(), [&](const QRect& bar) { return r.intersects(bar); })
               && std::none_of(over.begin(), over.end(), [&](const QRect& f) { return mine.intersects(f); });
    };
    const auto inside = [&](QRect r) {
        if (area.isEmpty())
            return r;
        r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width() + 1)));
        r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height() + 1)));
        return r;
    };
    // Where it was meant to go, when nothing is in the way (its own
    // screen rules then apply as ever).
    if (clear(wanted))
        return wanted;
    const QRect first = inside(wanted);
    if (clear(first))
        return first;
    // The nearest clear place: the candidates are the places just beside,
    // above or below each title bar and window in the way.
    std::vector<QRect> candidates;
    const auto add = [&](int left, int top) { candidates.push_back(inside(QRect(QPoint(left, top), wanted.size()))); };
    for (const std::vector<QRect>* list : {&bars, &over}) {
        for (const QRect& r : *list) {
            add(r.right() + 1, first.top());
            add(r.left() - wanted.width(), first.top());
            add(first.left(), r.bottom() + 1);
            add(first.left(), r.top() - wanted.height());
            add(r.right() + 1, r.bottom() + 1);
            add(r.left() - wanted.width(), r.bottom() + 1);
        }
    }
    const auto distance = [&](const QRect& r) {
        return std::abs(r.left() - first.left()) + std::abs(r.top() - first.top());
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const QRect& a, const QRect& b) { return distance(a) < distance(b); });
    for (const QRect& r : candidates)
        if (clear(r))
            return r;
    return first;
}

void KeepFrameOnScreen(QWidget* window)
{
    if (!window)
        return;
    QPointer<QWidget> held(window);
    QTimer::singleShot(0, window, [held] { CheckFrame(held, 0); });
}

void PlaceOnScreen(QWidget* window, const QRect& content)
{
    const int titleBar = TitleBarHeight();
    const QRect frame = FrameOnScreen(content.adjusted(0, -titleBar, 0, 0));
    window->setGeometry(frame.adjusted(0, titleBar, 0, 0));
    if (window->isVisible())
        KeepFrameOnScreen(window);
    else
        new FirstShowing(window);
}

QPoint CascadedPlace(const QRect& front, const QSize& frame)
{
    std::size_t primary = 0;
    const ScreenArea placed = CascadeFrom({front.x(), front.y(), front.width(), front.height()}, frame.width(),
                                          frame.height(), TitleBarHeight(), AvailableAreas(primary),
                                          primary);
    return {placed.left, placed.top};
}
