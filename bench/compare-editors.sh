#!/usr/bin/env bash
# Sets Sivlo beside two text editors a user might pick instead, FeatherPad
# (Qt) and Mousepad (GTK), on generated English-like texts with line feeds.
# Every run starts one editor on one text under an Xvfb display, a session bus
# and a HOME and XDG folders of its own, so that each run is a first start
# with fresh settings; the editors take turns run by run. Prints one table per
# text shape and size.
#
#   bench/compare-editors.sh [-s MEGABYTES] [-t SHAPES] [-r RUNS] [-c CPUS] [-m] [-b BUILD_DIR]
#                            [-p SIVLO] [-o OTHER_SIVLO] [-k KEYS] [-e EDITORS] [-i SECONDS] [-O]
#
#   -s  sizes of the texts in megabytes of 10^6 bytes, comma-separated
#       (default 10,100)
#   -t  shapes of the texts, comma-separated, as sivlo_gentext --shape takes
#       them (default lines: English-like prose of lines of 60 to 100
#       characters in paragraphs, what sivlo_gentext writes by default;
#       paragraphs: the same prose with each paragraph one line)
#   -r  runs of each editor on each text (default 1)
#   -c  the processors every run is pinned to, as taskset -c takes them
#       (0-3, say): the display, the bus and the editor share them, the same
#       for every editor (default: not pinned)
#   -m  cells of figures of several runs as median [least-most], runs
#       in order below the tables
#   -b  an optimised build holding sivlo, sivlo_gentext and repaint_probe
#       (default build); build it with
#         cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#         cmake --build build --target sivlo sivlo_gentext repaint_probe
#   -p  the sivlo program measured (default BUILD_DIR/sivlo)
#   -o  a second sivlo measured beside the first, in turn with it, as the
#       editor "other" (column "Sivlo (-o)"): an earlier build, or a script
#       that execs the program with other settings
#   -k  keys typed for one key latency (default 48)
#   -e  the editors, comma-separated (default sivlo,featherpad,mousepad, and
#       other after sivlo when -o is given); an
#       editor that is not installed is left out with a word on how to
#       install it
#   -i  seconds of the idle window (default 20; 0 leaves it out): before the
#       texts, each run starts every editor once more on an empty text and,
#       once it is shown and idle, gives its window the keyboard focus and
#       reads the processor time it uses in that many seconds with nothing
#       but its caret blinking, and what it repaints meanwhile
#   -O  the open alone: each run ends once the text is shown and idle and
#       its processor time and memory are read (the idle window is left out)
#
# Each run measures, in this order:
#   open       from starting the editor with the text's path until it is
#              shown and idle; then the resident memory (VmRSS) and its peak
#              so far (VmHWM), read 1 s later
#   key        key -> repaint: a letter and BackSpace in turn (the text does
#              not grow) at the start of the text, sent through XTest to the
#              focused window at a typist's pace (three keys 150 ms apart,
#              then a pause of 650 ms, long enough for the statistics to
#              update), each timed to the first XDamage repaint of that
#              window; p50, p95 and the maximum
#   letters    the same with letters alone (the text grows by one letter a
#              key), which is what typing is: an editor whose BackSpace is
#              slow on a large text pays for it in the first figure only.
#              Sivlo's Statistics window, which opens by itself at a first
#              start, is open for both figures and closed (as its close
#              button does) for a second pair; the editors have no such window
#   UPPERCASE  Select All (Ctrl+A) and the memory 1 s later, then the peak
#              memory is started again from there (/proc/PID/clear_refs)
#              and the editor's own upper-case command run:
#              Sivlo's UPPERCASE filter clicked in the document window's list,
#              FeatherPad's Edit > To Upper Case (Ctrl+Shift+U), Mousepad's
#              Edit > Convert > To Uppercase clicked in the menu; from the
#              click or key until shown and idle, then the memory 1 s later
#   undo       the peak started again, Ctrl+Z at once, until shown and idle,
#              then the memory 1 s later (the peak: that of the undo)
#              and 3 s later, the latter also as a multiple of the memory
#              before UPPERCASE; and how many times the document window was
#              drawn in the 4 s from the key (repaints less than 100 ms apart
#              are one draw; the Statistics window is not counted)
#   undo, Home the same change again, its undo at once and Ctrl+Home (the
#              caret moves through the text), then the memory 3 s later
#   late undo  the same change again, then Ctrl+Z after 3 s in which the text
#              stayed as it was: until shown and idle, the memory 3 s
#              later, and the draws in the 4 s from the key
#
# "Shown" is the time to the last repaint of the window an action was aimed
# at (the document window; the whole screen for the open): Sivlo's
# Statistics window repainting its new figures is not the change being
# shown. "Idle" is the time to the editor's last repaint anywhere or to the
# last 50 ms in which it used over 10 % of one processor, both before 500 ms
# with neither; those 500 ms are not counted.
# A repaint is a damaged rectangle at least 16 pixels wide, so that a
# blinking caret is none. There is no window manager: each window an editor
# shows (but Sivlo's Statistics window) gets the keyboard focus as one would
# give it, so that the Statistics window follows the text opened. The editors keep the window size of a first start
# (Sivlo 960x864 or so, FeatherPad 700x500, Mousepad 640x480).
#
# COMPARE_EDITORS_SHOTS=DIR keeps a screenshot of the display after each
# step in DIR, to see where the clicks went; Sivlo's UPPERCASE is clicked 197
# pixels left of its window's right edge and 505 below its top, which
# SIVLO_UPPERCASE_AT=DX,DY changes should the window's layout change.
#
# Besides the times, the processor time the editor used (all its threads,
# the statistics' worker threads included) is read from the start, the
# click or key until idle: it moves less with the machine's load than the
# times do.
#
# It is a benchmark, not a test: the figures move with the machine's load,
# so the load (uptime) is printed before and after each text, and the
# one-minute load at the start of each run is a row of the table. A case change
# or undo that leaves the window's pixels as they were (a click that missed,
# say) is named under the table ("unchanged?") and makes the exit status 1.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

