// The fast paths around every filter run agree with plain reference versions:
// line ends to carriage returns and back, and sivlo_filter reading a pipe as
// it reads a file.

#include "engine/Globals.h"
#include "engine/LineEndRun.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/FilterRegEx.h"
#include "engine/filters/NearMarks.h"
#include "engine/filters/PlainReplace.h"
#include "engine/filters/PunctuationRule.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "engine/filters/TFFixParagraphs.h"
#include "engine/filters/TFFixSpaces.h"
#include "engine/filters/URLMatcher.h"
#include "engine/strings/AnchoredRegEx.h"
#include "engine/strings/RegEx.h"
#include "engine/filters/TFSortLines.h"
#include "engine/filters/TFStripNonAscii.h"
#include "engine/strings/CaseFold.h"
#include "engine/strings/LineEndScan.h"
#include "engine/strings/StringMethods.h"
#include "engine/strings/Utf8.h"

#include "ReferenceSort.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Holds the fast text routines against slow versions that are easy to read: loops written here, a
// byte-by-byte check, or the regular expressions the routines stand for. Texts are joined from
// short pieces chosen to nearly match or to straddle block borders, and the generators have fixed
// seeds, so a failing round comes back on the next run. The comparisons inside the random loops
// are fatal, so the first difference ends its test and prints what is needed to find it. The last
// test is built only with SIVLO_FILTER_PATH defined and runs the program itself through the shell.
std::string ReferenceReplaceLineEndings(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR takes a directly following LF with it, so CR LF gives one CR, while LF CR gives
        // two, one from each branch.
        if (text[i] == '\r') {
            out += '\r';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += '\r';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Joins 0 to maxPieces - 1 pieces, so the result may be empty, and maxPieces must not be 0 because
// it is a divisor. Taking remainders instead of a library distribution keeps the texts the same
// with every standard library.
std::string RandomText(std::mt19937& random, std::size_t maxPieces)
{
    // LF CR stands beside CR LF to catch a pair read the wrong way round. The sixteen-byte piece
    // shifts what follows by one whole block.
    static const std::vector<std::string> pieces = {"a", "word ", "\r", "\n", "\r\n", "\n\r", "é", "😀",
                                                    "0123456789abcdef", "\t", " "};
    std::string text;
    const std::size_t count = random() % maxPieces;
    for (std::size_t i = 0; i < count; ++i)
        text += pieces[random() % pieces.size()];
    return text;
}

TEST(FastPaths, ReplaceLineEndingsAgreesWithReference)
{
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomText(random, 60);
        ASSERT_EQ(StringMethods::ReplaceLineEndings(text), ReferenceReplaceLineEndings(text)) << "text of "
                                                                                              << text.size();
    }
}

// The line-end search, sixteen bytes at a time, finds the first CR or LF from
// every start, wherever the line end falls against its blocks.
TEST(FastPaths, FindLineEndFindsTheFirstLineEndFromEveryStart)
{
    for (const char* end : {"\r", "\n"}) {
        for (std::size_t at = 0; at <= 40; ++at) {
            // Starts past the tested line end must find the closing pair, and starts past that the
            // size. With `at` 0 the line ends are at 0, 41 and 42, so from 43 on the answer is 45;
            // min turns the npos of the plain search into that size.
            const std::string text = std::string(at, 'a') + end + std::string(40, 'b') + "\r\n\xC3\xA9";
            for (std::size_t from = 0; from <= text.size(); ++from)
                ASSERT_EQ(StringMethods::FindLineEnd(text, from),
                          std::min(text.find_first_of("\r\n", from), text.size()))
                    << "line end at " << at << ", from " << from;
        }
    }
    EXPECT_EQ(StringMethods::FindLineEnd("", 0), 0u);
    // A hundred bytes are six blocks of sixteen and four bytes more, so both the blocks and the
    // rest must report nothing found.
    EXPECT_EQ(StringMethods::FindLineEnd(std::string(100, 'x'), 0), 100u);
}

// The replacement of a short needle, looked for sixteen places at a time,
// agrees with a plain search and replace: needles of every short length, made
// of the few letters of the text so that they nearly match everywhere,
// overlapping occurrences, and matches at both ends.
TEST(FastPaths, PlainReplaceAgreesWithAPlainSearch)
{
    // Takes matches from the left and moves past each one, so they never overlap. At the end of
    // the text compare sees a shorter piece, which cannot equal the needle. The needle must not be
    // empty, or i would stop advancing.
    auto reference = [](const std::string& text, const std::string& what, const std::string& with) {
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text.compare(i, what.size(), what) == 0) {
                out += with;
                i += what.size();
            } else {
                out += text[i++];
            }
        }
        return out;
    };
    std::mt19937 random(71);
    const std::string letters = "ab.";
    for (int round = 0; round < 3000; ++round) {
        std::string text, what;
        for (std::size_t k = random() % 80; k > 0; --k)
            text += letters[random() % letters.size()];
        // Needles have 1 to 18 letters, which reaches past sixteen, and use only a and b; the full
        // stops in the text break off many near matches.
        for (std::size_t k = 1 + random() % 18; k > 0; --k)
            what += letters[random() % 2];
        std::size_t count = 0;
        ASSERT_EQ(PlainReplaceAll(text, what, "<>", &count), reference(text, what, "<>"))
            << "\"" << what << "\" in \"" << text << "\"";
    }
    // Fixed rows for the edges: an empty text, a text shorter than the needle, and matches after
    // the first sixteen bytes. In the last row 17 stops give five ellipses, which use 15, and two
    // stops remain.
    for (const auto& [text, what, expected] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"", "...", ""},
             {"..", "...", ".."},
             {"...", "...", "\xE2\x80\xA6"},
             {"....", "...", "\xE2\x80\xA6."},
             {std::string(17, 'x') + "...", "...", std::string(17, 'x') + "\xE2\x80\xA6"},
             {"..." + std::string(30, 'x') + "...", "...", "\xE2\x80\xA6" + std::string(30, 'x') + "\xE2\x80\xA6"},
             {std::string(15, '.') + "..", "...", "\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6\xE2\x80\xA6.."},
         })
        EXPECT_EQ(PlainReplaceAll(text, what, "\xE2\x80\xA6"), expected) << text;
}

