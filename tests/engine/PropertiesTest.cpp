// Fast paths against plain reference versions on random inputs (fixed seeds),
// and properties every filter keeps.

#include "engine/filters/PlainReplace.h"
#include "engine/filters/TFFixParagraphs.h"
#include "engine/filters/TFSortLines.h"
#include "engine/strings/CaseFold.h"
#include "engine/strings/StringMethods.h"

#include "EngineTestSupport.h"
#include "ReferenceSort.h"

#include <functional>
#include <vector>

namespace {

// Case-sensitive, so that caseless matching does not let the Kelvin sign or
// the long s into a class of ASCII letters.
std::string RegExReplace(std::string_view text, const char* pattern, const std::string& replacement)
{
    RegEx re(pattern);
    re.Options.CaseSensitive = true;
    re.ReplacementPattern = replacement;
    re.Options.ReplaceAllMatches = true;
    return re.Replace(text);
}

// The test framework builds a new fixture for each test, so each starts the random sequence from
// the same seed, whichever tests run before it.
class Properties : public EngineTest
{
protected:
    RandomText random{20240601};
};

TEST_F(Properties, BlanksBeforeReturnsAgreeWithThePattern)
{
    // The first group puts the carriage returns back, so only the blanks before them go. Blanks
    // before a line feed or at the end of the text must stay.
    for (int i = 0; i < 2000; ++i) {
        const std::string text = random.make(40);
        ExpectSameText(Visible(text), TFFixParagraphs::RemoveBlanksBeforeReturns(text),
                       RegExReplace(text, "[ \\t\\xA0]+([\\r]+)", "\\1"));
    }
}

TEST_F(Properties, StripNonAsciiAgreesWithThePattern)
{
    for (int i = 0; i < 2000; ++i) {
        const std::string text = random.make(40);
        ExpectSameText(Visible(text), Run("TFStripNonAscii", text), RegExReplace(text, "[^\\x01-\\x7F]", ""));
    }
}

TEST_F(Properties, StraightQuotesAgreeWithSixReplacements)
{
    for (int i = 0; i < 2000; ++i) {
        const std::string text = random.make(40);
        std::string expected = text;
        // The six replacements can run in any order, because none of them writes a character that
        // another one looks for.
        for (const auto& [what, with] : std::vector<std::pair<std::string, std::string>>{
                 {"\xE2\x80\x9C", "\""}, {"\xE2\x80\x9D", "\""}, {"`", "'"},
                 {"\xC2\xB4", "'"}, {"\xE2\x80\x98", "'"}, {"\xE2\x80\x99", "'"}})
            expected = PlainReplaceAll(expected, what, with);
        ExpectSameText(Visible(text), Run("TFConvertStraightQuotes", text), expected);
    }
}

// Plain replacement (a byte search, no matcher) agrees with the matcher's
// replacement of the same text written as an escaped pattern, and counts
// what it replaced.
TEST_F(Properties, PlainReplaceAgreesWithTheEscapedPattern)
{
    for (int i = 0; i < 2000; ++i) {
        const std::string text = random.make(60);
        const std::string what = random.make(1 + i % 3);
        // An empty find text has to be skipped: the counting loop below moves on by its length and
        // would never end.
        if (what.empty()) continue;
        std::size_t count = 0;
        const std::string plain = PlainReplaceAll(text, what, "<>", &count);
        ExpectSameText(Visible(text) + " / " + Visible(what), plain,
                       RegExReplace(text, StringMethods::escapeString(what).c_str(), "<>"));
        std::size_t expected = 0;
        // Moves on by the whole find text, so matches do not overlap: "aa" is counted once in
        // "aaa".
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++expected;
        EXPECT_EQ(count, expected);
    }
    // A long find text that almost matches everywhere, and one longer than the text.
    const std::string text = std::string(100000, 'a') + "b";
    std::size_t count = 0;
    // Each of the many near matches fails at its last byte; the only match takes the last 300
    // letters and the "b", which leaves 100000 - 300 = 99700 letters before the "X".
    EXPECT_EQ(PlainReplaceAll(text, std::string(300, 'a') + "b", "X", &count), std::string(99700, 'a') + "X");
    EXPECT_EQ(count, 1u);
    // count still holds 1 from the call above, so this also checks that it is set to 0 when
    // nothing is found.
    EXPECT_EQ(PlainReplaceAll("ab", "abc", "X", &count), "ab");
    EXPECT_EQ(count, 0u);
}

TEST_F(Properties, ShiftRightAndTabsAgreeWithThePatterns)
{
    SetCount("MainWDShiftSpaces", 3);
    SetCount("MainWDReplaceTabSpaces", 2);
    for (int i = 0; i < 1000; ++i) {
        const std::string text = random.make(40);
        // Each CR or LF on its own becomes a carriage return and three spaces, so "a\r\nb" gives
        // two line ends. The leading spaces are added by hand, as no line end comes before the
        // first line for the pattern to match.
        ExpectSameText(Visible(text), Run("CTFShiftTextRight", text),
                       "   " + RegExReplace(text, "[\\n\\r]", "\r   "));
        ExpectSameText(Visible(text), Run("CTFReplaceTabsWithSpaces", text), RegExReplace(text, "\\t", "  "));
    }
}

TEST_F(Properties, Rot13AgreesWithTheAlphabet)
{
    const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string rotated = "nopqrstuvwxyzabcdefghijklmNOPQRSTUVWXYZABCDEFGHIJKLM";
    for (int i = 0; i < 1000; ++i) {
        // The fixed words make sure that letters are present even when the random part has none.
        const std::string text = random.make(40) + "The quick brown fox";
        std::string expected = text;
        // The two alphabets line up by index, so 'a' at 0 gives 'n'. The loop goes byte by byte,
        // which leaves the bytes of non-ASCII characters alone, as none of them is in the table.
        for (char& c : expected) {
            const auto p = plain.find(c);
            if (p != std::string::npos) c = rotated[p];
        }
        ExpectSameText(Visible(text), Run("TFRot13", text), expected);
    }
}

TEST_F(Properties, SortKeepsTheOrderOfItsQuicksort)
{
    // Many of these words are equal but for case, so the expected text depends on how the
    // quicksort orders ties and not just on the sorted order.
    static const char* const kWords[] = {"apple", "Apple", "APPLE", "b", "B", "", "cherry", "\xC3\xA9", "\xC3\x89",
                                         "_", "a b", "Zed", "zed"};
    std::uniform_int_distribution<std::size_t> count(1, 60);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    for (int i = 0; i < 500; ++i) {
        std::vector<std::string> lines(count(random.engine()));
        for (auto& line : lines)
            line = kWords[pick(random.engine())];
        // A final empty line would make the text end with its line end, which
        // the sort keeps as such rather than sorting an empty line.
        if (lines.back().empty()) lines.back() = "last";
        const std::string text = JoinLines(lines);
        const std::string expected = ReferenceSorted(lines);
        ExpectSameText(Visible(text), Run("TFSortLinesAsc", text), expected);
    }
}

// The using declaration makes entryBytes readable from the test, which needs to know what size of
// entry a sort chose.
class EntryProbe : public TFSortLines
{
public:
    EntryProbe() : TFSortLines(true) {}
    using TFSortLines::entryBytes;
};

// A text of mostly empty and one-character lines is sorted with short
// entries, whose keys hold two folded bytes: lines equal in those and longer
// (case variants, accented letters) are compared whole, in the same order.
TEST_F(Properties, SortOfShortLinesKeepsTheOrderOfItsQuicksort)
{
    static const char* const kLines[] = {"", "", "", "", "", "", "a", "A", "b", "B", "ab", "AB",
                                         "apple", "Apple", "APPLE", "applesauce", "\xC3\xA9", "\xC3\x89",
                                         "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\n", "\x01"};
    std::uniform_int_distribution<std::size_t> count(2, 400);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kLines) - 1);
    // One sorter takes all 300 texts in turn, so nothing kept from a long text may affect the
    // next. entryBytes is read straight after transform, while it still speaks of that text.
    EntryProbe sorter;
    int shortRuns = 0;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> lines(count(random.engine()));
        // Four lines in five empty, so that most texts take short entries.
        for (auto& line : lines)
            line = random.engine()() % 5 != 0 ? "" : kLines[pick(random.engine())];
        if (lines.back().empty()) lines.back() = "last";
        const std::string text = JoinLines(lines);
        const std::string expected = ReferenceSorted(lines);
        ExpectSameText(Visible(text), sorter.transform(text), expected);
        if (sorter.entryBytes() == 8) ++shortRuns;
    }
    // Without this the test could pass on long entries alone and never reach the short ones, which
    // take 8 bytes. Over 250 of the 300 texts must use them.
    EXPECT_GT(shortRuns, 250);
}

