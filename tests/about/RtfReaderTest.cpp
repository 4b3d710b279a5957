/*
 * Pins down how RtfReader::Read turns RTF bytes into paragraphs of UTF-8 runs, and what it makes
 * of broken input. Two tables feed parameterised tests: one compares the plain text of the whole
 * document, the other the runs of its first paragraph with bold, italic and size. Single tests
 * then cover alignment, very deep nesting and a document cut at every length. The last tests read
 * the shipped documents from disk and check that the texts they must contain survive the reading.
 */
#include "about/core/RtfReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Walks from lead byte to lead byte and checks that each is followed by the right number of
// continuation bytes. An empty text is valid.
bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the number of bytes that follow: 0xE2 shifted right
        // by 4 is 0xE, so two. The 9 marks a byte that can't start a character, such as 0x80.
        const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        // The last byte of the character must still lie inside the text. A lone 0xC3 at the end
        // has i + 1 equal to the size and is refused before the loop below would read past it.
        if (extra == 9 || i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            // Continuation bytes have 10 as their top two bits.
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

struct TextRow
{
    const char* name;
    // A view with its own length, so that a row can hold a zero byte; such a row must give the
    // length itself, since a plain literal would end at the zero.
    std::string_view rtf;
    std::string_view plain; // paragraphs joined with "\n"
};

// GoogleTest finds this through the row's namespace and prints the name on a failure; otherwise it
// would dump the raw bytes of the struct.
void PrintTo(const TextRow& row, std::ostream* os)
{
    *os << row.name;
}

class RtfPlainText : public ::testing::TestWithParam<TextRow>
{
};

TEST_P(RtfPlainText, ReadsTheText)
{
    const TextRow& row = GetParam();
    const RtfDocument document = RtfReader::Read(row.rtf);
    const std::string plain = document.PlainText();
    EXPECT_EQ(plain, row.plain) << row.name;
    EXPECT_TRUE(IsValidUtf8(plain)) << row.name;
}

const TextRow kTextRows[] = {
    {"not_rtf_is_empty", "Hello", ""},
    {"empty_is_empty", "", ""},
    {"rtf_without_brace_is_empty", "\\rtf1 Hello", ""},
    {"leading_blank_is_not_rtf", " {\\rtf1 Hello}", ""},
    {"one_paragraph", "{\\rtf1 Hello}", "Hello"},
    {"two_paragraphs", "{\\rtf1 One\\par Two}", "One\nTwo"},
    {"trailing_par_ends_last_paragraph", "{\\rtf1 One\\par}", "One"},
    {"empty_paragraph_kept", "{\\rtf1 One\\par\\par Two}", "One\n\nTwo"},
    {"backslash_newline_is_par", "{\\rtf1 One\\\nTwo}", "One\nTwo"},
    {"source_line_ends_ignored", "{\\rtf1 One\r\n Two}", "One Two"},
    {"word_delimiter_blank_eaten", "{\\rtf1 \\b bold\\b0  plain}", "bold plain"},
    {"line_and_tab", "{\\rtf1 a\\line b\\tab c}", "a\nb\tc"},
    {"escaped_braces_and_backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
    {"nbsp_and_nonbreaking_hyphen", "{\\rtf1 a\\~b\\_c}", "a\xC2\xA0" "b\xE2\x80\x91" "c"},
    {"optional_hyphen_invisible", "{\\rtf1 hy\\-phen}", "hyphen"},
    {"hex_cp1252_latin", "{\\rtf1 caf\\'e9}", "caf\xC3\xA9"},
    {"hex_cp1252_euro_and_quotes", "{\\rtf1 \\'80\\'93x\\'94}", "\xE2\x82\xAC\xE2\x80\x9Cx\xE2\x80\x9D"},
    {"hex_cp1252_undefined_is_replacement", "{\\rtf1 \\'81}", "\xEF\xBF\xBD"},
    {"hex_uppercase_digits", "{\\rtf1 \\'C9}", "\xC3\x89"},
    {"hex_bad_digits_read_as_text", "{\\rtf1 \\'zz}", "zz"},
    {"hex_cut_at_end", "{\\rtf1 a\\'4", "a"},
    {"raw_high_byte_is_cp1252", "{\\rtf1 \xE9}", "\xC3\xA9"},
    {"unicode_with_fallback", "{\\rtf1 \\u8364?x}", "\xE2\x82\xAC" "x"},
    {"unicode_negative", "{\\rtf1 \\u-3971?}", "\xEF\x81\xBD"},
    {"unicode_uc0_no_fallback", "{\\rtf1 \\uc0\\u233 x}", "\xC3\xA9x"},
    {"unicode_uc2_two_fallbacks", "{\\rtf1 \\uc2\\u233 ABx}", "\xC3\xA9x"},
    {"unicode_fallback_hex_counts_once", "{\\rtf1 \\u233\\'e9x}", "\xC3\xA9x"},
    {"unicode_surrogate_pair", "{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
    {"unicode_lone_high_surrogate", "{\\rtf1 \\u-10179?x}", "\xEF\xBF\xBDx"},
    {"unicode_lone_low_surrogate", "{\\rtf1 \\u-8704?x}", "\xEF\xBF\xBDx"},
    {"unicode_out_of_range", "{\\rtf1 \\u70000?}", "\xEF\xBF\xBD"},
    {"unicode_without_number", "{\\rtf1 \\u x}", "\xEF\xBF\xBD"},
    {"uc_scoped_to_group", "{\\rtf1 {\\uc0 }\\u233?}", "\xC3\xA9"},
    {"symbol_words", "{\\rtf1 \\ldblquote a\\rdblquote \\emdash b\\endash \\bullet}",
     "\xE2\x80\x9C" "a\xE2\x80\x9D\xE2\x80\x94" "b\xE2\x80\x93\xE2\x80\xA2"},
    {"font_table_skipped", "{\\rtf1{\\fonttbl{\\f0 Helvetica;}}\\f0 Text}", "Text"},
    {"color_table_skipped", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}Text}", "Text"},
    {"info_skipped", "{\\rtf1{\\info{\\title T}}Text}", "Text"},
    {"starred_destination_skipped", "{\\rtf1{\\*\\generator Writer;}Text}", "Text"},
    {"starred_unknown_skipped", "{\\rtf1{\\*\\whatever {nested} words}Text}", "Text"},
    {"unknown_word_ignored", "{\\rtf1 \\frobnicate42 Text}", "Text"},
    {"unknown_symbol_ignored", "{\\rtf1 a\\|b}", "ab"},
    {"field_result_shown", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
    {"bin_bytes_skipped", "{\\rtf1 a\\bin4 {}\\bc}", "ac"},
    {"bin_longer_than_text", "{\\rtf1 a\\bin999 xyz", "a"},
    {"text_after_document_ignored", "{\\rtf1 a}b", "a"},
    {"unclosed_groups", "{\\rtf1 a{b{c", "abc"},
    {"extra_closing_brace", "{\\rtf1 a}}}}b", "a"},
    {"backslash_at_end", "{\\rtf1 a\\", "a"},
    {"word_cut_at_end", "{\\rtf1 a\\pa", "a"},
    {"control_characters_dropped", std::string_view("{\\rtf1 a\x01\x00" "b}", 12), "ab"},
    {"literal_tab_kept", "{\\rtf1 a\tb}", "a\tb"},
    {"long_word_cut", "{\\rtf1 \\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaXY z}", "XY z"},
    {"long_parameter_cut", "{\\rtf1 \\fs123456789012345 z}", "12345 z"},
    {"negative_sign_without_digits", "{\\rtf1 \\b- x}", "- x"},
};

// The row name becomes part of the test name, so it has to be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RtfPlainText, ::testing::ValuesIn(kTextRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct LookRow
{
    const char* name;
    std::string_view rtf;
    // Runs are compared in order, so the split between them counts as much as their text.
    std::vector<RtfRun> runs; // of the first paragraph
};

void PrintTo(const LookRow& row, std::ostream* os)
{
    *os << row.name;
}

class RtfLooks : public ::testing::TestWithParam<LookRow>
{
};

TEST_P(RtfLooks, ReadsTheRuns)
{
    const LookRow& row = GetParam();
    const RtfDocument document = RtfReader::Read(row.rtf);
    // These two checks stop the test at once, because front() on an empty list and indexing past
    // the shorter list would be undefined.
    ASSERT_FALSE(document.paragraphs.empty()) << row.name;
    const auto& runs = document.paragraphs.front().runs;
    ASSERT_EQ(runs.size(), row.runs.size()) << row.name;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, row.runs[i].text) << row.name << " run " << i;
        EXPECT_EQ(runs[i].bold, row.runs[i].bold) << row.name << " run " << i;
        EXPECT_EQ(runs[i].italic, row.runs[i].italic) << row.name << " run " << i;
        EXPECT_EQ(runs[i].fontSizeHalfPoints, row.runs[i].fontSizeHalfPoints) << row.name << " run " << i;
    }
}

// Sizes are in half points, and 0 means that the text sets none. The end of a group brings back
// the look from before it. Neighbouring text with the same look forms one run even across a group,
// so a{b}c is the single run abc. A negative size counts as none, and a size that is too large is
// cut to 3276.
const LookRow kLookRows[] = {
    {"bold_on_off", "{\\rtf1 a\\b b\\b0 c}", {{"a", false, false, 0}, {"b", true, false, 0}, {"c", false, false, 0}}},
    {"italic_in_group", "{\\rtf1 a{\\i b}c}", {{"a", false, false, 0}, {"b", false, true, 0}, {"c", false, false, 0}}},
    {"bold_italic", "{\\rtf1 \\b\\i x}", {{"x", true, true, 0}}},
    {"font_size", "{\\rtf1 \\fs36 big\\fs20 small}", {{"big", false, false, 36}, {"small", false, false, 20}}},
    {"plain_resets", "{\\rtf1 \\b\\i\\fs30 a\\plain b}", {{"a", true, true, 30}, {"b", false, false, 0}}},
    {"group_restores_size", "{\\rtf1 {\\fs40 a}b}", {{"a", false, false, 40}, {"b", false, false, 0}}},
    {"same_look_joined", "{\\rtf1 a{b}c}", {{"abc", false, false, 0}}},
    {"negative_size_is_default", "{\\rtf1 \\fs-4 a}", {{"a", false, false, 0}}},
    {"huge_size_clamped", "{\\rtf1 \\fs99999 a}", {{"a", false, false, 3276}}},
};

INSTANTIATE_TEST_SUITE_P(Table, RtfLooks, ::testing::ValuesIn(kLookRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, AlignmentBelongsToTheParagraph)
{
    // \par ends a paragraph, and \pard sets the alignment back to left for the next one. An
    // alignment word without \pard before it replaces the one in force, as \qj does after \qr.
    const RtfDocument document = RtfReader::Read("{\\rtf1 \\qc Title\\par\\pard Body\\par\\qr R\\par\\qj J}");
    ASSERT_EQ(document.paragraphs.size(), 4u);
    EXPECT_EQ(document.paragraphs[0].alignment, RtfAlignment::Center);
    EXPECT_EQ(document.paragraphs[1].alignment, RtfAlignment::Left);
    EXPECT_EQ(document.paragraphs[2].alignment, RtfAlignment::Right);
    EXPECT_EQ(document.paragraphs[3].alignment, RtfAlignment::Justified);
}

TEST(RtfReader, DeepNestingIsBoundedAndBracesStillCount)
{
    // Text in groups deeper than the bound is dropped; the text after those
    // groups close is read again at the right depth.
    std::string rtf = "{\\rtf1 a";
    for (int i = 0; i < 10000; ++i)
        rtf += "{x";
    // Each closing brace must be counted, also for the groups whose text was dropped. Otherwise
    // the reader would be at the wrong depth when it comes to the b.
    for (int i = 0; i < 10000; ++i)
        rtf += "}";
    rtf += "b}";
    const std::string plain = RtfReader::Read(rtf).PlainText();
    // The document's own group takes up one level, hence the minus 1. With a bound of 3, for
    // example, the a and two x would be kept.
    EXPECT_EQ(plain, "a" + std::string(RtfReader::kMaxGroupDepth - 1, 'x') + "b");
}

TEST(RtfReader, EveryPrefixReadsWithoutFault)
{
    // Cutting a real document anywhere never reads past its end.
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 "
                            "\\qc{\\b\\fs32 Title}\\par\\pard caf\\'e9 \\u8364? {\\i it}\\line x\\tab y\\par}";
    for (std::size_t n = 0; n <= rtf.size(); ++n) {
        const std::string plain = RtfReader::Read(std::string_view(rtf).substr(0, n)).PlainText();
        // What the text should be differs with each cut, so only one rule is checked here: no cut
        // may leave half a character behind.
        EXPECT_TRUE(IsValidUtf8(plain)) << n;
    }
    EXPECT_EQ(RtfReader::Read(rtf).PlainText(), "Title\ncaf\xC3\xA9 \xE2\x82\xAC it\nx\ty");
}

} // namespace

namespace {

// Reads in binary, so line ends arrive unchanged. A file that can't be opened gives an empty
// string and no error; the callers have to check for that.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns each run of blanks, tabs and line ends into one blank and leaves none at either end, so
// that texts wrapped differently compare equal: " a\r\n  b " becomes "a b".
std::string CollapseBlanks(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank) {
            // An empty result so far means the blank is a leading one and is dropped; a blank
            // already at the end means the run has been written.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The licence viewer shows the whole licence that the repository ships.
TEST(ShippedDocuments, LicenceHoldsTheWholeGpl)
{
    const std::string rtf = ReadFile(SIVLO_BUILD_DATA_DIR "/License Agreement.rtf");
    const std::string gpl = ReadFile(SIVLO_TEST_DATA_DIR "/../../COPYING");
    ASSERT_FALSE(rtf.empty());
    // Makes sure that COPYING was found and is the expected licence. With an empty text the search
    // at the end would succeed at once, as an empty string is found in every string.
    ASSERT_NE(gpl.find("Version 3, 29 June 2007"), std::string::npos);
    const std::string shown = CollapseBlanks(RtfReader::Read(rtf).PlainText());
    EXPECT_NE(shown.find("GPL-3.0-or-later"), std::string::npos);
    // The only change is in the blanks: the viewer wraps the paragraphs itself.
    std::string expected = CollapseBlanks(gpl);
    // The licence is searched as one piece, so a missing, changed or moved word anywhere in it
    // fails the test.
    EXPECT_NE(shown.find(expected), std::string::npos);
}

TEST(ShippedDocuments, AcknowledgementsNameEveryLibrary)
{
    const std::string rtf = ReadFile(SIVLO_TEST_DATA_DIR "/../../resources/Acknowledgements.rtf");
    const std::string shown = RtfReader::Read(rtf).PlainText();
    // The blanks aren't collapsed here, so a name of two words must stand on one line with a
    // single blank. The last entry has accented letters and also shows that they come out as
    // UTF-8.
    for (const char* name : {"Qt 6", "libdbus", "AFL-2.1", "PCRE2", "ICU", "libplist", "Hunspell", "jemalloc", "GoogleTest",
                             "Google Benchmark", "LGPL-3.0", "BSD-3-Clause", "BSD-2-Clause", "LGPL-2.1-or-later",
                             "Apache-2.0", "L\xC3\xA1szl\xC3\xB3"})
        EXPECT_NE(shown.find(name), std::string::npos) << name;
}

} // namespace
