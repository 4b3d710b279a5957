#include "platform/OnScreen.h"

#include "platform/WindowShowing.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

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
            WindowShowing::KeepFrameOnScreen(static_cast<QWidget*>(watched));
            deleteLater();
        }
        return false;
    }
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

void PlaceOnScreen(QWidget* window, const QRect& content)
{
    const int titleBar = WindowShowing::TitleBarHeight();
    const QRect frame = FrameOnScreen(content.adjusted(0, -titleBar, 0, 0));
    window->setGeometry(frame.adjusted(0, titleBar, 0, 0));
    if (window->isVisible())
        WindowShowing::KeepFrameOnScreen(window);
    else
        new FirstShowing(window);
}

QPoint CascadedPlace(const QRect& front, const QSize& frame)
{
    std::size_t primary = 0;
    const ScreenArea placed = CascadeFrom({front.x(), front.y(), front.width(), front.height()}, frame.width(),
                                          frame.height(), WindowShowing::TitleBarHeight(), AvailableAreas(primary),
                                          primary);
    return {placed.left, placed.top};
}
