#!/bin/sh
# Installs, with apt-get, the Debian 12 packages that building and testing Sivlo
# need and that this machine lacks. Safe to run again: installed packages are skipped.
set -eu

packages="build-essential cmake pkg-config ninja-build gettext
qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6opengl6-dev libgl-dev
libpcre2-dev libicu-dev libplist-dev libjemalloc-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
xvfb xauth fonts-dejavu-core dbus libdbus-1-dev libglib2.0-bin at-spi2-core
libhunspell-dev hunspell-en-us imagemagick xdotool xsel libxtst-dev libxdamage-dev
libxcb1-dev x11-utils openbox trayer stress-ng
desktop-file-utils appstream poppler-utils acl attr"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing:$missing"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi
