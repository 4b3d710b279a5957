/*
 * Checks the character, space, word and line counts, the list of repeated words and the caret or
 * selection figures that StatsComputation gives for a UTF-8 text. Hand-made tables pin the exact
 * rules, and seeded random texts then compare separate routes to one answer: Figures with
 * FiguresReference and WordTokens, and a list counted in parts with one counted in a single pass.
 * Results come as optionals that are empty when the stop token was already triggered, so tests
 * without a token may dereference them directly. The tests share only constant tables and can run
 * in any order.
 */
#include "panels/core/StatsComputation.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/WordTokens.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Figures = StatsComputation::TextFigures;
using Row = StatsComputation::FrequencyRow;

// One text with its figures, written in the order characters, spaces, words, lines.
struct FiguresCase
{
    const char* name;
    std::string text;
    Figures expected;
};

// Characters are code points, so CR LF adds two characters but ends one line. Lines are line ends
// plus one, except that an empty text has none: "a\n\rb" has 4 characters and, as LF CR is no
// pair, 3 lines. Only blanks and tabs count as spaces. A letter outside the word class splits a
// word, so "słowo" gives "s" and "owo", 2 words.
const std::vector<FiguresCase> kFigures = {
    {"empty", "", {0, 0, 0, 0}},
    {"hello_world", "Hello world", {11, 1, 2, 1}},
    {"cr_lines", "one\rtwo", {7, 0, 2, 2}},
    {"lf_lines", "one\ntwo", {7, 0, 2, 2}},
    {"crlf_is_one_line_end_two_characters", "one\r\ntwo", {8, 0, 2, 2}},
    {"cr_at_end_counts_an_empty_line", "one\r", {4, 0, 1, 2}},
    {"lf_at_end_counts_an_empty_line", "one\n", {4, 0, 1, 2}},
    {"crlf_at_end_counts_an_empty_line", "one\r\n", {5, 0, 1, 2}},
    {"lf_cr_is_two_line_ends", "a\n\rb", {4, 0, 2, 3}},
    {"blank_lines_crlf", "\r\n\r\n", {4, 0, 0, 3}},
    {"mixed_line_ends", "a\rb\nc\r\nd", {8, 0, 4, 4}},
    {"only_line_end", "\n", {1, 0, 0, 2}},
    {"tabs_count_as_spaces", "a\tb c", {5, 2, 3, 1}},
    {"no_break_space_is_no_space", "a\u00A0b", {3, 0, 2, 1}},
    {"line_ends_are_no_spaces", "a \r\n b", {6, 2, 2, 2}},
    {"apostrophe_splits", "don't", {5, 0, 2, 1}},
    {"hyphen_splits", "e-mail", {6, 0, 2, 1}},
    {"accented_letters_in_words", "naïve café", {10, 1, 2, 1}},
    {"underscore_digits", "snake_case x2 2024", {18, 2, 3, 1}},
    {"polish_l_splits", "słowo", {5, 0, 2, 1}},
    {"capital_accented_letters", "ÉCOLE ŒUVRE STRAẞE ŸES", {22, 3, 4, 1}},
    {"kelvin_sign_is_no_letter", "\u212Aelvin", {6, 0, 1, 1}},
    {"greek_and_cjk_are_no_words", "αβγ 漢字", {6, 1, 0, 1}},
    {"emoji_is_one_character", "😀 a😀b", {5, 1, 2, 1}},
    {"eth_thorn_and_y_acute_are_no_letters", "aðb þ ý", {7, 2, 2, 1}},
};

TEST(StatsComputation, FiguresOfSmallTexts)
{
    for (const FiguresCase& c : kFigures) {
        SCOPED_TRACE(c.name);
        const auto f = StatsComputation::Figures(c.text);
        // An empty optional must not be dereferenced below; ASSERT leaves the whole test here, so
        // the later cases are not run.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->characters, c.expected.characters);
        EXPECT_EQ(f->spaces, c.expected.spaces);
        EXPECT_EQ(f->words, c.expected.words);
        EXPECT_EQ(f->lines, c.expected.lines);
        // CountWords is a separate entry point and has to give the same total as the full figures.
        EXPECT_EQ(StatsComputation::CountWords(c.text), c.expected.words);
    }
}

