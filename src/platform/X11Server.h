#pragma once

#include <xcb/xcb.h>

#include <functional>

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

// Whether Qt's connection to the X server has broken (the X server ended
// with the desktop session, a remote display dropped). False where the
// windows are not on X11.
bool ConnectionBroken();

// Qt's X11 platform ends the process, with status 1, as soon as its event
// loop finds the connection broken. `lost` runs then, once, on the GUI thread,
// as the process ends: the last moment at which the program still holds its
// windows' texts. It must not use the display (nothing can be shown, closed
// or asked any more). Another `lost` replaces it; an empty one ends the
// watch. The first call is made on the GUI thread.
void WhenConnectionBreaks(std::function<void()> lost);

} // namespace X11Server
