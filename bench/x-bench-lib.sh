# shellcheck shell=bash
# Sourced by the benchmarks that run real programs under an X display of
# their own (bash): a scratch folder removed at the end, an Xvfb on a free
# display, and a fresh home for each run.

# x_bench_work PREFIX: makes the scratch folder $work, removed with any Xvfb
# still running when the script ends.
x_bench_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 2
    xvfb_pid=''
    trap x_bench_cleanup EXIT
    trap 'exit 130' INT TERM
}

x_bench_cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
    rm -rf "$work"
}

# Starts an Xvfb of our own on a free display number picked at random (other
# programs may be running theirs): sets display and xvfb_pid.
start_xvfb() {
    local n i
    for ((i = 0; i < 20; i++)); do
        n=$((100 + RANDOM % 800))
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp -noreset > /dev/null 2>&1 &
        xvfb_pid=$!
        [[ -z ${x_bench_cpus-} ]] || taskset -pc "$x_bench_cpus" "$xvfb_pid" > /dev/null
        while kill -0 "$xvfb_pid" 2> /dev/null; do
            if [[ -S /tmp/.X11-unix/X$n ]]; then
                display=:$n
                return 0
            fi
            sleep 0.05
        done
        wait "$xvfb_pid" 2> /dev/null
        xvfb_pid=''
    done
    echo "$bench_name: Xvfb did not start" >&2
    exit 2
}

stop_xvfb() {
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
    xvfb_pid=''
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