# One run, inside its own session bus: compare-editors.sh --one EDITOR TEXT
# OUT, with DISPLAY, HOME and the XDG folders set by the caller and SIVLO,
# PROBE and KEYS in the environment; writes "name value" lines to OUT. With
# IDLE_SECONDS in the environment and an empty TEXT, the editor is started
# without a file and only its idle window is measured.
if [[ ${1-} == --one ]]; then
    editor=$2 text=$3 out=$4
    : > "$out"
    fail() { echo "$bench_name: $editor: $*" >&2; exit 1; }
    put() { echo "$1 $2" >> "$out"; }

    # "shown=S idle=S changed=0|1" of the probe as name_shown, name_idle and
    # name_changed.
    put_idle() {
        local name=$1 line field
        line=$("$PROBE" idle "$pid" "${@:2}") || fail "$name: the editor did not become idle"
        for field in $line; do
            put "${name}_${field%%=*}" "${field#*=}"
        done
        [[ -z $SHOTS ]] || import -display "$DISPLAY" -window root "$SHOTS/$editor-$name.png"
    }
    # The memory 1 s after idle: the program's heap keeper gives freed memory
    # back once a second has passed, and the others are given that second too.
    # The kernel brings VmHWM up to date lazily, so that it can read below
    # VmRSS: the peak is at least the resident.
    put_memory() {
        local rss hwm
        sleep "${2:-1}"
        read -r rss hwm < <(awk '/^VmRSS:/ { rss = $2 } /^VmHWM:/ { hwm = $2 }
                                END { printf "%.0f %.0f\n", rss / 1024, (hwm > rss ? hwm : rss) / 1024 }' \
                                "/proc/$pid/status")
        put "$1_rss" "$rss"
        put "$1_hwm" "$hwm"
        last_rss=$rss
    }
    # The resident memory last read as a multiple of the one before the
    # whole-text change ($before_rss).
    # Starts the peak (VmHWM) again from the resident memory, so that the
    # next reading gives the peak of the step that follows.
    reset_peak() {
        echo 5 2> /dev/null > "/proc/$pid/clear_refs" || fail "the peak memory of $pid cannot be reset"
    }
    put_ratio() {
        put "$1" "$(awk -v a="$last_rss" -v b="$before_rss" 'BEGIN { printf "%.2f\n", a / b }')x"
    }
    # The editor's processor time so far, all threads, in clock ticks.
    cpu_ticks() {
        awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"
    }
    # The processor time since $cpu_from as NAME, in seconds.
    put_cpu() {
        put "$1" "$(awk -v a="$(cpu_ticks)" -v b="$cpu_from" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f\n", (a - b) / hz }')"
    }
    put_keys() {
        local line
        line=$("$PROBE" keys "$pid" --skip Statistics --count "$KEYS" "${@:2}") || fail "$1: keys went unanswered: $line"
        put "$1" "$(sed -E 's/p50=([^ ]*) p95=([^ ]*) max=([^ ]*).*/\1 \/ \2 \/ \3/' <<< "$line")"
    }
    # Starts counting the draws of the document window for 4 s, in the
    # background, and returns once the count is under way: the draws from
    # the next put_idle's key on (it is given --mark "$out.mark"). put_draws
    # NAME then waits for the count and puts it as NAME.
    start_draws() {
        local i
        rm -f "$out.mark"
        "$PROBE" repaints "$pid" --skip Statistics --for 4000 --after "$out.mark" > "$out.draws" 2>&1 &
        draws_pid=$!
        for ((i = 0; i < 100; i++)); do
            grep -q '^watching' "$out.draws" && return 0
            sleep 0.05
        done
        fail "the draws could not be counted"
    }
    put_draws() {
        wait "$draws_pid" || fail "$1: the draws could not be counted: $(cat "$out.draws")"
        put "$1" "$(sed -nE 's/^draws=([0-9]+).*/\1/p' "$out.draws")"
    }
    # X Y WIDTH HEIGHT of the largest window shown but one named $1.
    geometry() {
        "$PROBE" windows "$pid" | awk -v skip="$1" '
            { name = $0; for (i = 1; i <= 5; ++i) sub(/^[^ ]+ /, "", name) }
            name != skip { print $2, $3, $4, $5; exit }'
    }

    case $editor in
    sivlo) command=("$SIVLO" ${text:+"$text"}) ;;
    other) command=("$SIVLO_OTHER" ${text:+"$text"}) ;;
    featherpad) command=(featherpad ${text:+"$text"}) ;;
    mousepad) command=(mousepad ${text:+"$text"}) ;;
    *) fail "unknown editor" ;;
    esac
    start=$(date +%s%N)
    "${command[@]}" < /dev/null > "$out.log" 2>&1 &
    pid=$!
    # The text was changed: an editor that asks whether to save it instead
    # of ending is ended without asking after 5 s.
    stop_editor() {
        local i
        kill "$pid" 2> /dev/null
        for ((i = 0; i < 50; i++)); do
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    }
    trap stop_editor EXIT
    put load "$(cut -d ' ' -f 1 /proc/loadavg)"
    cpu_from=0
    put_idle open --since "$start" --skip Statistics --focus
    if [[ -n ${IDLE_SECONDS-} ]]; then
        # Nothing happens but the caret blinking in the window that has the
        # keys: what that costs, and what it repaints.
        line=$("$PROBE" repaints "$pid" --skip Statistics --for "$((IDLE_SECONDS * 1000))" --focus | tail -n 1) ||
            fail "the idle window could not be watched: $line"
        for field in $line; do
            put "idle_${field%%=*}" "${field#*=}"
        done
        exit 0
    fi
    put_cpu open_cpu
    put_memory open
    [[ -z ${OPEN_ONLY-} ]] || exit 0

    is_sivlo=0
    [[ $editor == sivlo || $editor == other ]] && is_sivlo=1
    if ((is_sivlo)); then
        "$PROBE" windows "$pid" | grep -q ' Statistics$' || fail "the Statistics window is not open at a first start"
        put_keys key_stats
        put_keys letters_stats --letters
    else
        put_keys key
        put_keys letters --letters
    fi

    put_idle selectall --key ctrl+a --skip Statistics
    put_memory selectall
    before_rss=$last_rss
    read -r x y w _ < <(geometry Statistics)
    # The editor's own upper-case command on the selected text, as NAME.
    upper_case() {
        case $editor in
        sivlo | other)
            # UPPERCASE in the list beside the text, where a first start lays
            # it out (found on a screenshot).
            IFS=, read -r dx dy <<< "${SIVLO_UPPERCASE_AT:-197,505}"
            put_idle "$1" --click "$((x + w - dx)),$((y + dy))" --skip Statistics
            ;;
        featherpad)
            put_idle "$1" --key ctrl+shift+u
            ;;
        mousepad)
            # Edit, then Convert (a click opens a submenu at once), then To
            # Uppercase, which has no key of its own.
            put_idle menu_edit --click "$((x + 59)),$((y + 12))" --save "$out.pixels"
            put_idle menu_convert --click "$((x + 92)),$((y + 265))"
            put_idle "$1" --click "$((x + 451)),$((y + 290))" --before "$out.pixels"
            ;;
        esac
    }
    cpu_from=$(cpu_ticks)
    reset_peak
    upper_case case
    put_cpu case_cpu
    put_memory case

    # An undo right after the change.
    cpu_from=$(cpu_ticks)
    reset_peak
    start_draws
    put_idle undo --key ctrl+z --skip Statistics --mark "$out.mark"
    put_cpu undo_cpu
    put_memory undo
    # Sivlo gives up what it kept for a quick redo once the text has been
    # quiet for two seconds.
    put_memory undo_quiet 2
    put_ratio undo_quiet_x
    put_draws undo_draws

    # The same, then Ctrl+Home at once: the caret goes through the text.
    put_idle selectall2 --key ctrl+a --skip Statistics
    upper_case case2
    put_idle undo2 --key ctrl+z --skip Statistics
    put_idle home --key ctrl+Home --skip Statistics
    put_memory undo_home 3
    put_ratio undo_home_x

    # An undo made after the text stayed as it was for 3 s.
    put_idle selectall3 --key ctrl+a --skip Statistics
    upper_case case3
    sleep 3
    cpu_from=$(cpu_ticks)
    start_draws
    put_idle late_undo --key ctrl+z --skip Statistics --mark "$out.mark"
    put_cpu late_undo_cpu
    put_memory late_undo 3
    put_ratio late_undo_x
    put_draws late_undo_draws

    if ((is_sivlo)); then
        "$PROBE" close "$pid" Statistics || fail "the Statistics window did not close"
        put_keys key_nostats
        put_keys letters_nostats --letters
    fi
    exit 0
