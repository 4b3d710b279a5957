#!/bin/sh
# Builds Sivlo as scripts/test.sh does (AddressSanitizer and
# UndefinedBehaviorSanitizer in ./build-tests, warnings as errors, the test
# hook built in) and runs the tests ROUNDS times while LOAD processes of its
# own keep every core busy, as on a shared machine whose other users build and
# test beside us. Each round's result, time, failed tests and load average are
# printed, and the round's whole ctest output is kept in
# build-tests/loaded/round-N.log.
#
# Usage: sh scripts/test-loaded.sh [ROUNDS [LOAD]] [-- CTEST-ARGUMENTS...]
#   ROUNDS  how many times the tests run (3)
#   LOAD    how many CPU-bound processes run beside them (the number of
#           cores: with the tests' own parallel runs the load average
#           stays above 10 on an 8-core machine)
#   after --, arguments for ctest, e.g. -R app_alerts to run a few tests
#           over and over
#
# Installs nothing: run scripts/install-deps.sh first. The load comes from
# stress-ng when it is installed, else from shell loops. Exits with 1 when a
# round failed.
set -eu
cd "$(dirname "$0")/.."

rounds=3
cores=$(nproc)
load=$cores
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then load=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi
case "$rounds$load" in
*[!0-9]*) echo "usage: sh scripts/test-loaded.sh [ROUNDS [LOAD]] [-- CTEST-ARGUMENTS...]" >&2; exit 2 ;;
esac

logs=build-tests/loaded
mkdir -p "$logs"
# One run at a time: two would reconfigure and read the same build folder.
exec 9>"$logs/lock"
if ! flock -n 9; then
    echo "scripts/test-loaded.sh is already running in this tree" >&2
    exit 2
fi

sh scripts/build.sh build-tests -DSIVLO_SANITIZE=ON -DSIVLO_WERROR=ON -DSIVLO_TEST_HOOKS=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g0 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g0 -DNDEBUG"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The load, the load sampler and the running ctest (in a process group of its
# own, with every test it started): ended with this script, however it ends.
hogs=""
sampler=""
tests=""
stop_all() {
    if [ -n "$tests" ]; then
        # ctest itself does not end on SIGTERM: what it runs does, and it
        # goes after a grace period.
        kill -TERM "-$tests" 2>/dev/null || true
        i=0
        while [ "$i" -lt 10 ] && kill -0 "-$tests" 2>/dev/null; do
            sleep 1
            i=$((i + 1))
        done
        kill -KILL "-$tests" 2>/dev/null || true
    fi
    for pid in $hogs $sampler; do kill "$pid" 2>/dev/null || true; done
    for pid in $tests $hogs $sampler; do wait "$pid" 2>/dev/null || true; done
    hogs=""
    sampler=""
    tests=""
}
trap stop_all EXIT
trap 'exit 130' INT TERM
if [ "$load" -gt 0 ]; then
    if command -v stress-ng >/dev/null 2>&1; then
        stress-ng --cpu "$load" --quiet >/dev/null 2>&1 &
        hogs=$!
    else
        i=0
        while [ "$i" -lt "$load" ]; do
            sh -c 'while :; do :; done' &
            hogs="$hogs $!"
            i=$((i + 1))
        done
    fi
fi

# The one-minute load average, sampled every 5 s while a round runs, into
# FILE; ended by the caller.
sample_load() {
    while :; do
        cut -d' ' -f1 /proc/loadavg >>"$1"
        sleep 5
    done
}

failed_rounds=0
summary=""
round=1
while [ "$round" -le "$rounds" ]; do
    log=$logs/round-$round.log
    samples=$logs/round-$round.load
    : >"$samples"
    sample_load "$samples" &
    sampler=$!
    started=$(date +%s)
    status=0
    setsid ctest --test-dir build-tests --output-on-failure --parallel "$cores" --timeout 600 "$@" >"$log" 2>&1 &
    tests=$!
    wait "$tests" || status=$?
    tests=""
    took=$(($(date +%s) - started))
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    sampler=""
    cut -d' ' -f1 /proc/loadavg >>"$samples"
    seen=$(awk 'NR == 1 || $1 < min { min = $1 } NR == 1 || $1 > max { max = $1 } { sum += $1 }
                END { printf "load average %.1f-%.1f (mean %.1f)", min, max, sum / NR }' "$samples")
    counted=$(grep -E '^[0-9]+% tests passed' "$log" || echo "ctest gave no result")
    if [ "$status" -eq 0 ]; then
        result="passed"
    else
        result="FAILED"
        failed_rounds=$((failed_rounds + 1))
    fi
    line="round $round/$rounds: $result, ${took}s, $seen, $counted"
    echo "$line"
    if [ "$status" -ne 0 ]; then
        # ctest's own list of what failed, one test a line.
        sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - /    /p'
    fi
    summary="$summary$line
"
    round=$((round + 1))
done
stop_all

echo "---"
printf '%s' "$summary"
echo "$((rounds - failed_rounds)) passed, $failed_rounds failed (rounds of the suite beside $load CPU-bound processes on $cores cores)"
[ "$failed_rounds" -eq 0 ]
