#!/usr/bin/env bash
# Opens a large file in a running Sivlo the way a user does from a terminal,
# `sivlo FILE` while the program runs (the second start hands the file to the
# running program over the session bus, which opens it in a new window),
# beside the same program's own File > Open of the same file, and prints how
# long each took and how much memory it cost.
#
#   bench/open-second-start.sh [-s MEGABYTES] [-t SHAPE] [-r RUNS] [-b BUILD_DIR] [-p SIVLO] [-m MODES]
#
#   -s  size of the generated English-like text with line feeds, in
#       megabytes of 10^6 bytes (default 100)
#   -n  the size in bytes instead (the longest line the text area takes,
#       and one byte more)
#   -t  the text's shape (sivlo_gentext --shape): lines (default), spaced
#       (the same text as one line, a space for every line end) or unbroken
#       (one line of hex digits without a break opportunity)
#   -r  runs of each way (default 3); the ways take turns run by run and the
#       best of the runs is printed
#   -b  an optimised build holding sivlo, sivlo_gentext and repaint_probe
#       (default build), with the test hook that the menu ways need; build
#       one with (and give -b build-hooks)
#         cmake -S . -B build-hooks -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIVLO_TEST_HOOKS=ON
#         cmake --build build-hooks --target sivlo sivlo_gentext repaint_probe
#   -p  the sivlo program measured (default BUILD_DIR/sivlo)
#   -m  the ways, comma-separated (default second,menu,menu-nostats):
#         second        `sivlo FILE` into the running program, its Statistics
#                       window open as a first start opens it
#         menu          File > Open of the file in the running program
#                       (through the program's test hook: a build with
#                       -DSIVLO_TEST_HOOKS=ON), Statistics open
#         menu-nostats  the same with the Statistics window closed first:
#                       the window's own open, nothing else following the
#                       text
#
# Every run is a first start of the program under an Xvfb display of its own
# (a free display number picked at random), a session bus, a HOME and XDG
# folders of its own. Once the program is shown and idle, and its heap has had
# a second to give back what the start freed, the process's peak (VmHWM) is
# reset through /proc/PID/clear_refs; then the way is taken and the program
# watched (bench/repaint_probe idle) until it has neither repainted nor been
# busy for 500 ms. Printed for each way:
#   idle       seconds from the action (the second start launched, the menu
#              item chosen) to the program's last repaint or busy moment
#   cpu        the program's processor time meanwhile (all its threads;
#              the second start's own process not counted), in seconds
#   peak rise  the process's peak over its resident size just before, in MB
#   resident   the resident size 1 s after idle over the same, in MB
# and, for the second start, "launch" in the runs' lines: the seconds until
# the second start had handed the file over and ended (in idle).
# and the ratios of the second start over the window's own open. The figures
# move with the machine's load, printed before and after.
#
# It is a benchmark, not a test.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

# One run, inside its own session bus: open-second-start.sh --one MODE TEXT OUT,
# with DISPLAY, HOME and the XDG folders set by the caller and SIVLO and PROBE
# in the environment; writes "name value" lines to OUT.
if [[ ${1-} == --one ]]; then
    mode=$2 text=$3 out=$4
    : > "$out"
    fail() { echo "$bench_name: $mode: $*" >&2; exit 1; }
    put() { echo "$1 $2" >> "$out"; }
    status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
    cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    documents() { "$PROBE" windows "$pid" | grep -vc ' Statistics$'; }

    go=$(dirname "$out")/go.$$
    actions=$(dirname "$out")/actions.$$
    rm -f "$go"
    printf 'wait %s\nopen %s\n' "$go" "$text" > "$actions"
    case $mode in
    second) env -u SIVLO_TEST_ACTIONS "$SIVLO" < /dev/null > "$out.log" 2>&1 & ;;
    menu | menu-nostats) SIVLO_TEST_ACTIONS=$actions "$SIVLO" < /dev/null > "$out.log" 2>&1 & ;;
    *) fail "unknown way" ;;
    esac
    pid=$!
    stop_program() {
        kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    }
    trap stop_program EXIT
    "$PROBE" idle "$pid" --since "$(date +%s%N)" --skip Statistics --focus > /dev/null ||
        fail "the program did not start"
    "$PROBE" windows "$pid" | grep -q ' Statistics$' || fail "the Statistics window is not open at a first start"
    if [[ $mode == menu-nostats ]]; then
        "$PROBE" close "$pid" Statistics || fail "the Statistics window did not close"
    fi
    windows=$(documents)
    # What the start freed goes back to the system after a second of quiet.
    sleep 1.5
    before=$(status_kb VmRSS)
    echo 5 > "/proc/$pid/clear_refs" || fail "cannot reset the peak of $pid"
    cpu=$(cpu_ticks)
    start=$(date +%s%N)
    if [[ $mode == second ]]; then
        "$SIVLO" "$text" < /dev/null >> "$out.log" 2>&1 || fail "the second start failed"
        put launch "$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')"
    else
        : > "$go"
    fi
    line=$("$PROBE" idle "$pid" --since "$start" --skip Statistics --focus) || fail "the program did not become idle"
    cpu=$(($(cpu_ticks) - cpu))
    sleep 1
    rss=$(status_kb VmRSS)
    hwm=$(status_kb VmHWM)
    ((hwm > rss)) || hwm=$rss
    (($(documents) == windows + 1)) || fail "no new window showed the file"
    idle=${line#*idle=}
    put idle "${idle%% *}"
    put cpu "$(awk -v t="$cpu" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }')"
    put peak "$(((hwm - before) / 1024))"
    put resident "$(((rss - before) / 1024))"
    put before "$((before / 1024))"
    # A file with a line longer than the text area takes is refused.
    if grep -q 'not opened: a line of' "$out.log"; then put refused 1; else put refused 0; fi
    exit 0
fi

size=100
bytes=''
shape=lines
runs=3
build=build
sivlo=''
modes=second,menu,menu-nostats
while getopts 's:n:t:r:b:p:m:h' opt; do
    case $opt in
    s) size=$OPTARG ;;
    n) bytes=$OPTARG ;;
    t) shape=$OPTARG ;;
    r) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    p) sivlo=$OPTARG ;;
    m) modes=$OPTARG ;;
    *) sed -n 2,51p "$0"; exit 2 ;;
    esac
