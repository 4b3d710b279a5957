// What a press does to a text, the window aside: the range it cleans, the
// text handed to the filters and the result given back, with a fake window
// that presses as the document window does, and the line-end handling around
// every run.

#include "engine/LineEndRun.h"
#include "engine/TextCleaner.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "engine/strings/CodePoints.h"
#include "engine/strings/Utf8.h"
#include "errors/core/ErrorException.h"
#include "errors/core/RuntimeException.h"
#include "presets/CommandTextAction.h"

#include "EngineTestSupport.h"

#include <memory>
#include <vector>

namespace {

// A stand-in for the list element that ran; the window carries it.
using Element = std::shared_ptr<const int>;
const Element kElement = std::make_shared<const int>(0);

std::size_t Chars(std::string_view text) { return static_cast<std::size_t>(CodePoints::Count(text)); }

std::string_view CharRange(std::string_view text, std::size_t start, std::size_t length)
{
    const std::size_t from = Utf8::ByteOffsetOfCodePoint(text, start);
    const std::size_t to = Utf8::ByteOffsetOfCodePoint(text, start + length);
    return text.substr(from, to - from);
}

// A document window in miniature: text, selection in characters, use count
// and one undo record per change, pressing as the window does: the range to
// clean, its text through the cleaner, the result in place of the range.
class FakeWindow
{
public:
    std::string text;
    std::size_t selStart = 0;
    std::size_t selLength = 0;
    int uses = 0;
    int undoRecords = 0;
    Element lastElement;
    TextCleaner cleaner;
    TextCleaner::Range range;

    // The text one press hands out, its range kept for Put.
    std::string TextToClean()
    {
        range = TextCleaner::RangeToClean(static_cast<std::int64_t>(selStart), static_cast<std::int64_t>(selLength),
                                          static_cast<std::int64_t>(Chars(text)));
        return cleaner.getText(
            CharRange(text, static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.length)));
    }

    // Puts a filter's result in place of the range TextToClean kept.
    void Put(const std::string& result, const Element& element, bool ownLineEnds = false)
    {
        const std::string cleaned = cleaner.setText(result, ownLineEnds);
        ++uses;
        lastElement = element;
        ++undoRecords;
        const std::size_t before = Chars(text);
        const auto start = static_cast<std::size_t>(range.start);
        const auto length = static_cast<std::size_t>(range.length);
        const std::size_t from = Utf8::ByteOffsetOfCodePoint(text, start);
        const std::size_t to = Utf8::ByteOffsetOfCodePoint(text, start + length);
        text.replace(from, to - from, cleaned);
        const auto after = TextCleaner::SelectionAfterCleaning(
            static_cast<std::int32_t>(range.start), static_cast<std::int32_t>(range.length),
            static_cast<std::int32_t>(before), static_cast<std::int32_t>(Chars(cleaned)));
        selStart = static_cast<std::size_t>(after.start);
        selLength = static_cast<std::size_t>(after.length);
        range = {};
    }

    // What a filter entry's press does; true when the text was handed back.
    // An empty text, or a failing filter, changes nothing.
    bool Click(TextFilter& filter)
    {
        try {
            const std::string part = TextToClean();
            if (part.empty()) {
                range = {};
                return false;
            }
            CommandTextAction::ConfigureCount(filter);
            const FilterOutput output = filter.run(part);
            Put(output.text, kElement, output.ownLineEnds);
            return true;
        } catch (...) {
            range = {};
            return false;
        }
    }
};

class Cleaner : public EngineTest
{
};

TEST_F(Cleaner, EmptyDocumentDoesNothing)
{
    FakeWindow w;
    EXPECT_EQ(w.TextToClean(), "");
    EXPECT_EQ(w.range.start, 0);
    EXPECT_EQ(w.range.length, 0);
    EXPECT_FALSE(w.Click(Filter("TFRot13")));
    EXPECT_EQ(w.uses, 0);
    EXPECT_EQ(w.undoRecords, 0);
}

TEST_F(Cleaner, CleansTheSelectionAndSelectsTheResult)
{
    FakeWindow w;
    w.text = "\xF0\x9F\x98\x80" "abcdHELLOtail";  // an emoji before the selection
    w.selStart = 5;
    w.selLength = 5;
    EXPECT_EQ(w.TextToClean(), "HELLO");
    EXPECT_EQ(w.range.start, 5);
    EXPECT_EQ(w.range.length, 5);
    w.Put("0123456789", kElement);
    EXPECT_EQ(w.text, "\xF0\x9F\x98\x80" "abcd0123456789tail");
    EXPECT_EQ(w.selStart, 5u);
    EXPECT_EQ(w.selLength, 10u);
    EXPECT_EQ(w.range.start, 0);
    EXPECT_EQ(w.range.length, 0);
    EXPECT_EQ(w.lastElement, kElement);
    EXPECT_EQ(w.uses, 1);
}

