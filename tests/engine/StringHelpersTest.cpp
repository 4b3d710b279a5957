// The shared string helpers: placeholders, numbers, counting, escaping,
// positions, the placeholder digest, the date and time forms and names
// shown in messages.

#include "engine/strings/CaseFold.h"
#include "engine/Globals.h"
#include "engine/strings/MD5.h"
#include "engine/strings/StringMethods.h"
#include "engine/strings/Utf8.h"

#include "EngineTestSupport.h"

#include <vector>

namespace {

// The values are put in one after another, each into the text the step before left. With "%1!" and
// the values "[%2]" and "z", the first step gives "[%2]!" and the second finds %2 inside the
// inserted value, giving "[z]!".
TEST(FormatString, FillsTheFirstOccurrenceOfEachPlaceholder)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::vector<std::string> values;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"two_values", "%1 of %2", {"3", "7"}, "3 of 7"},
        {"second_occurrence_stays", "%1 and %1", {"x"}, "x and %1"},
        {"no_placeholder", "plain", {"a", "b"}, "plain"},
        {"placeholder_without_value_stays", "%1 %2", {"a"}, "a %2"},
        {"value_holding_next_placeholder", "%1!", {"[%2]", "z"}, "[z]!"},
        {"empty_text", "", {"a"}, ""},
    };
    for (const auto& r : rows)
        ExpectSameText(r.name, Globals::FormatString(r.text, r.values), r.expected);
    // The values may also be passed one by one, with literals and std::string mixed.
    EXPECT_EQ(Globals::FormatString("%1-%2", "a", std::string("b")), "a-b");
}

