#include "platform/WindowShowing.h"

#include "errors/GuardedHandler.h"
#include "platform/X11Server.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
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

// Qt writes a window's start state for the window manager (ICCCM's WM_HINTS)
// when the program minimizes the window, and not when the window manager
// restores it: a window the user minimized and restored, hidden by the
// program afterwards (the iconized mode), came back minimized at its next
// showing. A hidden window starts normal (before Qt maps it again, also
// where it takes a minimized one back).
void StartNormal(QWidget* window)
{
    xcb_connection_t* connection = X11Server::Connection();
    if (!connection || !window->windowHandle() || !window->windowHandle()->handle())
        return;  // never shown: Qt writes its start state afresh
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr std::uint32_t kWords = 9;  // flags, input, initial state, ...
    constexpr std::uint32_t kStateHint = 1U << 1;
    constexpr std::uint32_t kNormalState = 1;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWords), nullptr);
    if (!reply)
        return;
    std::array<std::uint32_t, kWords> hints{};
    const int length = reply->format == 32 ? xcb_get_property_value_length(reply) : 0;
    const auto words = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)) / 4, kWords);
    std::memcpy(hints.data(), xcb_get_property_value(reply), words * 4);
    std::free(reply);
    if (words < 3 || ((hints[0] & kStateHint) && hints[2] == kNormalState))
        return;
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        static_cast<std::uint32_t>(words), hints.data());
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

// The window system has put the window on the screen.
bool Exposed(const QWidget* window)
{
    return window->windowHandle() && window->windowHandle()->isExposed();
}

// `box` stands over `window`: its parent is `window` or a window over it.
bool StandsOver(const QWidget* box, const QWidget* window)
{
    for (const QWidget* below = box->parentWidget(); below; below = below->parentWidget()) {
        below = below->window();
        if (below == window)
            return true;
    }
    return false;
}

// The record and the floating windows. It lives as long as the application
// object.
class Owner : public QObject, public QAbstractNativeEventFilter
{
public:
    static Owner* Get()
    {
        static QPointer<Owner> owner;
        if (!owner && qApp) {
            owner = new Owner(qApp);
            qApp->installEventFilter(owner);
            qApp->installNativeEventFilter(owner);
        }
        return owner;
    }

    ~Owner() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    // `window` is shown in front.
    void PutInFront(QWidget* window)
    {
        First(window);
        if (!floats_.empty())
            Kick();
    }

    // `window`, put in front, is asked to be active: at once when it is on
    // the screen, else once it is there. Qt would ask for a window not on
    // the screen yet once it is, however late: a window manager held up
    // mapped and activated the windows made in a row, then carried out
    // their late requests, making the older windows active again after the
    // newest. So a window still waiting is not asked for once another one
    // has been, unless that one is its own box (the window manager gives
    // the keys back to the window a box stood over as the box goes).
    void AskToActivate(QWidget* window)
    {
        coming_ = window;
        std::erase_if(waiting_, [window](const QPointer<QWidget>& w) { return !w || !StandsOver(window, w); });
        if (Exposed(window))
            window->activateWindow();
        else
            waiting_.emplace_back(window);
    }

    std::vector<QWidget*> Order()
    {
        std::erase_if(order_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        std::vector<QWidget*> order;
        for (const QPointer<QWidget>& w : order_)
            order.push_back(w);
        return order;
    }

    void Watch(QObject* context, std::function<void(QWidget*)> changed)
    {
        watchers_.push_back({context, std::move(changed)});
    }

    void AddFloat(QWidget* window)
    {
        std::erase_if(floats_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        if (!IsFloat(window))
            floats_.emplace_back(window);
    }

    bool IsFloat(const QWidget* window) const
    {
        return std::find(floats_.begin(), floats_.end(), window) != floats_.end();
    }

    // The floats are checked once the event loop has carried out what was
    // just asked (a burst of stacking changes checked once).
    void Kick()
    {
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
        if (event->type() == QEvent::Expose)
            ActivateIfWaiting(watched);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (widget->isWindow())
                Activated(widget);
            break;
        case QEvent::Hide:
            if (widget->isWindow()) {
                std::erase(waiting_, widget);
                KeepFocusOf(widget);
            }
            break;
        case QEvent::FocusIn:
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason
                && !widget->window()->isVisible())
                FocusMovedWhileHidden(widget->window());
            break;
        case QEvent::Show:
            if (widget->isWindow()) {
                GiveBackFocusOf(widget);
                // Mapped a moment later: the floating windows stay over it.
                if (!floats_.empty())
                    Kick();
            }
            break;
        default:
            break;
        }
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
            Kick();
        return false;
    }

private:
    explicit Owner(QObject* parent) : QObject(parent) {}

    static constexpr int kCheckMs = 30;
    // A float found under a window of the program is raised again no more
    // often than this (the window manager restacks it a moment later).
    static constexpr int kRaiseAgainMs = 250;