TEST_F(Cleaner, WholeTextIsCleanedAndNotSelected)
{
    FakeWindow w;
    w.text = "Hello";
    EXPECT_TRUE(w.Click(Filter("TFRot13")));
    EXPECT_EQ(w.text, "Uryyb");
    EXPECT_EQ(w.selLength, 0u);
    EXPECT_EQ(w.uses, 1);
}

// The range one press cleans: the selection, or the whole text when nothing
// is selected.
TEST_F(Cleaner, RangeToClean)
{
    struct Row
    {
        const char* name;
        std::int64_t selStart, selLength, textLength;
        std::int64_t start, length;
    };
    const Row rows[] = {
        {"caret_cleans_the_whole_text", 3, 0, 7, 0, 7},
        {"selection_inside", 4, 3, 7, 4, 3},
        {"selection_at_start", 0, 3, 7, 0, 3},
        {"empty_text", 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const TextCleaner::Range range = TextCleaner::RangeToClean(r.selStart, r.selLength, r.textLength);
        EXPECT_EQ(range.start, r.start) << r.name;
        EXPECT_EQ(range.length, r.length) << r.name;
    }
}

TEST_F(Cleaner, ReselectRule)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::size_t selStart, selLength;
        bool selectedAfter;
    };
    const std::vector<Row> rows = {
        {"whole_text", "abc def", 0, 0, false},
        {"selection_at_start", "abc def", 0, 3, true},
        {"selection_inside", "abc def", 4, 3, true},
        {"everything_selected", "abc def", 0, 7, false},
    };
    for (const auto& r : rows) {
        FakeWindow w;
        w.text = r.text;
        w.selStart = r.selStart;
        w.selLength = r.selLength;
        w.Click(Filter("TFRot13"));
        EXPECT_EQ(w.selLength != 0, r.selectedAfter) << "row " << r.name;
    }
}

