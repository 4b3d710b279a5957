#include "platform/OnScreen.h"

#include "platform/WindowShowing.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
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

// The frame a window has now around its content (none before it is framed).
QMargins DrawnFrame(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// Once framed (the window manager's frame is known a moment after the window
// is mapped): the whole frame on the available area of its screen; first,
// where `hold`, the window held to its screen with that frame. Looked for
// every 50 ms for 2 s; where `hold`, then every half second for half a
// minute more, as a window manager on a busy machine frames a window late.
// A window never framed (no window manager) counts as its own frame.
void CheckFrame(const QPointer<QWidget>& held, int tries, bool hold)
{
    constexpr int kQuickTries = 40;
    constexpr int kSlowTries = 60;
    QWidget* w = held;
    if (!w || !w->isVisible())
        return;
    if (w->frameGeometry() == w->geometry() && tries < kQuickTries + (hold ? kSlowTries : 0)) {
        QTimer::singleShot(tries < kQuickTries ? 50 : 500, w,
                           [held, tries, hold] { CheckFrame(held, tries + 1, hold); });
        return;
    }
    if (hold)
        HoldToScreen(w);
    const QRect frame = w->frameGeometry();
    const QRect placed = FrameOnScreen(frame);
    if (placed == frame)
        return;
    const QMargins margins = DrawnFrame(w);
    if (placed.size() != frame.size())
        w->resize(std::max(placed.width() - margins.left() - margins.right(), 1),
                  std::max(placed.height() - margins.top() - margins.bottom(), 1));
    w->move(placed.topLeft());
}

// A window put at the place of its content (PlaceOnScreen), not of its frame.
constexpr const char* kPlacedByContent = "sivloPlacedByContent";

// What HoldToScreen keeps on a widget it has held: the minimum and maximum
// it set, and those the widget asked for before.
constexpr const char* kHeldMinimum = "sivloHeldMinimum";
constexpr const char* kHeldMaximum = "sivloHeldMaximum";
constexpr const char* kOwnMinimum = "sivloOwnMinimum";
constexpr const char* kOwnMaximum = "sivloOwnMaximum";

// The limit the widget asked for itself: the one it has now, unless that is
// the one held here, which stands for the one it had before.
QSize OwnLimit(const QWidget* widget, const QSize& now, const char* heldKey, const char* ownKey)
{
    const QVariant held = widget->property(heldKey);
    return held.isValid() && held.toSize() == now ? widget->property(ownKey).toSize() : now;
}

// The widget's minimum no larger than `most`; so its maximum too where it
// equals the minimum (a fixed size). Its own limits where they fit.
void HoldLimits(QWidget* widget, const QSize& most)
{
    const bool heldBefore = widget->property(kHeldMinimum).isValid();
    const QSize ownMinimum = OwnLimit(widget, widget->minimumSize(), kHeldMinimum, kOwnMinimum);
    const QSize ownMaximum = OwnLimit(widget, widget->maximumSize(), kHeldMaximum, kOwnMaximum);
    const QSize minimum = ownMinimum.boundedTo(most);
    const QSize maximum(ownMaximum.width() == ownMinimum.width() ? minimum.width() : ownMaximum.width(),
                        ownMaximum.height() == ownMinimum.height() ? minimum.height() : ownMaximum.height());
    if (!heldBefore && minimum == ownMinimum && maximum == ownMaximum)
        return;
    widget->setProperty(kOwnMinimum, ownMinimum);
    widget->setProperty(kOwnMaximum, ownMaximum);
    widget->setProperty(kHeldMinimum, minimum);
    widget->setProperty(kHeldMaximum, maximum);
    if (widget->minimumSize() != minimum)
        widget->setMinimumSize(minimum);
    if (widget->maximumSize() != maximum)
        widget->setMaximumSize(maximum);
}

// The windows the window manager frames and places: not menus, tooltips and
// the like.
bool FramedKind(const QWidget* window)
{
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return !window->testAttribute(Qt::WA_DontShowOnScreen)
               && !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
    default:
        return false;
    }
}