// Blanks before the number are skipped and text after it is ignored. A fraction rounds to the
// nearest whole number with halves going away from zero, so 2.5 gives 3 and -2.5 gives -3. Numbers
// beyond 32 bits stop at the nearest limit, and text without digits gives 0.
TEST(CInt, ReadsTheNumberAtTheStart)
{
    struct Row
    {
        const char* text;
        std::int32_t expected;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648 by itself does not fit a
    // 32-bit int.
    const std::vector<Row> rows = {
        {"42", 42},        {"42abc", 42},   {"", 0},          {"abc", 0},         {"  7", 7},
        {"-12", -12},      {"+5", 5},       {"2.5", 3},       {"-2.5", -3},       {"2.4x", 2},
        {"99999999999", 2147483647},        {"-99999999999", -2147483647 - 1}, {".", 0}, {"-", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Globals::CInt(r.text), r.expected) << "text \"" << r.text << "\"";
}

// The flag leaves out a match that is one digit long: of "a", "1", "22" and "b" only "1" drops
// out, so 4 becomes 3.
TEST(CountOccurrences, SkipsSingleDigitsWhenAsked)
{
    RegEx words("\\w+");
    EXPECT_EQ(StringMethods::CountOccurrences("a 1 22 b", words, true), 3);
    EXPECT_EQ(StringMethods::CountOccurrences("a 1 22 b", words, false), 4);
    EXPECT_EQ(StringMethods::CountOccurrences("", words, false), 0);
    // A pattern that can match nothing must still move forward: it matches before a, b and c and
    // once at the end, which makes 4.
    RegEx empty("x*");
    EXPECT_EQ(StringMethods::CountOccurrences("abc", empty, false), 4);
}

// The pattern is made outside EXPECT_THROW, so a bad one must be accepted at construction and fail
// only when it is used.
TEST(CountOccurrences, InvalidPatternFailsThroughTheGuard)
{
    RegEx bad("(");
    EXPECT_THROW(StringMethods::CountOccurrences("abc", bad, false), ErrorException);
}

// Both quote characters are escaped along with the pattern characters, while "-", "/", "#", the
// space and non-ASCII bytes pass through unchanged.
TEST(EscapeString, EscapesPatternCharactersOnly)
{
    EXPECT_EQ(StringMethods::escapeString("f(x).y"), "f\\(x\\)\\.y");
    EXPECT_EQ(StringMethods::escapeString("\\.+*?^${}()[]|'\""),
              "\\\\\\.\\+\\*\\?\\^\\$\\{\\}\\(\\)\\[\\]\\|\\'\\\"");
    EXPECT_EQ(StringMethods::escapeString("a-b/c#d \xC3\xA9"), "a-b/c#d \xC3\xA9");
}

// One escaped form has to serve on both sides of a replacement. Literals such as "$5" and "\n"
// would otherwise mean a group or a line end when inserted.
TEST(EscapeString, MatchesAndInsertsTheTextLiterally)
{
    const std::vector<std::string> literals = {"f(x).y", "1+1=2?", "$5 [a|b] ^_^", "\\n", "'quoted' \"too\"",
                                               "{3}*"};
    for (const auto& literal : literals) {
        RegEx re(StringMethods::escapeString(literal));
        re.Options.CaseSensitive = true;
        re.ReplacementPattern = StringMethods::escapeString(literal);
        // The angle brackets make the literal a part of a longer text, so the match must find its
        // exact limits, and replacing it with itself must give back the whole subject.
        const std::string subject = "<" + literal + ">";
        auto m = re.Search(subject);
        ASSERT_TRUE(m) << literal;
        EXPECT_EQ(m->SubExpressionString(0), literal);
        EXPECT_EQ(re.Replace(subject), subject) << literal;
    }
}

// The vector is carried through all three calls on purpose: matches are replaced and not added to,
// so the second call ends with exactly 12.
TEST(FindAllMatches, CollectsEveryMatchInOrder)
{
    RegEx re("[0-9]+");
    std::vector<RegExMatch> matches;
    StringMethods::FindAllMatches(re, "none here", 0, matches);
    EXPECT_TRUE(matches.empty());
    StringMethods::FindAllMatches(re, "1 2 3 4 5 6 7 8 9 10 11 12", 0, matches);
    ASSERT_EQ(matches.size(), 12u);
    for (std::size_t i = 0; i < matches.size(); ++i)
        EXPECT_EQ(matches[i].SubExpressionString(0), std::to_string(i + 1));
    RegEx bad("[");
    // A bad pattern does not throw here, unlike in CountOccurrences. The 12 matches from the call
    // before must be gone, or a caller would take them for results.
    StringMethods::FindAllMatches(bad, "text", 0, matches);
    EXPECT_TRUE(matches.empty());
}

// SubExpressionStartB counts bytes from 0 and SubExpressionStart counts characters from 1. Before
// the b stand 2 + 4 + 1 = 7 bytes but only three characters, hence 7 and 4. Since positions begin
// at 1, 0 is free to mean that there is no such group.
TEST(SubExpressionStart, CountsCharactersFromOne)
{
    RegEx re("(b)");
    // The literal is split because a hex escape takes in all hex digits that follow it, and a and
    // b are hex digits.
    const std::string text = "\xC3\xA9\xF0\x9F\x98\x80" "ab";
    auto m = re.Search(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubExpressionStartB(1), 7);
    EXPECT_EQ(StringMethods::SubExpressionStart(*m, 1, text), 4);
    EXPECT_EQ(StringMethods::SubExpressionStart(*m, 5, text), 0);
}

// start counts characters from 1, so start 3 with length 2 takes "cd" out of "abcdef". A length of
// 0 inserts before start, a length past the end stops at the end, and a start one past the last
// character appends.
TEST(SetString, ReplacesARangeOfCharacters)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::int64_t start, length;
        std::string replacement, expected;
    };
    const std::vector<Row> rows = {
        {"middle", "abcdef", 3, 2, "XY", "abXYef"},
        {"insert", "abcdef", 3, 0, "-", "ab-cdef"},
        {"multibyte", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, 1, "e", "\xC3\xA9" "e\xC3\xA9"},
        {"past_the_end", "abc", 3, 10, "Z", "abZ"},
        {"append", "abc", 4, 0, "d", "abcd"},
    };
    // The row is copied, not bound by reference, because SetString changes its first argument in
    // place and the rows are const.
    for (auto r : rows) {
        StringMethods::SetString(r.text, r.start, r.length, r.replacement);
        ExpectSameText(r.name, r.text, r.expected);
    }
}

TEST(Spaces, MakesRunsOfSpaces)
{
    EXPECT_EQ(StringMethods::Spaces(0), "");
    EXPECT_EQ(StringMethods::Spaces(-3), "");
    EXPECT_EQ(StringMethods::Spaces(4), "    ");
}

