#!/usr/bin/env bash
# Sets Replace All's engine step (sivlo_replace, the step the Find & Replace
# window runs on the whole text) beside Perl's s///g on one generated
# English-like text with line feeds, checks with cmp that both wrote the same
# bytes, and prints a table of times and ratios (sivlo's over Perl's: at or
# below 1 sivlo is as fast or faster).
#
#   bench/compare-replace.sh [-s MEGABYTES] [-r RUNS] [-b BUILD_DIR]
#
#   -s  size of the text in megabytes (default 100)
#   -r  runs of each command; the best time counts (default 3)
#   -b  a build holding sivlo_replace and sivlo_gentext (default build-release)
#
# The two cases:
#   literal       sivlo_replace window pane       perl -0777 -pe 's/window/pane/g'
#   whole word,   sivlo_replace -i -w the a       perl -0777 -pe 's/\bthe\b/a/gi'
#   ignore case
# Perl runs on bytes (no -CSD): its \b and /i know ASCII only, while the
# program's matcher (PCRE2 with UTF and UCP) knows Unicode. On this text the
# two mean the same: every "the" stands between ASCII characters (blanks,
# punctuation, line ends), never beside an accented letter, and t, h and e
# have no case partner outside ASCII (k and s have: the Kelvin sign and the
# long s, which is why the word is not one with them). cmp checks it.
#
# Times are the best of the runs, wall clock and processor (user + system)
# from /usr/bin/time, for the whole process (reading, the replacement,
# writing); "step" is sivlo's replacement alone (its -t).
# The exit status is 1 when a check fails.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"
size_mb=100
runs=3
build=build-release
bench_options 2,28 "$@"
bench_programs '' sivlo_replace sivlo_gentext
replace=$build/sivlo_replace
bench_tools perl cmp bc /usr/bin/time
bench_text replace

# least VAR VALUE: sets VAR to VALUE (seconds) when VAR is empty or larger.
least() {
    if [[ -z ${!1} ]] || (( $(echo "$2 < ${!1}" | bc -l) )); then printf -v "$1" '%s' "$2"; fi
}

# best OUT CMD...: runs CMD $runs times on the text with its output in OUT;
# sets best_wall and best_cpu (seconds), and best_step from sivlo's -t.
best() {
    local out=$1 wall user sys step
    shift
    best_wall='' best_cpu='' best_step=''
    for ((k = 0; k < runs; k++)); do
        /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" < "$IN" > "$out" 2> "$work/err" ||
            { echo "$bench_name: failed: $*" >&2; cat "$work/err" >&2; exit 1; }
        read -r wall user sys < "$work/time"
        least best_wall "$wall"
        least best_cpu "$(echo "$user + $sys" | bc -l)"
        step=$(sed -n 's/^engine step \([0-9.e-]*\) s.*/\1/p' "$work/err")
        [[ -z $step ]] || least best_step "$step"
    done
}

status=0
echo "text: $(wc -c < "$IN") bytes of English-like text, best of $runs runs"
echo "machine: $(nproc) cores,$(uptime | sed 's/.*load average/ load average/')"
printf '%-26s %8s %8s %8s %8s %8s %7s %7s  %s\n' case "sivlo s" "cpu s" "step s" "perl s" "cpu s" "wall" "cpu" check
printf '%-26s %8s %8s %8s %8s %8s %7s %7s\n' "" "" "" "" "" "" "ratio" "ratio"

compare() {  # name matches-perl-script sivlo-options...
    local name=$1 script=$2 s_wall s_cpu s_step p_wall p_cpu check
    shift 2
    best "$work/sivlo.out" "$replace" -t "$@"
    s_wall=$best_wall s_cpu=$best_cpu s_step=$best_step
    best "$work/perl.out" perl -0777 -pe "$script"
    p_wall=$best_wall p_cpu=$best_cpu
    if cmp -s "$work/sivlo.out" "$work/perl.out"; then
        check="same ($(cmp -s "$IN" "$work/perl.out" && echo 'nothing replaced' || echo 'cmp equal'))"
    else
        check=DIFFERENT
        status=1
    fi
    printf '%-26s %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f  %s\n' "$name" "$s_wall" "$s_cpu" "$s_step" \
        "$p_wall" "$p_cpu" "$(echo "$s_wall / $p_wall" | bc -l)" "$(echo "$s_cpu / $p_cpu" | bc -l)" "$check"
}

compare "literal window->pane" 's/window/pane/g' window pane
compare "whole word the->a, -i" 's/\bthe\b/a/gi' -i -w the a
echo "matches: window $(grep -o 'window' "$IN" | wc -l), the (whole word, any case) $(grep -oiw 'the' "$IN" | wc -l)"
exit $status
