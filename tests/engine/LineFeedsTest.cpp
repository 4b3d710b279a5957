// The filters that take line feeds: on a text without carriage returns,
// handed to them as it is, they give what the carriage-return route gives
// (line ends to carriage returns, the filter, carriage returns back), and the
// runs that choose between the two routes choose right.

#include "engine/LineEndRun.h"
#include "engine/TextCleaner.h"

#include "EngineTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The carriage-return route, written out.
std::string ThroughCarriageReturns(TextFilter& filter, std::string_view text)
{
    // One run object serves both ways, and enter has to come before leave. Moving output.text out
    // leaves ownLineEnds readable, as they are separate members, so the order in which the two
    // arguments are evaluated does not matter.
    LineEndRun run;
    const std::string engineText = run.enter(text);
    FilterOutput output = filter.run(engineText);
    return run.leave(std::move(output.text), output.ownLineEnds);
}

// Texts without carriage returns: ASCII and not, line feeds at the ends and
// in runs, blanks and quoting marks at line starts, and the empty text.
const std::vector<FilterCase> kTexts = {
    {"empty", "", ""},
    {"one_line_feed", "\n", ""},
    {"line_feeds_only", "\n\n\n", ""},
    {"no_line_end", "plain words", ""},
    {"line_feed_at_end", "one\ntwo\n", ""},
    {"line_feed_at_start", "\none\ntwo", ""},
    {"runs_of_line_feeds", "a\n\n\nb\n\nc", ""},
    {"blank_lines", "a\n \n\t\nb", ""},
    {"indented_lines", "    a\n\tb\n  c\n      d\n", ""},
    {"quoted_lines", "> a\n>> b\n \t> c\n\xC2\xA0> d\n", ""},
    {"non_ascii", "\xC3\xA9t\xC3\xA9\n\xE2\x80\x9Cquoted\xE2\x80\x9D\n\xF0\x9F\x98\x80...\xE2\x80\xA6\n", ""},
    {"greek_sigma_before_line_end", "\xCE\xA3\xCE\xA3\n\xCE\x9F\xCE\xA3\n\xCF\x83\n", ""},
    {"tabs_and_spaces_around_line_ends", "a\t\n\tb  \n  c", ""},
    {"blanks_at_both_ends", "  \n a \n  ", ""},
};

// Asks the registered filters themselves, so a filter that starts to report takesLineFeeds joins
// the two agreement tests below with no edit here. An empty list would let those loops pass
// without comparing anything; the test that names filters by id guards against that.
std::vector<std::string> IdsTakingLineFeeds()
{
    std::vector<std::string> ids;
    for (const auto& id : Globals::TextFilterMap->Keys())
        if (Globals::TextFilterMap->Value(id)->takesLineFeeds()) ids.push_back(id);
    return ids;
}

class LineFeeds : public EngineTest
{
};