// Lines that drive the filter's quicksort to its worst case: McIlroy's
// adversary decides the values while the sort compares them, so that the
// middle line is always the smallest of its range.
std::vector<std::string> KillerLines(std::size_t n)
{
    // An item whose value is still open holds n, more than any decided value, since those run from
    // 0 to n - 1. It therefore compares as larger than each decided item.
    const int gas = static_cast<int>(n);
    std::vector<int> value(n, gas);
    int solid = 0;
    std::size_t candidate = 0;
    // When two open items meet, one must be decided and gets the next smallest number. The
    // candidate, the open item last seen in a comparison, is preferred because it is probably the
    // pivot; a pivot that small leaves almost everything on one side.
    auto compare = [&](std::size_t x, std::size_t y) {
        if (value[x] == gas && value[y] == gas) value[x == candidate ? x : y] = solid++;
        if (value[x] == gas)
            candidate = x;
        else if (value[y] == gas)
            candidate = y;
        return value[x] - value[y];
    };
    std::vector<std::size_t> items(n);
    for (std::size_t k = 0; k < n; ++k)
        items[k] = k;
    // The values are the worst case only for this exact sequence of comparisons, so the middle
    // pivot, the two scans and the order of the recursive calls have to match the filter's
    // quicksort. items holds indexes, which lets value[k] stay with the line's original place k
    // while the items are swapped.
    std::function<void(std::ptrdiff_t, std::ptrdiff_t)> sort = [&](std::ptrdiff_t lo, std::ptrdiff_t hi) {
        const std::size_t pivot = items[static_cast<std::size_t>((lo + hi) / 2)];
        std::ptrdiff_t i = lo, j = hi;
        do {
            while (compare(items[static_cast<std::size_t>(i)], pivot) < 0)
                ++i;
            while (compare(pivot, items[static_cast<std::size_t>(j)]) < 0)
                --j;
            if (i <= j) std::swap(items[static_cast<std::size_t>(i++)], items[static_cast<std::size_t>(j--)]);
        } while (i <= j);
        if (lo < j) sort(lo, j);
        if (i < hi) sort(i, hi);
    };
    sort(0, static_cast<std::ptrdiff_t>(n) - 1);
    std::vector<std::string> lines(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Items never decided get the remaining numbers, so all values are distinct. Padding to
        // eight digits makes text order equal number order: "00000007" comes before "00000012",
        // whereas "12" would sort before "7". A number of more than eight digits would make the
        // padding length wrap around.
        const std::string digits = std::to_string(value[k] == gas ? solid++ : value[k]);
        lines[k] = std::string(8 - digits.size(), '0') + digits;
    }
    return lines;
}

