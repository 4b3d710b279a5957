#include "platform/WindowShowing.h"

#include "errors/GuardedHandler.h"
#include "platform/OnScreen.h"
#include "platform/X11Server.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace WindowShowing {

namespace {

using X11Server::Atom;

xcb_window_t Root(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_NONE;
}

// A property that holds window ids (WINDOW), in its order.
std::vector<xcb_window_t> Windows(xcb_connection_t* connection, xcb_window_t on, xcb_atom_t property)
{
    std::vector<xcb_window_t> windows;
    if (property == XCB_NONE)
        return windows;
    constexpr std::uint32_t kMostWindows = 4096;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, on, property, XCB_ATOM_WINDOW, 0, kMostWindows), nullptr);
    if (!reply)
        return windows;
    if (reply->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

// What the window manager shows: its stacking of the windows it manages
// (back to front) and the active one. Without a window manager (none names
// its check window) the stacking is empty: there is nothing to hold up.
struct ManagerView
{
    std::vector<xcb_window_t> stacking;
    xcb_window_t active = XCB_NONE;
    bool managed = false;

    int IndexOf(xcb_window_t window) const
    {
        const auto at = std::find(stacking.begin(), stacking.end(), window);
        return at == stacking.end() ? -1 : static_cast<int>(at - stacking.begin());
    }
};

ManagerView ReadManagerView()
{
    ManagerView view;
    xcb_connection_t* connection = X11Server::Connection();
    if (!connection)
        return view;
    const xcb_window_t root = Root(connection);
    view.managed = !Windows(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK")).empty();
    if (!view.managed)
        return view;
    view.stacking = Windows(connection, root, Atom(connection, "_NET_CLIENT_LIST_STACKING"));
    const std::vector<xcb_window_t> active = Windows(connection, root, Atom(connection, "_NET_ACTIVE_WINDOW"));
    view.active = active.empty() ? XCB_NONE : active.front();
    return view;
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

// Every key the user types goes to the program, reported to `window`,
// whichever window has the X server's focus (the dialog leaving the screen,
// the window manager's own): an active grab of the keyboard on `window`,
// which must be on the screen. False when the server refused it (another
// program holds the keyboard).
bool GrabKeys(QWidget* window)
{
    xcb_connection_t* connection = X11Server::Connection();
    if (!connection || !window->windowHandle() || !window->windowHandle()->handle())
        return false;
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, static_cast<xcb_window_t>(window->winId()), XCB_CURRENT_TIME,
                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return grabbed;
}

void UngrabKeys()
{
    if (xcb_connection_t* connection = X11Server::Connection()) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}

bool OnScreen(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized() && window->windowHandle()
           && window->windowHandle()->handle();
}

xcb_window_t Id(const QWidget* window)
{
    return static_cast<xcb_window_t>(window->winId());
}

// The one owner. It lives as long as the application object.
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

    // The program puts `window` in front with the keys (`box`: a box that
    // must be answered).
    // `asked`: the window's activation was asked for already; else the first
    // check that finds it on the screen asks at once, the time the owner
    // insists counted from then (the map waited for no longer than keys are
    // held for a window that never comes).
    void Front(QWidget* window, bool takesHeldKeys = true, bool asked = true)
    {
        front_ = window;
        agreedAt_.invalidate();
        insistUntil_ = QDeadlineTimer(asked ? kInsistMs : kMostHoldingMs);
        if (asked)
            lastAsk_.start();
        else
            lastAsk_.invalidate();
        if (holding_ && !keysFor_ && takesHeldKeys)
            keysFor_ = window;
        Kick();
    }

    void TookKeys(QWidget* box) { box_ = box; }

    void WatchPresses(QObject* context, std::function<void(QWidget*)> pressed)
    {
        pressWatchers_.push_back({context, std::move(pressed)});
    }

    void AddFloat(QWidget* window)
    {
        floats_.erase(std::remove(floats_.begin(), floats_.end(), nullptr), floats_.end());
        if (std::find(floats_.begin(), floats_.end(), window) == floats_.end())
            floats_.emplace_back(window);
    }

    bool IsFloat(const QWidget* window) const
    {
        return std::find(floats_.begin(), floats_.end(), window) != floats_.end();
    }

    const std::vector<QPointer<QWidget>>& Floats() const { return floats_; }

    // The dialog the user answers leaves the screen: until the window that
    // takes the keys next has them, the keyboard is the program's. Left to
    // the window manager, the X server's focus went from the dialog, once it
    // was off the screen, to no window at all (the window manager's own)
    // before a window of the program: a key typed then reached no program.
    void KeysStayWithTheProgram(QWidget* leaving)
    {
        // Qt destroys the dialog's X window as it closes: keys the X server
        // reported to it before the grab below, and that the program reads
        // only after (a busy machine), would reach no window of the program.
        goneWindow_ = static_cast<xcb_window_t>(leaving->internalWinId());
        QWidget* under = leaving->parentWidget() ? leaving->parentWidget()->window() : nullptr;
        // A list the dialog has open (its completer's names) holds the
        // keyboard, and lets go of it as it closes after the answer: that
        // would end the program's hold too.
        for (int n = 0; n < 8 && QApplication::activePopupWidget(); ++n)
            QApplication::activePopupWidget()->hide();
        if (!grabbed_ && under && OnScreen(under) && under != leaving && GrabKeys(under)) {
            grabbed_ = true;
            grabbedOn_ = under;
            grabbedSince_.start();
        }
    }

    void Hold(QWidget* closing, bool handOverSoon)
    {
        if (!holding_) {
            holding_ = true;
            keysFor_ = nullptr;
            held_.clear();
            holdingSince_.start();
        }
        if (closing)
            closing_ = closing;
        // The window that takes the keys comes in the same turn of the event
        // loop (File > Open's new window) or not at all.
        if (handOverSoon)
            QTimer::singleShot(0, this, [this] {
                if (holding_ && !keysFor_)
                    Release(QApplication::activeWindow());
            });
        Kick();
    }

    // A check once the event loop has carried out what was just asked.
    void Kick()
    {
        if (!checkTimer_) {
            checkTimer_ = new QTimer(this);
            checkTimer_->setSingleShot(true);
            connect(checkTimer_, &QTimer::timeout, this,
                    [this] { GuardedHandler("WindowShowing.Check", [this] { Check(); }); });
        }
        if (!checkTimer_->isActive())
            checkTimer_->start(kCheckMs);
    }

    // Qt has seen the window system put the window on the screen. An
    // activation asked for before is carried out by Qt only once it has
    // (when the window manager maps the window), however late: by then the
    // program may have put another window in front (a second new window
    // made at once), which that late activation would take the keys and the
    // front from, the window manager carrying the requests out in the order
    // they reach it. The owner asks for a window only once it is mapped.
    static bool Mapped(const QWidget* window)
    {
        return window->windowHandle() && window->windowHandle()->isExposed();
    }

    static void Ask(QWidget* window)
    {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (holding_ && event->spontaneous())
                return HoldKey(watched, static_cast<QKeyEvent*>(event));
            if (type == QEvent::KeyPress && event->spontaneous())
                UserActed(watched);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (event->spontaneous()) {
                if (holding_)
                    Release(keysFor_ ? keysFor_.data() : QApplication::activeWindow());
                UserActed(watched);
            }
            break;
        case QEvent::WindowActivate:
            if (holding_ && keysFor_ && watched == keysFor_.data())
                QTimer::singleShot(0, this, [this] {
                    if (holding_ && keysFor_ && keysFor_->isActiveWindow())
                        Release(keysFor_);
                });
            break;
        case QEvent::Hide:
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                KeepKeysOf(widget);
            // A box that took the keys closes: they go back to the window it
            // stood over, whatever the window manager focuses instead.
            if (watched == box_.data() && box_ && box_->isWindow()) {
                QWidget* under = box_->parentWidget() ? box_->parentWidget()->window() : nullptr;
                box_ = nullptr;
                if (under && OnScreen(under) && !QApplication::activeModalWidget()) {
                    QPointer<QWidget> back(under);
                    QTimer::singleShot(0, this, [this, back] {
                        // Not while keys wait for a window the answer is
                        // bringing (File > Open's).
                        if (back && OnScreen(back) && !QApplication::activeModalWidget() && !holding_
                            && (!front_ || !OnScreen(front_))) {
                            Ask(back);
                            Front(back, false);
                        }
                    });
                }
            }
            break;
        case QEvent::FocusIn:
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
                if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->window()->isVisible())
                    KeysMovedWhileHidden(widget->window());
            break;
        case QEvent::Show:
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
                GiveBackKeysOf(widget);
                // Another window of its own shown after the front one (the
                // Preferences window, the About box) is in front by right.
                const Qt::WindowType kind = widget->windowType();
                if (front_ && widget != front_.data() && !widget->parentWidget() && !IsFloat(widget)
                    && (kind == Qt::Window || kind == Qt::Dialog))
                    front_ = nullptr;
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
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7F;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            RedirectKeyOfGoneWindow(reinterpret_cast<xcb_key_press_event_t*>(event));
            return false;
        }
        if (type != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* connection = X11Server::Connection();
        if (!connection || notify->window != Root(connection))
            return false;
        if (notify->atom == Atom(connection, "_NET_ACTIVE_WINDOW")
            || notify->atom == Atom(connection, "_NET_CLIENT_LIST_STACKING"))
            Kick();
        return false;
    }

private:
    explicit Owner(QObject* parent) : QObject(parent) {}

    // A key the X server reported to the dialog that has closed since is the
    // user's key all the same: it is reported to a window of the program
    // instead (the one the keys are held for, else the active one, else the
    // one they were grabbed on), where Qt delivers it as any key, to
    // be held for the window to come or to reach the window that has the
    // keys. Left alone while a window of the program has that identifier.
    void RedirectKeyOfGoneWindow(xcb_key_press_event_t* key)
    {
        if (goneWindow_ == XCB_NONE || key->event != goneWindow_)
            return;
        const QWidgetList windows = QApplication::topLevelWidgets();
        // internalWinId: asking a window never shown for its X window would make one.
        if (std::any_of(windows.begin(), windows.end(), [this](const QWidget* w) {
                return static_cast<xcb_window_t>(w->internalWinId()) == goneWindow_;
            }))
            return;
        for (QWidget* standIn : {keysFor_.data(), QApplication::activeWindow(), grabbedOn_.data()}) {
            if (standIn && standIn->internalWinId() != 0) {
                key->event = Id(standIn);
                key->child = XCB_NONE;
                return;
            }
        }
    }

    // How long the program insists on a window it put in front that the
    // window manager has not shown so yet, how long it holds it once shown
    // (a second click of a double-click comes within that), how often it
    // looks and asks again.
    static constexpr int kInsistMs = 4000;
    static constexpr int kHoldMarginMs = 300;
    static constexpr int kCheckMs = 30;
    static constexpr int kAskAgainMs = 250;
    // Keys are held for a window that never comes no longer than this, and
    // the keyboard kept from the other programs no longer than that.
    static constexpr int kMostHoldingMs = 10000;
    static constexpr int kMostGrabMs = 5000;

    int HoldMs() const
    {
        return QGuiApplication::styleHints()->mouseDoubleClickInterval() + kHoldMarginMs;
    }

    // The user pressed a key or a button in one of the program's windows:
    // told to those who watch, and in a window other than the one put in
    // front, they work there now.
    void UserActed(QObject* watched)
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return;
        std::erase_if(pressWatchers_, [](const PressWatcher& watcher) { return !watcher.context; });
        // A copy: a watcher may add another.
        const std::vector<PressWatcher> watchers = pressWatchers_;
        for (const PressWatcher& watcher : watchers)
            if (watcher.context)
                watcher.pressed(widget);
        if (!front_)
            return;
        QWidget* window = widget->window();
        if (window != front_.data() && !IsFloat(window))
            front_ = nullptr;
    }

    // A window the program hides keeps the control that has its keys. The
    // window system may still activate the window once it is hidden (the
    // X server's focus given back as a menu lets go of the keyboard, when
    // the menu's command hid the window): Qt then hands the keys to the
    // first control that takes them, the hidden text area being unable to,
    // and the window came back with its keys in a hidden scroll bar.
    void KeepKeysOf(QWidget* window)
    {
        std::erase_if(keptKeys_, [window](const KeptKeys& kept) { return !kept.window || kept.window == window; });
        if (window->isVisible() || !window->focusWidget())
            return;  // minimized, or nothing to keep
        keptKeys_.push_back({window, window->focusWidget(), false});
    }

    void KeysMovedWhileHidden(QWidget* window)
    {
        for (KeptKeys& kept : keptKeys_)
            if (kept.window == window)
                kept.moved = true;
    }

    void GiveBackKeysOf(QWidget* window)
    {
        const auto at = std::find_if(keptKeys_.begin(), keptKeys_.end(),
                                     [window](const KeptKeys& kept) { return kept.window == window; });
        if (at == keptKeys_.end())
            return;
        const KeptKeys kept = *at;
        keptKeys_.erase(at);
        QWidget* control = kept.control;
        if (kept.moved && control && control->window() == window && control->isEnabled()
            && window->focusWidget() != control)
            control->setFocus(Qt::ActiveWindowFocusReason);
    }

    bool HoldKey(QObject* watched, QKeyEvent* key)
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWindow* target = qobject_cast<QWindow*>(watched);
        if (!widget && !target)
            return false;
        QWidget* window = widget ? widget->window() : nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!window && w->windowHandle() == target)
                window = w;
        if (keysFor_ && window == keysFor_.data() && keysFor_->isActiveWindow()) {
            // The window has the keys: what was held goes first.
            Release(keysFor_);
            return false;
        }
        if (holdingSince_.elapsed() > kMostHoldingMs) {
            Release(QApplication::activeWindow());
            return false;
        }
        if (key->type() == QEvent::ShortcutOverride) {
            // Taken as a key for the window it belongs to, not a shortcut of
            // the window it reached by chance.
            key->accept();
            return true;
        }
        // Kept whether it reached a control or a window of the program (a
        // popup that held the keyboard, the completer of the dialog's file
        // name among them): it is the user's key for the window to come.
        held_.push_back(std::unique_ptr<QKeyEvent>(key->clone()));
        return true;
    }

    void Release(QWidget* to)
    {
        holding_ = false;
        EndGrab();
        std::vector<std::unique_ptr<QKeyEvent>> held = std::move(held_);
        held_.clear();
        keysFor_ = nullptr;
        if (closing_)
            closing_->deleteLater();
        closing_ = nullptr;
        // The control with the keys in that window (a window that has just
        // become active may not have named its focus child yet).
        QWidget* receiver = nullptr;
        if (to) {
            QWidget* focus = QApplication::focusWidget();
            receiver = focus && focus->window() == to ? focus : to->focusWidget();
            if (!receiver && to->isActiveWindow())
                receiver = focus;
            if (!receiver)
                receiver = to;
        }
        QPointer<QWidget> alive(receiver);
        for (std::unique_ptr<QKeyEvent>& key : held) {
            if (!alive)
                break;
            QCoreApplication::sendEvent(alive, key.get());
        }
    }

    void EndGrab()
    {
        if (grabbed_)
            UngrabKeys();
        grabbed_ = false;
    }

    // The window manager's stacking and active window against what the
    // program asked for.
    void Check()
    {
        const ManagerView view = ReadManagerView();
        bool again = false;
        // The rest of the desktop waits no longer for a window that does not
        // come: the keys typed from now on go where the X server sends them.
        if (grabbed_ && grabbedSince_.elapsed() > kMostGrabMs)
            EndGrab();
        if (holding_ && holdingSince_.elapsed() > kMostHoldingMs)
            Release(QApplication::activeWindow());
        if (holding_)
            again = true;
        if (view.managed) {
            again = CheckFloats(view) || again;
            again = CheckFront(view) || again;
        } else {
            // No window manager to wait for: the window system activates
            // it as soon as it is on the screen.
            if (front_ && !lastAsk_.isValid())
                Ask(front_);
            front_ = nullptr;
        }
        if (again && checkTimer_ && !checkTimer_->isActive())
            checkTimer_->start(kCheckMs * 3);
    }

    // The program's windows that a floating window stays over, and that a
    // window in front stands over: shown ones of its own kind, neither
    // floating nor a box of a window.
    std::vector<QWidget*> NormalWindows() const
    {
        std::vector<QWidget*> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = w->windowType();
            if ((type == Qt::Window || type == Qt::Dialog) && OnScreen(w) && !IsFloat(w)
                && !w->testAttribute(Qt::WA_DontShowOnScreen))
                windows.push_back(w);
        }
        return windows;
    }

    bool CheckFloats(const ManagerView& view)
    {
        bool again = false;
        const std::vector<QWidget*> normal = NormalWindows();
        for (const QPointer<QWidget>& f : floats_) {
            if (!OnScreen(f))
                continue;
            const int at = view.IndexOf(Id(f));
            if (at < 0) {
                again = true;  // not managed yet
                continue;
            }
            const bool under = std::any_of(normal.begin(), normal.end(), [&](QWidget* w) {
                return w->windowType() == Qt::Window && view.IndexOf(Id(w)) > at;
            });
            if (!under)
                continue;
            if (!lastFloatFix_.isValid() || lastFloatFix_.elapsed() > kAskAgainMs) {
                lastFloatFix_.start();
                MakeTransientForGroup(f->windowHandle());
                f->raise();
            }
            again = true;
        }
        return again;
    }

    bool CheckFront(const ManagerView& view)
    {
        QWidget* front = front_;
        if (!front)
            return false;
        if (!front->isVisible() || (agreedAt_.isValid() && agreedAt_.elapsed() > HoldMs())
            || (!agreedAt_.isValid() && insistUntil_.hasExpired())) {
            front_ = nullptr;
            return false;
        }
        if (!OnScreen(front) || !Mapped(front) || view.IndexOf(Id(front)) < 0)
            return true;  // not on the screen yet
        const int at = view.IndexOf(Id(front));
        const std::vector<QWidget*> normal = NormalWindows();
        const bool onTop = std::none_of(normal.begin(), normal.end(), [&](QWidget* w) {
            // A box of the front window stands over it by right.
            return w != front && view.IndexOf(Id(w)) > at && w->parentWidget() == nullptr;
        });
        QWidget* activeBox = QApplication::activeModalWidget();
        const bool active = view.active == Id(front)
                            || (activeBox && activeBox != front && OnScreen(activeBox)
                                && view.active == Id(activeBox));
        if (onTop && active) {
            if (!agreedAt_.isValid())
                agreedAt_.start();
            return true;  // held a moment
        }
        // Once the window manager has shown it so, only a loss to no window
        // at all (a click on the desktop) is taken back: another window made
        // active is the user's doing.
        if (agreedAt_.isValid() && view.active != XCB_NONE) {
            front_ = nullptr;
            return false;
        }
        if (!lastAsk_.isValid() || lastAsk_.elapsed() > kAskAgainMs) {
            if (!lastAsk_.isValid())
                insistUntil_ = QDeadlineTimer(kInsistMs);
            lastAsk_.start();
            Ask(front);
        }
        return true;
    }

    struct KeptKeys
    {
        QPointer<QWidget> window;
        QPointer<QWidget> control;
        // Taken from it while the window was hidden.
        bool moved = false;
    };
    std::vector<KeptKeys> keptKeys_;
    struct PressWatcher
    {
        QPointer<QObject> context;
        std::function<void(QWidget*)> pressed;
    };
    std::vector<PressWatcher> pressWatchers_;
    std::vector<QPointer<QWidget>> floats_;
    QPointer<QWidget> front_;
    // The box that took the keys last.
    QPointer<QWidget> box_;
    QElapsedTimer agreedAt_;
    QDeadlineTimer insistUntil_;
    QElapsedTimer lastAsk_;
    QElapsedTimer lastFloatFix_;
    QTimer* checkTimer_ = nullptr;
    // The keyboard grabbed while keys are held, since when.
    bool grabbed_ = false;
    QPointer<QWidget> grabbedOn_;
    QElapsedTimer grabbedSince_;
    // The X window of the dialog that answered last, which Qt destroys.
    xcb_window_t goneWindow_ = XCB_NONE;
    bool holding_ = false;
    QPointer<QWidget> keysFor_;
    QPointer<QWidget> closing_;
    QElapsedTimer holdingSince_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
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
        owner->Kick();
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    ShowRaised(window);
    Owner* owner = Owner::Get();
    // Not on the screen yet under a window manager: the owner asks once it is
    // (see Mapped).
    const bool now = !owner || !X11Server::Connection() || Owner::Mapped(window);
    if (now)
        window->activateWindow();
    if (owner)
        owner->Front(window, true, now);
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
        owner->Kick();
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

