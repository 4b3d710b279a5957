#!/usr/bin/env bash
# Sets every filter, run through `sivlo_filter --document` as the document
# window runs it, beside its nearest Unix equivalent on one generated
# English-like text with line feeds, checks that the two agree wherever they
# must, and prints a table of times and time ratios.
#
#   bench/compare.sh [-s MEGABYTES] [-r RUNS] [-b BUILD_DIR] [-o ID_REGEX]
#
#   -s  size of the text in megabytes (default 64)
#   -r  runs of each command; the best time counts (default 1)
#   -b  a Release build holding sivlo_filter and sivlo_gentext
#       (default build-release); build it with
#         cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#         cmake --build build-release --target sivlo_filter sivlo_gentext
#   -o  only the filters whose id matches this extended regular expression
#
# Ratio is sivlo's time over the Unix tool's: below 1 sivlo is faster. "x cat"
# is sivlo's time over the time `cat` takes to copy the text from file to
# file. Check: "same" when the outputs are equal byte for byte, otherwise
# equal after the named normalisation ("ends" ignores white space at the
# start and end of the text, "lines" compares the sorted lines, "lower"
# compares after lower-casing, "turn" moves the line end that a reversed text
# starts with to its end, "bmp2" ignores characters from U+0800 up, which
# iconv drops and sivlo keeps); "-" where the results need not agree.
# The exit status is 1 when a check fails.

set -u
set -o pipefail

# shellcheck source=bench/bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"
size_mb=64
runs=1
build=build-release
only=''
bench_options 2,26 "$@"
bench_programs 12,14 sivlo_filter sivlo_gentext
filter=$build/sivlo_filter
bench_tools perl iconv rev tac awk sed tr sort grep

bench_text compare
export IN
# sivlo_filter reads its counts from a preferences domain of its own: none
# here, so both counts are the first-run value 4.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
bytes=$(wc -c < "$IN")
export U8=C.UTF-8

