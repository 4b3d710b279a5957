#!/bin/sh
# Installs what is missing, builds Sivlo and starts it.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh build -DSIVLO_BUILD_TESTS=OFF
exec ./build/sivlo "$@"