// Holds each window as it is shown; the first time, checks its frame once
// the window manager has drawn it.
class WindowHolder : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !FramedKind(window))
            return false;
        HoldToScreen(window);
        if (!window->property(kFrameChecked).toBool()) {
            window->setProperty(kFrameChecked, true);
            QPointer<QWidget> shown(window);
            QTimer::singleShot(0, window, [shown] { CheckFrame(shown, 0, true); });
        }
        return false;
    }

private:
    static constexpr const char* kFrameChecked = "sivloFrameChecked";
};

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

QMargins FrameMargins(const QWidget* window)
{
    // (A frame read while the window manager moves a window can be out of
    // step with its content.)
    const auto drawn = [](const QWidget* w) {
        const QMargins m = DrawnFrame(w);
        return m.top() > 0 && m.left() >= 0 && m.right() >= 0 && m.bottom() >= 0 ? m : QMargins();
    };
    if (window && Shown(window) && !drawn(window).isNull())
        return drawn(window);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (Shown(w) && w->windowType() == Qt::Window && !drawn(w).isNull())
            return drawn(w);
    }
    return {0, 30, 0, 0};  // a usual title bar, before any window is framed
}

int TitleBarHeight()
{
    return FrameMargins().top();
}

QRect AvailableAreaOf(const QRect& frame)
{
    QScreen* home = QGuiApplication::screenAt(frame.center());
    if (!home) {
        std::int64_t most = 0;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect common = screen->geometry().intersected(frame);
            const std::int64_t area = common.isEmpty() ? 0 : std::int64_t{common.width()} * common.height();
            if (area > most) {
                most = area;
                home = screen;
            }
        }
    }
    if (!home)
        home = QGuiApplication::primaryScreen();
    return home ? home->availableGeometry() : QRect();
}

QSize RoomOnScreen(const QWidget* window)
{
    const QMargins margins = FrameMargins(window);
    const QRect frame = window->frameGeometry() != window->geometry()
                            ? window->frameGeometry()
                            : QRect(window->pos(), window->size()).adjusted(0, 0, margins.left() + margins.right(),
                                                                            margins.top() + margins.bottom());
    const QRect area = AvailableAreaOf(frame);
    if (area.isEmpty())
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return area.size().shrunkBy(margins).expandedTo(QSize(1, 1));
}

void HoldToScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QSize room = RoomOnScreen(window);
    auto* main = qobject_cast<QMainWindow*>(window);
    if (QWidget* content = main ? main->centralWidget() : nullptr) {
        // The bars come on top of the central widget's minimum.
        if (main->layout())
            main->layout()->activate();
        const QSize bars = (window->minimumSize() - content->minimumSize()).expandedTo(QSize(0, 0));
        HoldLimits(content, (room - bars).expandedTo(QSize(1, 1)));
        if (main->layout())
            main->layout()->activate();
    } else {
        HoldLimits(window, room);
    }
    if (window->width() > room.width() || window->height() > room.height()) {
        // A window moved before the window manager has framed it has its
        // frame put where it was moved to; a resize then would put its
        // content there instead, its title bar above the screen's top.
        QWindow* handle = window->windowHandle();
        const bool byFrame = handle && window->testAttribute(Qt::WA_Moved)
                             && !window->property(kPlacedByContent).toBool()
                             && window->frameGeometry() == window->geometry();
        const QPoint at = window->pos();
        window->resize(window->size().boundedTo(room));
        if (byFrame)
            handle->setFramePosition(at);
    }
}

void HoldWindowsOnScreen(QApplication& app)
{
    app.installEventFilter(new WindowHolder(&app));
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
    QTimer::singleShot(0, window, [held] { CheckFrame(held, 0, false); });
}

void PlaceOnScreen(QWidget* window, const QRect& content)
{
    const QMargins margins = FrameMargins(window);
    const QRect frame = FrameOnScreen(content.marginsAdded(margins));
    window->setGeometry(frame.marginsRemoved(margins));
    window->setProperty(kPlacedByContent, true);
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