# The sed "y" commands of the upside-down and mirror tables, written from the
# same pairs as the filters hold.
ysed() {  # pairs as "from to from to ..."
    local from='' to='' a b
    while (($#)); do
        a=$1 b=$2
        shift 2
        [[ $a == / || $a == '\' ]] && a="\\$a"
        [[ $b == / || $b == '\' ]] && b="\\$b"
        from+=$a to+=$b
    done
    printf 'y/%s/%s/\n' "$from" "$to"
}
ysed a ɐ b q c ɔ d p e ǝ f ɟ g ɓ h ɥ i ı j ɾ k ʞ l l m ɯ n u o o p d q b r ɹ s s t ʇ u n v ʌ w ʍ x x y ʎ z z \
     A ∀ B ᗺ C Ɔ D Ɋ E Ǝ F Ⅎ G ⅂ H H I I J ſ K ⋊ L ˥ M W N N O O P Ԁ Q Ό R ᴚ S S T ⊥ U ∩ V Λ W M X X Y ⅄ Z Z \
     0 0 1 ⇂ 2 ᄅ 3 Ɛ 4 ㄣ 5 ϛ 6 9 7 ㄥ 8 8 9 6 ';' ؛ , "'" . ˙ "'" , '"' „ '!' ¡ '?' ¿ _ ‾ '&' ⅋ \
     '[' ']' ']' '[' '(' ')' ')' '(' '{' '}' '}' '{' '<' '>' '>' '<' / '\' > "$work/upside.sed"
ysed a ɒ b d c ɔ d b e ɘ f ʇ g ϱ h н j ɩ k ʞ m м n и p q q p r ɿ s ƨ t ɟ y γ z z B ᗺ C Ɔ D Ɋ E Ǝ F ꟻ \
     G Ə J Ɩ K ⋊ L ⅃ N И P ꟼ Q Ό R Я S Ƨ Z Z 1 1 2 5 3 Ƹ 4 4 5 2 6 6 7 7 9 9 \
     '[' ']' ']' '[' '(' ')' ')' '(' '{' '}' '}' '{' '<' '>' '>' '<' / '\' > "$work/mirror.sed"
export UPSIDE_SED=$work/upside.sed MIRROR_SED=$work/mirror.sed

# The rules of "Fix spaces" for sed, one expression per step in the same
# order (blanks, the six punctuation rules, line starts and ends), so that sed
# does the same work but for the protection of web addresses. "\xA0" is the
# no-break space, written out for sed.
nbsp=$(printf '\xc2\xa0')
b="[ \t$nbsp]"
cat > "$work/fixspaces.sed" <<SED
s/[\t$nbsp]+/ /g
s/[ ]{2,}/ /g
s/$b*(\.\.\.|\?|!|;|\))$b*([^[:space:].,!?"'\)])/\1 \2/g
s/([^0-9])$b*(,|\.|:)("|'|\))?$b*([^[:space:].,!?0-9"'\)])/\1\2\3 \4/g
s/([^0-9])$b*(,|\.|:)$b+([^[:space:].,!?0-9])/\1\2 \3/g
s/([0-9])$b*(,|\.|:)("|'|\))?$b*([^[:space:].,!?0-9"'\)])/\1\2\3 \4/g
s/([0-9])$b*(,|\.|:)$b+([^[:space:].,!?0-9])/\1\2 \3/g
s/([^0-9])$b*(,|\.|:)("|')?$b*([0-9])/\1\2\3 \4/g
s/^[ \t$nbsp\x01]+//
s/$b+\$//
SED
export FIXSPACES_SED=$work/fixspaces.sed

# The word characters of the word reversers, for perl.
export WORD='A-Za-z0-9_\x{C0}-\x{CF}\x{D1}-\x{D6}\x{D8}-\x{DC}\x{DF}-\x{EF}\x{F1}-\x{F6}\x{F8}-\x{FC}\x{FF}\x{152}\x{153}\x{178}\x{1E9E}'

# id | check | Unix command (reads $IN, writes standard output)
rows=$(cat <<'EOF'
TFFixParagraphs|ends|awk 'BEGIN { RS = ""; ORS = "\n\n" } { gsub(/[ \t]*\n/, " "); sub(/[ \t]+$/, ""); print }' "$IN"
TFFixSpaces|-|LC_ALL=$U8 sed -E -f "$FIXSPACES_SED" "$IN"
CTFReplaceTabsWithSpaces|same|LC_ALL=C sed 's/\t/    /g' "$IN"
CTFReplaceSpacesWithTabs|ends|LC_ALL=C sed -E 's/ +/\t/g' "$IN"
TFRemoveQuotingCharacters|same|LC_ALL=C sed -E 's/^[ \t]*>+[ \t]*//' "$IN"
TFAddQuotingCharacters|same|LC_ALL=C sed 's/^/>/' "$IN"
TFRemoveReturns|ends|LC_ALL=C tr '\n' ' ' < "$IN"
TFRemoveMultiReturns|ends|LC_ALL=C grep -v '^$' "$IN"
TFConvertSmartQuotes|-|LC_ALL=$U8 sed -E 's/"\b/“/g; s/"/”/g; s/\b['"'"'`´]/’/g; s/['"'"'`´]\b/‘/g' "$IN"
TFConvertStraightQuotes|same|LC_ALL=C sed -e 's/“/"/g' -e 's/”/"/g' -e "s/\`/'/g" -e "s/´/'/g" -e "s/‘/'/g" -e "s/’/'/g" "$IN"
CTFShiftTextRight|ends|LC_ALL=C sed 's/^/    /' "$IN"
CTFShiftTextLeft|same|LC_ALL=C sed -E 's/^[ \t]{4}//' "$IN"
TFSortLinesAsc|lines|LC_ALL=C sort -f "$IN"
TFSortLinesDesc|lines|LC_ALL=C sort -f -r "$IN"
TFRemoveDuplicateLines|same|LC_ALL=C awk '!seen[tolower($0)]++' "$IN"
TFCapitalizeSentences|-|LC_ALL=$U8 sed -E 's/.*/\L&/; s/(^|[.?!|…]+[[:space:]]*)([[:alpha:]])/\1\u\2/g' "$IN"
TFCapitalizeWords|-|LC_ALL=$U8 sed -E 's/[[:alpha:]]+/\L\u&/g' "$IN"
TFUppercase|same|LC_ALL=$U8 sed 's/.*/\U&/' "$IN"
TFLowercase|same|LC_ALL=$U8 sed 's/.*/\L&/' "$IN"
TFrAndOMCasE|lower|perl -CSD -pe 's/([A-Za-z])/rand() < 0.5 ? lc($1) : uc($1)/ge' "$IN"
TFConvertLineBreaksCR|same|LC_ALL=C tr '\n' '\r' < "$IN"
TFConvertLineBreaksLF|same|LC_ALL=C tr '\r' '\n' < "$IN"
TFConvertLineBreaksCRLF|same|LC_ALL=C sed 's/$/\r/' "$IN"
TFRot13|same|LC_ALL=C tr 'A-Za-z' 'N-ZA-Mn-za-m' < "$IN"
TFToEllipsis|same|LC_ALL=C sed 's/\.\.\./…/g' "$IN"
TFFromEllipsis|same|LC_ALL=C sed 's/…/.../g' "$IN"
TFEncodingMac2Win|bmp2|iconv -c -f UTF-8 -t CP1252 "$IN" | iconv -f MACINTOSH -t UTF-8
TFEncodingWin2Mac|-|iconv -c -f UTF-8 -t MACINTOSH "$IN" | iconv -c -f CP1252 -t UTF-8 | iconv -c -f UTF-8 -t MACINTOSH | iconv -f MACINTOSH -t UTF-8
TFStripNonAscii|same|LC_ALL=C tr -d '\000\200-\377' < "$IN"
TFReverseChar|turn|LC_ALL=$U8 rev "$IN" | tac
TFReverseEachWord|same|perl -CSD -pe 's/([$ENV{WORD}]+)/reverse $1/ge' "$IN"
TFReverseWords|same|perl -CSD -0777 -ne 'print reverse /[$ENV{WORD}]+|[^$ENV{WORD}]+/g' "$IN"
TFupsideDown|turn|LC_ALL=$U8 rev "$IN" | tac | LC_ALL=$U8 sed -f "$UPSIDE_SED"
TFMirror|turn|LC_ALL=$U8 rev "$IN" | tac | LC_ALL=$U8 sed -f "$MIRROR_SED"
SpecialTFFixAll|-|LC_ALL=C sed -E 's/^[ \t]*>+[ \t]*//; s/^[ \t]+//' "$IN" | awk 'BEGIN { RS = ""; ORS = "\n\n" } { gsub(/[ \t]*\n/, " "); sub(/[ \t]+$/, ""); print }' | LC_ALL=$U8 sed -E -f "$FIXSPACES_SED"
EOF
)

normalise() {  # kind file: writes the normalised form to file.n
    case $1 in
    ends) perl -0777 -pe 's/\A\s+//; s/\s+\z//' "$2" > "$2.n" ;;
    lines) { cat "$2"; [[ -s $2 && $(tail -c 1 "$2" | od -An -c | tr -d ' ') != '\n' ]] && echo; } |
        LC_ALL=C sort > "$2.n" ;;
    lower) LC_ALL=$U8 sed 's/.*/\L&/' "$2" > "$2.n" ;;
    turn) perl -0777 -pe 's/\A\n(.*)\z/$1\n/s' "$2" > "$2.n" ;;
    bmp2) perl -CSD -pe 's/[^\x{0}-\x{7FF}]//g' "$2" > "$2.n" ;;
    *) cp "$2" "$2.n" ;;
    esac
}

copy_time=$(bench_best_time "$work/copy" bash -c 'cat "$IN"') || exit 2

printf 'Text: %s bytes of English-like text with line feeds (%s MB), best of %s run(s)\n' "$bytes" "$size_mb" "$runs"
printf 'Copy baseline: cat %s s\n\n' "$copy_time"
printf '%-26s %9s %9s %7s %7s %9s  %s\n' 'Filter' 'sivlo s' 'Unix s' 'Ratio' 'x cat' 'sivlo MB/s' 'Check'
printf '%s\n' "$(printf '%.0s-' {1..90})"

failed=0
while IFS='|' read -r id check cmd; do
    [[ -z $id ]] && continue
    [[ -n $only && ! $id =~ $only ]] && continue
    s_out=$work/sivlo.out u_out=$work/unix.out
    s_time=$(bench_best_time "$s_out" bash -c "\"$filter\" --document $id < \"\$IN\"") || { echo "$id: sivlo_filter failed" >&2; failed=1; continue; }
    u_time=$(bench_best_time "$u_out" bash -c "$cmd") || { echo "$id: the Unix command failed" >&2; failed=1; continue; }
    verdict='-'
    if [[ $check != - ]]; then
        a=$s_out b=$u_out
        if [[ $check != same ]]; then
            normalise "$check" "$s_out"
            # A reversed text needs turning on sivlo's side only.
            if [[ $check == turn ]]; then cp "$u_out" "$u_out.n"; else normalise "$check" "$u_out"; fi
            a=$s_out.n b=$u_out.n
        fi
        if cmp -s "$a" "$b"; then
            verdict=same
        else
            verdict=DIFFERS
            failed=1
            echo "$id: $(cmp "$a" "$b" 2>&1 | head -1)" >&2
        fi
        [[ $check != same ]] && verdict="$verdict ($check)"
    fi
    awk -v id="$id" -v s="$s_time" -v u="$u_time" -v c="$copy_time" -v b="$bytes" -v v="$verdict" 'BEGIN {
        printf "%-26s %9.3f %9.3f %7.2f %7.1f %9.1f  %s\n", id, s, u, (u > 0 ? s / u : 0), (c > 0 ? s / c : 0),
               (s > 0 ? b / s / 1e6 : 0), v }'
done <<< "$rows"

echo
echo 'Unix commands:'
while IFS='|' read -r id check cmd; do
    [[ -z $id || ( -n $only && ! $id =~ $only ) ]] && continue
    printf '  %-26s %s\n' "$id" "$cmd"
done <<< "$rows"
exit $failed
