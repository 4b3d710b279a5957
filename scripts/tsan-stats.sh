#!/bin/sh
# Builds the Qt-free statistics tests (the computation and its worker
# threads) with ThreadSanitizer in ./build-tsan and runs them. The window
# tests stay out: Debian's Qt is not built for ThreadSanitizer.
#
#     sh scripts/tsan-stats.sh [extra cmake arguments]
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIVLO_TSAN=ON \
      -DSIVLO_BUILD_BENCH=OFF "$@"
cmake --build build-tsan --parallel "${SIVLO_JOBS:-2}" --target panels_core_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Each case runs again in a loop so that rarer interleavings get a chance.
sh tests/support/run-isolated.sh build-tsan/tests/panels/panels_core_tests --gtest_repeat=20
