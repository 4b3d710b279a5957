#!/bin/sh
# Runs one test process as run-with-session-bus.sh does, but on a display of
# its own (Xvfb, Qt's xcb platform) with an accessibility bus on the private
# session bus (at-spi-bus-launcher, as a desktop starts it) and Qt's bridge to
# it on, as when an assistive technology runs. The display and the bus go with
# the test. AT_SPI_BUS_LAUNCHER names the launcher.
set -u
exec dbus-run-session -- "$(dirname "$0")/run-isolated.sh" sh -c '
    # Xvfb writes its display number to the pipe once it takes clients (or
    # closes it when it fails): read as it comes, however long that takes.
    pipe="$HOME/xvfb-display"
    mkfifo "$pipe" || exit 1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$pipe" 2> /dev/null &
    xvfb=$!
    read -r number < "$pipe"
    rm -f "$pipe"
    [ -n "$number" ] || { echo "Xvfb did not start" >&2; kill $xvfb; exit 1; }
    export DISPLAY=":$number"
    "${AT_SPI_BUS_LAUNCHER:-/usr/libexec/at-spi-bus-launcher}" --launch-immediately > /dev/null 2>&1 &
    launcher=$!
    # Up to 30 s: only a launcher that fails takes that long.
    for i in $(seq 600); do
        gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2> /dev/null | grep -q true && break
        sleep 0.05
    done
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
    status=$?
    kill $launcher $xvfb
    wait 2> /dev/null
    exit $status' sh "$@" 2>&1
