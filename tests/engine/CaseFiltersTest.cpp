/*
 * Checks the engine's letter-case filters in two ways. Tables of input and expected output go
 * through ExpectRows, one filter at a time. Randomly assembled texts are then run through the
 * quick searches and case mappings and through a slower reference, either a regular expression or
 * ICU, and the two must agree at each step. The random-case filter has no single right answer, so
 * its tests fix a seed or check which characters may change and how many do. The tests share no
 * state apart from the ICU map that IcuTitle opens once and keeps.
 */
#include "FilterRows.h"

#include "engine/filters/TFCapitalizeSentences.h"
#include "engine/filters/TFCapitalizeWords.h"
#include "engine/filters/TFLowercase.h"
#include "engine/filters/TFUppercase.h"
#include "engine/filters/TFrAndOMCasE.h"
#include "engine/strings/CaseMapping.h"
#include "engine/strings/AnchoredRegEx.h"
#include "engine/strings/RegEx.h"
#include "engine/strings/Utf8.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(CaseFilters, CapitalizeSentences)
{
    TFCapitalizeSentences filter;
    ExpectRows(filter, {
        {"empty", "", ""},
        {"two_sentences", "hello world. this is it", "Hello world. This is it"},
        {"all_capitals_lowered", "HELLO WORLD", "Hello world"},
        {"every_line", "one\rtwo\r\rthree", "One\rTwo\r\rThree"},
        {"blank_before_the_first_letter_of_a_line", "  one\r\ttwo", "  One\r\tTwo"},
        {"letter_right_after_full_stop", "a.b", "A.B"},
        {"question_mark", "why? because", "Why? Because"},
        {"exclamation_mark", "stop!go", "Stop!Go"},
        {"ellipsis_character", "wait… then", "Wait… Then"},
        {"vertical_bar", "left | right", "Left | Right"},
        {"run_of_marks_and_line_ends", "what?!\r\r  next", "What?!\r\r  Next"},
        {"digit_after_full_stop", "x. 1abc", "X. 1abc"},
        {"quote_after_full_stop", "x. \"abc\"", "X. \"abc\""},
        {"bracket_at_line_start", "(abc) def", "(abc) def"},
        {"accented_sentence_start", "ça va. élan", "Ça va. Élan"},
        {"accented_capitals_lowered", "ÉCOLE. ÉTÉ", "École. Été"},
        {"greek_and_cyrillic_never_raised", "αβγ. δέλτα\rмир. ДОМ", "αβγ. δέλτα\rмир. дом"},
        {"long_s_is_not_a_sentence_letter", "ſtop. ſtart", "ſtop. ſtart"},
        {"sharp_s_goes_to_full_upper_case", "ßa", "SSa"},
        {"emoji_between_sentences", "hi 😀. yo", "Hi 😀. Yo"},
        {"replacement_character", "\xEF\xBF\xBD. abc", "\xEF\xBF\xBD. Abc"},
        {"web_address_with_scheme", "go to http://example.com/a.b?c=d. then", "Go to http://example.com/a.b?c=d. Then"},
        {"www_address", "see www.example.com. next", "See www.example.com. Next"},
        {"address_letters_lowered", "visit WWW.EXAMPLE.COM now", "Visit www.example.com now"},
        {"e_mail_address", "mail joe.doe@example.org. thanks", "Mail joe.doe@example.org. Thanks"},
        {"mailto_address_keeps_its_first_letter", "mailto:a.b@c.d. ok", "mailto:a.b@c.d. Ok"},
        {"letter_right_after_an_address", "mail x@y.éte", "Mail x@y.éte"},
        {"letter_after_an_address_and_a_space", "mail x@y. éte", "Mail x@y. Éte"},
        {"two_addresses_then_a_sentence", "a@b.c x@y.z. end", "a@b.c x@y.z. End"},
    });
}