// Removing the bytes that are not ASCII, the kept runs copied whole, drops a
// character wherever it falls against the sixteen-byte blocks, and the NUL too.
TEST(FastPaths, StripNonAsciiDropsACharacterAtEveryPlaceInABlock)
{
    const std::unique_ptr<TextFilter> filter = std::make_unique<TFStripNonAscii>();
    // The NUL is built by count, since a plain literal would give an empty string and nothing to
    // drop.
    for (const std::string& dropped :
         std::vector<std::string>{"\xC3\xA9", "\xE2\x80\xA6", "\xF0\x9F\x98\x80", std::string(1, '\0')}) {
        for (std::size_t at = 0; at <= 40; ++at) {
            const std::string kept = std::string(at, 'a') + "\r\n" + std::string(40 - at, 'b');
            // The dropped character sits right before the CR LF, so a routine that skips a byte
            // too many would damage the line end.
            const std::string text = kept.substr(0, at) + dropped + kept.substr(at);
            ASSERT_EQ(filter->transform(text), kept) << "at " << at;
        }
    }
    EXPECT_EQ(filter->transform(""), "");
    // Thirty-three bytes fill two blocks and one byte over, with no kept run to copy.
    EXPECT_EQ(filter->transform(std::string(33, '\xFF')), "");
}

