// Quoting, quote and indent filters.

#include "EngineTestSupport.h"

#include <vector>

namespace {

class QuotingFilters : public EngineTest
{
protected:
    // The label joins the filter id and the row name, so a failure says which row of which table
    // went wrong.
    void RunTable(const char* id, const std::vector<FilterCase>& rows)
    {
        for (const auto& r : rows)
            ExpectSameText(std::string(id) + "/" + r.name, Run(id, r.input), r.expected);
    }
};

TEST_F(QuotingFilters, AddQuotingCharacters)
{
    // Each line gets its mark, the empty one included: "a\r\rb" holds three lines and gains three
    // marks. A return at the very end opens no further line, so "a\r" gains one, and the empty
    // text gains none.
    RunTable("TFAddQuotingCharacters",
             {
                 {"empty_lines_quoted_too", "a\r\rb", ">a\r>\r>b"},
                 {"nothing_after_final_line_end", "a\r", ">a\r"},
                 {"no_line_end", "abc", ">abc"},
                 {"blanks_only", "   ", ">   "},
                 {"empty", "", ""},
             });
}

TEST_F(QuotingFilters, AddQuotingCharactersLeavesDotMatchAllOff)
{
    // The result is dropped on purpose: the run is there so that the shared expression has been
    // used by a filter before its option is read. The second run then shows that another filter
    // still works after it.
    Run("TFAddQuotingCharacters", "a\rb");
    EXPECT_FALSE(Globals::getRegEx().Options.DotMatchAll);
    EXPECT_EQ(Run("TFRemoveReturns", "a\rb"), "a b");
}

TEST_F(QuotingFilters, RemoveQuotingCharacters)
{
    // Blanks before the marks, one unbroken run of marks and the blank after it go together, so "
    // >> text" loses both levels, while "> > text" stops at the gap and loses one. The last line
    // of "every_line" has a tab before the mark and a no-break space after it. Its literal is
    // split because "c" would otherwise be read as another hex digit of the escape.
    RunTable("TFRemoveQuotingCharacters",
             {
                 {"run_of_levels", "  >> text", "text"},
                 {"levels_apart_lose_one", "> > text", "> text"},
                 {"inside_a_line_stays", "a > b", "a > b"},
                 {"every_line", ">a\r> b\r\t>\xC2\xA0" "c", "a\rb\rc"},
                 {"blanks_only", "   ", "   "},
                 {"empty", "", ""},
             });
}

TEST_F(QuotingFilters, ConvertSmartQuotes)
{
    // The neighbours decide the direction: a double quote before a space closes even at the start
    // of the text, and of two adjacent ones the first opens and the second closes. An apostrophe
    // between blanks gives no hint and stays straight.
    RunTable("TFConvertSmartQuotes",
             {
                 {"double_quotes", "He said \"hi\" to \"you\"",
                  "He said \xE2\x80\x9Chi\xE2\x80\x9D to \xE2\x80\x9Cyou\xE2\x80\x9D"},
                 {"apostrophe", "don't", "don\xE2\x80\x99t"},
                 {"word_in_single_quotes", "'word'", "\xE2\x80\x98word\xE2\x80\x99"},
                 {"two_double_quotes", "\"\"", "\xE2\x80\x9C\xE2\x80\x9D"},
                 {"double_quote_before_space", "\" x", "\xE2\x80\x9D x"},
                 {"grave_and_acute", "`a\xC2\xB4", "\xE2\x80\x98" "a\xE2\x80\x99"},
                 {"lone_apostrophe_stays", "a ' b", "a ' b"},
                 {"accented_word", "\"\xC3\xA9t\xC3\xA9\"", "\xE2\x80\x9C\xC3\xA9t\xC3\xA9\xE2\x80\x9D"},
                 {"blanks_only", "   ", "   "},
                 {"empty", "", ""},
             });
}

TEST_F(QuotingFilters, ConvertStraightQuotes)
{
    RunTable("TFConvertStraightQuotes",
             {
                 {"all_kinds", "\xE2\x80\x9Chi\xE2\x80\x9D and \xE2\x80\x98it\xE2\x80\x99s\xE2\x80\x99",
                  "\"hi\" and 'it's'"},
                 {"grave_and_acute", "`x\xC2\xB4", "'x'"},
                 {"other_text_stays", "a \xE2\x80\xA6 \xC3\xA9", "a \xE2\x80\xA6 \xC3\xA9"},
                 {"blanks_only", "   ", "   "},
                 {"empty", "", ""},
             });
}

struct CountCase
{
    const char* name;
    int count;
    std::string input, expected;
};

TEST_F(QuotingFilters, ShiftTextRight)
{
    // A line feed becomes a carriage return, so "a\r\nb" holds an empty line that gets four spaces
    // of its own. Unlike the quote filter, this one also indents after a final return. A count of
    // zero or less adds nothing but still converts the line feeds.
    const std::vector<CountCase> rows = {
        {"no_line_end", 4, "x", "    x"},
        {"two_lines", 4, "a\rb", "    a\r    b"},
        {"crlf_is_two_line_ends", 4, "a\r\nb", "    a\r    \r    b"},
        {"line_after_final_line_end", 4, "a\r", "    a\r    "},
        {"empty_gives_the_spaces", 4, "", "    "},
        {"lf_becomes_cr", 2, "a\nb", "  a\r  b"},
        {"zero_only_turns_lf_into_cr", 0, "a\nb\r\nc", "a\rb\r\rc"},
        {"negative_like_zero", -1, "a\nb", "a\rb"},
    };
    for (const auto& r : rows) {
        // The count must be stored before the run, since the filter reads it from the preferences
        // each time.
        SetCount("MainWDShiftSpaces", r.count);
        ExpectSameText(r.name, Run("CTFShiftTextRight", r.input), r.expected);
    }
}

TEST_F(QuotingFilters, ShiftTextLeft)
{
    // A line with fewer blanks than the count is left whole, not partly shifted: three spaces stay
    // at a count of 4, while six leave 6 - 4 = 2. Line feeds survive here. A count of 1000 is cut
    // to 100, so 150 spaces leave 50; uncapped, that line would have stayed unchanged.
    const std::vector<CountCase> rows = {
        {"six_spaces_keep_two", 4, "      x", "  x"},
        {"three_spaces_unchanged", 4, "   x", "   x"},
        {"tab_counts_one", 4, "\t     x", "  x"},
        {"nbsp_counts_one", 2, "\xC2\xA0  x", " x"},
        {"every_line", 4, "    a\r  b\r     c\n    d", "a\r  b\r c\nd"},
        {"zero_unchanged", 0, "    x", "    x"},
        {"negative_unchanged", -4, "    x", "    x"},
        {"blanks_only", 2, "    ", "  "},
        {"empty", 4, "", ""},
        {"capped_count", 1000, std::string(150, ' ') + "x", std::string(50, ' ') + "x"},
    };
    for (const auto& r : rows) {
        SetCount("MainWDShiftSpaces", r.count);
        ExpectSameText(r.name, Run("CTFShiftTextLeft", r.input), r.expected);
    }
}

} // namespace