// The hand-made search for sentence starts finds what the pattern finds.
TEST(CaseFilters, SentenceStartsAgreeWithThePattern)
{
    // The pattern is built from the filter's own constant, so a change to kSentenceStart that is
    // not carried over to NextSentenceStart fails here.
    RegEx pattern(TFCapitalizeSentences::kSentenceStart);
    // Unicode case folding pairs the long s with "s" and the Kelvin sign with "k". A caseless
    // pattern could therefore accept letters that must not start a sentence.
    pattern.Options.CaseSensitive = true;
    // The seed is fixed and the values are reduced with %, not with a library distribution, so the
    // same texts come up on each platform and a failure can be repeated.
    std::mt19937 random(17);
    // The pieces mix letters, marks, many kinds of blank and broken bytes. Neighbours can also
    // join into something new: "\xC3" followed by "\x80" becomes the valid letter À.
    const std::vector<std::string> pieces = {
        "a", "Z", "é", "É", "ß", "ẞ", "Ÿ", "œ", "ſ", "\u212A", "α", "ж", "1", "_", ".", "…", "|", "?", "!", ",", " ",
        "\t", "\r", "\n", "\r\n", "\xC2\xA0", "\u2003", "\u2028", "\u3000", "\u0085", "\u180E", "\u1680", "\u205F", "\u200B", "😀", "\"", "(", "\xEF\xBF\xBD",
        "\xC3", "\x80", "word", "x. y"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Gives 0 to 29 pieces, so the empty text is tried as well.
        const int count = static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        std::size_t from = 0, matchStart = 0, matchEnd = 0, letter = 0, letterEnd = 0;
        for (;;) {
            const bool expected = pattern.Find(text, from, matchStart, matchEnd);
            const bool got = TFCapitalizeSentences::NextSentenceStart(text, from, letter, letterEnd);
            ASSERT_EQ(got, expected) << "text \"" << text << "\" from " << from;
            if (!got) break;
            // The pattern's match ends with the letter, while NextSentenceStart reports where that
            // letter begins, so its first byte has to be found from the end.
            std::size_t expectedLetter = matchEnd - 1;
            // Continuation bytes have the form 10xxxxxx and are stepped over backwards. For an "é"
            // (C3 A9) at bytes 3 and 4, matchEnd is 5: the walk begins at 4, sees A9 and stops at
            // 3.
            while ((static_cast<unsigned char>(text[expectedLetter]) & 0xC0) == 0x80)
                --expectedLetter;
            ASSERT_EQ(letter, expectedLetter) << "text \"" << text << "\" from " << from;
            ASSERT_EQ(letterEnd, matchEnd) << "text \"" << text << "\" from " << from;
            // Both searches resume at the same offset, so later rounds also compare how they
            // behave when they begin in the middle of a text.
            from = matchEnd;
        }
    }
}