fi

sizes=10,100
shapes=lines
runs=1
cpus=''
medians=0
build=build
sivlo=''
other=''
keys=48
editors=''
idle_seconds=20
open_only=''
while getopts 's:t:r:c:mb:p:o:k:e:i:Oh' opt; do
    case $opt in
    s) sizes=$OPTARG ;;
    t) shapes=$OPTARG ;;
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
    *) sed -n 2,106p "$0"; exit 2 ;;
    esac
done
[[ -n $editors ]] || editors=sivlo${other:+,other},featherpad,mousepad
bench_programs 24,26 sivlo_gentext repaint_probe
[[ -n $sivlo ]] || sivlo=$build/sivlo
bench_tools Xvfb dbus-run-session awk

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
    local editor=$1 text=$2 out=$3 idle=${4-} home
    x_bench_home
    start_xvfb
    x_bench_run SIVLO="$sivlo" SIVLO_OTHER="$other" PROBE="$build/repaint_probe" KEYS="$keys" \
        SHOTS="${COMPARE_EDITORS_SHOTS-}" ${idle:+IDLE_SECONDS="$idle"} ${open_only:+OPEN_ONLY=1} dbus-run-session -- "$0" --one "$editor" "$text" "$out" \
        > "$out.err" 2>&1
    local status=$?
    stop_xvfb
    if ((status != 0)); then
        echo "$bench_name: the run of $editor failed:" >&2
        grep -v dbus-daemon "$out.err" >&2
    fi
    rm -rf "$home"
    return $status
}