// The vector UTF-8 check names the same first bad byte as the byte-by-byte
// check, wherever the bad sequence falls against its 32-byte blocks.
TEST(FastPaths, Utf8CheckFindsTheBadByteAtEveryPlaceInABlock)
{
    struct Row
    {
        const char* name;
        std::string bad;
        // A broken sequence is reported at its lead byte, hence 0 for nearly all rows. In the row
        // with 2, the é is whole and the stray byte after it is the bad one.
        std::size_t where = 0;  // of the first bad byte within `bad`
    };
    const std::vector<Row> rows = {
        {"lone_continuation", "\x80"},
        {"overlong_two_bytes", "\xC0\xAF"},
        {"overlong_c1", "\xC1\xBF"},
        {"overlong_three_bytes", "\xE0\x9F\xBF"},
        {"overlong_four_bytes", "\xF0\x8F\xBF\xBF"},
        {"surrogate", "\xED\xA0\x80"},
        {"above_10ffff", "\xF4\x90\x80\x80"},
        {"lead_f5", "\xF5\x80\x80\x80"},
        {"byte_ff", "\xFF"},
        {"two_bytes_cut_by_ascii", "\xC3" "a"},
        {"three_bytes_cut_by_ascii", "\xE2\x82" "a"},
        {"four_bytes_cut_by_a_lead", "\xF0\x9F\x98\xC3\xA9"},
        {"continuation_after_a_whole_character", "\xC3\xA9\x80", 2},
        {"four_bytes_cut_short", "\xF0\x9F\x98"},
    };
    for (const Row& row : rows) {
        // Padding characters of one to four bytes put different sequences just before the bad one.
        // The offset grows by the size of the padding, so the text reaches it exactly and stays
        // valid up to there.
        for (const std::string pad : {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
            for (std::size_t offset = 0; offset < 100; offset += pad.size()) {
                std::string text;
                while (text.size() < offset)
                    text += pad;
                const std::size_t at = text.size() + row.where;
                text += row.bad;
                // Without a tail the bad sequence ends the text, where a block may be incomplete.
                // The tail of 51 bytes is longer than a block, so the block in which the sequence
                // starts is then full.
                for (const std::string tail : {"", "bcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnop"}) {
                    const std::string all = text + tail;
                    ASSERT_EQ(Utf8::FirstInvalidByte(all), at) << row.name << " after " << offset << " bytes";
                }
            }
        }
    }
}

TEST(FastPaths, Utf8CheckAgreesWithByteByByteCheck)
{
    std::mt19937 random(23);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t target = random() % 400;
        // A round may add nothing, since RandomText can return an empty text, so the loop goes by
        // size and not by a count of calls.
        while (text.size() < target)
            text += RandomText(random, 8);
        // Cut it anywhere, or spoil a byte or two.
        if (!text.empty()) {
            // The cut may fall inside a character. The last case leaves the text valid, so that
            // the answer for a good text is compared as well.
            switch (random() % 4) {
            case 0: text.resize(random() % text.size()); break;
            case 1: text[random() % text.size()] = static_cast<char>(random()); break;
            // The first value lies from 0x80 to 0xFF, the second from 0xC0 to 0xFF, which favours
            // misplaced continuation and lead bytes over harmless ASCII.
            case 2:
                text[random() % text.size()] = static_cast<char>(0x80 | random());
                text[random() % text.size()] = static_cast<char>(0xC0 | random());
                break;
            default: break;
            }
        }
        ASSERT_EQ(Utf8::FirstInvalidByte(text), Utf8::FirstInvalidByteScalar(text)) << "round " << round;
    }
}

TEST(FastPaths, Utf8CheckOfLargeValidText)
{
    std::mt19937 random(29);
    std::string text;
    while (text.size() < 200000)
        text += RandomText(random, 40);
    // npos is the answer for a text without a bad byte.
    EXPECT_EQ(Utf8::FirstInvalidByte(text), std::string::npos);
    // Where the processor has the vector check, it passes every whole block of
    // a valid text rather than leaving it to the byte-by-byte check.
    const std::size_t blocks = Utf8::ValidBlocksPrefix(text);
    // With at least 200000 valid bytes, 0 can only mean that the vector check is not available
    // here. Otherwise the result is a number of bytes rounded down to whole blocks: 200010 would
    // give 200000.
    if (blocks != 0) {
        EXPECT_EQ(blocks, text.size() / 32 * 32);
    }
    // 0xFE occurs nowhere in UTF-8. It may land inside a character, whose lead byte is then the
    // first bad one, so the answer is compared with the scalar check and not with 150001.
    text[150001] = '\xFE';
    EXPECT_EQ(Utf8::FirstInvalidByte(text), Utf8::FirstInvalidByteScalar(text));
}