// Starting the address search at the next possible place finds what a search
// from every position finds.
TEST(CaseFilters, AddressSearchAgreesWithThePattern)
{
    // One matcher serves all rounds, and Forget() is called each time the text changes. The search
    // loop further down uses it again without a Forget(), because the text is still the same.
    TFCapitalizeSentences::AddressMatcher address;
    // The same pattern is compiled twice: this one answers for one given position, the next one
    // looks for the first match from a position onwards.
    AnchoredRegEx whole(TFCapitalizeSentences::kAddress);
    RegEx everywhere(TFCapitalizeSentences::kAddress);
    std::mt19937 random(23);
    const std::vector<std::string> pieces = {
        "a", "W", "w", "www.", "WWW.", "ww", ".", ":", "@", "/", "//", "-", "_", "1", " ", "\r", "http", "mailto:",
        "ſ", "\u212A", "é", "😀", "x.org", "a@b.c", "http://x.y/z", "?", "=", "%", "#"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        // At every place, the parts give the whole pattern's match.
        address.Forget();
        // Moves by whole characters and includes the position just past the last one, where no
        // sequence length can be asked for and 1 is added merely to end the loop. The step must
        // never be 0, or the walk would stand still.
        for (std::size_t at = 0; at <= text.size(); at += at < text.size() ? Utf8::ValidSequenceLength(text, at) : 1) {
            std::size_t expectedEnd = 0, end = 0;
            const bool expected = whole.MatchAt(text, at, expectedEnd);
            ASSERT_EQ(address.MatchAt(text, at, end), expected) << "text \"" << text << "\" at " << at;
            // The end is compared only after a match; without one its value carries no meaning
            // here.
            if (expected) {
                ASSERT_EQ(end, expectedEnd) << "text \"" << text << "\" at " << at;
            }
        }
        std::size_t from = 0, s1 = 0, e1 = 0, s2 = 0, e2 = 0;
        for (;;) {
            const bool expected = everywhere.Find(text, from, s1, e1);
            const bool got = TFCapitalizeSentences::NextAddress(address, text, from, s2, e2);
            ASSERT_EQ(got, expected) << "text \"" << text << "\" from " << from;
            if (!got) break;
            ASSERT_EQ(s2, s1) << "text \"" << text << "\" from " << from;
            ASSERT_EQ(e2, e1) << "text \"" << text << "\" from " << from;
            // At this point e1 and e2 are known to be equal, so either could be used. The loop
            // moves forward only because an address is never empty.
            from = e1;
        }
    }
}

// The first character of a word takes the title form and the rest is lowered. A digit can take
// that first place, so "1st" keeps its small "s". The title form is not always the capital: "ǆ"
// becomes "ǅ", not "Ǆ". A sigma that ends a word becomes "ς".
TEST(CaseFilters, CapitalizeWords)
{
    TFCapitalizeWords filter;
    ExpectRows(filter, {
        {"empty", "", ""},
        {"words", "hello world", "Hello World"},
        {"rest_of_the_word_lowered", "HELLO wORLD", "Hello World"},
        {"apostrophe_inside_a_word", "don't stop", "Don't Stop"},
        {"typographic_apostrophe", "it’s here", "It’s Here"},
        {"quote_before_a_word", "'quoted' word", "'Quoted' Word"},
        {"word_starting_with_a_digit", "1st place", "1st Place"},
        {"hyphen_and_underscore_separate", "e-mail foo_bar", "E-Mail Foo_Bar"},
        {"lines", "one\rtwo", "One\rTwo"},
        {"accented", "élan VITAL", "Élan Vital"},
        {"sharp_s_inside", "STRASSE straße", "Strasse Straße"},
        {"digraph_gets_its_title_form", "ǆungla", "ǅungla"},
        {"greek_final_sigma", "ΟΔΟΣ ΑΣ", "Οδος Ας"},
        {"cyrillic", "мир ДОМ", "Мир Дом"},
        {"emoji_between_words", "😀abc 😀def", "😀Abc 😀Def"},
        {"cjk_unchanged", "日本語 abc", "日本語 Abc"},
        {"replacement_character", "\xEF\xBF\xBD" "abc", "\xEF\xBF\xBD" "Abc"},
    });
}

