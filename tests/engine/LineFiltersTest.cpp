// Line filters: sorting, duplicate lines, line breaks.

#include "EngineTestSupport.h"

#include <vector>

namespace {

// Feeds the filters their text directly through Run, with no line-end conversion around them. That
// is why the tables are written with carriage returns, and why a line feed in a sorting or
// duplicate row is an ordinary character of its line.
class LineFilters : public EngineTest
{
protected:
    void RunTable(const char* id, const std::vector<FilterCase>& rows)
    {
        for (const auto& r : rows)
            ExpectSameText(std::string(id) + "/" + r.name, Run(id, r.input), r.expected);
    }
};

TEST_F(LineFilters, SortLinesAscending)
{
    // A final carriage return is set aside and put back, not sorted as an empty line. "b\r\na\r\n"
    // ends in a line feed, so it holds the lines "b", "\na" and "\n", which sort to "\n", "\na",
    // "b". Lines equal but for case come out in the order the sort leaves them, not in input
    // order: "b\rB\ra" gives "a\rB\rb". Changing the algorithm would break these rows.
    RunTable("TFSortLinesAsc",
             {
                 {"empty", "", ""},
                 {"one_line", "one", "one"},
                 {"final_line_end_kept", "b\ra\r", "a\rb\r"},
                 {"no_final_line_end", "b\ra", "a\rb"},
                 {"case_equal_lines_swap", "b\rB\ra", "a\rB\rb"},
                 {"apple_pair", "Apple\rapple", "apple\rApple"},
                 {"five_lines", "apple\rBanana\rapple\rAPPLE\rcherry", "apple\rAPPLE\rapple\rBanana\rcherry"},
                 {"empty_line_first", "b\r\ra", "\ra\rb"},
                 {"only_line_ends", "\r\r", "\r\r"},
                 {"lf_text_is_one_line", "b\na", "b\na"},
                 {"crlf_divided_at_cr", "b\r\na\r\n", "\n\r\na\rb"},
                 {"accented_after_plain", "\xC3\xA9\rE\re", "e\rE\r\xC3\xA9"},
                 {"many_empty_lines", std::string(1000, '\r'), std::string(1000, '\r')},
                 {"empty_lines_among_letters", "b\r\ra\r\rc\r\r", "\r\r\ra\rb\rc\r"},
                 {"cr_lf_pairs_give_lines_of_a_lf", "\r\n\r\n\r\n", "\r\n\r\n\r\n"},
                 {"lf_cr_pairs", "\n\r\n\r", "\n\r\n\r"},
             });
}

TEST_F(LineFilters, SortLinesDescending)
{
    // Empty lines go last here. "b\r\ra" has no final line end, yet its result ends in a carriage
    // return: that one parts "a" from the empty line after it.
    RunTable("TFSortLinesDesc",
             {
                 {"empty", "", ""},
                 {"one_line", "one", "one"},
                 {"case_equal_lines", "b\rB\ra", "b\rB\ra"},
                 {"apple_pair", "Apple\rapple", "Apple\rapple"},
                 {"empty_line_last", "b\r\ra", "b\ra\r"},
                 {"final_line_end_kept", "a\rc\rb\r", "c\rb\ra\r"},
                 {"many_empty_lines", std::string(1000, '\r'), std::string(1000, '\r')},
                 {"empty_lines_among_letters", "b\r\ra\r\rc\r\r", "c\rb\ra\r\r\r\r"},
             });
}

TEST_F(LineFilters, DescendingIsAscendingReadBackwards)
{
    // The sorted lines joined by carriage returns, with the input's final
    // line end after them when it had one.
    auto reverseLines = [](std::string text, bool finalLineEnd) {
        // Without this the final line end would yield an extra empty piece, which reversing would
        // put first. "a\rb\r" is cut to "a\rb", turned into "b\ra", and gets its carriage return
        // back at the end.
        if (finalLineEnd) text.pop_back();
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (std::size_t p = text.find('\r'); p != std::string::npos; p = text.find('\r', start)) {
            pieces.push_back(text.substr(start, p - start));
            start = p + 1;
        }
        pieces.push_back(text.substr(start));
        std::string out;
        // The iterator is tested as well as out, because out is still empty after an empty first
        // piece. The pieces "a" and "" must give "\ra"; testing out alone would lose that carriage
        // return.
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            out += (out.empty() && it == pieces.rbegin() ? "" : "\r") + *it;
        return finalLineEnd ? out + "\r" : out;
    };
    RandomText random(5);
    for (int i = 0; i < 300; ++i) {
        const std::string text = random.make(30);
        // back() needs at least one character.
        if (text.empty()) continue;
        const bool finalLineEnd = text.back() == '\r';
        ExpectSameText(Visible(text), Run("TFSortLinesDesc", text),
                       reverseLines(Run("TFSortLinesAsc", text), finalLineEnd));
    }
}

TEST_F(LineFilters, RemoveDuplicateLines)
{
    // Lines are compared without regard to case and the first of equals stays, in its place.
    // "a\r\na\r\n" loses nothing, as its lines "a", "\na" and "\n" all differ, while
    // "\r\n\r\n\r\n" is one empty line and three of "\n", which leaves "\r\n".
    RunTable("TFRemoveDuplicateLines",
             {
                 {"empty", "", ""},
                 {"one_line", "one", "one"},
                 {"case_variants_keep_first", "Apple\rapple\rAPPLE", "Apple"},
                 {"first_occurrence_order", "b\ra\rb\rc\ra", "b\ra\rc"},
                 {"only_line_ends_keep_one", "\r\r\r", "\r"},
                 {"first_empty_line_kept", "a\r\rb\r\r", "a\r\rb\r"},
                 {"final_line_end_kept", "x\r", "x\r"},
                 {"lf_text_is_one_line", "a\na", "a\na"},
                 {"crlf_first_line_differs", "a\r\na\r\n", "a\r\na\r\n"},
                 {"accented_case_variants", "\xC3\xA9t\xC3\xA9\r\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
                 {"many_empty_lines_keep_one", std::string(1000, '\r'), "\r"},
                 {"cr_lf_pairs", "\r\n\r\n\r\n", "\r\n"},
                 {"lf_cr_pairs", "\n\r\n\r", "\n\r"},
             });
}

TEST_F(LineFilters, ConvertLineBreaks)
{
    RunTable("TFConvertLineBreaksCR", {{"mixed", "a\r\nb\nc\rd", "a\rb\rc\rd"}, {"none", "abc", "abc"}, {"empty", "", ""}});
    // CR LF counts as one line end, but LF CR as two.
    RunTable("TFConvertLineBreaksLF", {{"mixed", "a\r\nb\nc\rd", "a\nb\nc\nd"},
                                       {"lf_cr_is_two", "a\n\rb", "a\n\nb"},
                                       {"none", "abc", "abc"},
                                       {"empty", "", ""}});
    RunTable("TFConvertLineBreaksCRLF",
             {{"mixed", "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd"}, {"none", "abc", "abc"}, {"empty", "", ""}});
    // Converting twice must change nothing: a CR LF already there is taken as a pair, so neither
    // half is expanded again.
    const std::string once = Run("TFConvertLineBreaksCRLF", "a\rb\n\nc\r\n");
    EXPECT_EQ(Run("TFConvertLineBreaksCRLF", once), once);
}

} // namespace
