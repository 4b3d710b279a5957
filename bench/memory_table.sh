#!/bin/sh
# The peak-memory table: every filter and "Fix all" on each text given.
#   bench/memory_table.sh <build dir> <text file>...
build=$1; shift
for text in "$@"; do
    echo "== $text"
    for id in $("$build/sivlo_filter" --list); do
        "$build/bench/filter_memory" "$id" "$text"
    done
done