// Opens deepestSort to the test, which reads it after transform.
class DepthProbe : public TFSortLines
{
public:
    DepthProbe() : TFSortLines(true) {}
    using TFSortLines::deepestSort;
};

TEST_F(Properties, SortRecursionStaysShallowOnTheWorstInput)
{
    const std::size_t n = 3000;
    std::vector<std::string> lines = KillerLines(n);
    std::string text;
    for (std::size_t k = 0; k < n; ++k)
        text += (k ? "\r" : "") + lines[k];
    std::vector<std::string> reference = lines;
    ReferenceQuickSort(reference, 0, static_cast<std::ptrdiff_t>(n) - 1);
    std::string expected;
    for (std::size_t k = 0; k < n; ++k)
        expected += (k ? "\r" : "") + reference[k];

    DepthProbe sorter;
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of 26,999 bytes each.
    EXPECT_TRUE(sorter.transform(text) == expected);
    // Unbounded, this input recurses about n/2 deep; the smaller part is
    // always sorted by recursion, so the depth stays below log2(n) + 1.
    EXPECT_LE(sorter.deepestSort(), 13u);
    // A depth of zero would mean that nothing was counted, and the upper bound would then prove
    // nothing. That bound comes from log2(3000), about 11.6, plus 1.
    EXPECT_GE(sorter.deepestSort(), 1u);
}