TEST(StatsComputation, AveragesPerLine)
{
    const Figures hello = *StatsComputation::Figures("Hello world");
    EXPECT_DOUBLE_EQ(hello.CharactersPerLine(), 11.0);
    EXPECT_DOUBLE_EQ(hello.SpacesPerLine(), 1.0);
    EXPECT_DOUBLE_EQ(hello.WordsPerLine(), 2.0);

    // Six characters, one space and three words over two lines: 6/2 = 3.0, 1/2 = 0.5 and 3/2 =
    // 1.5. Both CR and LF are in the six.
    const Figures two = *StatsComputation::Figures("a b\r\nc");
    EXPECT_DOUBLE_EQ(two.CharactersPerLine(), 3.0);
    EXPECT_DOUBLE_EQ(two.SpacesPerLine(), 0.5);
    EXPECT_DOUBLE_EQ(two.WordsPerLine(), 1.5);

    // An empty text has zero lines, and its averages must be 0 rather than the result of a
    // division by zero.
    const Figures none = *StatsComputation::Figures("");
    EXPECT_EQ(none.CharactersPerLine(), 0.0);
    EXPECT_EQ(none.SpacesPerLine(), 0.0);
    EXPECT_EQ(none.WordsPerLine(), 0.0);
}

// A text of random pieces: words of every kind, separators, line ends of
// every kind, non-ASCII letters inside and outside the word class.
std::string RandomText(std::mt19937& rng, int pieces)
{
    // Pieces are joined with nothing between them, so neighbours can merge: "a" and "Zed" become
    // one word, and "\r" followed by "\n" becomes a single line end.
    static const std::vector<std::string> kPieces = {
        "a", "Zed", "the", "THE", "ÉCOLE", "école", "œuf", "Œuf", "ß", "ẞ", "ÿ", "Ÿ", "_", "42", " ", "\t", "\r",
        "\n", "\r\n", "'", "-", "ł", "\u00A0", "😀", "漢", "\u212A", "ð", "Þ", ".", "×"};
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::string text;
    for (int k = 0; k < pieces; ++k)
        text += kPieces[pick(rng)];
    return text;
}

TEST(StatsComputation, AgreesWithTheWordTokensOnRandomTexts)
{
    // The fixed seed repeats the same texts on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20);
    for (int round = 0; round < 200; ++round) {
        const std::string text = RandomText(rng, 200);
        std::int64_t words = 0;
        // The flag adds 1 for a word and 0 for a piece between words.
        WordTokens::ForEach(text, [&](std::string_view, bool isWord) { words += isWord; });
        const Figures f = *StatsComputation::Figures(text);
        ASSERT_EQ(f.words, words) << text;
        ASSERT_EQ(f, *StatsComputation::FiguresReference(text)) << text;
        ASSERT_EQ(StatsComputation::CountWords(text), words) << text;

        // The frequency list counts the same words, in the same folding as
        // the program's caseless comparison.
        const std::vector<Row> rows = *StatsComputation::WordsFrequency(text);
        // Copies of the words, needed because each row's count is checked by comparing its word
        // with every word of the text.
        std::vector<std::string> all;
        WordTokens::ForEach(text, [&](std::string_view w, bool isWord) {
            if (isWord) all.emplace_back(w);
        });
        for (const Row& row : rows) {
            std::int64_t same = 0;
            for (const std::string& w : all)
                same += CaseFold::Equal(w, row.word);
            ASSERT_EQ(same, row.count) << row.word;
        }
        // Two rows holding the same word in different capitals could both pass the count check
        // above, so every pair of rows is compared too.
        for (std::size_t a = 0; a < rows.size(); ++a)
            for (std::size_t b = a + 1; b < rows.size(); ++b)
                ASSERT_FALSE(CaseFold::Equal(rows[a].word, rows[b].word)) << rows[a].word;
    }
}

