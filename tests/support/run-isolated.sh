#!/bin/sh
# Runs one test process in a home of its own: a fresh temporary HOME,
# XDG_CONFIG_HOME and XDG_DATA_HOME, removed afterwards, and Qt's offscreen
# platform, so that tests neither see nor touch a real user's files.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/sivlo-test.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
       QT_QPA_PLATFORM=offscreen LANGUAGE= LC_ALL=C.UTF-8 LC_MESSAGES= LANG=C.UTF-8
"$@"
