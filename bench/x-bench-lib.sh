# shellcheck shell=bash
# Sourced by the benchmarks that run real programs under an X display of
# their own (bash): a scratch folder removed at the end, an Xvfb on a free
# display, a window manager on it, and a fresh home for each run.

# x_bench_work PREFIX: makes the scratch folder $work, removed with any Xvfb
# still running when the script ends.
x_bench_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 2
    xvfb_pid=''
    trap x_bench_cleanup EXIT
    trap 'exit 130' INT TERM
}

x_bench_cleanup() {
    x_bench_stop_wm
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
    rm -rf "$work"
}

# Starts an Xvfb of our own on a display number it picks itself, free of
# other programs' displays (it writes the number to a pipe, as the tests'
# helpers have it do): sets display and xvfb_pid.
start_xvfb() {
    local number fifo
    fifo=$(mktemp -u "$work/displayfd.XXXXXX")
    mkfifo "$fifo" || exit 2
    # -noreset: otherwise Xvfb starts afresh whenever its last client leaves,
    # and a client connecting meanwhile loses its connection.
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3> "$fifo" > /dev/null 2>&1 &
    xvfb_pid=$!
    [[ -z ${x_bench_cpus-} ]] || taskset -pc "$x_bench_cpus" "$xvfb_pid" > /dev/null
    read -r -t 60 number < "$fifo"
    rm -f "$fifo"
    if [[ -z $number ]]; then
        echo "$bench_name: Xvfb did not start" >&2
        exit 2
    fi
    display=:$number
}

stop_xvfb() {
    x_bench_stop_wm
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
    xvfb_pid=''
}

# x_bench_wm: openbox on the display start_xvfb started, as a user's desktop
# has a window manager that places the windows and gives them the focus;
# returns once it holds the screen (its check window names itself). Sets
# wm_pid; stop_xvfb ends it.
x_bench_wm() {
    local i check own
    DISPLAY=$display openbox --sm-disable < /dev/null > "$work/openbox.log" 2>&1 &
    wm_pid=$!
    [[ -z ${x_bench_cpus-} ]] || taskset -pc "$x_bench_cpus" "$wm_pid" > /dev/null
    for ((i = 0; i < 600; i++)); do
        check=$(DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -o '0x[0-9a-f]*')
        if [[ -n $check ]]; then
            own=$(DISPLAY=$display xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -o '0x[0-9a-f]*')
            [[ $own == "$check" ]] && return 0
        fi
        kill -0 "$wm_pid" 2> /dev/null || break
        sleep 0.05
    done
    echo "$bench_name: openbox did not take the screen: $(tail -c 500 "$work/openbox.log")" >&2
    exit 2
}

x_bench_stop_wm() {
    [[ -n ${wm_pid-} ]] || return 0
    kill "$wm_pid" 2> /dev/null
    wait "$wm_pid" 2> /dev/null
    wm_pid=''
}

# x_bench_pin CPUS: from now on the Xvfb start_xvfb starts and the commands
# x_bench_run runs are pinned to the processors CPUS names (as taskset -c
# takes them; none when empty). Ends the script when taskset cannot pin so.
x_bench_pin() {
    x_bench_cpus=$1
    [[ -n $x_bench_cpus ]] || return 0
    bench_tools taskset
    taskset -c "$x_bench_cpus" true || { echo "$bench_name: taskset -c $x_bench_cpus failed" >&2; exit 2; }
}

# x_bench_run [NAME=VALUE...] COMMAND...: COMMAND with the variables given,
# on the display start_xvfb started and in the home x_bench_home made, with
# Qt's xcb platform and without the caller's test-hook steps or session
# manager; pinned as x_bench_pin said.
x_bench_run() {
    local pin=()
    [[ -z ${x_bench_cpus-} ]] || pin=(taskset -c "$x_bench_cpus")
    "${pin[@]}" env -u SIVLO_TEST_ACTIONS -u SESSION_MANAGER DISPLAY="$display" HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb "$@"
}

# x_bench_home: a new home folder with its XDG folders in $work: sets home.
x_bench_home() {
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
}
