// Line and word splitting and the text buffer.

#include "engine/strings/MemBlockString.h"
#include "engine/strings/StringMethods.h"

#include "EngineTestSupport.h"

#include <utility>
#include <vector>

namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Turns each LineRef into a pair of start and length, which EXPECT_EQ can compare and print.
Spans Divide(std::string_view text)
{
    std::vector<LineRef> lines;
    StringMethods::DivideLines(text, lines);
    Spans spans;
    for (const auto& l : lines)
        spans.emplace_back(l.start, l.length);
    return spans;
}

TEST(DivideLines, CutsAtEveryCarriageReturn)
{
    struct Row
    {
        const char* name;
        std::string text;
        Spans expected;
    };
    // Each line starts one byte after the carriage return that ends the line before. "a\r\nb\r\n"
    // gives 0 and 1 for "a", 2 and 2 for "\nb", 5 and 1 for the last "\n". A final carriage return
    // starts no further line, so "\r" is one empty line and the empty text has none.
    const std::vector<Row> rows = {
        {"empty_line_between", "abc\r\rdef", {{0, 3}, {4, 0}, {5, 3}}},
        {"final_line_end_starts_no_line", "abc\r\rdef\r", {{0, 3}, {4, 0}, {5, 3}}},
        {"no_line_end", "abc", {{0, 3}}},
        {"two_returns", "\r\r", {{0, 0}, {1, 0}}},
        {"one_return", "\r", {{0, 0}}},
        {"empty_text", "", {}},
        {"line_feeds_are_characters", "a\nb\nc", {{0, 5}}},
        {"crlf_lines_begin_with_lf", "a\r\nb\r\n", {{0, 1}, {2, 2}, {5, 1}}},
        {"offsets_count_bytes", "\xC3\xA9\rx", {{0, 2}, {3, 1}}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Divide(r.text), r.expected) << "row " << r.name;
}

TEST(DivideLines, ManyLines)
{
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "line\r";
    EXPECT_EQ(Divide(text).size(), 25u);
}

TEST(LineRef, ExtractsItsLine)
{
    const std::string text = "one\rtwo";
    std::vector<LineRef> lines;
    StringMethods::DivideLines(text, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].extract(text), "two");
}

TEST(SplitWords, WordsAndSeparators)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool withSeparators;
        std::vector<std::string> expected;
    };
    // The Greek literal is written in two parts because a hex escape takes in every hex digit that
    // follows, and the "b" would become part of it.
    const std::vector<Row> rows = {
        {"words_only", "Hello, world!", false, {"Hello", "world"}},
        {"with_separators", "Hello, world!", true, {"Hello", ", ", "world", "!"}},
        {"accented_letters_are_word_characters", "caf\xC3\xA9 \xC3\x89t\xC3\xA9", false,
         {"caf\xC3\xA9", "\xC3\x89t\xC3\xA9"}},
        {"greek_is_a_separator", "a\xCE\xB1" "b", true, {"a", "\xCE\xB1", "b"}},
        {"digits_and_underscore", "abc_12 x", true, {"abc_12", " ", "x"}},
        {"blanks_only", "   ", true, {"   "}},
        {"empty", "", true, {}},
    };
    for (const auto& r : rows) {
        // The stale entry proves that SplitWords replaces what the vector held; the empty row
        // would show it if it only appended.
        std::vector<std::string> words = {"stale"};
        StringMethods::SplitWords(r.text, r.withSeparators, words);
        EXPECT_EQ(words, r.expected) << "row " << r.name;
    }
}

TEST(SplitWords, JoiningAllTokensGivesTheTextBack)
{
    RandomText random(7);
    // With separators asked for, each byte must land in exactly one token, in order, whatever the
    // text holds.
    for (int i = 0; i < 300; ++i) {
        const std::string text = random.make(30);
        std::vector<std::string> words;
        StringMethods::SplitWords(text, true, words);
        std::string joined;
        for (const auto& w : words)
            joined += w;
        ExpectSameText("random", joined, text);
    }
}

TEST(MemBlockString, GrowsByDoubling)
{
    // Ten bytes do not fit in 4 or 8, so the capacity doubles to 16. Cutting one leaves nine, and
    // the two-byte letter makes eleven: lengths count bytes, not characters.
    MemBlockString buffer(4);
    buffer.append("0123456789");
    EXPECT_EQ(buffer.capacity(), 16u);
    EXPECT_EQ(buffer.length(), 10u);
    buffer.CutEnd(1);
    EXPECT_EQ(std::string(buffer), "012345678");
    buffer.append("\xC3\xA9");
    EXPECT_EQ(buffer.length(), 11u);
}

TEST(MemBlockString, ResetAndAppendBuffers)
{
    MemBlockString a(8);
    a.append("abc");
    // Starts from capacity 0, where doubling alone would never grow. Appending the buffer to
    // itself must also hold when growing moves the bytes being copied.
    MemBlockString b(0);
    b.append(a);
    b.append(b);
    EXPECT_EQ(std::string(b), "abcabc");
    // reset empties the text but keeps the capacity of 8. Given a text, it does not grow the
    // buffer: 19 characters throw. CutEnd with more than the length stops at zero.
    a.reset();
    EXPECT_EQ(a.length(), 0u);
    EXPECT_EQ(a.capacity(), 8u);
    a.reset("xyz");
    EXPECT_EQ(std::string(a), "xyz");
    EXPECT_THROW(a.reset("far too long for it"), ErrorException);
    a.CutEnd(100);
    EXPECT_EQ(a.length(), 0u);
    // release hands the text over and leaves the buffer empty.
    EXPECT_EQ(b.release(), "abcabc");
    EXPECT_EQ(b.length(), 0u);
}

} // namespace
