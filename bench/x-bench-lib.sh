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

# x_bench_home: a new home folder with its XDG folders in $work: sets home.
x_bench_home() {
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
}
