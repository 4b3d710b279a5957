#!/usr/bin/env bash
# Sets Sivlo beside two text editors a user might pick instead, FeatherPad
# (Qt) and Mousepad (GTK), on generated English-like texts with line feeds.
# Every run starts one editor on one text under an Xvfb display with openbox
# managing it, a session bus, and a HOME and XDG folders of its own, so that
# each run is a first start with fresh settings. Each round runs every
# editor once, the first round in the order of -e, every later one in
# another order: the one that sets the most editors after one they have not
# followed yet (the last of the round before counted), never starting with
# the editor that ended the round before. So no editor runs twice in a row,
# and with three editors or more none follows the same one in every round
# (with two, they alternate: each always follows the other). Prints one
# table per text shape and size, and Sivlo's figures as multiples of
# FeatherPad's.
#
#   bench/compare-editors.sh [-s MEGABYTES] [-t SHAPES] [-T TEXTS] [-K TEXTS] [-r ROUNDS] [-c CPUS] [-m]
#                            [-b BUILD_DIR] [-p SIVLO] [-o OTHER_SIVLO] [-k KEYS] [-e EDITORS] [-i SECONDS] [-O]
#
# The tables of docs/performance.md ("Side by side"):
#   bench/compare-editors.sh -m -r 3 -T lines:100,paragraphs:10 -K lines:100
#
#   -s  sizes of the texts in megabytes of 10^6 bytes, comma-separated
#       (default 10,100)
#   -t  shapes of the texts, comma-separated, as sivlo_gentext --shape takes
#       them (default lines: English-like prose of lines of 60 to 100
#       characters in paragraphs, what sivlo_gentext writes by default;
#       paragraphs: the same prose with each paragraph one line)
#   -T  the texts as SHAPE:MEGABYTES, comma-separated, in place of every
#       shape of -t in every size of -s (lines:100,paragraphs:10, say)
#   -K  the texts, as -T writes them, in which keys are typed (default all;
#       none: no keys): the key figures take some 100 s a cell, the rest of
#       a run some 90 s
#   -r  rounds (default 3)
#   -c  the processors every run is pinned to, as taskset -c takes them
#       (0-3, say): the display, the window manager, the bus and the editor
#       share them, the same for every editor (default: not pinned)
#   -m  cells of several runs as median [least-most], the runs in order
#       below the tables
#   -b  an optimised build holding sivlo, sivlo_gentext and repaint_probe
#       (default build); build it with
#         cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#         cmake --build build --target sivlo sivlo_gentext repaint_probe
#   -p  the sivlo program measured (default BUILD_DIR/sivlo)
#   -o  a second sivlo measured beside the first, as the editor "other"
#       (column "Sivlo (-o)"): an earlier build, or a script that execs the
#       program with other settings
#   -k  keys typed for one key latency (default 300)
#   -e  the editors, comma-separated (default sivlo,featherpad,mousepad, and
#       other after sivlo when -o is given); an editor that is not installed
#       is left out with a word on how to install it
#   -i  seconds of the idle window (default 20; 0 leaves it out): before the
#       texts, each round starts every editor once more on an empty text
#       and, once it is shown and idle, gives its window the keyboard focus
#       and reads the processor time it uses in that many seconds with
#       nothing but its caret blinking, and what it repaints meanwhile
#   -O  the open alone: each run ends once the text is shown and idle and
#       its memory read (the idle window is left out)
#
# Each run measures, in this order:
#   open       from starting the editor with the text's path until its first
#              line is shown, and until it is also idle; the resident memory
#              (VmRSS) 1 s and 5 s after shown, and its peak so far (VmHWM)
#   key        key -> repaint: a letter and BackSpace in turn (the text does
#              not grow) at the start of the text, sent through XTest to the
#              focused window at a typist's pace (three keys 150 ms apart,
#              then a pause of 650 ms, long enough for the statistics to
#              update), each timed to the first XDamage repaint of that
#              window; p50, p95, p99 and the maximum of KEYS keys
#   letters    the same with letters alone (the text grows by one letter a
#              key), which is what typing is. Sivlo's Statistics window,
#              which opens by itself at a first start, is open for both
#              figures and closed (as its close button does) for a second
#              pair; the editors have no such window
#   UPPERCASE  Select All (Ctrl+A), then the peak memory started again
#              (/proc/PID/clear_refs) and the editor's own upper-case
#              command run: Sivlo's UPPERCASE filter clicked in the document
#              window's list, FeatherPad's Edit > To Upper Case
#              (Ctrl+Shift+U), Mousepad's Edit > Convert > To Uppercase
#              clicked in the menu; from the click or key until the first
#              line shows the change, and until also idle; the memory 1 s and
#              5 s after shown, and the peak of the step
#   undo       the peak started again, Ctrl+Z at once, the same figures;
#              the memory 5 s after shown also as a multiple of that 1 s
#              after Select All
#   undo, Home the same change again, its undo at once and Ctrl+Home (the
#              caret moves through the text), then the memory 5 s after
#   late undo  the same change again, then Ctrl+Z after 3 s in which the text
#              stayed as it was, the same figures
#
# "Shown" is read in the window's pixels: the time of the repaint after
# which the pixels of the text's first line last changed (where a caret
# blinks at the start of the text after the open; see bench/FirstLineWatch.h).
# A repaint that draws the same pixels again, or draws elsewhere (a list
# beside the text, another window), is not the text shown. "Idle" is the
# time to the editor's last repaint of any of its windows or to its last
# processor tick (read every 50 ms; a sample in which it drew a blinking
# caret alone and used at most 5 ms is not a tick), both before 2 s with
# neither (longer than the gap between the pieces of work done on a timer of
# a second); those 2 s are not counted. "After shown" is the processor time
# from shown to idle: what the change goes on costing once it is seen. The
# rule and the moments the memory is read at are the same for every editor.
#
# A run that fails at a step (the editor not idle in time, a key unanswered,
# a change the first line does not show, the editor gone) ends there: none
# of that step's figures nor any later one is kept, and each cell says how
# many runs it lost so ("1 failed"); the failed steps are listed under the
# table. Such a run makes the exit status 1.
#
# COMPARE_EDITORS_SHOTS=DIR keeps a screenshot of the display after each
# step in DIR, to see where the clicks went; Sivlo's UPPERCASE is clicked 197
# pixels left of its window's right edge and 505 below its top, which
# SIVLO_UPPERCASE_AT=DX,DY changes should the window's layout change.
#
# It is a benchmark, not a test: the figures move with the machine's load,
# so the load (uptime) is printed before and after each text, and the
# one-minute load at the start of each run is a row of the table.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

