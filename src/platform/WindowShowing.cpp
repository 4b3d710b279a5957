#include "platform/WindowShowing.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace WindowShowing {

namespace {

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Qt writes a window's start state for the window manager (ICCCM's WM_HINTS)
// when the program minimizes the window, and not when the window manager
// restores it: a window the user minimized and restored, hidden by the
// program afterwards (the iconized mode), came back minimized at its next
// showing. A hidden window starts normal (before Qt maps it again, also
// where it takes a minimized one back).
void StartNormal(QWidget* window)
{
    xcb_connection_t* connection = X11Connection();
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
// that the window fell behind the document window clicked last).
void MakeTransientForGroup(QWindow* window)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window->handle())
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    const xcb_window_t root = screen->root;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &root);
    xcb_flush(connection);
}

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
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    ShowRaised(window);
    window->activateWindow();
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
    QObject::connect(handle, &QWindow::visibleChanged, window, [handle](bool visible) {
        if (visible)
            QMetaObject::invokeMethod(handle, [handle] { MakeTransientForGroup(handle); }, Qt::QueuedConnection);
    });
}

} // namespace WindowShowing