// A word title-cased by ICU alone, as one title-casing unit.
std::string IcuTitle(const std::string& word)
{
    // Lets unique_ptr release the map through ICU's own close function instead of delete.
    struct Closer
    {
        void operator()(UCaseMap* map) const { ucasemap_close(map); }
    };
    // The map is opened on the first call and reused, which matters as thousands of words pass
    // through. U_TITLECASE_WHOLE_STRING makes ICU treat its input as one unit; otherwise it would
    // look for word boundaries itself and could cut differently from the rule under test.
    static const std::unique_ptr<UCaseMap, Closer> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, Closer>(ucasemap_open("", U_TITLECASE_WHOLE_STRING, &status));
    }();
    // Case mapping can lengthen UTF-8 text up to three times, so the buffer is sized for that and
    // then cut to the length ICU returns.
    std::string out(word.size() * 3 + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToTitle(map.get(), out.data(), static_cast<int32_t>(out.size()), word.data(),
                                           static_cast<int32_t>(word.size()), &status);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The byte loop for ASCII and the general path agree with a plain version of
// the title rule: every word, as the rule cuts it, title-cased by ICU alone.
TEST(CaseFilters, TitleAgreesWithAPlainVersion)
{
    // Works in two passes: the first decodes the text into characters and their byte offsets, the
    // second cuts words and passes each to IcuTitle. Broken bytes never count as word characters,
    // so ICU is given only well-formed words.
    auto reference = [&](const std::string& text) {
        std::vector<char32_t> cps;
        std::vector<std::size_t> at;
        for (std::size_t pos = 0; pos < text.size();) {
            at.push_back(pos);
            const std::size_t before = pos;
            // Decode moves pos forward, hence the saved start. It gives U+FFFD for a real
            // replacement character and for a broken byte alike, and only the bytes at the saved
            // start tell them apart.
            char32_t c = Utf8::Decode(text, pos);
            // A byte that is not UTF-8 is no character of any kind.
            if (c == 0xFFFD && text.compare(before, 3, "\xEF\xBF\xBD") != 0) c = 0xFFFFFFFF;
            cps.push_back(c);
        }
        // One extra offset closes the list, so at[k + 1] is valid for the last character too. "é."
        // gives 0, 2, 3.
        at.push_back(text.size());
        auto isLetter = [](char32_t c) { return c != 0xFFFFFFFF && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; };
        // Marks and decimal digits belong to a word but are not letters. The difference matters
        // for apostrophes, which join only two letters.
        auto isWord = [&](char32_t c) {
            return c != 0xFFFFFFFF && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
        };
        std::string out;
        for (std::size_t k = 0; k < cps.size();) {
            if (!isWord(cps[k])) {
                // Copies the original bytes, not the decoded character, so broken bytes come out
                // as they went in.
                out += text.substr(at[k], at[k + 1] - at[k]);
                ++k;
                continue;
            }
            const std::size_t start = k;
            bool lastWasLetter = false;
            // An apostrophe stays in the word only between two letters. In "'don't'" the first
            // quote is copied as it is, the inner one joins "n" and "t", and the last one ends the
            // word because nothing follows. After a digit or a combining mark an apostrophe also
            // ends the word.
            while (k < cps.size()) {
                if (isWord(cps[k])) {
                    lastWasLetter = isLetter(cps[k]);
                    ++k;
                } else if ((cps[k] == U'\'' || cps[k] == 0x2019) && lastWasLetter && k + 1 < cps.size() &&
                           isLetter(cps[k + 1])) {
                    lastWasLetter = false;
                    ++k;
                } else {
                    break;
                }
            }
            out += IcuTitle(text.substr(at[start], at[k] - at[start]));
        }
        return out;
    };
    std::mt19937 random(29);
    const std::vector<std::string> pieces = {"a", "B", "word", "WORD", "don't", "'", "’", " ", "\r", ".", "1st", "_",
                                             "é", "É", "ß", "ǆ", "ΣΑΣ", "σ", "😀", "日本", "\xCC\x81", "-", "x'é",
                                             "\xC3", "\xFF", "l’été", std::string(40, 'q')};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        ASSERT_EQ(CaseMapping::Title(text), reference(text)) << "text \"" << text << "\"";
    }
}