// One-sided on purpose of the check: each id named here must be in the list, but the list may hold
// others. A filter that stops taking line feeds fails here, where the agreement tests would merely
// pass over it.
TEST_F(LineFeeds, TheLineFilterAndTheQuickFiltersTakeThem)
{
    const std::vector<std::string> ids = IdsTakingLineFeeds();
    for (const char* id : {"TFRemoveReturns", "TFRemoveMultiReturns", "TFConvertLineBreaksCR", "TFConvertLineBreaksLF",
                           "TFConvertLineBreaksCRLF", "TFRemoveQuotingCharacters", "TFAddQuotingCharacters",
                           "CTFShiftTextLeft", "CTFShiftTextRight", "TFToEllipsis", "TFFromEllipsis",
                           "TFStripNonAscii"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST_F(LineFeeds, EveryFilterThatTakesThemAgreesWithTheCarriageReturnRouteOnTheTable)
{
    for (const std::string& id : IdsTakingLineFeeds()) {
        TextFilter& filter = Filter(id);
        // The count is configured before either route runs, so both work with the same one. Both
        // then use the same filter object, in an order the language leaves open for call
        // arguments, so a filter that carried state from one run into the next could make them
        // differ.
        CommandTextAction::ConfigureCount(filter);
        for (const FilterCase& row : kTexts)
            ExpectSameText(id + "/" + row.name, filter.runOnLineFeeds(row.input).text,
                           ThroughCarriageReturns(filter, row.input));
    }
}

TEST_F(LineFeeds, EveryFilterThatTakesThemAgreesWithTheCarriageReturnRouteOnRandomTexts)
{
    for (const std::string& id : IdsTakingLineFeeds()) {
        TextFilter& filter = Filter(id);
        CommandTextAction::ConfigureCount(filter);
        // Made anew for each filter with the same seed, so each one meets the same sequence of
        // texts and a failure can be repeated.
        RandomText random(29);
        for (int round = 0; round < 400; ++round) {
            std::string text = random.make(40);
            // The line-feed route is meant for texts without carriage returns, so they are taken
            // out before both runs. A CR LF pair shrinks to a line feed, and a text of nothing but
            // carriage returns becomes empty.
            std::erase(text, '\r');
            const std::string fast = filter.runOnLineFeeds(text).text;
            const std::string slow = ThroughCarriageReturns(filter, text);
            // Compared before reporting, and the loop ends at the first difference, so a broken
            // filter gives one failure with its text instead of up to 400.
            if (fast != slow) {
                ExpectSameText(id + "/random " + Visible(text), fast, slow);
                break;
            }
        }
    }
}

// The two filters that write line ends of their own write line feeds here,
// with every count of spaces the setting allows at its ends.
TEST_F(LineFeeds, ShiftRightWritesLineFeedsWithAnyCount)
{
    // With count 0 the padding is empty and the rows demand the input back unchanged. With count
    // 1, "a\n" becomes " a\n ": the padding goes before the text and after each line feed, the
    // final one too, which is why even the empty text gives the padding alone.
    for (const std::int64_t count : {0, 1, 4, 100}) {
        // The setting is written before ConfigureCount on each pass, because the expected rows are
        // built from this pass's count.
        SetCount("MainWDShiftSpaces", count);
        TextFilter& filter = Filter("CTFShiftTextRight");
        CommandTextAction::ConfigureCount(filter);
        const std::string s(static_cast<std::size_t>(count), ' ');
        const std::vector<FilterCase> rows = {
            {"empty", "", s},
            {"line_feed_at_end", "a\n", s + "a\n" + s},
            {"line_feed_at_start", "\n\xC3\xA9", s + "\n" + s + "\xC3\xA9"},
            {"empty_lines", "a\n\nb", s + "a\n" + s + "\n" + s + "b"},
        };
        for (const FilterCase& row : rows)
            ExpectSameText(std::string(row.name) + " count " + std::to_string(count),
                           filter.runOnLineFeeds(row.input).text, row.expected);
    }
}

TEST_F(LineFeeds, RemoveMultiReturnsWritesOneLineFeedARun)
{
    TextFilter& filter = Filter("TFRemoveMultiReturns");
    // Runs at the start and end vanish altogether, while a run between lines leaves one line feed.
    // A blank between two line feeds parts them into two runs of one, so "a\n \nb" stays as it is.
    const std::vector<FilterCase> rows = {
        {"empty", "", ""},
        {"line_feeds_only", "\n\n", ""},
        {"runs_become_one", "a\n\n\nb\nc\n\n\xC3\xA9", "a\nb\nc\n\xC3\xA9"},
        {"line_feeds_at_the_ends_go", "\n\na\n\n", "a"},
        {"a_blank_line_is_a_line", "a\n \nb", "a\n \nb"},
    };
    for (const FilterCase& row : rows)
        ExpectSameText(row.name, filter.runOnLineFeeds(row.input).text, row.expected);
}

// A text with a carriage return anywhere takes the carriage-return route, as
// it always did; one without takes the other, and gives the same.
TEST_F(LineFeeds, RunFilterOnTextChoosesTheRouteByTheText)
{
    struct Row
    {
        const char* name;
        const char* id;
        std::string input;
        std::string expected;
    };
    // The expected line ends follow the input's, except where the filter chooses its own:
    // "a\r\nb\r\n" through the LF converter must not come back as CR LF. In "a\n\rb" the two
    // characters are two line ends side by side, so they fold into one, given back as a line feed.
    // No row sets a count, so the four spaces of the shifted rows come from the setting as the
    // fixture leaves it.
    const std::vector<Row> rows = {
        {"lf_text", "TFRemoveMultiReturns", "a\n\nb\n", "a\nb"},
        {"crlf_text", "TFRemoveMultiReturns", "a\r\n\r\nb\r\n", "a\r\nb"},
        {"cr_text", "TFRemoveMultiReturns", "a\r\rb\r", "a\rb"},
        {"one_cr_in_an_lf_text", "TFRemoveMultiReturns", "a\n\rb\n\nc", "a\nb\nc"},
        {"empty", "TFRemoveMultiReturns", "", ""},
        {"lf_text_shifted", "CTFShiftTextRight", "a\nb", "    a\n    b"},
        {"crlf_text_shifted", "CTFShiftTextRight", "a\r\nb", "    a\r\n    b"},
        {"lf_to_crlf", "TFConvertLineBreaksCRLF", "a\nb\n", "a\r\nb\r\n"},
        {"crlf_to_lf", "TFConvertLineBreaksLF", "a\r\nb\r\n", "a\nb\n"},
        {"lf_stays_lf", "TFConvertLineBreaksLF", "a\nb\n", "a\nb\n"},
        {"lf_returns_removed", "TFRemoveReturns", " a\nb\n", "a b"},
        {"crlf_returns_removed", "TFRemoveReturns", "a\r\nb\r\n", "a b"},
        {"lf_quoting_removed", "TFRemoveQuotingCharacters", "> a\n>b", "a\nb"},
        {"crlf_quoting_removed", "TFRemoveQuotingCharacters", "> a\r\n>b", "a\r\nb"},
    };
    for (const Row& row : rows) {
        TextFilter& filter = Filter(row.id);
        CommandTextAction::ConfigureCount(filter);
        ExpectSameText(row.name, RunFilterOnText(filter, row.input), row.expected);
    }
}

TEST_F(LineFeeds, TheCleanerHandsATextWithoutCarriageReturnsOverAsItIs)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool asItIs;
    };
    const std::vector<Row> rows = {
        {"empty", "", true},
        {"no_line_end", "abc", true},
        {"line_feeds", "a\nb\n", true},
        {"crlf", "a\r\nb", false},
        {"one_cr", "a\nb\rc", false},
    };
    for (const Row& row : rows) {
        TextCleaner cleaner;
        std::string handed;
        bool onLineFeeds = false;
        // The two callbacks wrap their text in different brackets, so the result shows whose
        // output came back as well as which one was called. Each copies its argument into handed,
        // which is read after Clean has returned, when a view or reference might no longer be
        // good.
        const std::string got = cleaner.Clean(
            row.text,
            [&](const std::string& text) {
                handed = text;
                return FilterOutput{"<" + text + ">", false};
            },
            [&](std::string_view text) {
                handed = text;
                onLineFeeds = true;
                return FilterOutput{"[" + std::string(text) + "]", false};
            });
        EXPECT_EQ(onLineFeeds, row.asItIs) << row.name;
        if (row.asItIs) {
            ExpectSameText(row.name, handed, row.text);
            ExpectSameText(row.name, got, "[" + row.text + "]");
        } else {
            // Here the callback must have seen the text with its line ends already replaced, so
            // the expected value comes from the same conversion.
            ExpectSameText(row.name, handed, StringMethods::ReplaceLineEndings(row.text));
        }
    }
}

// Without a run for line feeds every text goes the carriage-return route.
TEST_F(LineFeeds, TheCleanerWithoutARunForLineFeedsConvertsAsBefore)
{
    TextCleaner cleaner;
    std::string handed;
    // The callback returns its text untouched, so any change between the input and the result
    // comes from the conversions alone: line feeds become carriage returns on the way in and line
    // feeds again on the way out.
    const std::string got = cleaner.Clean("a\nb\n", [&](const std::string& text) {
        handed = text;
        return FilterOutput{text, false};
    });
    ExpectSameText("handed", handed, "a\rb\r");
    ExpectSameText("given back", got, "a\nb\n");
}

} // namespace
