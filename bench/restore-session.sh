#!/usr/bin/env bash
# Starts Sivlo on a saved session, as a user's next start does, and prints
# how long it took to bring the session back and how much memory it cost:
# sessions naming many document windows, and one window holding a large text
# beside a start that opens a file of the same size instead.
#
#   bench/restore-session.sh [-w COUNTS] [-s MEGABYTES] [-a] [-r RUNS] [-b BUILD_DIR]
#                            [-p SIVLO[,SIVLO...]] [-m MODES] [-t SECONDS] [-l MEGABYTES]
#
#   -w  the window counts of the windows-N ways (default 100,1000,10000)
#   -H  the counts of hidden windows of the hidden-N ways (default 0,1,2)
#   -s  size of the generated English-like text with line feeds of the
#       text ways, in megabytes of 10^6 bytes (default 100)
#   -a  accented text: every "e" of the text's "the" becomes "é", so that the
#       settings file holds it as UTF-16 (twice its size), as it does any
#       text that is not all ASCII
#   -r  runs of each way (default 3); the ways and programs take turns run
#       by run and the best of the runs is printed
#   -b  an optimised build holding sivlo, sivlo_gentext and repaint_probe
#       (default build); build it with
#         cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
#         cmake --build build --target sivlo sivlo_gentext repaint_probe
#   -p  the sivlo programs measured, comma-separated (default BUILD_DIR/sivlo):
#       two builds (before and after a change) are measured in turn, run by run
#   -m  the ways, comma-separated (default windows,empty,text-session,text-file):
#         windows       a session of N windows (each with a short text, all
#                       shown), for each N of -w
#         empty         a session of one empty window: the start alone
#         text-session  a session whose one window holds the text
#         text-file     the session of one empty window, and the text's file
#                       named on the command line (`sivlo FILE`), which opens
#                       it in a new window
#         hidden        a session of one empty window shown and N windows
#                       that the restore leaves hidden, each holding one
#                       line of -s megabytes without a break opportunity
#                       (hex digits), for each N of -H
#   -t  the longest a start may take before it counts as hung and is killed
#       (default 300 s)
#   -l  the most resident memory a start may take before it is killed
#       (default 6000 MB), so that a program that grows without end does not
#       take the machine's memory from everything else on it
#
# Every run starts the program under an Xvfb display of its own, a session
# bus, a HOME and XDG folders of its own, with the session's settings file in
# place; the statistics window is closed in every session. The program is
# watched (bench/repaint_probe idle) until it has neither repainted nor been
# busy for 500 ms. Printed for each way and program:
#   idle      seconds from the launch to the program's last repaint or busy
#             moment ("hung" when it was killed at -t, "memory@Ns" when it
#             was killed at -l, N seconds after the launch)
#   cpu       the program's processor time meanwhile (all threads), seconds
#   peak MB   the process's peak resident size (VmHWM)
#   shown     the document windows on the screen at the end
# and, for the text ways, text-session over text-file, each less the empty
# start (time and peak). The figures move with the machine's load, printed
# before and after.
#
# It is a benchmark, not a test.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

# One run, inside its own session bus: restore-session.sh --one OUT ARG...,
# with DISPLAY, HOME and the XDG folders set by the caller and SIVLO, PROBE,
# TIMEOUT and LIMIT_KB in the environment; writes "name value" lines to OUT.
if [[ ${1-} == --one ]]; then
    out=$2
    shift 2
    : > "$out"
    put() { echo "$1 $2" >> "$out"; }
    start=$(date +%s%N)
    env -u SIVLO_TEST_ACTIONS "$SIVLO" "$@" < /dev/null > "$out.log" 2>&1 &
    pid=$!
    status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status" 2> /dev/null; }
    # Memory watch: a start that outgrows the limit is ended there.
    (
        while kill -0 "$pid" 2> /dev/null; do
            rss=$(status_kb VmRSS)
            if [[ -n $rss ]] && ((rss > LIMIT_KB)); then
                awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "memory@%.0fs", ns / 1e9 }' > "$out.killed"
                kill -KILL "$pid" 2> /dev/null
                exit 0
            fi
            sleep 0.2
        done
    ) &
    watch=$!
    stop_program() {
        kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
        kill "$watch" 2> /dev/null
        wait "$watch" 2> /dev/null
    }
    trap stop_program EXIT
    line=$("$PROBE" idle "$pid" --since "$start" --skip Statistics --timeout "$TIMEOUT" 2> /dev/null)
    probe_status=$?
    hwm=$(status_kb VmHWM)
    cpu=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2> /dev/null)
    if [[ -s $out.killed ]]; then
        put idle "$(cat "$out.killed")"
    elif ((probe_status != 0)); then
        put idle hung
    else
        idle=${line#*idle=}
        put idle "${idle%% *}"
    fi
    [[ -n $cpu ]] && put cpu "$(awk -v t="$cpu" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }')"
    [[ -n $hwm ]] && put peak "$((hwm / 1024))"
    if ((probe_status == 0)); then
        put shown "$("$PROBE" windows "$pid" | grep -vc ' Statistics$')"
    fi
    exit 0
fi

sizes=100,1000,10000
hidden_counts=0,1,2
size=100
runs=3
build=build
programs=''
modes=windows,empty,text-session,text-file
timeout=300
limit=6000
accented=0
while getopts 'w:H:s:ar:b:p:m:t:l:h' opt; do
    case $opt in
    w) sizes=$OPTARG ;;
    H) hidden_counts=$OPTARG ;;
    s) size=$OPTARG ;;
    a) accented=1 ;;
    r) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    p) programs=$OPTARG ;;
    m) modes=$OPTARG ;;
    t) timeout=$OPTARG ;;
    l) limit=$OPTARG ;;
    *) sed -n 2,53p "$0"; exit 2 ;;
    esac
