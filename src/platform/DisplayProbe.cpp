#include "platform/DisplayProbe.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DisplayProbe {

namespace {

// The value of Qt's own option `name` ("-platform", "-display") as Qt reads
// it from the arguments: with one dash or two, the last one given; null
// when none is.
const char* QtOption(int argc, char* argv[], const char* name)
{
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        if (std::strcmp(arg, name) == 0)
            value = argv[++i];
    }
    return value;
}

// The X server `display` names (DISPLAY when null) takes a connection.
bool XServerAnswers(const char* display)
{
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor takes a connection on the socket a Wayland client finds:
// one handed over in WAYLAND_SOCKET, else WAYLAND_DISPLAY ("wayland-0" when
// unset) in XDG_RUNTIME_DIR, or that path where it is absolute.
bool CompositorAnswers()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + path;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
}

} // namespace

bool Reachable(int argc, char* argv[])
{
    const char* chosen = QtOption(argc, argv, "-platform");
    const QByteArray platforms = chosen ? QByteArray(chosen) : qgetenv("QT_QPA_PLATFORM");
    // Qt's default where nothing is chosen; the program chooses before this.
    if (platforms.isEmpty())
        return true;
    for (const QByteArray& platform : platforms.split(';')) {
        // A platform's options follow its name after colons.
        const QByteArray name = platform.split(':').constFirst();
        if (name.isEmpty())
            continue;
        if (name == "xcb") {
            if (XServerAnswers(QtOption(argc, argv, "-display")))
                return true;
        } else if (name.startsWith("wayland")) {
            if (CompositorAnswers())
                return true;
        } else {
            return true;
        }
    }
    return false;
}

} // namespace DisplayProbe
