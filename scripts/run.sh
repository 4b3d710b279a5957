#!/bin/sh
# Installs what is missing, builds Sivlo and starts it: the program users run,
# without the tests' hook (a build folder once configured with it is set back).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh build -DSIVLO_BUILD_TESTS=OFF -DSIVLO_TEST_HOOKS=OFF
exec ./build/sivlo "$@"
