#!/usr/bin/env bash
# Key -> repaint of letters typed at the start of a large text, pooled over
# many runs: Sivlo beside Qt's own text view alone (plain_text_edit, on the
# Qt Sivlo is built with, at Sivlo's text size) and the text editors
# compare-editors.sh uses. One run's p95 is its third-slowest key or so, and
# the runs of one editor scatter more than the editors differ; pooled, the
# figures hold from one sitting to the next. The editors take turns run by
# run, each under an Xvfb display, a session bus and a HOME of its own.
#
#   bench/key-latency.sh [-s MEGABYTES] [-t SHAPE] [-r RUNS] [-k KEYS] [-c CPUS]
#                        [-b BUILD_DIR] [-e EDITORS] [-l FILE]
#
#   -s  the text's size in megabytes of 10^6 bytes (default 10)
#   -t  its shape, as sivlo_gentext --shape takes it (default lines)
#   -r  runs of each editor (default 4)
#   -k  letters typed a run (default 96), at compare-editors.sh's pace: three
#       keys 150 ms apart, then a pause of 650 ms; the first key of a run
#       (a cold start of the key handling) is left out
#   -c  the processors every run is pinned to, as taskset -c takes them
#   -b  an optimised build holding sivlo, sivlo_gentext, repaint_probe and
#       plain_text_edit (default build)
#   -e  the editors, comma-separated, of sivlo, plain, featherpad, mousepad
#       (default sivlo,plain,featherpad); one not installed is left out
#   -l  keeps every key in FILE, a line each: the editor, its latency in ms,
#       its number in the run and the time it was sent (CLOCK_MONOTONIC, s),
#       for bench/key-phase.py
#
# Prints, for each editor, the keys pooled and their p50, p75, p90, p95, p99
# and mean in milliseconds. Sivlo's Statistics window stays open, as at a
# first start.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

# One run, inside its own session bus: key-latency.sh --one EDITOR TEXT OUT,
# with DISPLAY, HOME and the XDG folders set by the caller, and SIVLO, PLAIN,
# PROBE and KEYS in the environment; adds each key's latency to OUT.
if [[ ${1-} == --one ]]; then
    editor=$2 text=$3 out=$4
    case $editor in
    sivlo) command=("$SIVLO" "$text") ;;
    plain) command=("$PLAIN" "$text" 12) ;;
    *) command=("$editor" "$text") ;;
    esac
    "${command[@]}" > /dev/null 2>&1 &
    pid=$!
    status=0
    if "$PROBE" idle "$pid" --focus --timeout 120 > /dev/null; then
        "$PROBE" keys "$pid" --skip Statistics --letters --log --count "$KEYS" 2>&1 > /dev/null |
            awk -v e="$editor" '$1 == "key" && $2 != "0:" { print e, $3, substr($2, 1, length($2) - 1), $6 }' >> "$out" || status=1
    else
        echo "$bench_name: $editor did not become idle" >&2
        status=1
    fi
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    exit $status
fi

size_mb=10
shape=lines
runs=4
keys=96
cpus=''
build=build
editors=sivlo,plain,featherpad
keep=''
while getopts 's:t:r:k:c:b:e:l:h' opt; do
    case $opt in
    s) size_mb=$OPTARG ;;
    t) shape=$OPTARG ;;
    r) runs=$OPTARG ;;
    k) keys=$OPTARG ;;
    c) cpus=$OPTARG ;;
    b) build=$OPTARG ;;
    e) editors=$OPTARG ;;
    l) keep=$OPTARG ;;
    *) sed -n 2,30p "$0"; exit 2 ;;
    esac
done
bench_programs '' sivlo sivlo_gentext repaint_probe plain_text_edit
bench_tools Xvfb dbus-run-session awk sort

chosen=()
for editor in ${editors//,/ }; do
    case $editor in
    sivlo | plain) ;;
    featherpad | mousepad)
        command -v "$editor" > /dev/null || { echo "Not installed, left out: $editor"; continue; } ;;
    *) echo "$bench_name: unknown editor $editor" >&2; exit 2 ;;
    esac
    chosen+=("$editor")
done

# shellcheck source=bench/x-bench-lib.sh
. "$(dirname "$0")/x-bench-lib.sh"
x_bench_work sivlo-keys
x_bench_pin "$cpus"
text=$work/text.txt
"$build/sivlo_gentext" --shape "$shape" "$((size_mb * 1000000))" > "$text" || exit 2
results=$work/keys
: > "$results"

echo "Load before: $(uptime)"
status=0
for ((run = 1; run <= runs; run++)); do
    for editor in "${chosen[@]}"; do
        x_bench_home
        start_xvfb
        x_bench_run SIVLO="$build/sivlo" PLAIN="$build/plain_text_edit" PROBE="$build/repaint_probe" KEYS="$keys" \
            dbus-run-session -- "$0" --one "$editor" "$text" "$results" \
            2> "$work/err" || { status=1; grep -v dbus-daemon "$work/err" >&2; }
        stop_xvfb
        rm -rf "$home"
    done
done
echo "Load after:  $(uptime)"
[[ -z $keep ]] || cp "$results" "$keep"
echo
echo "${size_mb} MB, $shape: letters -> repaint (ms), ${runs} runs of $keys keys pooled"
for editor in "${chosen[@]}"; do
    awk -v e="$editor" '$1 == e { print $2 }' "$results" | sort -n | awk -v e="$editor" '
        { v[NR] = $1; sum += $1 }
        function q(p,  i) { i = int(p * NR) + 1; return v[i > NR ? NR : i] }
        END {
            if (NR == 0) { printf "%-11s no keys\n", e; exit }
            printf "%-11s keys=%d p50=%.1f p75=%.1f p90=%.1f p95=%.1f p99=%.1f mean=%.2f\n",
                   e, NR, q(0.5), q(0.75), q(0.9), q(0.95), q(0.99), sum / NR
        }'
done
exit $status
