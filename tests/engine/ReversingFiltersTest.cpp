/*
 * Checks the three reversing filters, which turn round the characters of a text, the letters
 * inside each word, or the order of words and separators. Tables of name, input and expected text
 * fix the chosen cases. Generated texts then compare the character reversal and the token scanner
 * with a second way of getting the same result, and check that no byte is lost. The generators
 * have fixed seeds, so a failing text comes up again on the next run.
 */
#include "FilterRows.h"

#include "engine/filters/TFReverseChar.h"
#include "engine/filters/TFReverseEachWord.h"
#include "engine/filters/TFReverseWords.h"
#include "engine/strings/ReverseChar.h"
#include "engine/strings/StringMethods.h"
#include "engine/strings/UTF8InverseStringIterator.h"
#include "engine/strings/WordTokens.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(ReversingFilters, ReverseChar)
{
    TFReverseChar filter;
    // The unit is the code point, not the visible character: a combining mark ends up before its
    // letter, and CR LF comes out as LF CR. Bytes that form no character move one by one, so a
    // lone lead byte simply changes places with the "a" before it.
    ExpectRows(filter, {
        {"empty", "", ""},
        {"blanks_only", "  \t ", " \t  "},
        {"words", "good day", "yad doog"},
        {"cr_lf_turns_round", "a\r\nb", "b\n\ra"},
        {"lines_reverse_too", "ab\rcd\r", "\rdc\rba"},
        {"two_byte_character_stays_whole", "é", "é"},
        {"accented_word", "café!", "!éfac"},
        {"three_byte_characters", "日本語", "語本日"},
        {"emoji_outside_the_bmp", "a😀b", "b😀a"},
        {"replacement_character", "x\xEF\xBF\xBDy", "y\xEF\xBF\xBDx"},
        {"combining_mark_moves_with_its_code_point", "e\xCC\x81" "x", "x\xCC\x81" "e"},
        {"long_ascii_run", "0123456789abcdefghij", "jihgfedcba9876543210"},
        {"ascii_runs_around_multibyte", "abcdefghijé0123456789", "9876543210éjihgfedcba"},
        {"stray_continuation_bytes", "a\x80\x80", "\x80\x80" "a"},
        {"lead_byte_without_continuation", "a\xC3", "\xC3" "a"},
    });
}

// The fast reversal hands out exactly the characters of the backward walk,
// malformed bytes included.
TEST(ReversingFilters, ReverseCharAgreesWithTheBackwardWalk)
{
    // The standard fixes the numbers this generator gives for a seed, and the remainders below
    // avoid the library's distributions, whose results may differ between platforms.
    std::mt19937 random(20240601);
    // Whole characters are mixed with broken sequences, and joining them can make new ones:
    // "\xE2\x82" followed by "\x80" completes a three-byte character. The long ASCII pieces make
    // runs of one-byte characters.
    const std::vector<std::string> pieces = {"a", "b", " ", "\r", "é", "😀", "日", "\x80", "\xBF", "\xC3", "\xE2\x82",
                                             "\xF0\x9F", "\xFF", "0123456789", "xyzXYZ!?"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        // The walk starts at the end of the text, so appending what it gives builds the reversed
        // text directly.
        std::string expected;
        UTF8InverseStringIterator walk(text);
        while (walk.hasNext())
            expected += walk.nextChar();
        ASSERT_EQ(StringMethods::ReverseChar(text), expected) << DescribeDifference(StringMethods::ReverseChar(text), expected);
    }
}

TEST(ReversingFilters, ReverseEachWord)
{
    TFReverseEachWord filter;
    // Word tokens are turned round where they stand and separators are copied as they are. The
    // Kelvin sign and the long s equal "k" and "s" when case is ignored, yet must not count as
    // letters: "ſab" gives "ſba", not "baſ". The multiplication sign lies among the accented
    // letters in Latin-1 and still separates, or "a×b" would become "b×a".
    ExpectRows(filter, {
        {"empty", "", ""},
        {"blanks_only", "   ", "   "},
        {"punctuation_stays", "Hello, world!", "olleH, dlrow!"},
        {"first_token_a_separator", " leading", " gnidael"},
        {"digits_and_underscore_are_word_characters", "abc_12 x", "21_cba x"},
        {"accented_letter", "café", "éfac"},
        {"accented_capitals", "ÉCOLE Œuvre", "ELOCÉ ervuŒ"},
        {"capital_sharp_s", "Gruẞ", "ẞurG"},
        {"lines_keep_their_place", "ab cd\ref", "ba dc\rfe"},
        {"greek_letters_are_separators", "αβγ abc", "αβγ cba"},
        {"emoji_separates_words", "ab😀cd", "ba😀dc"},
        {"kelvin_sign_is_no_letter", "\xE2\x84\xAA" "ab", "\xE2\x84\xAA" "ba"},
        {"long_s_is_no_letter", "ſab", "ſba"},
        {"replacement_character_separates", "ab\xEF\xBF\xBD" "cd", "ba\xEF\xBF\xBD" "dc"},
        {"multiplication_sign_separates", "a×b", "a×b"},
    });
}