TEST(FastPaths, LeaveGivesBackTheInputsLineEnd)
{
    struct Row
    {
        const char* name;
        std::string input;
        std::string result;
        std::string expected;
    };
    // The input only decides the line end; the result stands for what a filter returned, with CR
    // throughout. In the mixed row the first line end is LF, so both CRs become LF despite the
    // later CR LF.
    const std::vector<Row> rows = {
        {"lf_in_place", "a\nb\n", "x\ry\r\r", "x\ny\n\n"},
        {"cr_lf_grows", "a\r\nb", "x\ry", "x\r\ny"},
        {"cr_stays", "a\rb", "x\ry", "x\ry"},
        {"no_line_end_means_lf", "ab", "x\ry", "x\ny"},
        {"mixed_takes_the_first", "a\nb\r\nc", "1\r2\r3", "1\n2\n3"},
        {"emoji_before_the_line_end", "😀\n", "😀\r😀", "😀\n😀"},
    };
    for (const Row& row : rows) {
        // A new run for each row keeps the line end seen in one input from reaching the next.
        LineEndRun run;
        run.enter(row.input);
        EXPECT_EQ(run.leave(row.result, false), row.expected) << row.name;
    }
}

// Comparing without regard to case from the first character, as the plain
// definition reads.
int ReferenceFoldCompare(std::string_view a, std::string_view b)
{
    // Returns the folded character at pos and moves pos past it. ASCII letters are folded by
    // adding 32, so A (65) becomes a (97); the rest go through ICU's folding of one character to
    // one character.
    auto next = [](std::string_view t, std::size_t& pos) -> char32_t {
        const auto byte = static_cast<unsigned char>(t[pos]);
        if (byte < 0x80) {
            ++pos;
            return (byte >= 'A' && byte <= 'Z') ? byte + 32 : byte;
        }
        const char32_t c = Utf8::Decode(t, pos);
        return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = next(a, i);
        const char32_t y = next(b, j);
        // The order is by the value of the folded code point, not by the rules of a language.
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text runs out, the longer one is greater: "ab" against "A" gives 1, as only the b
    // is left over.
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

// The comparison that passes over a common start as bytes orders as the
// plain one, ill-formed bytes and characters cut short included.
TEST(FastPaths, FoldCompareAgreesWithThePlainComparison)
{
    // Halves of characters are pieces too, and two of them may join into a whole one: C3 followed
    // by A9 is é.
    static const std::vector<std::string> pieces = {"a", "A", "b", "é", "É", "\xC3", "\xA9", "\x80", "\xE2\x82",
                                                    "\xE2\x82\xAC", "\u212A", "k", "\u017F", "s", "😀", "\xF0\x9F",
                                                    "\xFF", "", "z"};
    std::mt19937 random(61);
    for (int round = 0; round < 20000; ++round) {
        std::string a, b;
        for (std::size_t k = random() % 6; k > 0; --k)
            a += pieces[random() % pieces.size()];
        // b starts as a copy of a up to any byte, the whole of it included. The cut may split a
        // character, which is where passing over equal bytes could start decoding in the middle of
        // one.
        b = a.substr(0, random() % (a.size() + 1));
        for (std::size_t k = random() % 4; k > 0; --k)
            b += pieces[random() % pieces.size()];
        // Both directions are compared, so the sign must turn round when the arguments do.
        ASSERT_EQ(CaseFold::Compare(a, b), ReferenceFoldCompare(a, b)) << "\"" << a << "\" and \"" << b << "\"";
        ASSERT_EQ(CaseFold::Compare(b, a), ReferenceFoldCompare(b, a)) << "\"" << b << "\" and \"" << a << "\"";
    }
}

// Lines that agree in their first sixteen folded bytes, or differ only in
// case or in characters that fold to ASCII, sort as whole lines compare.
TEST(FastPaths, SortByFoldedPrefixesKeepsTheOrder)
{
    // The first two pieces are exactly sixteen bytes long and equal once folded, so lines that
    // begin with them can only be told apart by what follows.
    static const std::vector<std::string> pieces = {"The quick brown ", "the QUICK brown ", "fox", "Fox", "a", "",
                                                    "\u212A", "k", "K", "\u017F", "s", "S", "\u1E9E", "ss", "\xC3\x9F",
                                                    "é", "É", "😀", "\xEF\xBF\xBD", "0123456789abcdef", " ", "\t"};
    std::mt19937 random(41);
    // One sorter serves all the rounds, so anything it kept from an earlier text would show as a
    // wrong order.
    TFSortLines sorter(true);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> lines(1 + random() % 40);
        for (auto& line : lines)
            for (std::size_t k = random() % 5; k > 0; --k)
                line += pieces[random() % pieces.size()];
        // Keeps the joined text from ending in an empty line, and from being empty when there is
        // just one line.
        if (lines.back().empty()) lines.back() = "last";
        const std::string text = JoinLines(lines);
        const std::string expected = ReferenceSorted(lines);
        ASSERT_EQ(sorter.transform(text), expected) << "round " << round;
    }
}

// The filters that do a replacement by hand give what their
// replacement with the regular expression gives.
TEST(FastPaths, HandMadeReplacementsAgreeWithTheirPatterns)
{
    // These tests have no fixture to build the registry, so it is built here before the ids are
    // looked up.
    Globals::InitTextFilterMap();
    auto filter = [](const char* id) { return Globals::TextFilterMap->Value(id); };
    auto trimmed = [](const std::string& t) { return std::string(StringMethods::Trim(t)); };
    struct Row
    {
        const char* id;
        std::function<std::string(const std::string&)> reference;
    };
    // In the line-end patterns CR LF stands first among the alternatives, so a pair is replaced
    // once and not as two line ends. Filters that also trim their result have a reference that
    // trims after replacing.
    const std::vector<Row> rows = {
        {"TFConvertLineBreaksCR", [](const std::string& t) { return FilterRegEx::Replace(t, "(\\r\\n|\\r|\\n)", "\r"); }},
        {"TFConvertLineBreaksLF", [](const std::string& t) { return FilterRegEx::Replace(t, "(\\r\\n|\\r|\\n)", "\n"); }},
        {"TFConvertLineBreaksCRLF",
         [](const std::string& t) { return FilterRegEx::Replace(t, "(\\r\\n|\\r|\\n)", "\r\n"); }},
        {"TFRemoveReturns",
         [&](const std::string& t) { return trimmed(FilterRegEx::Replace(t, "(\\r\\n|\\r|\\n)", " ")); }},
        {"TFRemoveMultiReturns",
         [&](const std::string& t) { return trimmed(FilterRegEx::Replace(t, "(\\r\\n+|\\r+|\\n+)", "\\r")); }},
        {"TFAddQuotingCharacters",
         [](const std::string& t) {
             // Lets the dot match a line end as well, so that a line end directly after the start
             // is quoted too. The scope object holds for this one replacement and ends with the
             // lambda.
             FilterRegEx::DotMatchAllScope dotMatchesAll;
             return FilterRegEx::Replace(t, "^(.)", ">$1");
         }},
        {"TFStripNonAscii", [](const std::string& t) { return FilterRegEx::Replace(t, "[^\\x01-\\x7F]", ""); }},
        {"CTFReplaceSpacesWithTabs",
         [&](const std::string& t) { return trimmed(FilterRegEx::Replace(t, " +", "\\t")); }},
        {"CTFShiftTextRight",
         [](const std::string& t) { return "    " + FilterRegEx::Replace(t, "[\\n\\r]", "\r    "); }},
        {"TFConvertSmartQuotes",
         [](const std::string& t) {
             // The order matters. A double quote before a word character or another quote opens;
             // the next step closes all that remain, so "a" gets one of each. Single marks after a
             // word character become apostrophes before the opening ones are looked for, which
             // keeps the mark in don't from opening. A single mark that touches no word character
             // stays.
             std::string r = FilterRegEx::Replace(t, R"re("\b|"(?="))re", "\u201C");
             r = FilterRegEx::Replace(r, R"re(\b"|(?=")")re", "\u201D");
             r = FilterRegEx::Replace(r, "\\b['`\u00B4]", "\u2019");
             return FilterRegEx::Replace(r, "['`\u00B4]\\b", "\u2018");
         }},
    };
    static const std::vector<std::string> pieces = {"a", "word", " ", "  ", "\t", "\r", "\n", "\r\n", "\n\r", "\r\r",
                                                    "\"", "'", "`", "´", "é", "😀", "\x01", "0", ".", "\xC2\xA0"};
    std::mt19937 random(43);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        for (std::size_t k = random() % 30; k > 0; --k)
            text += pieces[random() % pieces.size()];
        for (const Row& row : rows)
            ASSERT_EQ(filter(row.id)->transform(text), row.reference(text)) << row.id << " on \"" << text << "\"";
    }
}

