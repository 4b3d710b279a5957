#!/bin/sh
# Installs the desktop component of the build into a fresh prefix, checks that
# every file is in its place, and validates the launcher entry and the
# AppStream description with the desktop's own tools.
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sivlo-desktop.XXXXXX")
trap 'rm -rf "$prefix"' EXIT INT TERM
cmake --install "$build" --component desktop --prefix "$prefix" > /dev/null

status=0
for file in share/applications/com.korvia.Sivlo.desktop \
            share/dbus-1/services/com.korvia.Sivlo.service \
            share/metainfo/com.korvia.Sivlo.metainfo.xml; do
    if [ ! -f "$prefix/$file" ]; then echo "missing: $file"; status=1; fi
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon="share/icons/hicolor/${size}x${size}/apps/com.korvia.Sivlo.png"
    if [ ! -f "$prefix/$icon" ]; then echo "missing: $icon"; status=1; fi
done

# The bus starts the program the install put in place, under the launcher's name.
grep -qx 'Name=com.korvia.Sivlo' "$prefix/share/dbus-1/services/com.korvia.Sivlo.service" || { echo "service name"; status=1; }
grep -q '^Exec=/.*/bin/sivlo$' "$prefix/share/dbus-1/services/com.korvia.Sivlo.service" || { echo "service Exec"; status=1; }

echo "desktop-file-validate:"
desktop-file-validate "$prefix/share/applications/com.korvia.Sivlo.desktop" || status=1
echo "appstreamcli validate --no-net:"
appstreamcli validate --no-net "$prefix/share/metainfo/com.korvia.Sivlo.metainfo.xml" || status=1
exit $status
