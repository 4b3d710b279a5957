#!/bin/sh
# Runs one test process on a private session bus of its own (dbus-run-session),
# inside the isolated home of run-isolated.sh, so that a test never reaches the
# user's bus or a running Sivlo.
exec dbus-run-session -- "$(dirname "$0")/run-isolated.sh" "$@" 2>&1