// A word of letters of one and two bytes is title-cased through tables: for
// every such letter first and inside a word, the result is ICU's.
TEST(CaseFilters, TitleOfShortLettersAgreesWithIcu)
{
    // U+0080 to U+07FF are exactly the characters that take two bytes in UTF-8.
    for (char32_t c = 0x80; c < 0x800; ++c) {
        if ((U_GET_GC_MASK(c) & U_GC_L_MASK) == 0) continue;
        std::string letter;
        Utf8::Append(letter, c);
        // Puts the letter first, between ASCII capitals, doubled before "É", alone, after a digit
        // and after U+02B9, a modifier letter. The last two show what happens when something else
        // holds the first place.
        const std::string words[] = {letter + "ab", "B" + letter + "C", letter + letter + "\xC3\x89",
                                     letter,        "1" + letter,        "\xCA\xB9" + letter};
        for (const std::string& word : words)
            ASSERT_EQ(CaseMapping::Title("x " + word + " y"), "X " + IcuTitle(word) + " Y")
                << std::hex << static_cast<unsigned>(c);
    }
}

// Uses full mappings, so the text may grow: "ß" becomes "SS". The digraph goes to "Ǆ" here, unlike
// the title form in CapitalizeWords.
TEST(CaseFilters, Uppercase)
{
    TFUppercase filter;
    ExpectRows(filter, {
        {"empty", "", ""},
        {"ascii", "hello, World!", "HELLO, WORLD!"},
        {"no_letters_unchanged", "123 !? \r\t", "123 !? \r\t"},
        {"accented", "émile à", "ÉMILE À"},
        {"sharp_s", "straße", "STRASSE"},
        {"digraph", "ǆ", "Ǆ"},
        {"greek_and_cyrillic", "δρόμος мир", "ΔΡΌΜΟΣ МИР"},
        {"emoji_and_cjk_unchanged", "a😀日b", "A😀日B"},
        {"deseret_outside_the_bmp", "𐐨", "𐐀"},
        {"replacement_character", "a\xEF\xBF\xBD" "b", "A\xEF\xBF\xBD" "B"},
    });
}

// A capital sigma has two small forms, and its neighbours decide: "ς" at the end of a word, also
// before a full stop, and "σ" elsewhere.
TEST(CaseFilters, Lowercase)
{
    TFLowercase filter;
    ExpectRows(filter, {
        {"empty", "", ""},
        {"ascii", "HELLO, World!", "hello, world!"},
        {"no_letters_unchanged", "123 !? \r\t", "123 !? \r\t"},
        {"accented", "ÉMILE À", "émile à"},
        {"final_sigma", "ΟΔΟΣ ΑΣ.", "οδος ας."},
        {"sigma_inside_a_word", "ΣΟΦΙΑ", "σοφια"},
        {"cyrillic", "МИР", "мир"},
        {"emoji_and_cjk_unchanged", "A😀日B", "a😀日b"},
        {"deseret_outside_the_bmp", "𐐀", "𐐨"},
        {"replacement_character", "A\xEF\xBF\xBD" "B", "a\xEF\xBF\xBD" "b"},
    });
}