TEST_F(Cleaner, SelectionAfterCleaning)
{
    struct Row
    {
        const char* name;
        std::int32_t start, length, textLength, cleanedLength;
        std::int32_t selStart, selLength;
    };
    const Row rows[] = {
        {"whole_text_nothing_selected", 0, 7, 7, 9, 0, 0},
        {"part_at_start_selects_the_result", 0, 3, 7, 5, 0, 5},
        {"part_inside_selects_the_result", 4, 3, 7, 1, 4, 1},
        {"part_at_end_selects_the_result", 4, 3, 7, 0, 4, 0},
        {"empty_text", 0, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        const auto s = TextCleaner::SelectionAfterCleaning(r.start, r.length, r.textLength, r.cleanedLength);
        EXPECT_EQ(s.start, r.selStart) << r.name;
        EXPECT_EQ(s.length, r.selLength) << r.name;
    }
}

// A failure of the run passes the cleaner unchanged, so that the press (or
// the preset, for its own message) decides what it means.
TEST_F(Cleaner, AFailureOfTheRunPassesOnUnchanged)
{
    TextCleaner cleaner;
    try {
        cleaner.Clean("abc", [](const std::string&) -> FilterOutput { throw OutOfBoundsException("range"); });
        ADD_FAILURE() << "no error";
    } catch (const OutOfBoundsException& e) {
        EXPECT_STREQ(e.what(), "range");
    }
}

TEST_F(Cleaner, FailingFilterLeavesTheTextUnchanged)
{
    class Failing : public TextFilter
    {
    public:
        Failing() : TextFilter("Failing") {}

    protected:
        std::string Transformation(std::string_view) override { throw NilObjectException("broken"); }
    };
    FakeWindow w;
    w.text = "keep me";
    Failing failing;
    EXPECT_FALSE(w.Click(failing));
    EXPECT_EQ(w.text, "keep me");
    EXPECT_EQ(w.uses, 0);
    EXPECT_EQ(w.undoRecords, 0);
}

TEST_F(Cleaner, CountThatCannotBeReadNeverLosesText)
{
    SetPref("MainWDShiftSpaces", PrefValue::MakeString("lots"));
    FakeWindow w;
    w.text = "x";
    w.Click(Filter("CTFShiftTextRight"));
    EXPECT_EQ(w.text, "    x");
}

// The line-end handling: filters see carriage returns; the result gets the
// input's own line end back, except from the line-break filters.

struct LineEndCase
{
    const char* name;
    const char* filter;
    std::string input;
    std::string expected;
};

const std::vector<LineEndCase> kLineEndCases = {
    {"lf_sorts_by_lines", "TFSortLinesAsc", "b\na\nc\n", "a\nb\nc\n"},
    {"crlf_sorts_by_lines", "TFSortLinesAsc", "b\r\na\r\nc\r\n", "a\r\nb\r\nc\r\n"},
    {"cr_sorts_by_lines", "TFSortLinesAsc", "b\ra\rc\r", "a\rb\rc\r"},
    {"mixed_takes_the_first_line_end", "TFSortLinesAsc", "b\na\r\nc\rd", "a\nb\nc\nd"},
    {"mixed_first_crlf", "TFSortLinesDesc", "a\r\nb\nc", "c\r\nb\r\na"},
    {"lf_dedups", "TFRemoveDuplicateLines", "x\nX\ny\nx\n", "x\ny\n"},
    {"lf_paragraphs", "TFFixParagraphs", "one\ntwo\n\n\n\nthree\n", "one two\n\nthree"},
    {"crlf_paragraphs", "TFFixParagraphs", "one\r\ntwo\r\n\r\nthree", "one two\r\n\r\nthree"},
    {"lf_indent", "CTFShiftTextRight", "a\nb", "    a\n    b"},
    {"crlf_indent_counts_one_line_end", "CTFShiftTextRight", "a\r\nb", "    a\r\n    b"},
    {"lf_quote", "TFAddQuotingCharacters", "a\n\nb", ">a\n>\n>b"},
    {"no_line_end_stays", "TFRot13", "abc", "nop"},
    {"lf_to_windows_is_crlf", "TFConvertLineBreaksCRLF", "a\nb\n", "a\r\nb\r\n"},
    {"crlf_to_unix_is_lf", "TFConvertLineBreaksLF", "a\r\nb", "a\nb"},
    {"lf_to_mac_is_cr", "TFConvertLineBreaksCR", "a\nb", "a\rb"},
    {"crlf_to_windows_stays", "TFConvertLineBreaksCRLF", "a\r\nb", "a\r\nb"},
    {"remove_returns_lf", "TFRemoveReturns", "a\nb", "a b"},
};

TEST_F(Cleaner, LineEndsAroundEveryRun)
{
    for (const auto& r : kLineEndCases) {
        SCOPED_TRACE(r.name);
        FakeWindow w;
        w.text = r.input;
        w.Click(Filter(r.filter));
        ExpectSameText(r.name, w.text, r.expected);
        ExpectSameText(r.name, RunFilterOnText(Filter(r.filter), r.input), r.expected);
    }
}

TEST_F(Cleaner, LineEndsOfASelection)
{
    FakeWindow w;
    w.text = "keep\r\nb\r\na\r\nkeep";
    w.selStart = 6;  // "b\r\na\r\n" in characters: k e e p CR LF = 6
    w.selLength = 6;
    EXPECT_EQ(w.TextToClean(), "b\ra\r");
    w.Put(Filter("TFSortLinesAsc").transform("b\ra\r"), kElement);
    EXPECT_EQ(w.text, "keep\r\na\r\nb\r\nkeep");
}

TEST_F(Cleaner, PresetRunHandsBackOnce)
{
    FakeWindow w;
    w.text = "> b\n> a\n";
    std::string t = w.TextToClean();
    t = Filter("TFRemoveQuotingCharacters").transform(t);
    t = Filter("TFSortLinesAsc").transform(t);
    w.Put(t, kElement);
    EXPECT_EQ(w.text, "a\nb\n");
    EXPECT_EQ(w.undoRecords, 1);
}

TEST_F(Cleaner, PresetWithALineBreakFilterTakesItsOutputAsItIs)
{
    FakeWindow w;
    w.text = "b\na\n";
    std::string t = w.TextToClean();
    t = Filter("TFSortLinesAsc").transform(t);
    const FilterOutput converted = Filter("TFConvertLineBreaksCRLF").run(t);
    EXPECT_TRUE(converted.ownLineEnds);
    EXPECT_FALSE(Filter("TFSortLinesAsc").run(t).ownLineEnds);
    w.Put(converted.text, kElement, converted.ownLineEnds);
    EXPECT_EQ(w.text, "a\r\nb\r\n");
}

TEST(LineEndRun, LineEndOfATextIsItsFirst)
{
    EXPECT_EQ(LineEndRun::LineEndOf("a\r\nb\nc"), "\r\n");
    EXPECT_EQ(LineEndRun::LineEndOf("a\rb\r\n"), "\r");
    EXPECT_EQ(LineEndRun::LineEndOf("a\n\rb"), "\n");
    EXPECT_EQ(LineEndRun::LineEndOf("abc"), "\n");
    EXPECT_EQ(LineEndRun::LineEndOf("abc\r"), "\r");
}

} // namespace
