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

size_mb=100
runs=3
build=build
while getopts 's:r:b:h' opt; do
    case $opt in
    s) size_mb=$OPTARG ;;
    r) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
[[ $build = /* ]] || build=$here/$build
stats=$build/sivlo_stats
gentext=$build/sivlo_gentext
for program in "$stats" "$gentext"; do
    [[ -x $program ]] || { echo "compare-stats.sh: $program is missing" >&2; exit 2; }
done
for tool in perl wc sort cmp; do
    command -v "$tool" > /dev/null || { echo "compare-stats.sh: $tool is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sivlo-stats.XXXXXX")
trap 'rm -rf "$work"' EXIT
IN=$work/text.txt
"$gentext" $((size_mb * 1024 * 1024)) > "$IN" || exit 2

# The words: the same class as the program's, caseless.
class='[a-z0-9áàâäãåéèêëíìîïóòôöõúùûüñßÿçæœø_]'
perl_words="\$n++ while /$class+/gi; print \"\$n\\n\""
perl_frequency="\$c{lc \$&}++ while /$class+/gi; for (keys %c) { print \"\$c{\$_} \$_\\n\" if \$c{\$_} > 1 }"

# best_time OUT CMD...: runs CMD $runs times with its output in OUT; prints
# the best wall-clock time in seconds.
best_time() {
    local out=$1 best='' t start end
    shift
    for ((k = 0; k < runs; k++)); do
        start=$(date +%s.%N)
        "$@" > "$out" || { echo "compare-stats.sh: failed: $*" >&2; exit 1; }
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [[ -z $best ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    printf '%.3f' "$best"
}

status=0
row() {  # name sivlo_time tool_time check
    printf '%-34s %9s %9s %7.2f  %s\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "$4"
}
check() {  # description condition-result
    if [[ $2 == same ]]; then echo same; else echo "DIFFERENT ($1)"; status=1; fi
}

echo "text: $(wc -c < "$IN") bytes, best of $runs runs"
printf '%-34s %9s %9s %7s  %s\n' "measure" "sivlo s" "tool s" "ratio" "check"

t_wc=$(LC_ALL=C.UTF-8 best_time "$work/wc.out" wc -m "$IN")
t_all=$(best_time "$work/all.out" "$stats" --all "$IN")
chars=$(sed -n 's/^characters //p' "$work/all.out")
wc_chars=$(awk '{print $1}' < "$work/wc.out")
row "all statistics vs wc -m" "$t_all" "$t_wc" \
    "$(check "characters $chars vs $wc_chars" "$([[ $chars == "$wc_chars" ]] && echo same)")"

t_pw=$(best_time "$work/pw.out" perl -Mutf8 -CSD -0777 -ne "$perl_words" "$IN")
t_sw=$(best_time "$work/sw.out" "$stats" --words "$IN")
words=$(sed -n 's/^words //p' "$work/all.out")
row "word count vs perl" "$t_sw" "$t_pw" \
    "$(check "words" "$(cmp -s "$work/sw.out" "$work/pw.out" && [[ $words == "$(cat "$work/pw.out")" ]] && echo same)")"

t_pf=$(best_time "$work/pf.out" perl -Mutf8 -CSD -0777 -ne "$perl_frequency" "$IN")
t_sf=$(best_time "$work/sf.out" "$stats" --frequency "$IN")
LC_ALL=C sort "$work/pf.out" > "$work/pf.sorted"
LC_ALL=C sort "$work/sf.out" > "$work/sf.sorted"
row "word list vs perl" "$t_sf" "$t_pf" \
    "$(check "word list" "$(cmp -s "$work/sf.sorted" "$work/pf.sorted" && echo same)")"

echo
echo "sivlo_stats --all:"
sed 's/^/  /' "$work/all.out"
echo "  (wc -l: $(wc -l < "$IN"); the program counts the empty line after the final line end)"
exit $status