sizes=10,100
shapes=lines
runs=3
cpus=''
medians=0
build=build
sivlo=''
other=''
keys=300
editors=''
idle_seconds=20
open_only=''
texts=''
typed=''
while getopts 's:t:T:K:r:c:mb:p:o:k:e:i:Oh' opt; do
    case $opt in
    s) sizes=$OPTARG ;;
    t) shapes=$OPTARG ;;
    T) texts=$OPTARG ;;
    K) typed=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) cpus=$OPTARG ;;
    m) medians=1 ;;
    b) build=$OPTARG ;;
    p) sivlo=$OPTARG ;;
    o) other=$OPTARG ;;
    k) keys=$OPTARG ;;
    e) editors=$OPTARG ;;
    i) idle_seconds=$OPTARG ;;
    O) open_only=1 idle_seconds=0 ;;
    *) sed -n 2,100p "$0"; exit 2 ;;
    esac
done
[[ -n $editors ]] || editors=sivlo${other:+,other},featherpad,mousepad
if [[ -z $texts ]]; then
    for shape in ${shapes//,/ }; do
        for size in ${sizes//,/ }; do
            texts+=${texts:+,}$shape:$size
        done
    done
fi
[[ -n $typed ]] || typed=$texts
bench_programs 28,29 sivlo_gentext repaint_probe
[[ -n $sivlo ]] || sivlo=$build/sivlo
bench_tools Xvfb openbox xprop dbus-run-session awk

chosen=()
missing=()
for editor in ${editors//,/ }; do
    case $editor in
    sivlo) [[ -x $sivlo ]] || { echo "$bench_name: $sivlo is missing" >&2; exit 2; } ;;
    other) [[ -n $other && -x $other ]] || { echo "$bench_name: -o names no program for other" >&2; exit 2; } ;;
    featherpad | mousepad) command -v "$editor" > /dev/null || { missing+=("$editor"); continue; } ;;
    *) echo "$bench_name: unknown editor $editor" >&2; exit 2 ;;
    esac
    chosen+=("$editor")