// Being a letter in Unicode is not enough: é, É and ß count, but Greek alpha does not. The Kelvin
// sign is a trap for caseless patterns, since it folds to a plain k and could slip in through a
// range such as a-z.
TEST(IsThisAWord, TellsWordTokensBySpelling)
{
    struct Row
    {
        const char* token;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"_x", true},   {"9lives", true},  {"Apple", true},  {"apple", true},    {"-dash", false},
        {" ", false},   {"", false},       {"\xC3\xA9t\xC3\xA9", true},           {"\xC3\x89T\xC3\x89", true},
        {"\xC3\x9F", true},                {"\xCE\xB1", false} /* Greek alpha */, {"\xE2\x84\xAA", false} /* Kelvin sign */,
    };
    for (const auto& r : rows)
        EXPECT_EQ(StringMethods::isThisAWord(r.token), r.expected) << "token \"" << r.token << "\"";
}

TEST(MD5, MatchesTheReferenceDigests)
{
    auto hex = [](std::string_view text) {
        std::string out;
        for (auto b : MD5Digest(text)) {
            static const char* d = "0123456789abcdef";
            out += d[b >> 4];
            out += d[b & 15];
        }
        return out;
    };
    EXPECT_EQ(hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // MD5 works on 64-byte blocks and adds a marker byte and an 8-byte length. At 56 bytes these
    // no longer fit in the first block, and at 64 the text fills a block exactly, so both lengths
    // need a second one.
    EXPECT_EQ(hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

// The digits 0 to 9 stay, and the hex letters a to f become o to t in order, so d is written as r.
// The two halves of each byte are also swapped against the usual hex form.
TEST(MD5hex, WritesLowHalfFirstWithLettersOToT)
{
    // MD5("") begins d4 1d: low 4 then high d ("r"), low d ("r") then high 1.
    const std::string key = StringMethods::MD5hex("");
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.substr(0, 4), "4rr1");
    for (char c : key)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'o' && c <= 't')) << key;
}

// The text itself depends on the moment of the run, so only its presence is checked. A format
// number outside the known range gives an empty string, not an error.
TEST(DateAndTime, KnownFormsAreNonEmptyOthersEmpty)
{
    for (int n : {0, 1, 2})
        EXPECT_FALSE(StringMethods::getDateWithNthFormat(n).empty()) << n;
    for (int n : {0, 1})
        EXPECT_FALSE(StringMethods::getTimeWithNthFormat(n).empty()) << n;
    EXPECT_EQ(StringMethods::getDateWithNthFormat(3), "");
    EXPECT_EQ(StringMethods::getDateWithNthFormat(-1), "");
    EXPECT_EQ(StringMethods::getTimeWithNthFormat(2), "");
}

TEST(MyEndOfLine, IsTheEnginesLineEnd)
{
    EXPECT_EQ(StringMethods::myEndOfLine(), Globals::cr);
}

// All callers get the same object, so an option changed through one reference is changed for
// everyone. The values checked here are those left by whatever ran earlier in the process.
TEST(SharedRegEx, IsMadeOnceWithReplaceAllOn)
{
    RegEx& a = Globals::getRegEx();
    RegEx& b = Globals::getRegEx();
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(a.Options.ReplaceAllMatches);
    EXPECT_FALSE(a.Options.CaseSensitive);
    EXPECT_FALSE(a.Options.DotMatchAll);
}

} // namespace

// One case folding serves the engine's comparisons and the preset files' keys:
// two texts have the same folded form exactly when they compare equal.
TEST(CaseFold, FoldedFormsAgreeWithEqual)
{
    struct Row {
        const char* name;
        std::string a, b;
        bool equal;
    };
    // Simple folding maps one character to one character, so ß never becomes "ss" and does not
    // equal "SS".
    const Row rows[] = {
        {"ascii_case", "Notes", "NOTES", true},
        {"accented_case", "\xC3\x89glise", "\xC3\xA9GLISE", true},
        {"sharp_s_is_simple_folding", "stra\xC3\x9F" "e", "STRASSE", false},
        {"different_words", "Notes", "Note", false},
        {"empty", "", "", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CaseFold::Equal(row.a, row.b), row.equal) << row.name;
        EXPECT_EQ(CaseFold::Fold(row.a) == CaseFold::Fold(row.b), row.equal) << row.name;
    }
    // A damaged byte folds to itself: two damaged names never share a key.
    EXPECT_EQ(CaseFold::Fold("A\xFF"), "a\xFF");
    // Were both bad bytes replaced by one common character, these two names would fold to the same
    // key.
    EXPECT_NE(CaseFold::Fold("A\xFF"), CaseFold::Fold("A\xFE"));
}

