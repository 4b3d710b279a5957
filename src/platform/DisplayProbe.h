#pragma once

// Whether the program can show windows at all, asked before the application
// object is made: Qt ends a process whose platform cannot connect with an
// abort and advice meant for a broken installation, where the plain cause
// is a start from a text console or an ssh session without a display.
namespace DisplayProbe {

// Whether one of the platforms Qt is to start on (QT_QPA_PLATFORM, or Qt's
// own -platform option, a list such as "xcb;wayland") answers: the X server
// that DISPLAY, or Qt's -display option, names accepts a connection, or the
// Wayland compositor's socket does. True where it cannot be told (any other
// platform: offscreen, vnc ...), so that Qt decides there as ever.
bool Reachable(int argc, char* argv[]);

} // namespace DisplayProbe