// The table path for ASCII words gives what ICU gives for the whole text.
TEST(CaseFilters, UpperAndLowerAgreeWithIcuOnTheWholeText)
{
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", 0, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    auto icu = [&](const std::string& text, bool upper) {
        std::string out(text.size() * 3 + 16, '\0');
        UErrorCode st = U_ZERO_ERROR;
        // Lengths are passed explicitly, so a text that contains a zero byte, which randomSmall
        // can produce, is mapped to its end.
        const int32_t n = upper ? ucasemap_utf8ToUpper(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                                       static_cast<int32_t>(text.size()), &st)
                                : ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                                       static_cast<int32_t>(text.size()), &st);
        // An EXPECT is needed because a gtest ASSERT returns without a value and does not compile
        // in a lambda that returns a string.
        EXPECT_TRUE(U_SUCCESS(st));
        out.resize(static_cast<std::size_t>(n));
        return out;
    };
    std::mt19937 random(3);
    // Apostrophes and combining marks are here because the sigma rule looks past them: in "ΑΣ'a"
    // the sigma is not final, since a letter follows the apostrophe. Cut-short sequences of two,
    // three and four bytes are mixed in as well.
    const std::vector<std::string> pieces = {"a", "Q", " ", "\r", "\n", ".", "'", "Σ", "σ", "ς", "Α", "ΐ", "ß", "ŉ",
                                             "İ", "é", "😀", "日", "\xCC\x81", "\xE2\x80\x99", "word", "WORDS",
                                             "\xEF\xBF\xBD", std::string(70, 'x'), "ﬀ", "ⅰ", "Ⰰ", "ẞ", "\xC3",
                                             "\xE2\x82", "\xFF", "𐐨", "\xF0\x9F"};
    // Besides the pieces, any character of one or two bytes: those are the
    // ones the tables map.
    auto randomSmall = [&] {
        const auto c = static_cast<char32_t>(random() % 0x800);
        std::string s;
        Utf8::Append(s, c);
        return s;
    };
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            text += random() % 3 == 0 ? randomSmall() : pieces[random() % pieces.size()];
        ASSERT_EQ(CaseMapping::Upper(text), icu(text, true)) << "text \"" << text << "\"";
        ASSERT_EQ(CaseMapping::Lower(text), icu(text, false)) << "text \"" << text << "\"";
    }
    // Every character of one or two bytes alone and inside a word.
    for (char32_t c = 1; c < 0x800; ++c) {
        std::string one;
        Utf8::Append(one, c);
        // The sigma texts test context in both directions. "aΣ" must end in "ς" because a cased
        // letter comes before it, while "1Σ" must end in "σ".
        for (const std::string& text : {one, "x" + one + "é", "Σ" + one, one + "Σ"}) {
            ASSERT_EQ(CaseMapping::Upper(text), icu(text, true)) << "U+" << std::hex << static_cast<unsigned>(c);
            ASSERT_EQ(CaseMapping::Lower(text), icu(text, false)) << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
}

// Upper, lower and title case never drop bytes that are not UTF-8.
TEST(CaseFilters, MalformedBytesAreKept)
{
    // The literal is split because "\xC3A" would be read as one longer hex escape. Broken bytes
    // also separate words, so in title case the "y" after \x80 is raised.
    const std::string text = "ab\xC3" "A z\x80y \xFF";
    EXPECT_EQ(CaseMapping::Upper(text), "AB\xC3" "A Z\x80Y \xFF");
    EXPECT_EQ(CaseMapping::Lower(text), "ab\xC3" "a z\x80y \xFF");
    EXPECT_EQ(CaseMapping::Title(text), "Ab\xC3" "A Z\x80Y \xFF");
}

TEST(CaseFilters, CaseFiltersAreIdempotent)
{
    TFCapitalizeSentences sentences;
    TFCapitalizeWords words;
    TFUppercase upper;
    TFLowercase lower;
    for (const std::string text : {"hello world. this is it", "ΟΔΟΣ ΑΣ straße don't", "see www.example.com. next\rline"}) {
        // The list type is spelled out because the four pointers have different types and nothing
        // could be deduced from them.
        for (TextFilter* f : std::initializer_list<TextFilter*>{&sentences, &words, &upper, &lower}) {
            const std::string once = f->transform(text);
            EXPECT_EQ(f->transform(once), once) << f->getId() << " on \"" << text << "\"";
        }
    }
}

// ------------------------------------------------------------ random case

std::u32string Decode(const std::string& text)
{
    // Turns text into one element per character, so that input and output can be compared by index
    // whatever their byte lengths.
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size())
        out.push_back(Utf8::Decode(text, pos));
    return out;
}

