// The inputs that once made a filter or a replace quadratic, or made a filter
// fail on valid text: each gives its result, and the work that the sort and
// the searches of user patterns do is counted against a bound of the order of
// n log n, so that a quadratic path that comes back fails here (counts, never
// times).

#include "EngineTestSupport.h"
#include "HostileTexts.h"

#include "engine/LineEndRun.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "engine/filters/TFSortLines.h"
#include "engine/strings/RegEx.h"
#include "errors/core/AbortCleaningException.h"
#include "presets/ReplaceAction.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::string Times(const std::string& unit, std::size_t n)
{
    std::string text;
    text.reserve(unit.size() * n);
    for (std::size_t k = 0; k < n; ++k)
        text += unit;
    return text;
}

class HostileInputs : public EngineTest
{
};

TEST_F(HostileInputs, EachReproductionGivesItsResult)
{
    struct Row
    {
        const char* name;
        const char* filter;
        bool document;  // as the document window runs it (line ends converted)
        std::string input;
        std::string expected;
    };
    const std::string longWord(80000, 'a');
    const std::string address = "www.example.com/";
    const std::vector<Row> rows = {
        // Dotted chains: every "." before a letter gets its space.
        {"dotted_chain_16000", "TFFixSpaces", true, Times("ab.", 16000), Times("ab. ", 15999) + "ab."},
        {"dotted_chain_45000", "TFFixSpaces", true, Times("ab.", 45000), Times("ab. ", 44999) + "ab."},
        {"dotted_chain_45000_fix_all", "SpecialTFFixAll", true, Times("ab.", 45000), Times("ab. ", 44999) + "ab."},
        {"long_word_dot_b", "TFFixSpaces", true, longWord + ".b", longWord + ". b"},
        // Addresses are kept whole, however long their chain or path.
        {"address_de_chain", "TFFixSpaces", true, "see " + address + Times(".de/", 64000) + " end",
         "see " + address + Times(".de/", 64000) + " end"},
        {"address_long_path_fix_all", "SpecialTFFixAll", true, "See " + address + Times("a/", 50000) + " now.",
         "See " + address + Times("a/", 50000) + " now."},
        // Sentence case: a long word before ":" or "@" is no address.
        {"long_word_colon", "TFCapitalizeSentences", false, longWord + ": x", "A" + longWord.substr(1) + ": x"},
        {"long_word_at", "TFCapitalizeSentences", false, longWord + "@ x", "A" + longWord.substr(1) + "@ x"},
    };
    SpecialTFFixAll fixAll;
    for (const Row& row : rows) {
        TextFilter& filter = std::string(row.filter) == "SpecialTFFixAll" ? fixAll : Filter(row.filter);
        const std::string got = row.document ? RunFilterOnText(filter, row.input) : filter.transform(row.input);
        ExpectSameText(row.name, got, row.expected);
    }
}

TEST_F(HostileInputs, SortsOfTheQuadraticFamiliesGiveTheSortedLines)
{
    struct Row
    {
        const char* name;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"sorted_twice", HostileTexts::SortedTwice(1'200'000)},
        {"up_then_down", HostileTexts::UpThenDown(1'200'000)},
    };
    for (const Row& row : rows) {
        // No two lines equal apart from case: the sorted lines, whatever the
        // sort's way through them.
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t p = row.text.find('\r'); ; p = row.text.find('\r', start)) {
            lines.push_back(row.text.substr(start, p == std::string::npos ? std::string::npos : p - start));
            if (p == std::string::npos) break;
            start = p + 1;
        }
        std::sort(lines.begin(), lines.end());
        std::string expected;
        for (std::size_t k = 0; k < lines.size(); ++k)
            expected += (k ? "\r" : "") + lines[k];
        ExpectSameText(row.name, Run("TFSortLinesAsc", row.text), expected);
    }
}

// The comparisons of the sort, counted.
class CountingSort : public TFSortLines
{
public:
    CountingSort() : TFSortLines(true) {}
    using TFSortLines::comparisons;
    using TFSortLines::finishedStably;
};

TEST_F(HostileInputs, SortComparisonsStayWithinNLogN)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool quadraticForTheQuicksort;
    };
    std::string random;
    {
        std::mt19937 rng(7);
        for (int k = 0; k < 100000; ++k)
            random += (k ? "\r" : "") + HostileTexts::NumberedLine(rng() % 1000000, rng() % 4 == 0);
    }
    const std::vector<Row> rows = {
        {"random_with_case_variants", random, false},
        {"sorted_twice", HostileTexts::SortedTwice(1'200'000), true},
        {"sorted_twice_with_case", HostileTexts::SortedTwiceWithCase(1'200'000), true},
        {"up_then_down", HostileTexts::UpThenDown(1'200'000), true},
        {"one_character_lines", HostileTexts::OneCharacterLinesMixed(400'000), false},
        {"empty_lines", HostileTexts::EmptyLines(200'000), false},
        {"line_ends_in_turn", HostileTexts::LineEndsInTurn(400'000), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t n = static_cast<std::size_t>(std::count(row.text.begin(), row.text.end(), '\r')) + 1;
        ASSERT_GE(n, 100000u);
        CountingSort sorter;
        sorter.transform(row.text);
        const double bound = 12.0 * static_cast<double>(n) * std::log2(static_cast<double>(n));
        EXPECT_LE(static_cast<double>(sorter.comparisons()), bound);
        EXPECT_LE(sorter.comparisons(), TFSortLines::ComparisonBudget(n) + 4 * n * 64);
        // The budget is met only where the quicksort goes quadratic.
        EXPECT_EQ(sorter.finishedStably(), row.quadraticForTheQuicksort);
    }
}

TEST_F(HostileInputs, MatchStepsOfUserPatternsStayWithinTheBudget)
{
    // Ordinary patterns over 10^6 bytes take a few steps a byte; the
    // catastrophic one stops at the budget, which is linear in the text.
    const std::string words = HostileTexts::Repeat("The quick brown fox, again. ", 1'000'000);
    struct Row
    {
        const char* pattern;
        const std::string* text;
        double stepsPerByte;  // at most
    };
    const std::string runs = HostileTexts::BacktrackingRuns(1'000'000);
    const std::vector<Row> rows = {
        {"\\w+", &words, 8},
        {"fox|dog", &words, 8},
        {"(\\w+),\\s+(\\w+)", &words, 16},
        {"^.*again.*$", &words, 8},
        {"x+z", &runs, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        RegExBudget budget(row.text->size());
        RegEx re(row.pattern);
        re.ReplacementPattern = "-";
        re.Options.ReplaceAllMatches = true;
        re.SetBudget(&budget);
        re.Replace(*row.text);
        EXPECT_FALSE(budget.Exhausted());
        EXPECT_LE(static_cast<double>(budget.Spent()), row.stepsPerByte * static_cast<double>(row.text->size()));
    }
    // The replace preset of the issue: each search is short, together they
    // are not. It stops with its message, within the budget, the text kept.
    const std::string text = HostileTexts::BacktrackingRuns(192 * 1024);
    RegExBudget budget(text.size());
    RegEx re("(x+x+)+y|z");
    re.ReplacementPattern = "-";
    re.Options.ReplaceAllMatches = true;
    re.SetBudget(&budget);
    re.Replace(text);
    EXPECT_TRUE(budget.Exhausted());
    EXPECT_EQ(budget.Spent(), RegExBudget::kBaseSteps + RegExBudget::kStepsPerByte * text.size());
    const ReplaceAction action("(x+x+)+y|z", "-", true, false);
    EXPECT_THROW(action.performAction(text), AbortCleaningException);
}

} // namespace