TEST(ReversingFilters, ReverseWords)
{
    TFReverseWords filter;
    // "Hello, world!" is cut into "Hello", ", ", "world" and "!", and these are joined from the
    // last to the first. The inside of a token is untouched, so CR LF survives here, unlike in the
    // character reversal.
    ExpectRows(filter, {
        {"empty", "", ""},
        {"blanks_only", " \t ", " \t "},
        {"punctuation_moves_as_tokens", "Hello, world!", "!world, Hello"},
        {"separator_run_keeps_its_inside", "a  b", "b  a"},
        {"lines_reverse_with_the_words", "one two\rthree", "three\rtwo one"},
        {"cr_lf_moves_as_one_token", "a\r\nb", "b\r\na"},
        {"accented_words", "élan vital", "vital élan"},
        {"emoji_between_words", "ab😀cd", "cd😀ab"},
        {"greek_is_a_separator", "x αβ y", "y αβ x"},
        {"replacement_character", "a \xEF\xBF\xBD b", "b \xEF\xBF\xBD a"},
    });
}

// The token scanner of the reversers cuts a text exactly as SplitWords does,
// on texts without the look-alikes that a caseless match lets in.
TEST(ReversingFilters, WordTokensAgreeWithSplitWords)
{
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"a", "Z", "_", "7", " ", "\r", ",", "é", "É", "ß", "ẞ", "Œ", "ÿ", "Ÿ",
                                             "×", "Ð", "α", "ж", "😀", "日", "-", "ø", "Ø"};
    for (int round = 0; round < 1000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        std::vector<std::string> expected;
        StringMethods::SplitWords(text, true, expected);
        std::vector<std::string> got;
        std::string joined;
        WordTokens::ForEach(text, [&](std::string_view token, bool isWord) {
            // The token is a view, so it is copied into a string of its own for the comparison
            // after the scan.
            got.emplace_back(token);
            joined += token;
            EXPECT_EQ(isWord, StringMethods::isThisAWord(token)) << "token \"" << token << "\" of \"" << text << "\"";
        });
        ASSERT_EQ(got, expected) << "text \"" << text << "\"";
        // Equal lists alone would not show a byte that both ways of cutting had dropped; joining
        // the tokens does.
        ASSERT_EQ(joined, text);
    }
}

// Whatever the bytes, the tokens give the text back and the reversers keep
// every byte.
TEST(ReversingFilters, ArbitraryBytesAreKept)
{
    std::mt19937 random(99);
    TFReverseEachWord eachWord;
    TFReverseWords words;
    for (int round = 0; round < 500; ++round) {
        // Built with a length, so zero bytes are ordinary content and the text may be empty or
        // malformed UTF-8.
        std::string text(random() % 50, '\0');
        for (char& c : text)
            c = static_cast<char>(random());
        std::string joined;
        WordTokens::ForEach(text, [&](std::string_view token, bool) { joined += token; });
        ASSERT_EQ(joined, text);
        std::string a = eachWord.transform(text), b = words.transform(text), sortedText = text;
        // Sorted bytes are equal exactly when both texts hold the same bytes equally often. This
        // shows loss, addition or change but says nothing of the order, which the tables check.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::sort(sortedText.begin(), sortedText.end());
        ASSERT_EQ(a, sortedText);
        ASSERT_EQ(b, sortedText);
    }
}

// Reversing twice gives the text back: characters for ReverseChar on valid
// UTF-8, tokens for the two word filters on any text.
TEST(ReversingFilters, TwiceIsTheIdentity)
{
    TFReverseChar chars;
    TFReverseEachWord eachWord;
    TFReverseWords words;
    for (const std::string text : {"", "Hello, world!", "one two\rthree\r", "café 😀 ΑΣ ẞig", "  a  b  "}) {
        // This needs valid UTF-8: the stray bytes 80 C3 would turn into C3 80, which is one whole
        // character and would stay as it is the second time.
        EXPECT_EQ(chars.transform(chars.transform(text)), text);
        EXPECT_EQ(eachWord.transform(eachWord.transform(text)), text);
        EXPECT_EQ(words.transform(words.transform(text)), text);
    }
}

} // namespace
