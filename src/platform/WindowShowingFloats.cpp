// The floating windows (Statistics, Find & Replace) kept over the program's
// other windows and under other programs' windows.

#include "platform/WindowShowing.h"
#include "platform/WindowShowingFloats.h"

#include "errors/GuardedHandler.h"
#include "platform/X11Server.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace WindowShowing {

namespace {

xcb_window_t Root(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_NONE;
}

// The window manager's stacking of the windows it manages, back to front;
// empty without a window manager (none names its check window).
std::vector<xcb_window_t> ManagerStacking()
{
    std::vector<xcb_window_t> windows;
    xcb_connection_t* connection = X11Server::Connection();
    if (!connection)
        return windows;
    const xcb_window_t root = Root(connection);
    for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING"}) {
        const xcb_atom_t property = X11Server::Atom(connection, name);
        if (property == XCB_NONE)
            return {};
        constexpr std::uint32_t kMostWindows = 4096;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, kMostWindows), nullptr);
        windows.clear();
        if (reply && reply->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        if (windows.empty())
            return {};
    }
    return windows;
}

// WM_TRANSIENT_FOR set to the root window: transient for the whole group
// (the convention window managers follow; Qt names its group leader there,
// a window no manager shows, which openbox takes for no parent at all, so
// that the window fell behind the document window clicked last). Written
// again, it makes the window manager count the group's windows shown since
// among those it floats over.
void MakeTransientForGroup(QWindow* window)
{
    xcb_connection_t* connection = X11Server::Connection();
    if (!connection || !window->handle())
        return;
    const xcb_window_t root = Root(connection);
    if (root == XCB_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &root);
    xcb_flush(connection);
}

bool OnScreen(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized() && window->windowHandle()
           && window->windowHandle()->handle();
}

// The floating windows; it lives as long as the application object.
class Floats : public QObject, public QAbstractNativeEventFilter
{
public:
    // Made with the first floating window.
    static Floats* Get(bool make)
    {
        static QPointer<Floats> floats;
        if (!floats && make && qApp) {
            floats = new Floats(qApp);
            qApp->installEventFilter(floats);
            qApp->installNativeEventFilter(floats);
        }
        return floats;
    }

    ~Floats() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    void Add(QWidget* window)
    {
        std::erase_if(floats_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        if (!Has(window))
            floats_.emplace_back(window);
    }

    bool Has(const QWidget* window) const
    {
        return std::find(floats_.begin(), floats_.end(), window) != floats_.end();
    }

    // The floats are checked once the event loop has carried out what was
    // just asked (a burst of stacking changes checked once). `afresh`: the
    // program has put a window in front, a new reason to raise the floats
    // over it.
    void Kick(bool afresh)
    {
        if (afresh)
            tries_ = 0;
        if (floats_.empty())
            return;
        if (!checkTimer_) {
            checkTimer_ = new QTimer(this);
            checkTimer_->setSingleShot(true);
            checkTimer_->setInterval(kCheckMs);
            connect(checkTimer_, &QTimer::timeout, this,
                    [this] { GuardedHandler("WindowShowing.Floats", [this] { CheckFloats(); }); });
        }
        if (!checkTimer_->isActive())
            checkTimer_->start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window shown is mapped a moment later: the floats stay over it.
        if (event->type() == QEvent::Show && !floats_.empty())
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                Kick(false);
        return false;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !message || floats_.empty())
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* connection = X11Server::Connection();
        if (connection && notify->window == Root(connection)
            && notify->atom == X11Server::Atom(connection, "_NET_CLIENT_LIST_STACKING"))
            Kick(false);
        return false;
    }

private:
    explicit Floats(QObject* parent) : QObject(parent) {}

    static constexpr int kCheckMs = 30;
    // A float found under a window of the program is raised again no more
    // often than this (the window manager restacks it a moment later).
    static constexpr int kRaiseAgainMs = 250;
    // The checks that find a float not in its place yet, from the moment
    // the floats were last in place or a window was put in front: past
    // them the window manager's stacking is taken as it is (a manager that
    // refuses would otherwise be asked, and the program woken, for as long
    // as it runs).
    static constexpr int kMostTries = 8;

    // The program's windows that a floating window stays over: shown ones
    // of their own kind, neither floating nor a box.
    bool OverAFloat(const std::vector<xcb_window_t>& stacking, std::ptrdiff_t floatAt) const
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowType() != Qt::Window || !OnScreen(w) || Has(w) || w->testAttribute(Qt::WA_DontShowOnScreen))
                continue;
            const auto at = std::find(stacking.begin(), stacking.end(), static_cast<xcb_window_t>(w->winId()));
            if (at != stacking.end() && at - stacking.begin() > floatAt)
                return true;
        }
        return false;
    }

    void CheckFloats()
    {
        const std::vector<xcb_window_t> stacking = ManagerStacking();
        if (stacking.empty())
            return;
        bool again = false;
        for (const QPointer<QWidget>& f : floats_) {
            if (!OnScreen(f))
                continue;
            const auto at = std::find(stacking.begin(), stacking.end(), static_cast<xcb_window_t>(f->winId()));
            if (at == stacking.end()) {
                again = true;  // not managed yet
                continue;
            }
            if (!OverAFloat(stacking, at - stacking.begin()))
                continue;
            if (tries_ < kMostTries && (!lastRaise_.isValid() || lastRaise_.elapsed() > kRaiseAgainMs)) {
                lastRaise_.start();
                MakeTransientForGroup(f->windowHandle());
                f->raise();
            }
            again = true;
        }
        if (!again) {
            tries_ = 0;
            return;
        }
        tries_ = std::min(tries_ + 1, kMostTries);
        if (tries_ < kMostTries)
            checkTimer_->start(kCheckMs * 3);
    }

    std::vector<QPointer<QWidget>> floats_;
    QElapsedTimer lastRaise_;
    int tries_ = 0;
    QTimer* checkTimer_ = nullptr;
};

} // namespace

void KeepFloatsOver()
{
    if (Floats* floats = Floats::Get(false))
        floats->Kick(true);
}

void FloatOverTheProgram(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    // Its parent is made the program's whole group each time Qt has mapped
    // the window: Qt writes its own choice at every showing, after it has
    // told that the window becomes visible (hence the queued call).
    window->winId();
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    if (Floats* floats = Floats::Get(true))
        floats->Add(window);
    QObject::connect(handle, &QWindow::visibleChanged, window, [handle](bool visible) {
        if (visible)
            QMetaObject::invokeMethod(handle, [handle] {
                MakeTransientForGroup(handle);
                KeepFloatsOver();
            }, Qt::QueuedConnection);
    });
}

bool IsFloating(const QWidget* window)
{
    const Floats* floats = Floats::Get(false);
    return floats && floats->Has(window);
}

} // namespace WindowShowing