done
if ((${#missing[@]})); then
    echo "Not installed, left out: ${missing[*]} (apt-get install featherpad mousepad)"
fi

# shellcheck source=bench/x-bench-lib.sh
. "$(dirname "$0")/x-bench-lib.sh"
x_bench_work sivlo-editors
x_bench_pin "$cpus"

# One run of EDITOR on TEXT: its figures as "name value" lines in OUT. With
# a fourth argument, the idle window of that many seconds (TEXT empty).
run_one() {
    local editor=$1 text=$2 out=$3 idle=${4-} keys=${5-$keys} home
    x_bench_home
    start_xvfb
    x_bench_wm
    x_bench_run SIVLO="$sivlo" SIVLO_OTHER="$other" PROBE="$build/repaint_probe" KEYS="$keys" \
        SHOTS="${COMPARE_EDITORS_SHOTS-}" ${idle:+IDLE_SECONDS="$idle"} ${open_only:+OPEN_ONLY=1} \
        dbus-run-session -- "$(dirname "$0")/compare-editors-run.sh" "$editor" "$text" "$out" > "$out.err" 2>&1
    local status=$?
    stop_xvfb
    if ((status != 0)); then
        echo "$bench_name: the run of $editor failed:" >&2
        grep -v dbus-daemon "$out.err" >&2
    fi
    rm -rf "$home"
    return $status
}

# The editors of round $1 (from 1), in their turn (see
# compare-editors-order.awk).
round_order() {
    awk -v names="${chosen[*]}" -v runs="$runs" -f "$(dirname "$0")/compare-editors-order.awk" | sed -n "${1}p" | tr ' ' '\n'
}

# $runs rounds of every editor on the text $3 (none: the idle window for $4
# seconds), each run's figures added to the results $1 (the runs' files
# named after $2); then the table, with the loads before and after.
run_rounds() {
    local results=$1 name=$2 text=$3 idle=${4-} keys=${5-$keys} round editor out
    echo "Load before: $(uptime)"
    for ((round = 1; round <= runs; round++)); do
        for editor in $(round_order "$round"); do
            out=$work/run.$editor.$round.$name
            run_one "$editor" "$text" "$out" "$idle" "$keys" || status=1
            sed "s/^/$round $editor /" "$out" >> "$results"
        done
    done
    echo "Load after:  $(uptime)"
    echo
    print_table "$results" "$medians"
    if ((medians && runs > 1)); then
        echo
        echo "The runs in order:"
        print_table "$results" 0
    fi
}

print_table() {
    awk -v names="$(printf '%s\n' "${chosen[@]}")" -v runs="$runs" -v medians="$2" \
        -f "$(dirname "$0")/compare-editors-table.awk" "$1"
}

status=0
if ((idle_seconds > 0)); then
    results=$work/results-idle
    : > "$results"
    echo
    echo "Idle window with the keys: each editor started on no text, then $idle_seconds s with its caret blinking;" \
        "$runs round(s)${cpus:+, pinned to processors $cpus}"
    run_rounds "$results" idle "" "$idle_seconds"
fi
for shape_size in ${texts//,/ }; do
    shape=${shape_size%%:*} size=${shape_size#*:}
    text=$work/text-$shape-$size.txt
    # Megabytes of a million bytes: FeatherPad opens no file above 100 MiB.
    "$build/sivlo_gentext" --shape "$shape" $((size * 1000 * 1000)) > "$text" || exit 2
    results=$work/results-$shape-$size
    : > "$results"
    text_keys=0
    [[ ,$typed, == *,$shape_size,* ]] && text_keys=$keys
    echo
    echo "$size MB text of the shape $shape ($(stat -c %s "$text") bytes), $runs round(s)," \
        "$( ((text_keys)) && echo "$text_keys keys a latency" || echo "no keys")${cpus:+, pinned to processors $cpus}"
    run_rounds "$results" "$shape.$size" "$text" "" "$text_keys"
    rm -f "$text"
done
echo
echo "Shown: to the repaint after which the text's first line last changed in the window's pixels; idle: to"
echo "the last repaint or processor tick (a caret's blink aside); both before 2 s without either, not"
echo "counted. Memory: VmRSS 1 s and 5 s after shown; the peak started again before UPPERCASE and before"
echo "the undo; ÷: over the resident 1 s after Select All. Processor time: all the editor's threads, to idle;"
echo "after shown: the part of it from shown to idle."
echo "Key -> repaint: Sivlo's Statistics window open (as at a first start), then closed; the others have none."
if ((medians)); then
    echo "Cells of several runs: median [least-most]; (N failed): runs left out, failed at or before that step."
else
    echo "Cells with several figures hold one per run, in order; (N failed): runs failed at or before that step."
fi
exit $status
