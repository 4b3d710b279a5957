#!/usr/bin/env bash
# One run of bench/compare-editors.sh, inside a session bus of its own:
#
#   compare-editors-run.sh EDITOR TEXT OUT
#
# with DISPLAY (a window manager holding it), HOME and the XDG folders set by
# the caller, and SIVLO, SIVLO_OTHER, PROBE, KEYS and SHOTS in the
# environment. Writes "name value" lines to OUT, one a figure, each as soon
# as its step has passed; a step that fails writes "failed STEP" and ends
# the run, so that no figure of a failed step, nor of any after it, is
# written. With IDLE_SECONDS in the environment and an empty TEXT, the editor
# is started without a file and only its idle window is measured; with
# OPEN_ONLY, the run ends after the open.

set -u
set -o pipefail

editor=$1 text=$2 out=$3
: > "$out"
# The resident memory is read at these moments after the step's change is
# shown, the same for every editor.
memory_at=1,5
# The quiet time after the last tick that ends a step: longer than the gap
# between two pieces of work a program does on a timer of a second, so that
# those pieces are seen, the same for every editor.
quiet_ms=2000

fail() {
    echo "failed $1" >> "$out"
    echo "compare-editors: $editor: $1: ${*:2}" >&2
    exit 1
}
put() { echo "$1 $2" >> "$out"; }

# Does the step NAME (PROBE idle's options after it) and puts its figures as
# NAME_shown, NAME_idle, NAME_cpu, NAME_rss_1 and so on; a step whose change
# did not show in the text's first line fails.
step() {
    local name=$1 line field
    line=$("$PROBE" idle "$pid" --skip Statistics --quiet "$quiet_ms" --memory-at "$memory_at" "${@:2}" 2> "$out.probe")
    local status=$?
    [[ -z $SHOTS ]] || import -display "$DISPLAY" -window root "$SHOTS/$editor-$name.png"
    ((status == 0)) || fail "$name" "${line:-} $(cat "$out.probe")"
    for field in $line; do
        [[ ${field%%=*} == changed ]] || put "${name}_${field%%=*}" "${field#*=}"
    done
    last_line=$line
}
# A figure of the last step's output.
field() { sed -nE "s/.*(^| )$1=([^ ]*).*/\\2/p" <<< "$last_line"; }

# The peak (VmHWM) started again from the resident memory, so that the next
# step's peak is its own.
reset_peak() {
    echo 5 2> /dev/null > "/proc/$pid/clear_refs" || fail "$1" "the peak memory of $pid cannot be reset"
}

# The resident memory 5 s after the last step's change showed, as a
# multiple of that with all selected before UPPERCASE.
put_ratio() {
    put "$1" "$(awk -v a="$(field rss_5)" -v b="$before_rss" 'BEGIN { printf "%.2fx\n", a / b }')"
}

# Keys typed, as the step NAME; none when KEYS is 0.
keys() {
    local line
    ((KEYS > 0)) || return 0
    line=$("$PROBE" keys "$pid" --skip Statistics --count "$KEYS" "${@:2}" 2>&1) || fail "$1" "keys went unanswered: $line"
    put "$1" "$(sed -E 's/p50=([^ ]*) p95=([^ ]*) p99=([^ ]*) max=([^ ]*).*/\1 \/ \2 \/ \3 \/ \4/' <<< "$line")"
}

case $editor in
sivlo) command=("$SIVLO" ${text:+"$text"}) ;;
other) command=("$SIVLO_OTHER" ${text:+"$text"}) ;;
featherpad) command=(featherpad ${text:+"$text"}) ;;
mousepad) command=(mousepad ${text:+"$text"}) ;;
*) fail start "unknown editor" ;;
esac
put load "$(cut -d ' ' -f 1 /proc/loadavg)"
start=$(date +%s%N)
"${command[@]}" < /dev/null > "$out.log" 2>&1 &
pid=$!
# The text was changed: an editor that asks whether to save it instead of
# ending is ended without asking after 5 s.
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

if [[ -n ${IDLE_SECONDS-} ]]; then
    step start --since "$start"
    # Nothing happens but the caret blinking in the window that has the
    # keys: what that costs, and what it repaints.
    line=$("$PROBE" repaints "$pid" --skip Statistics --for "$((IDLE_SECONDS * 1000))" --focus | tail -n 1) ||
        fail idle "the idle window could not be watched: $line"
    for field in $line; do
        put "idle_${field%%=*}" "${field#*=}"
    done
    exit 0
fi

step open --since "$start" --line find
text_line=$(field line)
[[ -z ${OPEN_ONLY-} ]] || exit 0

is_sivlo=0
[[ $editor == sivlo || $editor == other ]] && is_sivlo=1
if ((is_sivlo)); then
    "$PROBE" windows "$pid" | grep -q ' Statistics$' || fail key_stats "the Statistics window is not open at a first start"
    keys key_stats
    keys letters_stats --letters
else
    keys key
    keys letters --letters
fi

# X Y WIDTH HEIGHT of the largest window shown but one named $1.
geometry() {
    "$PROBE" windows "$pid" | awk -v skip="$1" '
        { name = $0; for (i = 1; i <= 5; ++i) sub(/^[^ ]+ /, "", name) }
        name != skip { print $2, $3, $4, $5; exit }'
}
# The editor's own upper-case command on the selected text, as the step NAME.
upper_case() {
    local x y w
    read -r x y w _ < <(geometry Statistics)
    case $editor in
    sivlo | other)
        # UPPERCASE in the list beside the text, where a first start lays it
        # out (found on a screenshot).
        IFS=, read -r dx dy <<< "${SIVLO_UPPERCASE_AT:-197,505}"
        step "$1" --line "$text_line" --click "$((x + w - dx)),$((y + dy))"
        ;;
    featherpad)
        step "$1" --line "$text_line" --key ctrl+shift+u
        ;;
    mousepad)
        # Edit, then Convert (a click opens a submenu at once), then To
        # Uppercase, which has no key of its own. The menus lie over the
        # text: its change is told from the pixels before they opened.
        "$PROBE" idle "$pid" --skip Statistics --click "$((x + 59)),$((y + 12))" --line "$text_line" \
            --save "$out.pixels" > /dev/null || true
        "$PROBE" idle "$pid" --skip Statistics --click "$((x + 92)),$((y + 265))" > /dev/null ||
            fail "$1" "the Convert menu did not open"
        step "$1" --line "$text_line" --click "$((x + 451)),$((y + 290))" --before "$out.pixels"
        ;;
    esac
}

# Select All is no change of the text: some editors scroll to its end, some
# show the selection only once the text area has the keys.
step selectall --key ctrl+a
before_rss=$(field rss_1)
reset_peak case
upper_case case

# An undo right after the change.
reset_peak undo
step undo --line "$text_line" --key ctrl+z
put_ratio undo_x

# The same, then Ctrl+Home at once: the caret goes through the text.
step selectall2 --key ctrl+a
upper_case case2
step undo2 --line "$text_line" --key ctrl+z
step home --key ctrl+Home
put_ratio home_x

# An undo made after the text stayed as it was for 3 s.
step selectall3 --key ctrl+a
upper_case case3
sleep 3
step late_undo --line "$text_line" --key ctrl+z
put_ratio late_undo_x

if ((is_sivlo)); then
    "$PROBE" close "$pid" Statistics || fail key_nostats "the Statistics window did not close"
    keys key_nostats
    keys letters_nostats --letters
fi
exit 0