done
bench_programs 19,23 sivlo_gentext repaint_probe
[[ -n $sivlo ]] || sivlo=$build/sivlo
[[ -x $sivlo ]] || { echo "$bench_name: $sivlo is missing" >&2; exit 2; }
# The menu ways steer the program through its test hook, which only a build
# with -DSIVLO_TEST_HOOKS=ON has: without it they would wait for nothing.
if [[ ,$modes, == *,menu* ]] && ! grep -aq SIVLO_TEST_ACTIONS "$sivlo"; then
    echo "$bench_name: the menu ways need a program built with -DSIVLO_TEST_HOOKS=ON; $sivlo has no test hook" >&2
    exit 2
fi
bench_tools Xvfb dbus-run-session awk

# shellcheck source=bench/x-bench-lib.sh
. "$(dirname "$0")/x-bench-lib.sh"
x_bench_work sivlo-second-start

run_one() {
    local mode=$1 out=$2 home status
    x_bench_home
    start_xvfb
    x_bench_run SIVLO="$sivlo" PROBE="$build/repaint_probe" \
        dbus-run-session -- "$0" --one "$mode" "$text" "$out" > "$out.err" 2>&1
    status=$?
    stop_xvfb
    if ((status != 0)); then
        echo "$bench_name: the run of $mode failed:" >&2
        grep -v dbus-daemon "$out.err" >&2
    fi
    rm -rf "$home"
    return $status
}

text=$work/text.txt
[[ -n $bytes ]] || bytes=$((size * 1000 * 1000))
"$build/sivlo_gentext" --shape "$shape" "$bytes" > "$text" || exit 2
results=$work/results
: > "$results"
echo "$size MB text, $shape ($(stat -c %s "$text") bytes), $runs run(s) of each way, best of them"
echo "Load before: $(uptime)"
status=0
for ((run = 1; run <= runs; run++)); do
    for mode in ${modes//,/ }; do
        out=$work/run.$mode.$run
        run_one "$mode" "$out" || { status=1; continue; }
        sed "s/^/$mode /" "$out" >> "$results"
        echo "  run $run $mode: $(tr '\n' ' ' < "$out")"
    done
done
echo "Load after:  $(uptime)"
echo
awk -v modes="$modes" '
    { v = $3 + 0; k = $1 SUBSEP $2
      if (!(k in best) || v < best[k]) best[k] = v }
    END {
        n = split(modes, m, ",")
        printf "%-14s %9s %9s %14s %14s %8s\n", "way", "idle s", "cpu s", "peak rise MB", "resident MB", "refused"
        for (i = 1; i <= n; ++i)
            if ((m[i], "idle") in best)
                printf "%-14s %9.2f %9.2f %14d %14d %8s\n", m[i], best[m[i], "idle"], best[m[i], "cpu"],
                       best[m[i], "peak"], best[m[i], "resident"], best[m[i], "refused"] ? "yes" : "no"
        for (i = 1; i <= n; ++i) {
            if (m[i] == "second" || !((m[i], "idle") in best) || !(("second", "idle") in best)) continue
            printf "second / %-12s %6.2f %9.2f %14.2f %14.2f\n", m[i],
                   best["second", "idle"] / best[m[i], "idle"], best["second", "cpu"] / best[m[i], "cpu"],
                   best["second", "peak"] / best[m[i], "peak"], best["second", "resident"] / best[m[i], "resident"]
        }
    }' "$results"
exit $status
