#!/bin/sh
# The peak-memory table: every filter and "Fix all" (bench/filter_memory, one
# process each) on four generated texts of the same size with carriage
# returns, as the engine sees them: English-like text, lines of one "a",
# empty lines only, and line ends of every kind in turn (CR LF, LF, CR).
# Each figure is the rise of the process's peak as a multiple of the text,
# the text itself not counted (add 1 for the whole).
#
#   bench/memory_table.sh <build dir> [megabytes, default 64]
set -eu
build=$1
bytes=$((${2:-64} * 1024 * 1024))
work=$(mktemp -d "${TMPDIR:-/tmp}/sivlo-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/sivlo_gentext" "$bytes" | tr '\n' '\r' > "$work/ordinary"
perl -e 'print "a\r" x ($ARGV[0] / 2)' "$bytes" > "$work/one-character"
perl -e 'print "\r" x $ARGV[0]' "$bytes" > "$work/empty"
perl -e 'print "\r\n\n\r" x ($ARGV[0] / 4)' "$bytes" > "$work/in-turn"
printf '%-28s %9s %9s %9s %9s\n' filter ordinary one-char empty in-turn
for id in $("$build/sivlo_filter" --list); do
    printf '%-28s' "$id"
    for text in ordinary one-character empty in-turn; do
        printf ' %9s' "$("$build/bench/filter_memory" "$id" "$work/$text" | awk '{ print $2 }')"
    done
    echo
done
