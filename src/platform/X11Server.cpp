#include "platform/X11Server.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace X11Server {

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

} // namespace X11Server
