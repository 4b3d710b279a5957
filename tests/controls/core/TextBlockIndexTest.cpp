/*
 * Checks how TextBlockIndex cuts text into lines and finds the line a position lies in, using
 * hand-written tables and slower reference code. Split turns text into entries, Reset and Replace
 * put entries into an index, and the Locate calls are compared with a walk over a plain list that
 * receives the same edits. Spans reads line lengths from UTF-16 or UTF-8 and is compared with what
 * Split yields for the same text. Split and Spans results are compared as short strings made by
 * the Show functions, so a failure prints both readings.
 */
#include "controls/core/TextBlockIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using Entry = TextBlockIndex::Entry;

// Writes an entry as [units/code points end], so "a" LF "bc" comes out as [1/1 LF][2/2 ]. The line
// end is not counted in either number.
std::string Show(const std::vector<Entry>& entries)
{
    // Indexed by the numeric value of LineEnd, so the names must keep the enum's order and a new
    // value needs a name here.
    static const char* names[] = {"", "LF", "CR", "CRLF", "PS", "FDD0", "FDD1"};
    std::string out;
    for (const Entry& e : entries)
        out += "[" + std::to_string(e.units) + "/" + std::to_string(e.codePoints) + " "
               + names[static_cast<int>(e.end)] + "]";
    return out;
}

TEST(TextBlockIndex, Split)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", u"", "[0/0 ]"},
        {"one_line", u"abc", "[3/3 ]"},
        {"lf", u"a\nbc", "[1/1 LF][2/2 ]"},
        {"cr", u"a\rbc", "[1/1 CR][2/2 ]"},
        {"crlf_is_one_end", u"a\r\nbc", "[1/1 CRLF][2/2 ]"},
        {"lf_cr_is_two_ends", u"a\n\rb", "[1/1 LF][0/0 CR][1/1 ]"},
        {"mixed", u"a\rb\nc\r\nd", "[1/1 CR][1/1 LF][1/1 CRLF][1/1 ]"},
        {"trailing_end", u"a\n", "[1/1 LF][0/0 ]"},
        {"cr_at_end", u"a\r", "[1/1 CR][0/0 ]"},
        {"paragraph_separator", u"a\u2029b", "[1/1 PS][1/1 ]"},
        {"frame_marks", u"a\uFDD0b\uFDD1c", "[1/1 FDD0][1/1 FDD1][1/1 ]"},
        {"line_separator_is_text", u"a\u2028b", "[3/3 ]"},
        {"vertical_tab_form_feed_nel_are_text", u"a\v\f\u0085b", "[5/5 ]"},
        {"emoji_is_one_code_point", u"a\U0001F600b", "[4/3 ]"},
        {"lone_surrogates_count_one_each", std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00),
         "[4/4 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(TextBlockIndex::Split(c.text)), c.expected);
    }
}

// Where each position lies, worked out the slow way from the entries.
struct Plain
{
    std::vector<Entry> entries;

    TextBlockIndex::Where locateUnit(std::int64_t unit) const
    {
        TextBlockIndex::Where w;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            w.block = static_cast<std::int64_t>(i);
            w.entry = entries[i];
            if (unit <= w.unitStart + entries[i].units || i + 1 == entries.size())
                return w;
            w.unitStart += entries[i].units + LineEndUnits(entries[i].end);
            w.codePointStart += entries[i].codePoints + LineEndCodePoints(entries[i].end);
        }
        return w;
    }
    TextBlockIndex::Where locateCodePoint(std::int64_t cp) const
    {
        TextBlockIndex::Where w;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            w.block = static_cast<std::int64_t>(i);
            w.entry = entries[i];
            if (cp < w.codePointStart + entries[i].codePoints + LineEndCodePoints(entries[i].end)
                || i + 1 == entries.size())
                return w;
            w.unitStart += entries[i].units + LineEndUnits(entries[i].end);
            w.codePointStart += entries[i].codePoints + LineEndCodePoints(entries[i].end);
        }
        return w;
    }
};

