#!/usr/bin/env bash
# Sets the statistics computation beside Unix tools on one generated
# English-like text with line feeds: all statistics (sivlo_stats --all, run as
# the window runs them, on worker threads) beside `LC_ALL=C.UTF-8 wc -m`, and
# the word count and the word list beside Perl one-liners that use the same
# letter class. Checks that the figures agree where they must and prints a
# table of times and ratios (sivlo's time over the tool's: below 1 sivlo is
# faster).
#
#   bench/compare-stats.sh [-s MEGABYTES] [-r RUNS] [-b BUILD_DIR]
#
#   -s  size of the text in megabytes (default 100)
#   -r  runs of each command; the best time counts (default 3)
#   -b  a build holding sivlo_stats and sivlo_gentext (default build)
#
# The exit status is 1 when a check fails.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"
size_mb=100
runs=3
build=build
bench_options 2,16 "$@"
bench_programs '' sivlo_stats sivlo_gentext
stats=$build/sivlo_stats
bench_tools perl wc sort cmp bc
bench_text stats

# The words: the same class as the program's, caseless.
class='[a-z0-9áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø_]'
perl_words="\$n++ while /$class+/gi; print \"\$n\\n\""
perl_frequency="\$c{lc \$&}++ while /$class+/gi; for (keys %c) { print \"\$c{\$_} \$_\\n\" if \$c{\$_} > 1 }"

status=0
row() {  # name sivlo_time tool_time check
    printf '%-34s %9s %9s %7.2f  %s\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "$4"
}
check() {  # description condition-result
    if [[ $2 == same ]]; then echo same; else echo "DIFFERENT ($1)"; status=1; fi
}

echo "text: $(wc -c < "$IN") bytes, best of $runs runs"
printf '%-34s %9s %9s %7s  %s\n' "measure" "sivlo s" "tool s" "ratio" "check"

t_wc=$(LC_ALL=C.UTF-8 bench_best_time "$work/wc.out" wc -m "$IN") || exit 1
t_all=$(bench_best_time "$work/all.out" "$stats" --all "$IN") || exit 1
chars=$(sed -n 's/^characters //p' "$work/all.out")
wc_chars=$(awk '{print $1}' < "$work/wc.out")
row "all statistics vs wc -m" "$t_all" "$t_wc" \
    "$(check "characters $chars vs $wc_chars" "$([[ $chars == "$wc_chars" ]] && echo same)")"

t_pw=$(bench_best_time "$work/pw.out" perl -Mutf8 -CSD -0777 -ne "$perl_words" "$IN") || exit 1
t_sw=$(bench_best_time "$work/sw.out" "$stats" --words "$IN") || exit 1
words=$(sed -n 's/^words //p' "$work/all.out")
row "word count vs perl" "$t_sw" "$t_pw" \
    "$(check "words" "$(cmp -s "$work/sw.out" "$work/pw.out" && [[ $words == "$(cat "$work/pw.out")" ]] && echo same)")"

t_pf=$(bench_best_time "$work/pf.out" perl -Mutf8 -CSD -0777 -ne "$perl_frequency" "$IN") || exit 1
t_sf=$(bench_best_time "$work/sf.out" "$stats" --frequency "$IN") || exit 1
LC_ALL=C sort "$work/pf.out" > "$work/pf.sorted"
LC_ALL=C sort "$work/sf.out" > "$work/sf.sorted"
row "word list vs perl" "$t_sf" "$t_pf" \
    "$(check "word list" "$(cmp -s "$work/sf.sorted" "$work/pf.sorted" && echo same)")"

echo
echo "sivlo_stats --all:"
sed 's/^/  /' "$work/all.out"
echo "  (wc -l: $(wc -l < "$IN"); the program counts the empty line after the final line end)"
exit $status