// The searches of "Fix spaces" near the characters every match holds give what
// the plain searches give.
TEST(FastPaths, FixSpacesSearchesNearMarksAgreeWithPlainSearches)
{
    const auto& rules = PunctuationRule::FixSpacesRules();
    static const std::vector<std::string> pieces = {
        "a", "Word", "1", "22", " ", "  ", "\t", "\xC2\xA0", "\r", ",", ".", ":", ";", "?", "!", ")", "...", "\"", "'",
        "é", "😀", "ж", "www.example.com", "http://x.org/a/b.html", "a.b", "x@y.de", "~/f.pdf", "/", "-", "_", "\u212A",
        "com", "de", ".", ".", "\n", "\r\n", "\x01", " \x01 "};
    std::mt19937 random(47);
    URLMatcher url;
    RegEx plainUrl(TFFixSpaces::kURLPattern);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (std::size_t k = random() % 30; k > 0; --k)
            text += pieces[random() % pieces.size()];
        for (const PunctuationRule& rule : rules)
            ASSERT_EQ(NearMarks::Replace(text, rule), FilterRegEx::Replace(text, rule.pattern, rule.replacement))
                << rule.pattern << " on \"" << text << "\"";
        std::string trimmed;
        // Character 1 is stripped at the start of a line but not at its end: blank, character 1,
        // a, blank, character 1 leaves a, blank, character 1.
        TFFixSpaces::TrimLineBlanks(text, trimmed);
        ASSERT_EQ(trimmed, FilterRegEx::Replace(FilterRegEx::Replace(text, R"re(^[ \t\xA0\x01]+)re", ""),
                                                R"re([ \t\xA0]+$)re", ""))
            << "\"" << text << "\"";
        // Runs of tabs and no-break spaces become one blank first, and runs of blanks are
        // shortened after that: a tab followed by a blank gives two blanks, then one.
        ASSERT_EQ(TFFixSpaces::CollapseBlanks(text),
                  FilterRegEx::Replace(FilterRegEx::Replace(text, R"re([\t\xA0]+)re", " "), R"re([ ]{2,})re", " "))
            << "\"" << text << "\"";
        std::size_t from = 0, s1 = 0, e1 = 0, s2 = 0, e2 = 0;
        // The matcher is shared by all the rounds and must drop what it holds from the previous
        // text before it searches a new one.
        url.Forget();
        for (;;) {
            // Both searches go on from the end of the last match until neither finds more, so the
            // complete list of addresses is compared, not just the first.
            const bool expected = plainUrl.Find(text, from, s1, e1);
            const bool got = NearMarks::FindURL(url, text, from, s2, e2);
            ASSERT_EQ(got, expected) << "\"" << text << "\" from " << from;
            if (!got) break;
            ASSERT_EQ(s2, s1) << "\"" << text << "\" from " << from;
            ASSERT_EQ(e2, e1) << "\"" << text << "\" from " << from;
            from = e1;
        }
    }
}

