#include "platform/X11Server.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace X11Server {

namespace {

// Set and run on the GUI thread.
std::function<void()> g_lost;

// Qt's X11 platform ends the process with exit() from the GUI thread's event
// loop once it finds the connection broken. The first thing exit() does is
// end this thread's thread_local objects, before any static object or
// anything registered with atexit goes: the program's last word comes while
// all it needs is still there, and between two events of the loop, whatever
// Qt printed or did not print before.
struct LastWord
{
    LastWord() = default;
    LastWord(const LastWord&) = delete;
    LastWord& operator=(const LastWord&) = delete;
    ~LastWord()
    {
        if (!g_lost || !ConnectionBroken())
            return;
        // The process ends whatever the last word meets.
        try {
            std::exchange(g_lost, {})();
        } catch (...) {
        }
    }
};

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
    // Made on the first call, which is the GUI thread's.
    static thread_local LastWord lastWord;
    g_lost = std::move(lost);
}

} // namespace X11Server