TEST_F(Properties, SortOfManyLines)
{
    // The numbers run from 1000000 to 1199999, all of seven digits, so text order is number order.
    // The three texts cover input already sorted, input fully reversed and input of nothing but
    // ties.
    std::string sorted, reversed, equal;
    for (int i = 0; i < 200000; ++i) {
        sorted += std::to_string(1000000 + i) + "\r";
        reversed += std::to_string(1199999 - i) + "\r";
        equal += "same\r";
    }
    EXPECT_TRUE(Run("TFSortLinesAsc", sorted) == sorted);
    EXPECT_TRUE(Run("TFSortLinesAsc", reversed) == sorted);
    EXPECT_TRUE(Run("TFSortLinesAsc", equal) == equal);
}

TEST_F(Properties, DuplicatesAgreeWithAPlainScan)
{
    static const char* const kWords[] = {"apple", "Apple", "b", "B", "", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "x y"};
    std::uniform_int_distribution<std::size_t> count(1, 40);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    for (int i = 0; i < 500; ++i) {
        std::vector<std::string> lines(count(random.engine()));
        for (auto& line : lines)
            line = kWords[pick(random.engine())];
        std::string text;
        // Each line gets its own carriage return, the last one too, so an empty last line counts
        // as a line. "b", "B", "" make "b\rB\r\r", of which "b\r\r" is kept.
        for (const auto& line : lines)
            text += line + "\r";
        // The plain version compares each line with all those kept so far, so the first of equals
        // wins and the order of first appearance stays.
        std::vector<std::string> kept;
        for (const auto& line : lines) {
            bool seen = false;
            for (const auto& k : kept)
                seen = seen || CaseFold::Equal(k, line);
            if (!seen) kept.push_back(line);
        }
        std::string expected;
        for (const auto& k : kept)
            expected += k + "\r";
        ExpectSameText(Visible(text), Run("TFRemoveDuplicateLines", text), expected);
    }
}

TEST_F(Properties, EveryFilterGivesValidUtf8)
{
    for (int i = 0; i < 200; ++i) {
        const std::string text = random.make(60);
        // Checked first, and ends the test if it fails, because a filter's output says nothing
        // about the filter when its input was already invalid.
        ASSERT_TRUE(Utf8::IsValid(text));
        for (const auto& [id, filter] : Globals::TextFilterMap->Entries())
            EXPECT_TRUE(Utf8::IsValid(filter->transform(text))) << id << " on " << Visible(text);
    }
}

TEST_F(Properties, SomeFiltersAreIdempotent)
{
    for (int i = 0; i < 300; ++i) {
        const std::string text = random.make(40);
        for (const char* id : {"TFFixParagraphs", "TFStripNonAscii", "TFConvertLineBreaksLF", "TFConvertLineBreaksCRLF",
                               "TFRemoveDuplicateLines", "TFSortLinesAsc", "TFConvertStraightQuotes"}) {
            // The result is fed back in as input. A converter that took the two halves of CR LF
            // apart would show here, by adding line ends on the second pass.
            const std::string once = Run(id, text);
            ExpectSameText(std::string(id) + " on " + Visible(text), Run(id, once), once);
        }
    }
}

} // namespace
