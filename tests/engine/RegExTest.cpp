// The conventions of the engine's regular expressions and our replacement
// expander.

#include "engine/strings/RegEx.h"

#include "engine/strings/AnchoredRegEx.h"

#include "EngineTestSupport.h"

#include <thread>
#include <vector>

namespace {

struct ReplaceCase
{
    const char* name;
    const char* pattern;
    const char* replacement;
    bool all;
    bool caseSensitive;
    bool dotMatchAll;
    std::string input;
    std::string expected;
};

TEST(RegEx, ReplaceFollowsTheConventions)
{
    const std::vector<ReplaceCase> rows = {
        {"caseless_by_default", "abc", "x", true, false, false, "ABC abc", "x x"},
        {"case_sensitive_when_asked", "abc", "x", true, true, false, "ABC abc", "ABC x"},
        {"first_match_only_without_all", "a", "x", false, false, false, "aaa", "xaa"},
        {"caret_at_every_line_cr", "^", ">", true, false, false, "a\rb\rc", ">a\r>b\r>c"},
        {"caret_at_every_line_lf", "^", ">", true, false, false, "a\nb", ">a\n>b"},
        {"caret_not_after_final_line_end", "^", ">", true, false, false, "a\r", ">a\r"},
        {"dollar_before_every_line_end", "$", "<", true, false, false, "a\rb", "a<\rb<"},
        {"dot_stops_at_line_ends", "a.", "x", true, false, false, "a\ra\na b", "a\ra\nxb"},
        {"dot_takes_line_ends_when_asked", "a.", "x", true, false, true, "a\ra\nab", "xxx"},
        {"word_knows_accented_letters", "\\w+", "w", true, false, false, "caf\xC3\xA9 na\xC3\xAFve", "w w"},
        {"boundary_knows_accented_letters", "\\b\xC3\xA9", "E", true, false, false, "\xC3\xA9t\xC3\xA9", "Et\xC3\xA9"},
        {"nbsp_escape", "\\xA0", "_", true, false, false, "a\xC2\xA0" "b", "a_b"},
        {"whole_match_dollar0", "b+", "[$0]", true, false, false, "abbc", "a[bb]c"},
        {"whole_match_backslash0", "b+", "[\\0]", true, false, false, "abbc", "a[bb]c"},
        {"group_backslash", "(a)(b)", "\\2\\1", true, false, false, "ab", "ba"},
        {"group_dollar", "(a)(b)", "$2$1", true, false, false, "ab", "ba"},
        {"missing_group_gives_nothing", "a", "[\\1]", true, false, false, "a", "[]"},
        {"group_not_taking_part_gives_nothing", "(x)?a", "[$1]", true, false, false, "a", "[]"},
        {"tab_and_return_escapes", "-", "\\t\\r", true, false, false, "a-b", "a\t\rb"},
        {"escaped_backslash", "-", "\\\\", true, false, false, "a-b", "a\\b"},
        {"escaped_punctuation", "-", "\\$\\.", true, false, false, "a-b", "a$.b"},
        {"other_letter_escape_kept", "-", "\\q", true, false, false, "a-b", "a\\qb"},
        {"dollar_without_digit_kept", "-", "$x", true, false, false, "a-b", "a$xb"},
        {"single_digit_group_then_digit", "(a)", "$10", true, false, false, "a", "a0"},
        {"empty_matches_never_loop", "x*", "-", true, false, false, "abc", "-a-b-c-"},
        {"empty_after_nonempty_match", "x*", "-", true, false, false, "axb", "-a--b-"},
        {"empty_match_skips_crlf_as_one", "", "-", true, false, false, "a\r\nb", "-a-\r\n-b-"},
        {"empty_match_moves_by_characters", "", "-", true, false, false, "\xC3\xA9", "-\xC3\xA9-"},
        {"empty_subject", "a*", "x", true, false, false, "", "x"},
    };
    for (const auto& r : rows) {
        RegEx re(r.pattern);
        re.ReplacementPattern = r.replacement;
        re.Options.ReplaceAllMatches = r.all;
        re.Options.CaseSensitive = r.caseSensitive;
        re.Options.DotMatchAll = r.dotMatchAll;
        ExpectSameText(r.name, re.Replace(r.input), r.expected);
    }
}

TEST(RegEx, SearchContinuesAfterTheLastMatch)
{
    RegEx re("[0-9]+");
    auto m = re.Search("a12b3c456");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubExpressionString(0), "12");
    EXPECT_EQ(m->SubExpressionStartB(0), 1);
    m = re.Search();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubExpressionString(0), "3");
    m = re.Search();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubExpressionString(0), "456");
    EXPECT_FALSE(re.Search());
    EXPECT_FALSE(re.Search());
}