// Makes up lengths and an end with no text behind them, which is enough since Reset and Replace
// take entries. Pass last for the final line alone, the one without an end.
Entry RandomEntry(std::mt19937& rng, bool last)
{
    static const LineEnd ends[] = {LineEnd::LF, LineEnd::CR, LineEnd::CRLF, LineEnd::ParagraphSeparator};
    Entry e;
    e.codePoints = static_cast<std::int32_t>(rng() % 6);
    e.units = e.codePoints + static_cast<std::int32_t>(rng() % 2); // sometimes one emoji
    e.end = last ? LineEnd::None : ends[rng() % 4];
    return e;
}

// Random edits over many chunks agree with a plain list of lines.
TEST(TextBlockIndex, AgreesWithAPlainListAcrossChunks)
{
    std::mt19937 rng(20240601);
    Plain plain;
    for (int i = 0; i < 3000; ++i)
        plain.entries.push_back(RandomEntry(rng, i == 2999));
    TextBlockIndex index;
    index.Reset(plain.entries);
    ASSERT_TRUE(index.Consistent());

    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const auto blocks = static_cast<std::int64_t>(plain.entries.size());
        const std::int64_t first = static_cast<std::int64_t>(rng() % blocks);
        // Nine rounds in ten replace one to three lines and the tenth up to 1500; every seventh
        // round puts in 1200 to 1499 new lines instead of one to four. The list so grows and
        // shrinks by large amounts as well as small ones.
        const std::int64_t span = round % 10 == 0 ? static_cast<std::int64_t>(rng() % 1500) : rng() % 3;
        const std::int64_t last = std::min(blocks - 1, first + span);
        const std::size_t count = round % 7 == 0 ? 1200 + rng() % 300 : 1 + rng() % 4;
        std::vector<Entry> fresh;
        for (std::size_t k = 0; k < count; ++k)
            fresh.push_back(RandomEntry(rng, false));
        // The new lines take over the end of the last line they replace, so when that is the final
        // line, None stays at the very end of the list. It has to be read before the erase below.
        fresh.back().end = plain.entries[static_cast<std::size_t>(last)].end;
        plain.entries.erase(plain.entries.begin() + first, plain.entries.begin() + last + 1);
        plain.entries.insert(plain.entries.begin() + first, fresh.begin(), fresh.end());
        index.Replace(first, last, fresh);

        ASSERT_TRUE(index.Consistent());
        ASSERT_EQ(index.BlockCount(), static_cast<std::int64_t>(plain.entries.size()));
        for (int probe = 0; probe < 10; ++probe) {
            const std::int64_t unit = static_cast<std::int64_t>(rng() % (index.Units() + 1));
            const auto a = index.LocateUnit(unit);
            const auto b = plain.locateUnit(unit);
            ASSERT_EQ(a.block, b.block) << "unit " << unit;
            ASSERT_EQ(a.unitStart, b.unitStart);
            ASSERT_EQ(a.codePointStart, b.codePointStart);
            ASSERT_EQ(a.entry, b.entry);
            const std::int64_t cp = static_cast<std::int64_t>(rng() % (index.CodePoints() + 1));
            const auto c = index.LocateCodePoint(cp);
            const auto d = plain.locateCodePoint(cp);
            ASSERT_EQ(c.block, d.block) << "code point " << cp;
            ASSERT_EQ(c.codePointStart, d.codePointStart);
        }
        const std::int64_t from = static_cast<std::int64_t>(rng() % plain.entries.size());
        const std::vector<LineEnd> ends = index.LineEnds(from, 5);
        for (std::size_t k = 0; k < ends.size(); ++k)
            ASSERT_EQ(ends[k], plain.entries[static_cast<std::size_t>(from) + k].end);
    }
}

