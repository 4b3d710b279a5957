// Whitespace and paragraph filters, and "Fix all".

#include "engine/filters/SpecialTFFixAll.h"

#include "EngineTestSupport.h"

#include <vector>

namespace {

class WhitespaceFilters : public EngineTest
{
protected:
    // Puts the filter id before the row name, so that names used in several tables, such as
    // "empty", can be told apart in a failure.
    void RunTable(const char* id, const std::vector<FilterCase>& rows)
    {
        for (const auto& r : rows)
            ExpectSameText(std::string(id) + "/" + r.name, Run(id, r.input), r.expected);
    }
};

// One line end becomes a space and two or more become exactly two CRs, so "one\rtwo\r\r\r\rthree"
// gives "one two\r\rthree". A line with only blanks counts as empty. Blanks before a line end go,
// no-break spaces and tabs among them, but those after it stay: "a\r  b" keeps its two spaces and
// gains one, making three.
TEST_F(WhitespaceFilters, FixParagraphs)
{
    RunTable("TFFixParagraphs",
             {
                 {"empty", "", ""},
                 {"blanks_only", "   ", ""},
                 {"no_line_end_only_trimmed", "  a  b  ", "a  b"},
                 {"crlf_joined", "a\r\nb", "a b"},
                 {"lf_joined", "a\nb", "a b"},
                 {"paragraphs_keep_one_empty_line", "one\rtwo\r\r\r\rthree", "one two\r\rthree"},
                 {"blank_lines_at_both_ends_go", "\r\r a\r\r", "a"},
                 {"blanks_before_line_ends_go", "a  \rb", "a b"},
                 {"nbsp_and_tab_before_line_end_go", "a\xC2\xA0\t\rb", "a b"},
                 {"leading_blanks_of_a_joined_line_stay", "a\r  b", "a   b"},
                 {"blank_line_with_spaces_is_a_break", "a \r \rb", "a\r\rb"},
                 {"three_paragraphs", "a\rb\r\rc\rd\r\r\re", "a b\r\rc d\r\re"},
                 {"blanks_not_before_a_line_end_stay", "a   b\rc", "a   b c"},
             });
}

// A space is moved from before a punctuation mark to after it, except inside numbers, times and
// addresses. A match uses up the characters on both sides of the mark: in "a,b,c" the first one
// takes the b, so the second comma has no free character before it and stays as it is.
TEST_F(WhitespaceFilters, FixSpaces)
{
    RunTable("TFFixSpaces",
             {
                 {"empty", "", ""},
                 {"blanks_only", "   ", ""},
                 {"space_before_comma", "Hello ,world", "Hello, world"},
                 {"ellipsis", "Wait...what", "Wait... what"},
                 {"matches_do_not_overlap", "a,b,c", "a, b,c"},
                 {"decimal_point", "3.14", "3.14"},
                 {"thousands", "1,000", "1,000"},
                 {"time", "10:30", "10:30"},
                 {"file_name_kept", "see report.pdf,now", "see report.pdf, now"},
                 {"same_address_twice", "visit example.com,now or example.com!",
                  "visit example.com, now or example.com!"},
                 {"address_then_more_address_text", "example.com/.de", "example.com/.de"},
                 {"address_with_scheme_and_path", "go http://www.example.org/a/b.html?x=1 now",
                  "go http://www.example.org/a/b.html?x=1 now"},
                 {"address_inside_sentence", "Mail me.See www.example.com.Bye", "Mail me. See www.example.com. Bye"},
                 {"tab_between_words", "a\tb", "a b"},
                 {"many_spaces", "a    b", "a b"},
                 {"indentation_removed", "  a\r\tb", "a\rb"},
                 {"trailing_blanks_removed", "a  \rb ", "a\rb"},
                 {"line_ends_kept", "a \r\nb\nc", "a\r\nb\nc"},
                 {"control_one_at_line_start", "\x01\x01" "a", "a"},
                 {"exclamation", "Hello!How", "Hello! How"},
                 {"semicolon", "x ; y", "x; y"},
                 {"closing_parenthesis", "(a )b", "(a) b"},
                 {"quote_stays_on_full_stop", "He said.\"Yes", "He said.\" Yes"},
                 {"colon_before_digit", "Total:5", "Total: 5"},
                 {"full_stop_with_space_before", "x .y", "x. y"},
                 {"version_number", "1.5.2", "1.5.2"},
                 {"nbsp_becomes_space", "a\xC2\xA0\xC2\xA0" "b", "a b"},
                 {"accented_letters", "caf\xC3\xA9 ,na\xC3\xAFve", "caf\xC3\xA9, na\xC3\xAFve"},
             });
}

// Addresses must come through the spacing rules unharmed, and no text beginning with "sivlo_url_"
// may remain in the result. The address has a full stop right after a slash, a place where a space
// could be put in. The fixed seed repeats the same 300 texts on each run.
TEST_F(WhitespaceFilters, FixSpacesNeverLeavesAPlaceholder)
{
    RandomText random(3);
    for (int i = 0; i < 300; ++i) {
        const std::string text = random.make(40) + " www.example.com/.de " + random.make(10);
        const std::string result = Run("TFFixSpaces", text);
        EXPECT_EQ(result.find("sivlo_url_"), std::string::npos) << Visible(text);
        EXPECT_NE(result.find("www.example.com/.de"), std::string::npos) << Visible(result);
    }
}

TEST_F(WhitespaceFilters, FixAll)
{
    SpecialTFFixAll fixAll;
    // In the last row a line with only ">" must become an empty line and so part the paragraphs.
    // That works only if the quote marks go before lines are joined; otherwise the marks would end
    // up in the middle of a line. The third row ends with a single space although joining "quoted"
    // and "  text" gives more.
    const std::vector<FilterCase> rows = {
        {"empty", "", ""},
        {"blanks_only", "   ", ""},
        {"quoted_lines", "> quoted\r>  text", "quoted text"},
        {"indented_quote", "  >a\r   b", "a b"},
        {"paragraphs_and_spaces", ">a ,b\r>c\r>\r>d", "a, b c\r\rd"},
    };
    for (const auto& r : rows)
        ExpectSameText(std::string("FixAll/") + r.name, fixAll.transform(r.input), r.expected);
}

TEST_F(WhitespaceFilters, FixAllRunsTheRegisteredFilters)
{
    // Marker carries the id of TFFixSpaces, so adding it puts it in that filter's place in the
    // map. The "!" in the result shows that "Fix all" takes its steps from the map and not from
    // filters of its own.
    class Marker : public TextFilter
    {
    public:
        Marker() : TextFilter("Marker") { uniqId = "TFFixSpaces"; }

    protected:
        std::string Transformation(std::string_view text) override { return std::string(text) + "!"; }
    };
    Globals::AddFilterToMap(std::make_shared<Marker>());
    EXPECT_EQ(SpecialTFFixAll().transform("a"), "a!");
}

// The count is the number of spaces for each tab, not a tab stop: "a\tb" gets four spaces whatever
// the column. Zero and negative counts delete the tabs. Unlike many filters here, this one does
// not trim, so a text of blanks stays.
TEST_F(WhitespaceFilters, ReplaceTabsWithSpaces)
{
    struct Row
    {
        const char* name;
        int count;
        std::string input, expected;
    };
    const std::vector<Row> rows = {
        {"count_4", 4, "a\tb", "a    b"},
        {"count_0_deletes_tabs", 0, "a\tb", "ab"},
        {"negative_deletes_tabs", -2, "a\t\tb", "ab"},
        {"blanks_only_unchanged", 4, "   ", "   "},
        {"line_ends_unchanged", 2, "a\t\r\n\tb\n", "a  \r\n  b\n"},
        {"empty", 4, "", ""},
    };
    for (const auto& r : rows) {
        // The count has to be set before Run, since each row expects the filter to work with its
        // own value.
        SetCount("MainWDReplaceTabSpaces", r.count);
        ExpectSameText(r.name, Run("CTFReplaceTabsWithSpaces", r.input), r.expected);
    }
}

// A run of spaces of any length becomes one tab. The count is set to 4 to show that it plays no
// part: one space and five spaces both give a single tab. The ends are trimmed, line ends
// included, and no-break spaces are not treated as spaces.
TEST_F(WhitespaceFilters, ReplaceSpacesWithTabs)
{
    SetCount("MainWDReplaceTabSpaces", 4);
    RunTable("CTFReplaceSpacesWithTabs",
             {
                 {"run_of_five", "a     b", "a\tb"},
                 {"single_space", "a b", "a\tb"},
                 {"trimmed_at_both_ends", "  a b  ", "a\tb"},
                 {"final_line_end_trimmed", "a b\r", "a\tb"},
                 {"line_ends_inside_kept", "a b\rc  d", "a\tb\rc\td"},
                 {"nbsp_untouched", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
                 {"blanks_only", "   ", ""},
                 {"empty", "", ""},
             });
}

// Each line end becomes one space, with CR LF taken as a single line end, and the result is
// trimmed. Runs are not shortened, so an empty line leaves two spaces behind.
TEST_F(WhitespaceFilters, RemoveReturns)
{
    RunTable("TFRemoveReturns",
             {
                 {"crlf", "a\r\nb", "a b"},
                 {"lf", "a\nb", "a b"},
                 {"empty_line_gives_two_spaces", "a\r\rb", "a  b"},
                 {"no_line_end_only_trimmed", "  x  ", "x"},
                 {"line_ends_at_ends_trimmed", "\ra\r", "a"},
                 {"blanks_only", "   ", ""},
                 {"empty", "", ""},
             });
}

// A run of CRs, a run of LFs or a CR with LFs after it becomes one CR. A CR that follows an LF
// starts a new line end, so two CR LF pairs leave two CRs while CR LF LF LF leaves one.
TEST_F(WhitespaceFilters, RemoveMultiReturns)
{
    RunTable("TFRemoveMultiReturns",
             {
                 {"crlf", "a\r\nb", "a\rb"},
                 {"lf", "a\nb", "a\rb"},
                 {"two_crlf_pairs_keep_two", "a\r\n\r\nb", "a\r\rb"},
                 {"run_of_cr", "a\r\r\rb", "a\rb"},
                 {"run_of_lf", "a\n\n\nb", "a\rb"},
                 {"cr_then_many_lf", "a\r\n\n\nb", "a\rb"},
                 {"no_line_end_only_trimmed", " a ", "a"},
                 {"trimmed", "\r\ra\r\r", "a"},
                 {"blanks_only", "   ", ""},
                 {"empty", "", ""},
             });
}

} // namespace