// The line joining of "Fix paragraphs" and the removal of blanks at line
// starts of "Fix all", done by hand, give what their replacements give.
TEST(FastPaths, ParagraphJoiningAndLineStartsAgreeWithTheirPatterns)
{
    static const std::vector<std::string> pieces = {"a", "word", " ", "  ", "\t", "\xC2\xA0", "\r", "\r", "\r\r",
                                                    "\n", "\r\n", "\n\r", "\xC3\xA9", ".", "\x01"};
    std::mt19937 random(61);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t k = random() % 24; k > 0; --k)
            text += pieces[random() % pieces.size()];
        // One CR after text becomes a blank; two or more become a blank and exactly two CRs. So a,
        // CR, b gives "a b", while two CRs and four CRs between them give the same result. CRs at
        // the very start have no text before them and stay.
        ASSERT_EQ(TFFixParagraphs::JoinLines(text),
                  FilterRegEx::Replace(text, R"re(([^\r]+)\r(\r?)\r*)re", R"re(\1 \2\2)re"))
            << "\"" << text << "\"";
        // Unlike the trimming in "Fix spaces", this leaves character 1 at a line start alone.
        ASSERT_EQ(SpecialTFFixAll::RemoveBlanksAtLineStarts(text),
                  FilterRegEx::Replace(text, R"re(^[ \t\xA0]+)re", ""))
            << "\"" << text << "\"";
    }
}

