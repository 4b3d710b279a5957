#include "platform/X11Server.h"

#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace X11Server {

namespace {

// Both set on the GUI thread; the messages of other threads pass on.
std::function<void()> g_lost;
std::atomic<QtMessageHandler> g_passOn{nullptr};

// Every message of Qt's and of the program's passes here on its way to
// where it was going. The one Qt gives before it ends the process over a
// broken connection finds the connection broken: the program's last word
// runs first.
void Message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qGuiApp && QThread::currentThread() == qGuiApp->thread() && g_lost && ConnectionBroken())
        std::exchange(g_lost, {})();
    if (const QtMessageHandler passOn = g_passOn.load())
        passOn(type, context, message);
}

} // namespace

xcb_connection_t* Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    static std::map<std::string, xcb_atom_t> known;
    if (const auto it = known.find(name); it != known.end())
        return it->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    if (atom != XCB_NONE)
        known.emplace(name, atom);
    return atom;
}

bool SelectionHeld(const char* name)
{
    xcb_connection_t* connection = Connection();
    if (!connection)
        return true;
    const xcb_atom_t selection = Atom(connection, name);
    if (selection == XCB_NONE)
        return true;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool held = !reply || reply->owner != XCB_NONE;
    std::free(reply);
    return held;
}

bool ConnectionBroken()
{
    xcb_connection_t* connection = Connection();
    return connection && xcb_connection_has_error(connection) != 0;
}

void WhenConnectionBreaks(std::function<void()> lost)
{
    g_lost = std::move(lost);
    // Put in place once: the messages keep going where they went before.
    if (g_lost && !g_passOn)
        g_passOn = qInstallMessageHandler(Message);
}

} // namespace X11Server