# The table of one text from the "run editor name value" lines in RESULTS:
# each cell the runs' figures in order, or with MEDIANS=1 their median
# [least-most] (of each of the three figures of a latency).
# Every editor in turn, $runs times, on the text $3 (none: the idle window
# for $4 seconds), each run's figures added to the results $1 (the runs'
# files named after $2); then the table, with the loads before and after.
run_rounds() {
    local results=$1 name=$2 text=$3 idle=${4-} run editor out
    echo "Load before: $(uptime)"
    for ((run = 1; run <= runs; run++)); do
        for editor in "${chosen[@]}"; do
            out=$work/run.$editor.$run.$name
            run_one "$editor" "$text" "$out" ${idle:+"$idle"} || status=1
            sed "s/^/$run $editor /" "$out" >> "$results"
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
    local results=$1 medians=$2 names
    names=$(printf '%s\n' "${chosen[@]}")
    awk -v names="$names" -v medians="$medians" '
        BEGIN {
            n = split(names, editor, "\n")
            title["sivlo"] = "Sivlo"; title["other"] = "Sivlo (-o)"; title["featherpad"] = "FeatherPad"; title["mousepad"] = "Mousepad"
            rows = 0
            row("load", "Load (1 min) as the run started")
            row("open_shown", "Open: shown (s)")
            row("open_idle", "Open: shown and idle (s)")
            row("open_cpu", "  processor time until idle (s)")
            row("open_rss", "Resident after open (MB)")
            row("open_hwm", "Peak after open (MB)")
            row("key", "Letter and BackSpace -> repaint p50 / p95 / max (ms)")
            row("key_nostats", "  the same, Statistics window closed")
            row("letters", "Letters alone -> repaint p50 / p95 / max (ms)")
            row("letters_nostats", "  the same, Statistics window closed")
            row("selectall_rss", "Resident before UPPERCASE, all selected (MB)")
            row("case_shown", "UPPERCASE of the whole text: shown (s)")
            row("case_idle", "UPPERCASE: shown and idle (s)")
            row("case_cpu", "  processor time until idle (s)")
            row("case_rss", "Resident after UPPERCASE (MB)")
            row("case_hwm", "Peak during UPPERCASE (MB)")
            row("undo_shown", "Undo: shown (s)")
            row("undo_idle", "Undo: shown and idle (s)")
            row("undo_cpu", "  processor time until idle (s)")
            row("undo_rss", "Resident after undo (MB)")
            row("undo_hwm", "Peak during undo (MB)")
            row("undo_draws", "  draws of the window in 4 s from the key")
            row("undo_quiet_rss", "Resident 3 s after undo (MB)")
            row("undo_quiet_x", "  the same ÷ resident before UPPERCASE")
            row("undo_home_rss", "Resident 3 s after undo and Ctrl+Home (MB)")
            row("undo_home_x", "  the same ÷ resident before UPPERCASE")
            row("late_undo_shown", "Undo 3 s after UPPERCASE: shown (s)")
            row("late_undo_idle", "  shown and idle (s)")
            row("late_undo_cpu", "  processor time until idle (s)")
            row("late_undo_rss", "Resident 3 s after that undo (MB)")
            row("late_undo_x", "  the same ÷ resident before UPPERCASE")
            row("late_undo_draws", "  draws of the window in 4 s from the key")
            row("idle_cpu", "Processor time, idle with the keys (s)")
            row("idle_rects", "  rectangles repainted")
            row("idle_pixels", "  pixels repainted")
        }
        function row(key, label) { order[++rows] = key; labels[key] = label }
        # The median [least-most] of the figures in list[1..k].
        function summary(list, k,    i, j, t, mid, x, digits) {
            for (i = 2; i <= k; ++i)
                for (j = i; j > 1 && list[j - 1] + 0 > list[j] + 0; --j) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
            if (k == 1) return list[1]
            x = list[1] ~ /x$/ ? "x" : ""
            digits = match(list[1], /\.[0-9]+/) ? RLENGTH - 1 : 0
            mid = k % 2 ? list[(k + 1) / 2] + 0 : (list[k / 2] + list[k / 2 + 1]) / 2
            return sprintf("%." digits "f%s [%s-%s]", mid, x, list[1], list[k])
        }
        function summarize(cells,    runs, k, parts, p, q, list, out, one) {
            k = split(cells, runs, ", ")
            p = split(runs[1], parts, " / ")
            out = ""
            for (q = 1; q <= p; ++q) {
                for (i = 1; i <= k; ++i) { split(runs[i], one, " / "); list[i] = one[q] }
                out = out (q > 1 ? " / " : "") summary(list, k)
            }
            return out
        }
        { name = $3 == "key_stats" ? "key" : $3 == "letters_stats" ? "letters" : $3
          value = $4; for (i = 5; i <= NF; ++i) value = value " " $i
          if (name ~ /^(case|undo|case2|undo2|case3|late_undo)_changed$/ && value == "0") unchanged[$2] = 1
          joined = (($2, name) in cell) ? cell[$2, name] ", " value : value
          cell[$2, name] = joined }
        END {
            if (medians)
                for (c in cell) cell[c] = summarize(cell[c])
            width = 0
            for (r = 1; r <= rows; ++r) if (length(labels[order[r]]) > width) width = length(labels[order[r]])
            for (e = 1; e <= n; ++e) {
                w[e] = length(title[editor[e]])
                for (r = 1; r <= rows; ++r) {
                    key = order[r]
                    if ((editor[e], key) in cell && length(cell[editor[e], key]) > w[e]) w[e] = length(cell[editor[e], key])
                }
            }
            line = sprintf("%-" width "s", "")
            for (e = 1; e <= n; ++e) line = line sprintf("  %" w[e] "s", title[editor[e]])
            print line
            for (r = 1; r <= rows; ++r) {
                key = order[r]
                line = sprintf("%-" width "s", labels[key])
                any = 0
                for (e = 1; e <= n; ++e) {
                    v = ((editor[e], key) in cell) ? cell[editor[e], key] : "-"
                    if (v != "-") any = 1
                    line = line sprintf("  %" w[e] "s", v)
                }
                if (any) print line
            }
            for (e = 1; e <= n; ++e)
                if (editor[e] in unchanged)
                    print "(unchanged?) " title[editor[e]] "'"'"'s case change or its undo left the window as it was"
        }' "$results"
}