TEST(StatsComputation, BlockPassAgreesWithTheReference)
{
    // Mostly ASCII, so that most sixteen-byte blocks take the fast path and
    // words, blanks and CR LF pairs straddle their edges.
    static const std::vector<std::string> kPieces = {"a", "Word", "the", "_", "9", " ", " ", "\t", "\r", "\n",
                                                     "\r\n", "'", ".", "z", "Q", "ä", "😀", "\u00A0", "@", "[", "`", "{"};
    std::mt19937 rng(16);
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Between 0 and 495 pieces, so empty and very short texts can come up as well as long
        // ones.
        const int pieces = percent(rng) * 5;
        for (int k = 0; k < pieces; ++k) {
            // A piece that is skipped still uses up its turn, so the text can hold fewer than the
            // drawn number of pieces.
            const std::size_t p = pick(rng);
            // Non-ASCII pieces are rare: one in ten of the picks that land on them.
            if (static_cast<unsigned char>(kPieces[p][0]) >= 0x80 && percent(rng) >= 10) continue;
            text += kPieces[p];
        }
        ASSERT_EQ(*StatsComputation::Figures(text), *StatsComputation::FiguresReference(text)) << text;
        std::int64_t words = 0;
        WordTokens::ForEach(text, [&](std::string_view, bool isWord) { words += isWord; });
        ASSERT_EQ(StatsComputation::Figures(text)->words, words) << text;
    }
    // Every byte value in every position of a block, alone among letters.
    for (int c = 1; c < 128; ++c)
        for (std::size_t at = 0; at < 40; ++at) {
            // Forty bytes are two blocks of sixteen and eight bytes over, so the odd byte is also
            // tried in a remainder too short for a block.
            std::string text(40, 'x');
            text[at] = static_cast<char>(c);
            ASSERT_EQ(*StatsComputation::Figures(text), *StatsComputation::FiguresReference(text)) << c << " at " << at;
        }
}

// One text with its expected rows; a row is the count followed by the word.
struct FrequencyCase
{
    const char* name;
    std::string text;
    std::vector<Row> expected;
};

// Only words seen at least twice are listed, each in its first spelling, by falling count and then
// by first occurrence. In "HELLO World hello world WORLD", World leads with 3 although HELLO, with
// 2, comes first in the text. In "The cat and the dog and THE end", cat, dog and end occur once
// and are left out.
const std::vector<FrequencyCase> kFrequency = {
    {"empty", "", {}},
    {"every_word_unique", "one two three", {}},
    {"the_cat_and_the_dog", "The cat and the dog and THE end", {{3, "The"}, {2, "and"}}},
    {"higher_count_first", "b a a c c c", {{3, "c"}, {2, "a"}}},
    {"equal_counts_in_first_order", "b a b a", {{2, "b"}, {2, "a"}}},
    {"accented_capitals_fold", "École école ÉCOLE", {{3, "École"}}},
    {"sharp_s_capital_folds", "STRAẞE straße", {{2, "STRAẞE"}}},
    {"oe_and_y_diaeresis_fold", "Œuf œuf ŸES ÿes", {{2, "Œuf"}, {2, "ŸES"}}},
    {"line_ends_separate", "word\rword\nword\r\nword", {{4, "word"}}},
    {"digits_and_underscore", "x_1 X_1 2024 2024", {{2, "x_1"}, {2, "2024"}}},
    {"apostrophe_pieces", "don't don't", {{2, "don"}, {2, "t"}}},
    {"capitals_first_then_small", "HELLO World hello world WORLD", {{3, "World"}, {2, "HELLO"}}},
    {"same_length_other_word", "Abc abd ABC", {{2, "Abc"}}},
};

TEST(StatsComputation, WordsFrequency)
{
    for (const FrequencyCase& c : kFrequency) {
        SCOPED_TRACE(c.name);
        const auto rows = StatsComputation::WordsFrequency(c.text);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(*rows, c.expected);
    }
}

TEST(StatsComputation, WordsFrequencyOfManyDistinctWords)
{
    // Enough distinct words that the table grows several times.
    std::string text;
    // w<k> takes every number below 20000 once, while W<k> repeats the numbers below 7000. The
    // 13000 words from w7000 on therefore occur once and drop out of the list, leaving 7000 rows.
    for (int k = 0; k < 20000; ++k)
        text += "w" + std::to_string(k) + " W" + std::to_string(k % 7000) + " ";
    const std::vector<Row> rows = *StatsComputation::WordsFrequency(text);
    ASSERT_EQ(rows.size(), 7000u);
    for (const Row& row : rows) {
        // Skips the letter to get the number. For 5999 the capital form comes at 5999, 12999 and
        // 19999, which with the small form makes 4; for 6000 the third place would be 20000, past
        // the end, so the count is 3.
        const int k = std::stoi(row.word.substr(1));
        // w<k> once, and W<k> for each of k, k + 7000 and k + 14000 below 20000.
        EXPECT_EQ(row.count, k < 6000 ? 4 : 3) << row.word;
        // Each round writes the small form before the capital one, so the first spelling kept is
        // the small one.
        EXPECT_EQ(row.word[0], 'w');
    }
}