TEST(TextBlockIndex, PositionsAtLineEnds)
{
    TextBlockIndex index;
    index.Reset(TextBlockIndex::Split(u"ab\r\ncd"));
    // "ab" CRLF "cd": code points a0 b1 CR2 LF3 c4 d5; units a0 b1 break2 c3 d4.
    EXPECT_EQ(index.LocateCodePoint(2).block, 0) << "at the line end";
    EXPECT_EQ(index.LocateCodePoint(3).block, 0) << "between CR and LF";
    EXPECT_EQ(index.LocateCodePoint(4).block, 1);
    EXPECT_EQ(index.LocateCodePoint(4).codePointStart, 4);
    EXPECT_EQ(index.LocateUnit(2).block, 0);
    EXPECT_EQ(index.LocateUnit(3).block, 1);
    // CR and LF are two code points but one unit of the index, so the totals differ: 2 + 2 + 2 = 6
    // against 2 + 1 + 2 = 5.
    EXPECT_EQ(index.CodePoints(), 6);
    EXPECT_EQ(index.Units(), 5);
    EXPECT_EQ(index.FirstLineEnd(), LineEnd::CRLF);
    EXPECT_EQ(index.CountOf(LineEnd::CRLF), 1);
}

} // namespace

namespace {

// The broken mark tells one line from several: "abc" and "abc" LF "abc" would both read 3/0/3
// without it.
std::string Show(const TextBlockIndex::LineSpans& s)
{
    return std::to_string(s.first) + "/" + std::to_string(s.inner) + "/" + std::to_string(s.last)
           + (s.broken ? " broken" : "");
}

// The spans the slow way: the lines Split makes.
TextBlockIndex::LineSpans SpansOfSplit(std::u16string_view text)
{
    const std::vector<Entry> lines = TextBlockIndex::Split(text);
    TextBlockIndex::LineSpans s;
    s.first = lines.front().units;
    s.last = lines.back().units;
    s.broken = lines.size() > 1;
    // Leaves out the first and the last line. Lines of 1, 4, 2 and 1 units give inner = max(4, 2)
    // = 4.
    for (std::size_t k = 1; k + 1 < lines.size(); ++k)
        s.inner = std::max<std::int64_t>(s.inner, lines[k].units);
    return s;
}

// Expects paired surrogates: the unit after a high one is folded in without a check that it is a
// low one. 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes
// F0 9F 98 80.
std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Long runs of ordinary characters are taken in blocks: lines and spans
// agree with a reading one unit at a time, with line ends, surrogates and
// the characters just inside and outside the blocks' bounds (CR and the
// next, U+2028 and U+2029, U+007F and U+0080) anywhere in a block.
TEST(TextBlockIndex, LongRunsReadLikeOneUnitAtATime)
{
    const auto reference = [](std::u16string_view text) {
        std::vector<Entry> entries;
        Entry line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            LineEnd end = LineEnd::None;
            // CRLF is tried before a lone CR, and the ++i after the comma is part of that branch;
            // without it the LF would be read as a second line end.
            if (c == u'\n') end = LineEnd::LF;
            else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') end = LineEnd::CRLF, ++i;
            else if (c == u'\r') end = LineEnd::CR;
            else if (c == u'\u2029') end = LineEnd::ParagraphSeparator;
            else if (c == u'\uFDD0') end = LineEnd::FrameStart;
            else if (c == u'\uFDD1') end = LineEnd::FrameEnd;
            if (end != LineEnd::None) {
                line.end = end;
                entries.push_back(line);
                line = Entry{};
                continue;
            }
            ++line.units;
            // A low surrogate right after a high one adds a unit but no code point; a lone one of
            // either kind counts as one code point.
            const bool low = c >= 0xDC00 && c <= 0xDFFF;
            const bool pairs = low && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
            if (!pairs) ++line.codePoints;
        }
        entries.push_back(line);
        return entries;
    };
    std::mt19937 rng(47);
    const std::u16string odd[] = {u"\n", u"\r", u"\r\n", u"\u2029", u"\u2028", u"\u202A", u"\uFDD0", u"\uFDD1",
                                  u"\u000E", u"\u000D\u000E", u"\u007F", u"\u0080", u"\U0001F600",
                                  std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)), u"\u00E9"};
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const int pieces = static_cast<int>(rng() % 12);
        for (int k = 0; k < pieces; ++k) {
            // Runs of 0 to 39 letters put the odd characters at changing offsets. A run of 0 lets
            // two of them meet, so CR and LF can join into one end and two lone surrogates into a
            // pair.
            text += std::u16string(rng() % 40, u'a' + static_cast<char16_t>(rng() % 26));
            text += odd[rng() % std::size(odd)];
        }
        text += std::u16string(rng() % 20, u'z');
        SCOPED_TRACE(round);
        const std::vector<Entry> expected = reference(text);
        ASSERT_EQ(Show(TextBlockIndex::Split(text)), Show(expected));
        ASSERT_EQ(Show(TextBlockIndex::Spans(std::u16string_view(text))), Show(SpansOfSplit(text)));
        // UTF-8 holds no lone surrogate.
        bool lone = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
            const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
            if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                ++i;
            else if (high || low)
                lone = true;
        }
        // Utf8 relies on pairs and would merge a lone high surrogate with whatever follows it, so
        // such texts are checked in UTF-16 only.
        if (!lone) {
            ASSERT_EQ(Show(TextBlockIndex::Spans(std::string_view(Utf8(text)))), Show(SpansOfSplit(text)));
        }
    }
}

} // namespace

