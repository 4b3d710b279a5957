// How windows come forward: the record of their order, the activations
// asked for, and the control a hidden window keeps. The floating windows
// are WindowShowingFloats.cpp's.

#include "platform/WindowShowing.h"
#include "platform/WindowShowingFloats.h"

#include "platform/X11Server.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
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

// The record, the activations asked for and the controls kept by hidden
// windows. It lives as long as the application object.
class Owner : public QObject
{
public:
    static Owner* Get()
    {
        static QPointer<Owner> owner;
        if (!owner && qApp) {
            owner = new Owner(qApp);
            qApp->installEventFilter(owner);
        }
        return owner;
    }

    // `window` is shown in front.
    void PutInFront(QWidget* window)
    {
        First(window);
        KeepFloatsOver();
    }

    // `window`, put in front, is asked to be active once it is on the
    // screen, after the windows asked for before it. Qt would ask for a
    // window not on the screen yet once it is, however late: a window
    // manager held up mapped and activated the windows made in a row, then
    // carried out their late requests, making the older windows active
    // again after the newest. So a window still waiting is not asked for
    // once another one has been, unless that one is its own box, which
    // then waits for it (the box has the keys, and the window manager gives
    // them back to the window it stood over as it goes). A box not shown
    // yet is shown only once that window has been asked for: the window
    // manager activates a box as it maps it, and the window's request,
    // carried out after that, took the keys from the box for a moment (the
    // first keys typed into a start warning went into the selected text
    // behind it).
    void BringToFront(QWidget* window)
    {
        coming_ = window;
        const auto kept = std::stable_partition(waiting_.begin(), waiting_.end(), [window](const Waiting& w) {
            return w.window && StandsOver(window, w.window);
        });
        // Out of the list before any is shown: showing runs events.
        const std::vector<Waiting> dropped(kept, waiting_.end());
        waiting_.erase(kept, waiting_.end());
        // A box held back for a window that no longer waits is shown now,
        // behind `window`.
        for (const Waiting& w : dropped)
            if (w.window && w.held)
                ShowRaised(w.window);
        const bool hold = !window->isVisible() && !waiting_.empty();
        if (hold)
            PutInFront(window);
        else
            ShowRaised(window);
        waiting_.push_back({window, hold});
        ActivateWaiting();
    }

    void ActivateFront()
    {
        const auto usable = [](const QWidget* w) { return w && w->isVisible() && !w->isMinimized(); };
        QWidget* front = QApplication::activeModalWidget();
        if (!usable(front)) {
            const std::vector<QWidget*> order = Order();
            const auto at = std::find_if(order.begin(), order.end(),
                                         [&usable](const QWidget* w) { return usable(w) && !IsFloating(w); });
            front = at == order.end() ? nullptr : *at;
        }
        if (front && front != QApplication::activeWindow() && front != coming_)
            BringToFront(front);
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !waiting_.empty())
            ActivateWaiting();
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
                std::erase_if(waiting_, [widget](const Waiting& w) { return w.window == widget; });
                ActivateWaiting();
                KeepFocusOf(widget);
            }
            break;
        case QEvent::FocusIn:
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason
                && !widget->window()->isVisible())
                FocusMovedWhileHidden(widget->window());
            break;
        case QEvent::Show:
            if (widget->isWindow())
                GiveBackFocusOf(widget);
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit Owner(QObject* parent) : QObject(parent) {}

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

    // The waiting windows on the screen are asked for in turn, up to the
    // first one not there yet; a box held back is shown once the windows
    // before it have been asked for.
    void ActivateWaiting()
    {
        while (!waiting_.empty()) {
            const QPointer<QWidget> window = waiting_.front().window;
            if (window && std::exchange(waiting_.front().held, false))
                ShowRaised(window);
            if (window && !Exposed(window))
                return;
            // By identity: showing it may have changed the list.
            std::erase_if(waiting_, [&window](const Waiting& w) { return w.window == window; });
            if (window)
                window->activateWindow();
        }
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
    // Asked to be active, in the order asked, from the first one not on the
    // screen yet; a box is held back from the screen until the windows
    // before it have been asked for.
    struct Waiting
    {
        QPointer<QWidget> window;
        bool held = false;
    };
    std::vector<Waiting> waiting_;
    std::vector<Watcher> watchers_;
    std::vector<KeptFocus> kept_;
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
    if (Owner* owner = Owner::Get()) {
        owner->BringToFront(window);
        return;
    }
    ShowRaised(window);
    window->activateWindow();
}

void ActivateFront()
{
    if (Owner* owner = Owner::Get())
        owner->ActivateFront();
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

void NoteInFront(QWidget* window)
{
    if (Owner* owner = Owner::Get(); owner && window)
        owner->PutInFront(window);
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