// Counted in parts side by side, the word list is the list counted in one
// pass: the same counts, each word's first spelling, and words of equal
// count in the order they first occur, wherever the parts meet (inside a
// run of accented letters, capitals or digits; the parts start only where
// no word goes on).
TEST(StatsComputation, WordsFrequencyInPartsEqualsOnePass)
{
    std::mt19937 random(47);
    // The literal for "Über" is split after \x9C because a hex escape takes in every hex digit
    // that follows, and "b" and "e" are hex digits.
    static const char* const words[] = {"the", "The", "THE", "caf\xC3\xA9", "CAF\xC3\x89", "na\xC3\xAFve",
                                        "\xC3\x9C" "ber", "don't", "x_1", "2024", "\xF0\x9F\x98\x80",
                                        "\xC5\x92uvre", "\xC5\x93uvre", "rare", "a"};
    static const char* const gaps[] = {" ", ", ", ".\n", "\r\n", "\t", " -- ", "\xC2\xA0"};
    std::string text;
    for (int k = 0; k < 20000; ++k) {
        text += words[random() % std::size(words)];
        // No gap comes before the number, so it joins the word: "the" and 150 give "the150".
        if (random() % 50 == 0) text += std::to_string(k); // some words seen once
        text += gaps[random() % std::size(gaps)];
    }
    const std::string oneRun = "start " + std::string(5000, 'z') + " end"; // a part start pushed past one long word
    // "word word" and the empty text check that asking for more parts than there are words does no
    // harm.
    for (const std::string& t : {text, oneRun, std::string("word word"), std::string()}) {
        const std::vector<Row> single = *StatsComputation::WordsFrequencyInParts(t, 1);
        EXPECT_EQ(single, *StatsComputation::WordsFrequency(t));
        for (int parts = 2; parts <= 7; ++parts) {
            SCOPED_TRACE(parts);
            const auto rows = StatsComputation::WordsFrequencyInParts(t, parts);
            ASSERT_TRUE(rows.has_value());
            EXPECT_EQ(*rows, single);
        }
    }
    // The stop is requested before the call, so the empty result does not depend on timing.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(StatsComputation::WordsFrequencyInParts(text, 3, stopped.get_token()).has_value());
}

// A caret or selection given in code points; a length of 0 means a caret.
struct CursorCase
{
    const char* name;
    std::string text;
    std::int64_t selStart;
    std::int64_t selLength;
    StatsComputation::CursorFigures expected;
};

// A caret counts the words from the start of the text up to it, a selection those inside it, and a
// word cut by an edge counts. Caret 5 in "one two" covers "one t", so 2. In "😀 one two" caret 5
// lies just after "one", giving 1, where five bytes would reach only the blank after the emoji.
// Positions past the end are cut to the text.
const std::vector<CursorCase> kCursor = {
    {"empty_text", "", 0, 0, {false, false, 0}},
    {"caret_at_start", "one two", 0, 0, {true, false, 0}},
    {"caret_at_end", "one two", 7, 0, {true, false, 2}},
    {"caret_inside_a_word_counts_its_start", "one two", 5, 0, {true, false, 2}},
    {"caret_after_emoji_in_code_points", "😀 one two", 5, 0, {true, false, 1}},
    {"selection_in_code_points", "😀 one two", 6, 3, {true, true, 1}},
    {"selection_across_crlf", "a\r\nb c", 0, 4, {true, true, 2}},
    {"caret_past_the_end", "one two", 99, 0, {true, false, 2}},
    {"selection_past_the_end", "one two", 4, 99, {true, true, 1}},
};

TEST(StatsComputation, CursorWords)
{
    for (const CursorCase& c : kCursor) {
        SCOPED_TRACE(c.name);
        const auto f = StatsComputation::Cursor(c.text, c.selStart, c.selLength);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(*f, c.expected);
    }
}

TEST(StatsComputation, SelectionOfTwoHundredWords)
{
    std::string text = "intro ";
    for (int k = 0; k < 200; ++k)
        text += "word ";
    // The selection starts after the six characters of "intro ", leaving that word out. The text
    // is ASCII, so its byte size equals its length in code points.
    const auto f = *StatsComputation::Cursor(text, 6, static_cast<std::int64_t>(text.size()) - 6);
    EXPECT_TRUE(f.selection);
    EXPECT_EQ(f.words, 200);
}