status=0
if ((idle_seconds > 0)); then
    results=$work/results-idle
    : > "$results"
    echo
    echo "Idle window with the keys: each editor started on no text, then $idle_seconds s with its caret blinking;" \
        "$runs run(s) of each editor${cpus:+, pinned to processors $cpus}"
    run_rounds "$results" idle "" "$idle_seconds"
fi
for shape in ${shapes//,/ }; do
    for size in ${sizes//,/ }; do
        text=$work/text-$shape-$size.txt
        # Megabytes of a million bytes: FeatherPad opens no file above 100 MiB.
        "$build/sivlo_gentext" --shape "$shape" $((size * 1000 * 1000)) > "$text" || exit 2
        results=$work/results-$shape-$size
        : > "$results"
        echo
        echo "$size MB text of the shape $shape ($(stat -c %s "$text") bytes), $runs run(s) of each editor," \
            "$keys keys a latency${cpus:+, pinned to processors $cpus}"
        run_rounds "$results" "$shape.$size" "$text"
        grep -qE ' (case|undo|case2|undo2|case3|late_undo)_changed 0$' "$results" && status=1
        rm -f "$text"
    done
done
echo
echo "Shown: to the last repaint of the window the action was aimed at (of the screen for the open); idle: to"
echo "the last repaint or busy moment (over 10 % of one processor in 50 ms); both before 500 ms without either,"
echo "not counted. Memory: VmRSS and VmHWM 1 s after idle, or as stated, the peak started again before UPPERCASE"
echo "and before the undo; ÷: over the resident before UPPERCASE."
echo "Key -> repaint: Sivlo's Statistics window open (as at a first start), then closed; the others have none."
if ((medians)); then
    echo "Cells of several runs: median [least-most]; processor time: all the editor's threads, to idle."
else
    echo "Cells with several figures hold one per run, in order; processor time: all the editor's threads, to idle."
fi
exit $status