// Each punctuation rule matched by hand gives, at every place of random
// texts, what its pattern gives there: the same end and the same replacement,
// which is the text it replaces when the rule says so.
TEST(FastPaths, PunctuationRulesAgreeWithTheirPatternsAtEveryPlace)
{
    // Besides plain blanks there are white-space characters of two and three bytes, which a check
    // of single bytes would miss.
    static const std::vector<std::string> pieces = {
        "a", "W", "1", "0", " ", "\t", "\xC2\xA0", "\r", "\n", ",", ".", "...", "..", ":", ";", "?", "!", ")",
        "\"", "'", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xE2\x80\x83", "\xE3\x80\x80", "\xC2\x85", "\xE2\x80\xA8",
        "\x0B", "\x0C", "\x01", "(", "-"};
    std::mt19937 random(53);
    for (const PunctuationRule& rule : PunctuationRule::FixSpacesRules()) {
        AnchoredRegEx pattern(rule.pattern);
        for (int round = 0; round < 800; ++round) {
            std::string text;
            for (std::size_t k = random() % 14; k > 0; --k)
                text += pieces[random() % pieces.size()];
            // Goes from character to character and also tries the place after the last one, where
            // the added 1 then ends the loop.
            for (std::size_t at = 0; at <= text.size();
                 at += at < text.size() ? Utf8::ValidSequenceLength(text, at) : 1) {
                std::size_t end = 0;
                const bool expected = pattern.MatchAt(text, at, end);
                PunctuationRule::Match match;
                ASSERT_EQ(rule.MatchAt(text, at, match), expected)
                    << rule.pattern << " at " << at << " of \"" << text << "\"";
                // Without a match there is no end or replacement to compare.
                if (!expected) continue;
                ASSERT_EQ(match.end, end) << rule.pattern << " at " << at << " of \"" << text << "\"";
                std::string want, got;
                // Uses the group offsets left by the MatchAt above, so it has to come before the
                // pattern is matched at the next place.
                RegEx::Expand(want, rule.replacement, text, pattern.FoundOffsets(), pattern.FoundGroupCount());
                PunctuationRule::AppendReplacement(got, text, match);
                ASSERT_EQ(got, want) << rule.pattern << " at " << at << " of \"" << text << "\"";
                // Checked in one direction only: a rule that claims to change nothing must be
                // right, while a replacement that happens to equal the text may go unclaimed.
                if (PunctuationRule::ReplacesWithItself(text, match)) {
                    ASSERT_EQ(want, text.substr(at, end - at))
                        << rule.pattern << " at " << at << " of \"" << text << "\"";
                }
            }
        }
    }
}