TEST(CaseFilters, RandomCaseLetterList)
{
    TFrAndOMCasE filter;
    // Pins the size of the list, so adding or removing a letter means changing this number on
    // purpose.
    EXPECT_EQ(TFrAndOMCasE::kLetters.size(), 117u);
    struct Row
    {
        const char* name;
        char32_t c;
        bool member;
    };
    // The signs marked false near the end have case partners among ordinary letters: the Kelvin
    // sign lowers to "k", the long s raises to "S" and U+0130 lowers to "i". Treating them as
    // members would let a run replace them for good.
    const std::vector<Row> rows = {
        {"a", U'a', true}, {"capital_z", U'Z', true}, {"e_acute", U'é', true}, {"capital_e_acute", U'É', true},
        {"dotless_i", U'ı', true}, {"kra", U'ĸ', true}, {"s_comma", U'ș', true}, {"capital_s_comma", U'Ș', true},
        {"capital_y_diaeresis", U'Ÿ', true}, {"sharp_s_is_not_listed", U'ß', false}, {"digit", U'7', false},
        {"greek", U'α', false}, {"cyrillic", U'ж', false}, {"kelvin_sign", U'\u212A', false},
        {"angstrom_sign", U'\u212B', false}, {"long_s", U'ſ', false}, {"capital_i_dot", U'\u0130', false},
        {"emoji", U'😀', false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(filter.isRandomCaseLetter(row.c), row.member) << row.name;
}

TEST(CaseFilters, RandomCaseChangesOnlyItsLetters)
{
    TFrAndOMCasE filter;
    filter.setSeed(12345);
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "The quick brown fox, ÉLAN ĸŉ Łódź ș 123 αβγ ДОМ \u212A ſ ß 😀 \xEF\xBF\xBD\r";
    const std::u32string in = Decode(text);
    const std::u32string out = Decode(filter.transform(text));
    // Must stop the test on a mismatch, as the loop below indexes both strings by the input's
    // length.
    ASSERT_EQ(in.size(), out.size());
    int changed = 0, letters = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (!filter.isRandomCaseLetter(in[i])) {
            EXPECT_EQ(out[i], in[i]) << "character " << i;
            continue;
        }
        ++letters;
        // These are the one-to-one mappings, so "ĸ", which has no capital, maps to itself both
        // ways. It counts as a letter but can never count as changed.
        const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(in[i])));
        const auto upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(in[i])));
        EXPECT_TRUE(out[i] == lower || out[i] == upper) << "character " << i;
        changed += out[i] != in[i];
    }
    // A fair coin per letter: far from all or nothing.
    EXPECT_GT(changed, letters / 4);
    // Integer arithmetic sets the limits: for 500 letters, changed must lie above 125 and below
    // 375.
    EXPECT_LT(changed, letters * 3 / 4);
}

TEST(CaseFilters, RandomCaseSeedAndRuns)
{
    TFrAndOMCasE filter;
    const std::string text(2000, 'a');
    filter.setSeed(42);
    const std::string first = filter.transform(text);
    // The seed is set once but two runs must match, so each run has to start again from the seed
    // and not continue the earlier sequence.
    EXPECT_EQ(filter.transform(text), first) << "the same seed gives the same letters";
    filter.setSeed(std::nullopt);
    // Two independent runs over 2000 letters would be equal with a chance of 1 in 2 to the power
    // 2000, so chance does not make this fail.
    EXPECT_NE(filter.transform(text), filter.transform(text)) << "two runs without a seed differ";
}

TEST(CaseFilters, RandomCaseRows)
{
    TFrAndOMCasE filter;
    filter.setSeed(1);
    // In each row the expected text equals the input, so the result does not depend on the seed.
    // The overlong bytes C1 81 would give "A" if decoded loosely, and a loose decoder would then
    // change them.
    ExpectRows(filter, {
        {"empty", "", ""},
        {"no_letters", "123 !?\r\t😀 αβ \xEF\xBF\xBD", "123 !?\r\t😀 αβ \xEF\xBF\xBD"},
        {"look_alikes_stay", "\u212A ſ \u212B", "\u212A ſ \u212B"},
        // The forward walk takes a lead byte with the byte after it, so the
        // "A" inside a cut-short sequence is not a letter of its own.
        {"cut_short_sequence", "\xC3" "A", "\xC3" "A"},
        {"overlong_form_is_no_letter", "\xC1\x81", "\xC1\x81"},
    });
}

} // namespace