// The caret's words taken from the known figures of the whole text are
// those a count of the part gives: at every place, with words running over
// the ends of the part, letters of two and three bytes, emoji and stray
// bytes.
TEST(StatsComputation, CursorWordsFromKnownFiguresAreThoseCounted)
{
    static const char* const pieces[] = {"word", "caf\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC5\x92uvre", "\xE1\xBA\x9E",
                                         " ", "  ", "\r\n", "\n", "\r", "\t", "\xF0\x9F\x98\x80", "\xE2\x80\x94",
                                         "\x80", "\xC3", "x_1", "2024", ",", "\xC2\xA0"};
    std::mt19937 random(2718);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const std::size_t pieceCount = 1 + random() % 60;
        for (std::size_t k = 0; k < pieceCount; ++k)
            text += pieces[random() % std::size(pieces)];
        const Figures whole = *StatsComputation::Figures(text);
        // Runs one place past the end, so a start outside the text is compared too.
        for (std::int64_t start = 0; start <= whole.characters + 1; ++start) {
            // A caret, one character, exactly to the end, one short of the end, and well beyond
            // it.
            for (const std::int64_t length : {std::int64_t{0}, std::int64_t{1}, whole.characters - start,
                                              whole.characters - start - 1, whole.characters + 5}) {
                // At or past the end of the text, the lengths taken from what remains turn
                // negative.
                if (length < 0) continue;
                const auto expected = StatsComputation::Cursor(text, start, length);
                const auto known = StatsComputation::Cursor(text, start, length, whole);
                ASSERT_TRUE(known.has_value());
                ASSERT_EQ(*known, *expected) << "round " << round << " text \"" << text << "\" at " << start << "+"
                                             << length;
            }
        }
    }
}

// When most of the text is measured, its words are the known ones less those
// of the rest: the part itself is not read again.
TEST(StatsComputation, CursorWordsOfMostOfTheTextComeFromTheKnownFigures)
{
    const std::string text = "one two three four five six seven eight";
    Figures whole = *StatsComputation::Figures(text);
    // A deliberately wrong total, 108 instead of 8, shows in the result whether the known figures
    // were used.
    whole.words += 100;
    EXPECT_EQ(StatsComputation::Cursor(text, 39, 0, whole)->words, 108);
    // Only "one " lies outside the selection, so 108 - 1 = 107; reading the selection itself would
    // give 7.
    EXPECT_EQ(StatsComputation::Cursor(text, 4, 35, whole)->words, 107);
    // Subtracting the seven words outside "two" would give 101, so 1 shows a direct count.
    EXPECT_EQ(StatsComputation::Cursor(text, 4, 3, whole)->words, 1) << "a small part is counted";
    std::stop_source stopped;
    stopped.request_stop();
    // Known figures do not excuse the call from heeding a stop.
    EXPECT_FALSE(StatsComputation::Cursor(text, 39, 0, whole, stopped.get_token()).has_value());
}

TEST(StatsComputation, AStoppedComputationGivesNothing)
{
    std::stop_source source;
    source.request_stop();
    const std::string text = "some words here";
    EXPECT_FALSE(StatsComputation::Figures(text, source.get_token()).has_value());
    EXPECT_FALSE(StatsComputation::CountWords(text, source.get_token()).has_value());
    EXPECT_FALSE(StatsComputation::WordsFrequency(text, source.get_token()).has_value());
    // Here the token takes the place of the known figures, which picks the overload that counts
    // the text.
    EXPECT_FALSE(StatsComputation::Cursor(text, 0, 4, source.get_token()).has_value());
}

TEST(StatsComputation, FoldWordMakesCapitalsSmall)
{
    EXPECT_EQ(StatsComputation::FoldWord("ÀÉÎÕÜÑÇÆØ"), "àéîõüñçæø");
    // Folding can change the byte length: ẞ takes three bytes in UTF-8 and ß two. The underscore
    // and digits stay as they are.
    EXPECT_EQ(StatsComputation::FoldWord("ŒŸẞ_Z9"), "œÿß_z9");
    EXPECT_EQ(StatsComputation::FoldWord("already"), "already");
}

} // namespace
