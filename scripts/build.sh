#!/bin/sh
# Configures and builds Sivlo in ./build (or the folder given as $1).
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build}
shift $(( $# > 0 ? 1 : 0 ))
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# CMake's Ninja generator does not always rerun moc when a merge brings new
# headers; forgetting its stamps makes it look again (cheap when nothing changed).
find "$dir" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$dir" --parallel "$(nproc)"