// The lengths of a text's lines in UTF-16 units, from UTF-16 and from UTF-8
// alike: what a change does to the longest line of a text.
TEST(TextBlockIndex, Spans)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        const char* expected; // first/inner/last
    };
    // inner is the longest line strictly between the first and the last, and 0 when there is none.
    // Lengths are in UTF-16 units for UTF-8 input too: the line x, emoji, y is 6 bytes but counts
    // 4.
    const Case cases[] = {
        {"empty", u"", "0/0/0"},
        {"one_line", u"abc", "3/0/3"},
        {"one_end", u"ab\ncde", "2/0/3 broken"},
        {"ends_with_an_end", u"abc\n", "3/0/0 broken"},
        {"inner_lines", u"a\nbbbb\ncc\nd", "1/4/1 broken"},
        {"crlf_is_one_end", u"ab\r\n\r\nc", "2/0/1 broken"},
        {"two_crs", u"a\r\rb", "1/0/1 broken"},
        {"separators", u"a\u2029bb\uFDD0ccc\uFDD1d", "1/3/1 broken"},
        {"line_separator_is_text", u"a\u2028b", "3/0/3"},
        {"emoji_takes_two_units", u"\U0001F600\nx\U0001F600y", "2/0/4 broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(TextBlockIndex::Spans(std::u16string_view(c.text))), c.expected);
        EXPECT_EQ(Show(TextBlockIndex::Spans(std::string_view(Utf8(c.text)))), c.expected);
    }

    // Random texts of every line end agree with the lines Split makes.
    std::mt19937 rng(20240715);
    // These are single units, so the emoji is added separately as a whole pair and no lone
    // surrogate arises; that lets each text go through Utf8 too. Together with it the characters
    // cover one to four UTF-8 bytes.
    const char16_t pieces[] = {u'a', u'b', u'\n', u'\r', u'\u2029', u'\uFDD0', u'\uFDD1', u'\u00E9', u'\u4E2D'};
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        const int length = static_cast<int>(rng() % 24);
        for (int k = 0; k < length; ++k) {
            if (rng() % 10 == 0)
                text += u"\U0001F600";
            else
                text += pieces[rng() % std::size(pieces)];
        }
        SCOPED_TRACE(round);
        const std::string expected = Show(SpansOfSplit(text));
        ASSERT_EQ(Show(TextBlockIndex::Spans(std::u16string_view(text))), expected);
        ASSERT_EQ(Show(TextBlockIndex::Spans(std::string_view(Utf8(text)))), expected);
    }
}