done
bench_programs 19,21 sivlo_gentext repaint_probe
[[ -n $programs ]] || programs=$build/sivlo
for p in ${programs//,/ }; do
    [[ -x $p ]] || { echo "$bench_name: $p is missing" >&2; exit 2; }
done
bench_tools Xvfb dbus-run-session awk python3

# shellcheck source=bench/x-bench-lib.sh
. "$(dirname "$0")/x-bench-lib.sh"
x_bench_work sivlo-restore-session

# The ways with their settings files and arguments.
ways=()
for mode in ${modes//,/ }; do
    case $mode in
    windows) for n in ${sizes//,/ }; do ways+=("windows-$n"); done ;;
    hidden) for n in ${hidden_counts//,/ }; do ways+=("hidden-$n"); done ;;
    empty | text-session | text-file) ways+=("$mode") ;;
    *) echo "$bench_name: unknown way $mode" >&2; exit 2 ;;
    esac
done
text=$work/text.txt
if [[ $modes == *text* ]]; then
    "$build/sivlo_gentext" $((size * 1000 * 1000)) > "$text" || exit 2
    if ((accented)); then
        sed -i 's/\bthe\b/thé/g' "$text" || exit 2
    fi
fi
line=$work/line.txt
if [[ $modes == *hidden* ]]; then
    "$build/sivlo_gentext" --shape unbroken $((size * 1000 * 1000)) > "$line" || exit 2
fi
settings_of() {
    local way=$1 file=$work/$1.plist
    if [[ ! -e $file ]]; then
        case $way in
        windows-*) python3 "$bench_top/bench/session_plist.py" "$file" "${way#windows-}" ;;
        text-session) python3 "$bench_top/bench/session_plist.py" "$file" 1 "$text" ;;
        hidden-*) python3 "$bench_top/bench/session_plist.py" "$file" $((${way#hidden-} + 1)) --hidden "$line" ;;
        *) python3 "$bench_top/bench/session_plist.py" "$file" 1 ;;
        esac || exit 2
    fi
    echo "$file"
}

run_one() {
    local way=$1 program=$2 out=$3 home status args=()
    [[ $way == text-file ]] && args=("$text")
    x_bench_home
    cp "$(settings_of "$way")" "$home/config/com.korvia.Sivlo.plist"
    start_xvfb
    x_bench_run SIVLO="$program" PROBE="$build/repaint_probe" TIMEOUT="$timeout" \
        LIMIT_KB=$((limit * 1024)) dbus-run-session -- "$0" --one "$out" "${args[@]}" > "$out.err" 2>&1
    status=$?
    stop_xvfb
    if ((status != 0)); then
        echo "$bench_name: the run of $way failed:" >&2
        grep -v dbus-daemon "$out.err" >&2
    fi
    rm -rf "$home"
    return $status
}

for way in "${ways[@]}"; do settings_of "$way" > /dev/null; done
results=$work/results
: > "$results"
echo "Ways: ${ways[*]}; $runs run(s) of each, best of them; text $size MB$( ((accented)) && echo ', accented')"
echo "Programs: $programs"
echo "Load before: $(uptime)"
status=0
for ((run = 1; run <= runs; run++)); do
    for way in "${ways[@]}"; do
        p=0
        for program in ${programs//,/ }; do
            p=$((p + 1))
            out=$work/run.$way.$p.$run
            run_one "$way" "$program" "$out" || { status=1; continue; }
            sed "s/^/$way $p /" "$out" >> "$results"
            echo "  run $run $way program $p: $(tr '\n' ' ' < "$out")"
        done
    done
done
echo "Load after:  $(uptime)"
echo
awk -v ways="${ways[*]}" -v programs="$programs" '
    { k = $1 SUBSEP $2 SUBSEP $3
      if ($3 == "idle" && $4 !~ /^[0-9.]+$/) { failed[$1, $2] = $4; next }
      v = $4 + 0
      if (!(k in best) || v < best[k]) best[k] = v }
    END {
        nw = split(ways, w, " "); np = split(programs, p, ",")
        printf "%-16s %-8s %9s %9s %9s %7s\n", "way", "program", "idle s", "cpu s", "peak MB", "shown"
        for (i = 1; i <= nw; ++i)
            for (j = 1; j <= np; ++j) {
                idle = ((w[i], j, "idle") in best) ? sprintf("%9.2f", best[w[i], j, "idle"]) : \
                       sprintf("%9s", ((w[i], j) in failed) ? failed[w[i], j] : "-")
                printf "%-16s %-8d %s %9.2f %9d %7s\n", w[i], j, idle, best[w[i], j, "cpu"],
                       best[w[i], j, "peak"], ((w[i], j, "shown") in best) ? best[w[i], j, "shown"] : "-"
            }
        for (j = 1; j <= np; ++j) {
            if (!(("text-session", j, "idle") in best) || !(("text-file", j, "idle") in best) \
                || !(("empty", j, "idle") in best)) continue
            printf "program %d: text-session / text-file, less the empty start: time %.2f, peak %.2f\n", j,
                   (best["text-session", j, "idle"] - best["empty", j, "idle"]) / \
                   (best["text-file", j, "idle"] - best["empty", j, "idle"]),
                   (best["text-session", j, "peak"] - best["empty", j, "peak"]) / \
                   (best["text-file", j, "peak"] - best["empty", j, "peak"])
        }
    }' "$results"
exit $status