// The hash that duplicate removal files lines under agrees with Equal: texts
// equal apart from case (of any length, so that the eight-byte steps meet the
// characters at every offset) hash alike; different texts hash apart.
TEST(CaseFold, HashAgreesWithEqual)
{
    // Some pairs differ in byte length: k is one byte and the Kelvin sign three, s is one and the
    // long s two, so equal texts can have their later characters at different offsets. "@", "[",
    // "`" and "{" sit next to the ASCII letter ranges; "@" and "`", like "[" and "{", differ only
    // in bit 0x20, so a hash that set this bit for every byte would mix them up.
    static const std::vector<std::pair<std::string, std::string>> letters = {
        {"a", "A"}, {"z", "Z"}, {"k", "\xE2\x84\xAA"}, {"s", "\xC5\xBF"}, {"\xC3\xA9", "\xC3\x89"},
        {"\xCF\x83", "\xCE\xA3"}, {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"}, {"1", "1"}, {" ", " "}, {"@", "@"},
        {"[", "["}, {"`", "`"}, {"{", "{"}, {"\xE6\x97\xA5", "\xE6\x97\xA5"}};
    // The fixed seed and the plain remainders, with no library distribution, give the same texts
    // on every run and platform, so a failure can be repeated.
    std::mt19937 random(59);
    std::vector<std::size_t> hashes;
    std::vector<std::string> texts;
    for (int round = 0; round < 4000; ++round) {
        std::string a, b;
        // A text has 0 to 39 characters. a and b choose the case of each letter independently,
        // which keeps them equal apart from case.
        for (std::size_t k = random() % 40; k > 0; --k) {
            const auto& [lower, upper] = letters[random() % letters.size()];
            a += random() % 2 ? lower : upper;
            b += random() % 2 ? lower : upper;
        }
        ASSERT_TRUE(CaseFold::Equal(a, b)) << a << " / " << b;
        ASSERT_EQ(CaseFold::Hash(a), CaseFold::Hash(b)) << a << " / " << b;
        texts.push_back(CaseFold::Fold(a));
        hashes.push_back(CaseFold::Hash(a));
    }
    // Different folded texts: no two of these share a hash.
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i] != texts[j]) {
                // Texts do repeat, the empty one about 100 times in 4000 rounds, so only pairs
                // with different folded forms must have different hashes.
                ASSERT_NE(hashes[i], hashes[j]) << texts[i] << " / " << texts[j];
            }
}

// A name from outside shows quoted, and nothing of it can pass for the
// words around it: no line starts inside it, no quote ends it, nothing
// reorders or hides what follows; every other character shows as itself.
TEST(QuotedName, ShowsANameSoThatItCannotPassForTheMessage)
{
    const struct
    {
        const char* name;
        std::string input;
        std::string expected;
    } rows[] = {
        {"plain_path", "/home/a/notes.txt", "\"/home/a/notes.txt\""},
        {"accents_and_emoji_kept", "/tmp/caf\xC3\xA9 \xF0\x9F\x98\x80.txt", "\"/tmp/caf\xC3\xA9 \xF0\x9F\x98\x80.txt\""},
        {"new_lines", "/tmp/a\nNothing was lost. All is fine\n.txt",
         "\"/tmp/a\\nNothing was lost. All is fine\\n.txt\""},
        {"carriage_return_and_tab", "a\r\tb", "\"a\\r\\tb\""},
        {"quote_and_backslash", "a\" kept in \"b\\", "\"a\\\" kept in \\\"b\\\\\""},
        {"other_controls", std::string("a\0b\x1B\x7F", 5), "\"a\\x00b\\x1B\\x7F\""},
        {"c1_next_line", "a\xC2\x85" "b", "\"a\\u0085b\""},
        {"line_and_paragraph_separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "\"a\\u2028b\\u2029\""},
        {"right_to_left_override", "txt.\xE2\x80\xAEgnp", "\"txt.\\u202Egnp\""},
        {"isolates_and_zero_width", "\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8B", "\"\\u2066x\\u2069\\u200B\""},
        {"byte_order_mark", "\xEF\xBB\xBFname", "\"\\uFEFFname\""},
        {"invalid_bytes", "a\xFF\xC3(b\xE2\x82", "\"a\\xFF\\xC3(b\\xE2\\x82\""},
        {"empty", "", "\"\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shown = Utf8::QuotedName(row.input);
        EXPECT_EQ(shown, row.expected);
        EXPECT_TRUE(Utf8::IsValid(shown));
        // The length 3 is needed because the set contains a zero byte, at which a plain C string
        // would end.
        EXPECT_EQ(shown.find_first_of(std::string("\n\r\0", 3)), std::string::npos);
    }
}