TEST(RegEx, SearchFromAnOffsetAndGroups)
{
    RegEx re("(a)|(b)");
    auto m = re.Search("xxb", 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubExpressionCount(), 3);
    EXPECT_EQ(m->SubExpressionStartB(1), -1);
    EXPECT_EQ(m->SubExpressionString(1), "");
    EXPECT_EQ(m->SubExpressionStartB(2), 2);
    EXPECT_EQ(m->SubExpressionStartB(7), -1);
    EXPECT_FALSE(re.Search("ab", 5));
}

TEST(RegEx, EmptyMatchesNeverRepeatInASearchLoop)
{
    RegEx re("b*");
    std::vector<std::int64_t> starts;
    for (auto m = re.Search("abba"); m && starts.size() < 20; m = re.Search())
        starts.push_back(m->SubExpressionStartB(0));
    EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 1, 3, 4}));
}

TEST(RegEx, InvalidPatternRaisesThePatternError)
{
    RegEx re("(unclosed");
    EXPECT_THROW(re.Search("text"), RegExSearchPatternException);
    EXPECT_THROW(re.Replace("text"), RegExSearchPatternException);
    EXPECT_THROW(re.Validate(), RegExSearchPatternException);
}

TEST(RegEx, UserPatternLimitCountsAsAFailedSearch)
{
    RegEx re("(a+)+$");
    re.Options.UseUserPatternLimits();
    const std::string subject = std::string(40, 'a') + "b";
    EXPECT_FALSE(re.Search(subject));
    EXPECT_TRUE(re.LimitReached());
    re.ReplacementPattern = "x";
    EXPECT_EQ(re.Replace(subject), subject);
    EXPECT_TRUE(re.LimitReached());
    std::size_t s = 0, e = 0;
    EXPECT_THROW(re.Find(subject, 0, s, e), RegExException);
}

// A text of `runs` runs of 21 "x", each closed by "z": "(x+x+)+y|z" finds
// every "z", but only after backtracking through the run before it.
std::string BacktrackingRuns(std::size_t runs)
{
    std::string text;
    for (std::size_t i = 0; i < runs; ++i) text.append(21, 'x').push_back('z');
    return text;
}

TEST(RegExBudget, GrowsWithTheText)
{
    EXPECT_EQ(RegExBudget(0).Total(), RegExBudget::kBaseSteps);
    EXPECT_EQ(RegExBudget(1000).Total(), RegExBudget::kBaseSteps + 1000 * RegExBudget::kStepsPerByte);
    const RegExBudget fresh(10);
    EXPECT_EQ(fresh.Spent(), 0u);
    EXPECT_EQ(fresh.Remaining(), fresh.Total());
    EXPECT_FALSE(fresh.Exhausted());
}

TEST(RegExBudget, OneBudgetForTheWholeOperation)
{
    // Each search stays under a per-search limit; together they would run
    // for minutes. Under one budget the replace stops, and says so.
    const std::string text = BacktrackingRuns(4000);
    RegExBudget budget(text.size());
    RegEx re("(x+x+)+y|z");
    re.ReplacementPattern = "-";
    re.Options.ReplaceAllMatches = true;
    re.SetBudget(&budget);
    re.Replace(text);
    EXPECT_TRUE(budget.Exhausted());
    EXPECT_TRUE(re.LimitReached());
    EXPECT_EQ(budget.Remaining(), 0u);
    // Once spent, every search under it fails at once, whatever the method.
    std::size_t s = 0, e = 0;
    EXPECT_FALSE(re.Find(text, 0, s, e));
    EXPECT_TRUE(re.LimitReached());
    re.SearchPattern = "z";
    EXPECT_FALSE(re.Search(text));
    EXPECT_TRUE(re.LimitReached());
    // Without it, the same expression searches as before.
    re.SetBudget(nullptr);
    EXPECT_TRUE(re.Search(text));
    EXPECT_FALSE(re.LimitReached());
}

TEST(RegExBudget, CountsEveryPlaceOfOneSearch)
{
    // One search that finds nothing: each place it tries backtracks through
    // a run of 15 "x", well under any per-place limit, and there are many
    // places. The budget counts them all.
    std::string text;
    for (int i = 0; i < 3000; ++i) text.append(15, 'x').push_back(' ');
    text += "y";
    RegExBudget budget(text.size());
    RegEx re("(x+x+)+y");
    re.SetBudget(&budget);
    EXPECT_FALSE(re.Search(text));
    EXPECT_TRUE(re.LimitReached());
    EXPECT_TRUE(budget.Exhausted());
}