void TakeKeys(QWidget* box)
{
    if (!box)
        return;
    box->show();
    box->raise();
    box->activateWindow();
    if (Owner* owner = Owner::Get()) {
        owner->Front(box);
        owner->TookKeys(box);
    }
}

void HoldKeys(QWidget* closing)
{
    if (Owner* owner = Owner::Get())
        owner->Hold(closing, true);
    else if (closing)
        closing->deleteLater();
}

void StartHoldingKeys(QWidget* leaving)
{
    if (Owner* owner = Owner::Get()) {
        owner->Hold(nullptr, false);
        if (leaving)
            owner->KeysStayWithTheProgram(leaving);
    }
}

void WatchUserPresses(QObject* context, std::function<void(QWidget*)> pressed)
{
    if (Owner* owner = Owner::Get(); owner && context && pressed)
        owner->WatchPresses(context, std::move(pressed));
}

int TitleBarHeight()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (OnScreen(w) && w->windowType() == Qt::Window) {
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
    const Owner* owner = Owner::Get();
    // The title bars it must leave free, and the windows that must leave its
    // own free.
    std::vector<QRect> bars, over;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == self || !OnScreen(w) || (w->windowType() != Qt::Window && w->windowType() != Qt::Tool))
            continue;
        // With a margin: a frame not drawn yet is measured without its
        // borders.
        const QRect frame = w->frameGeometry().adjusted(-kClearance, -kClearance, kClearance, kClearance);
        bars.emplace_back(frame.left(), frame.top(), frame.width(), std::max(titleBar, 1) + 2 * kClearance);
        if (!floating && owner && owner->IsFloat(w))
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

namespace {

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

void KeepFrameOnScreen(QWidget* window)
{
    if (!window)
        return;
    QPointer<QWidget> held(window);
    QTimer::singleShot(0, window, [held] { CheckFrame(held, 0); });
}

} // namespace WindowShowing
