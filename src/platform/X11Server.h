#pragma once

#include <xcb/xcb.h>

// What the program asks of the X server itself, on Qt's own connection: the
// server answers at once, whatever the other programs on it do.
namespace X11Server {

// Qt's connection to the X server; null where the windows are not on X11.
xcb_connection_t* Connection();

// The atom of `name`, kept once known; XCB_NONE when the server gave none.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name);

// Whether any program holds the selection `name` (CLIPBOARD, PRIMARY):
// asked of the server, never of the holder. True where that cannot be
// told (not on X11, no answer).
bool SelectionHeld(const char* name);

} // namespace X11Server
