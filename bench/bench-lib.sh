# shellcheck shell=bash
# Sourced by the compare scripts (bash): their common options, the built
# programs and Unix tools they need, a scratch folder holding the generated
# text, and best-of-N timing. A script sets its defaults (size_mb, runs,
# build, and only='' where it takes -o) before it calls these.

bench_name=${0##*/}
bench_top=$(cd "$(dirname "$0")/.." && pwd)

# bench_options HELP "$@": reads -s MEGABYTES, -r RUNS, -b BUILD_DIR, and -o
# REGEX where the script has set `only`; -h or an unknown option prints the
# script's lines HELP (a sed range such as 2,28) and ends it with 2.
bench_options() {
    local help=$1 letters='s:r:b:h' opt
    shift
    [[ -v only ]] && letters='s:r:b:o:h'
    OPTIND=1
    while getopts "$letters" opt; do
        case $opt in
        s) size_mb=$OPTARG ;;
        r) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        o) only=$OPTARG ;;
        *) sed -n "${help}p" "$0"; exit 2 ;;
        esac
    done
}

# bench_programs HINT NAME...: makes $build absolute (a relative one is taken
# from the top of the repository) and checks that every NAME is built there.
# A missing one is named, followed by the script's lines HINT (a sed range
# telling how to build it, or '' for none), and ends the script with 2.
bench_programs() {
    local hint=$1 name
    shift
    [[ $build = /* ]] || build=$bench_top/$build
    for name in "$@"; do
        [[ -x $build/$name ]] && continue
        if [[ -n $hint ]]; then
            echo "$bench_name: $build/$name is missing; build a Release tree first:" >&2
            sed -n "${hint}p" "$0" >&2
        else
            echo "$bench_name: $build/$name is missing" >&2
        fi
        exit 2
    done
}

# bench_tools TOOL...: ends the script with 2 when a tool is not installed.
bench_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null || { echo "$bench_name: $tool is needed" >&2; exit 2; }
    done
}

# bench_text KIND: makes the scratch folder $work (removed when the script
# ends) and writes $size_mb megabytes of English-like text with line feeds to
# $IN with the build's sivlo_gentext.
bench_text() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/sivlo-$1.XXXXXX") || exit 2
    trap 'rm -rf "$work"' EXIT
    IN=$work/text.txt
    "$build/sivlo_gentext" $((size_mb * 1024 * 1024)) > "$IN" || exit 2
}

# bench_best_time OUT CMD...: runs CMD $runs times with its standard output in
# OUT and prints the best wall-clock time in seconds. When CMD fails, shows
# its standard error and returns 1.
bench_best_time() {
    local out=$1 best='' start end t i
    shift
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" > "$out" 2> "$work/err" || { echo "$bench_name: failed: $*" >&2; cat "$work/err" >&2; return 1; }
        end=$(date +%s%N)
        t=$((end - start))
        [[ -z $best || $t -lt $best ]] && best=$t
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}