// The white space the rules know is the engine's \s, for every code point.
TEST(FastPaths, PunctuationRulesKnowTheWhiteSpaceOfThePatterns)
{
    AnchoredRegEx space(R"re(\s)re");
    for (char32_t c = 1; c < 0x110000; ++c) {
        // Surrogates are not characters and have no valid UTF-8 form to match against.
        if (c >= 0xD800 && c < 0xE000) continue;
        std::string text;
        Utf8::Append(text, c);
        std::size_t end = 0;
        ASSERT_EQ(PunctuationRule::IsSpace(c), space.MatchAt(text, 0, end)) << std::hex << static_cast<unsigned>(c);
    }
}

// The address pattern taken part by part ends where the whole pattern ends,
// at every place of texts made of the pieces addresses are made of.
TEST(FastPaths, URLMatcherAgreesWithTheAddressPattern)
{
    // Many pieces are addresses broken off early, such as "htt" or "ftps:/", so that matching by
    // parts has to give up or fall back. The Kelvin sign and the long s test letters that match
    // ASCII ones without regard to case.
    static const std::vector<std::string> pieces = {
        "a", "ab", "x", "Q", "1", "_", "-", ".", ".", ".", "/", "//", ":", "@", "~/", "?", "=", "&", " ", "\r",
        "http://", "HTTPS://", "ftp://", "ftps:/", "htt", "user:pw@", "de", "com", "co", "c", "org", "app", "xml",
        "museum", "uk", "DE", ":8080", ":123456", "html", "pdf", "file.html", "?a=b", "&c=d", "é", "ж", "\u212A",
        "\u017F", "K", "s", "www.", "example.com", "ab.ab.", ".de/", "a/", "0"};
    std::mt19937 random(53);
    URLMatcher matcher;
    AnchoredRegEx whole(TFFixSpaces::kURLPattern);
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        for (std::size_t k = random() % 24; k > 0; --k)
            text += pieces[random() % pieces.size()];
        // Forgotten once for each text and not for each place, so whatever the matcher keeps
        // between neighbouring places is tested as well.
        matcher.Forget();
        for (std::size_t at = 0; at <= text.size(); at += at < text.size() ? Utf8::ValidSequenceLength(text, at) : 1) {
            std::size_t expectedEnd = 0, end = 0;
            const bool expected = whole.MatchAt(text, at, expectedEnd);
            ASSERT_EQ(matcher.MatchAt(text, at, end), expected) << "\"" << text << "\" at " << at;
            if (expected) {
                ASSERT_EQ(end, expectedEnd) << "\"" << text << "\" at " << at;
            }
        }
    }
}

#ifdef SIVLO_FILTER_PATH
// A file that cannot be opened gives an empty string and no error, so callers must check for that
// themselves.
std::string Slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FastPaths, SivloFilterReadsAPipeAsAFile)
{
    std::string folder = (std::filesystem::temp_directory_path() / "sivlo-fast.XXXXXX").string();
    // mkdtemp writes the final name over the X's in the string itself, so the path is taken from
    // it only afterwards.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::filesystem::path dir = folder;
    std::mt19937 random(5);
    std::string text;
    // Far more than a pipe usually holds at once, so the program has to read its input in several
    // parts.
    while (text.size() < 300000)
        text += RandomText(random, 40);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // shell commands read it.
    std::ofstream(dir / "in", std::ios::binary) << text;
    for (const char* args : {"--document TFReverseWords", "TFUppercase", "--document TFConvertLineBreaksCRLF"}) {
        const std::string filter = std::string(SIVLO_FILTER_PATH) + " " + args;
        ASSERT_EQ(std::system((filter + " < " + (dir / "in").string() + " > " + (dir / "file").string()).c_str()), 0);
        // The status of a pipeline is that of its last command, here the filter.
        ASSERT_EQ(std::system(("cat " + (dir / "in").string() + " | " + filter + " > " + (dir / "pipe").string()).c_str()), 0);
        const std::string fromFile = Slurp(dir / "file");
        // Two empty outputs would be equal and prove nothing.
        EXPECT_FALSE(fromFile.empty()) << args;
        EXPECT_EQ(fromFile, Slurp(dir / "pipe")) << args;
    }
    std::filesystem::remove_all(dir);
}
#endif

} // namespace