TEST(RegExBudget, CountIsDeterministic)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "one two, three; ";
    std::uint64_t spent[2] = {};
    for (auto& s : spent) {
        RegExBudget budget(text.size());
        RegEx re("(\\w+)[,;]");
        re.ReplacementPattern = "<$1>";
        re.Options.ReplaceAllMatches = true;
        re.SetBudget(&budget);
        re.Replace(text);
        s = budget.Spent();
    }
    EXPECT_EQ(spent[0], spent[1]);
    EXPECT_GT(spent[0], text.size() / 2);
}

TEST(RegExBudget, OrdinaryPatternsNeverMeetIt)
{
    // Many matches, empty matches, long scans without a match: each stays far
    // below the allowance of its text.
    struct Row
    {
        const char* pattern;
        std::string text;
        std::size_t matches;
    };
    std::string words;
    for (int i = 0; i < 20000; ++i) words += "word, ";
    const std::vector<Row> rows = {
        {"\\w+", words, 20000},
        {".", std::string(100000, 'a'), 100000},
        {"x*", std::string(50000, 'a'), 50001},
        {"needle", std::string(200000, 'n'), 0},
        {"^.*(needle)?.*$", words, 1},
        {"(\\w+),\\s*\\1", words, 10000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        RegExBudget budget(row.text.size());
        RegEx re(row.pattern);
        re.SetBudget(&budget);
        std::size_t count = 0;
        for (auto m = re.Search(row.text); m; m = re.Search()) ++count;
        EXPECT_EQ(count, row.matches);
        EXPECT_FALSE(budget.Exhausted());
        EXPECT_FALSE(re.LimitReached());
        EXPECT_LT(budget.Spent(), budget.Total() / 4);
    }
}

TEST(RegEx, PatternAndOptionsCanChangeBetweenUses)
{
    RegEx re("a");
    re.ReplacementPattern = "1";
    re.Options.ReplaceAllMatches = true;
    EXPECT_EQ(re.Replace("aA"), "11");
    re.Options.CaseSensitive = true;
    EXPECT_EQ(re.Replace("aA"), "1A");
    re.SearchPattern = "A";
    EXPECT_EQ(re.Replace("aA"), "a1");
}

TEST(RegEx, IllFormedBytesNeverMatchAndNeverCrash)
{
    RegEx re(".");
    re.ReplacementPattern = "x";
    re.Options.ReplaceAllMatches = true;
    EXPECT_EQ(re.Replace("a\xFF" "b"), "x\xFFx");
}

TEST(RegEx, FindIsAnchoredWhenAsked)
{
    RegEx re("b");
    std::size_t s = 0, e = 0;
    EXPECT_FALSE(re.Find("ab", 0, s, e, true));
    ASSERT_TRUE(re.Find("ab", 0, s, e, false));
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(e, 2u);
}

// Repeated groups over a long subject need more stack than the machine
// code's fixed one: the search still ends with the match, never an error.
TEST(RegEx, LongRepeatsNeverRunOutOfStack)
{
    std::string chain;
    for (int i = 0; i < 200000; ++i) chain += "a/";
    const std::string subject = "x " + chain + " end";
    RegEx re("(/?\\w+/)+");
    std::size_t s = 0, e = 0;
    ASSERT_TRUE(re.Find(subject, 0, s, e));
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(e, 2 + chain.size());
    re.ReplacementPattern = "-";
    EXPECT_EQ(re.Replace(subject), "x - end");
    AnchoredRegEx anchored("(/?\\w+/)+");
    ASSERT_TRUE(anchored.MatchAt(subject, 2, e));
    EXPECT_EQ(e, 2 + chain.size());
    // Under a budget the same search is an ordinary one.
    RegExBudget budget(subject.size());
    re.SetBudget(&budget);
    ASSERT_TRUE(re.Find(subject, 0, s, e));
    EXPECT_EQ(e, 2 + chain.size());
    EXPECT_FALSE(budget.Exhausted());
}

// Every pattern a user may type, replacing over valid UTF-8, gives valid
// UTF-8: no match begins or ends inside a character. \C, which matches one
// byte, would cut "é" in two; no pattern may use it, and it fails as an
// invalid pattern of its own kind.
TEST(RegEx, ReplacingValidTextGivesValidText)
{
    struct PatternRow
    {
        const char* pattern;
        bool byteEscape;
    };
    const PatternRow patterns[] = {
        {"\\C", true},          {"\\C+", true},       {"caf\\C", true},     {"(?<=\\C)", true},
        {"[^a]\\C", true},      {"(?s)\\C{2}", true}, {".", false},         {"\\X", false},
        {"(?<=.)", false},      {"\\b", false},       {"\\B", false},       {"", false},
        {"x*", false},          {"[^a]", false},      {"\\R", false},       {"\\p{L}", false},
        {"\\W", false},         {"(?s).{2}", false},  {"$", false},         {"^", false},
        {"(?=\\p{M})", false},  {"\\S", false},       {"[\\x{80}-\\x{10FFFF}]", false},
        {"\\N", false},         {".??", false},       {"(?i)\xC3\x89", false}, {"\\\\C", false},
    };
    const std::string texts[] = {
        "\xC3\xA9 caf\xC3\xA9",
        "e\xCC\x81t\xC3\xA9 \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n\xD0\xBC\xD0\xB8\xD1\x80\r\xCE\xB1\n",
        std::string(2000, 'x') + "\xC3\xA9" + std::string(2000, 'y'),
        "",
    };
    for (const PatternRow& row : patterns) {
        for (const char* replacement : {"X", "[$0]"}) {
            for (const std::string& text : texts) {
                SCOPED_TRACE(std::string(row.pattern) + " -> " + replacement + " on " + text.substr(0, 40));
                RegExBudget budget(text.size());
                RegEx re(row.pattern);
                re.ReplacementPattern = replacement;
                re.Options.ReplaceAllMatches = true;
                re.SetBudget(&budget);
                try {
                    const std::string result = re.Replace(text);
                    EXPECT_FALSE(row.byteEscape) << "replaced, giving " << Visible(result);
                    EXPECT_TRUE(Utf8::IsValid(result)) << Visible(result);
                    EXPECT_FALSE(budget.Exhausted());
                } catch (const RegExByteEscapeException&) {
                    EXPECT_TRUE(row.byteEscape);
                }
            }
        }
        // The same refusal for a search.
        RegEx search(row.pattern);
        if (row.byteEscape) {
            EXPECT_THROW(search.Search("\xC3\xA9"), RegExByteEscapeException);
        }
    }
}

// A stop asked for while a replace runs on another thread ends it as
// stopped, never as out of budget, whether it came before the first search
// or in the middle of one; without a stop the budget reports how far the
// searches got through the text, or through the budget when that is further
// (a pattern that spends it all at the first place it tries).
TEST(RegExBudget, StopsWhenAskedAndReportsProgress)
{
    const std::string text(4'000'000, 'a');
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "asked before" : "asked while running");
        WorkProgress progress(text.size());
        RegExBudget budget(text.size());
        budget.Watch(&progress);
        RegEx re("(a|aa)*c");
        re.ReplacementPattern = "-";
        re.Options.ReplaceAllMatches = true;
        re.SetBudget(&budget);
        if (before)
            progress.RequestStop();
        std::string result;
        std::thread worker([&] { result = re.Replace(text); });
        progress.RequestStop();
        worker.join();
        EXPECT_TRUE(budget.Stopped());
        EXPECT_FALSE(budget.Exhausted());
        EXPECT_TRUE(re.LimitReached());
        EXPECT_EQ(result, text);
    }

    std::string words;
    for (int i = 0; i < 20000; ++i) words += "word, ";
    WorkProgress progress(words.size());
    RegExBudget budget(words.size());
    budget.Watch(&progress);
    RegEx re("\\w+");
    re.ReplacementPattern = "w";
    re.Options.ReplaceAllMatches = true;
    re.SetBudget(&budget);
    re.Replace(words);
    EXPECT_FALSE(budget.Stopped());
    EXPECT_GE(progress.Done(), words.size() - 6);
    EXPECT_LE(progress.Done(), words.size());

    const std::string runs = std::string(100, 'a') + "bc";
    WorkProgress costly(1000);
    RegExBudget spent(runs.size());
    spent.Watch(&costly);
    RegEx backtracking("(a|aa)*c");
    backtracking.SetBudget(&spent);
    EXPECT_FALSE(backtracking.Search(runs));
    EXPECT_TRUE(spent.Exhausted());
    EXPECT_EQ(costly.Done(), 1000u);
}

} // namespace