    void First(QWidget* window)
    {
        QWidget* before = order_.empty() ? nullptr : order_.front().data();
        std::erase_if(order_, [window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
        order_.insert(order_.begin(), QPointer<QWidget>(window));
        if (window == before)
            return;
        std::erase_if(watchers_, [](const Watcher& watcher) { return !watcher.context; });
        // A copy: a watcher may add another.
        const std::vector<Watcher> watchers = watchers_;
        for (const Watcher& watcher : watchers)
            if (watcher.context)
                watcher.changed(window);
    }

    void ActivateIfWaiting(QObject* exposed)
    {
        const auto at = std::find_if(waiting_.begin(), waiting_.end(), [exposed](const QPointer<QWidget>& w) {
            return w && w->windowHandle() == exposed && Exposed(w);
        });
        if (at == waiting_.end())
            return;
        QWidget* window = *at;
        waiting_.erase(at);
        window->activateWindow();
    }

    // The window system made `window` active. The window manager carries
    // the activations out in the order they reach it, and the program hears
    // of them a moment later: one that comes while the window the program
    // put in front since is not on the screen yet was asked for before it
    // (a window made just before, the one under a closing dialog). A hidden
    // window (the iconized mode hides the documents, and the window manager
    // activates the next as each goes) is not the one the user sees in
    // front.
    void Activated(QWidget* window)
    {
        if (!window->isVisible())
            return;
        QWidget* coming = coming_;
        if (coming && coming != window && coming->isVisible() && !coming->isMinimized() && !Exposed(coming))
            return;
        coming_ = nullptr;
        First(window);
    }

    // The program's windows that a floating window stays over: shown ones
    // of their own kind, neither floating nor a box.
    bool OverAFloat(const std::vector<xcb_window_t>& stacking, std::ptrdiff_t floatAt) const
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowType() != Qt::Window || !OnScreen(w) || IsFloat(w) || w->testAttribute(Qt::WA_DontShowOnScreen))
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
            if (!lastRaise_.isValid() || lastRaise_.elapsed() > kRaiseAgainMs) {
                lastRaise_.start();
                MakeTransientForGroup(f->windowHandle());
                f->raise();
            }
            again = true;
        }
        if (again)
            checkTimer_->start(kCheckMs * 3);
    }

    // A window the program hides keeps the control that has its keys. The
    // window system may still activate the window once it is hidden (the
    // X server's focus given back as a menu lets go of the keyboard, when
    // the menu's command hid the window): Qt then hands the keys to the
    // first control that takes them, the hidden text area being unable to,
    // and the window came back with its keys in a hidden scroll bar.
    void KeepFocusOf(QWidget* window)
    {
        std::erase_if(kept_, [window](const KeptFocus& kept) { return !kept.window || kept.window == window; });
        if (window->isVisible() || !window->focusWidget())
            return;  // minimized, or nothing to keep
        kept_.push_back({window, window->focusWidget(), false});
    }

    void FocusMovedWhileHidden(QWidget* window)
    {
        for (KeptFocus& kept : kept_)
            if (kept.window == window)
                kept.moved = true;
    }

    void GiveBackFocusOf(QWidget* window)
    {
        const auto at = std::find_if(kept_.begin(), kept_.end(),
                                     [window](const KeptFocus& kept) { return kept.window == window; });
        if (at == kept_.end())
            return;
        const KeptFocus kept = *at;
        kept_.erase(at);
        QWidget* control = kept.control;
        if (kept.moved && control && control->window() == window && control->isEnabled()
            && window->focusWidget() != control)
            control->setFocus(Qt::ActiveWindowFocusReason);
    }

    struct KeptFocus
    {
        QPointer<QWidget> window;
        QPointer<QWidget> control;
        // Taken from it while the window was hidden.
        bool moved = false;
    };
    struct Watcher
    {
        QPointer<QObject> context;
        std::function<void(QWidget*)> changed;
    };
    std::vector<QPointer<QWidget>> order_;
    // The window put in front last with the keys asked for, until the
    // window system has made a window active.
    QPointer<QWidget> coming_;
    // Asked to be active, not on the screen yet.
    std::vector<QPointer<QWidget>> waiting_;
    std::vector<Watcher> watchers_;
    std::vector<QPointer<QWidget>> floats_;
    std::vector<KeptFocus> kept_;
    QElapsedTimer lastRaise_;
    QTimer* checkTimer_ = nullptr;
};

} // namespace

void ShowRaised(QWidget* window)
{
    if (!window)
        return;
    // A minimized window that is only shown and raised stays minimized (the
    // window manager keeps it iconic, and an activation waits for a map that
    // never comes): its minimized state goes first. The state Qt keeps for
    // a hidden window counts too: shown again, it would be mapped iconic.
    if (!window->isVisible())
        StartNormal(window);
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    if (Owner* owner = Owner::Get())
        owner->PutInFront(window);
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    ShowRaised(window);
    if (Owner* owner = Owner::Get())
        owner->AskToActivate(window);
    else
        window->activateWindow();
}

void ShowWithoutKeys(QWidget* window)
{
    if (!window)
        return;
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    window->raise();
    if (Owner* owner = Owner::Get())
        owner->PutInFront(window);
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
    if (Owner* owner = Owner::Get())
        owner->AddFloat(window);
    QObject::connect(handle, &QWindow::visibleChanged, window, [handle](bool visible) {
        if (visible)
            QMetaObject::invokeMethod(handle, [handle] {
                MakeTransientForGroup(handle);
                if (Owner* owner = Owner::Get())
                    owner->Kick();
            }, Qt::QueuedConnection);
    });
}

void NoteInFront(QWidget* window)
{
    if (Owner* owner = Owner::Get(); owner && window)
        owner->PutInFront(window);
}

bool IsFloating(const QWidget* window)
{
    const Owner* owner = Owner::Get();
    return owner && owner->IsFloat(window);
}

std::vector<QWidget*> FrontOrder()
{
    Owner* owner = Owner::Get();
    return owner ? owner->Order() : std::vector<QWidget*>();
}

void WatchFront(QObject* context, std::function<void(QWidget*)> changed)
{
    if (Owner* owner = Owner::Get(); owner && context && changed)
        owner->Watch(context, std::move(changed));
}

} // namespace WindowShowing
