/*
 * Checks single replace entries: ReplaceAction applied to a text, as literal text or regular
 * expression and with or without regard to case, and ReplaceActionStorage, which keeps an entry as
 * four keys of a preset's section. The cases are mostly tables in which each row builds its own
 * action, so no row depends on another. A pattern that cannot be applied has to end in an
 * AbortCleaningException, and its whole message is compared, so a change of wording has to be made
 * here too.
 */
#include "presets/ReplaceAction.h"
#include "presets/ReplaceActionStorage.h"

#include "errors/core/AbortCleaningException.h"
#include "presets/KorviaPrefs.h"
#include "presets/PresetsAlerts.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace
{
// A literal entry takes both texts as typed, so $0 or \1 in the replacement come out unchanged. A
// regular expression fills in groups written either way: "$2 at \1" turns me@home into "home at
// me".
TEST(ReplaceActionTest, Replaces)
{
    struct Row
    {
        const char* name;
        const char* find;
        const char* with;
        bool isRegEx;
        bool matchCase;
        const char* text;
        const char* expected;
    };
    // Matches are found from left to right and do not overlap: "aa" in "aaaaa" matches at 0 and 2,
    // and the last a stays, giving "bba". Inserted text is not searched again, so a to aa ends at
    // "aaaa". An empty literal find changes nothing, but a pattern may match nothing: x* on "abc"
    // matches before each letter and at the end, and the search must then step on by one character
    // or it would never finish. A line ends at a carriage return, both for ^ and for the dot.
    const std::vector<Row> rows = {
        // Literal, ignoring case.
        {"literal_ignores_case", "cat", "dog", false, false, "Cat cat CAT", "dog dog dog"},
        {"literal_full_stop_is_a_full_stop", "a.b", "X", false, false, "a.b axb A.B", "X axb X"},
        {"literal_replacement_taken_as_typed", "x", "$0 \\1 $1 \\\\ \\t .", false, false, "-x-",
         "-$0 \\1 $1 \\\\ \\t .-"},
        {"literal_find_of_metacharacters", "$1 \\d (x)", "ok", false, false, "a $1 \\d (x) b", "a ok b"},
        {"literal_accented_letters_ignore_case", "été", "summer", false, false, "Été ÉTÉ été ete",
         "summer summer summer ete"},
        {"literal_after_an_emoji", "b", "B", false, false, "😀ab😀b", "😀aB😀B"},
        {"literal_empty_find_changes_nothing", "", "x", false, false, "abc", "abc"},
        {"literal_replacement_may_be_empty", "a", "", false, false, "banana", "bnn"},
        {"literal_matches_do_not_overlap", "aa", "b", false, false, "aaaaa", "bba"},
        {"literal_replacement_holding_the_find_text", "a", "aa", false, false, "aa", "aaaa"},
        {"literal_across_line_ends", "a\rb", "-", false, false, "a\rb a\nb", "- a\nb"},
        // Literal, matching case.
        {"match_case", "cat", "dog", false, true, "Cat cat CAT", "Cat dog CAT"},
        {"match_case_parenthesised_x", "(x)", "y", false, true, "x (x) (X)", "x y (X)"},
        {"match_case_replacement_taken_as_typed", "x", "$0\\1.$", false, true, "x", "$0\\1.$"},
        {"match_case_accented_letters", "É", "E", false, true, "É é", "E é"},
        {"match_case_empty_find_changes_nothing", "", "x", false, true, "abc", "abc"},
        // Regular expressions, ignoring case.
        {"regex_ignores_case", "c.t", "dog", true, false, "Cat cot CUT", "dog dog dog"},
        {"regex_groups", "(\\w+)@(\\w+)", "$2 at \\1", true, false, "me@home", "home at me"},
        {"regex_whole_match", "\\d+", "<$0>", true, false, "a1b22", "a<1>b<22>"},
        {"regex_missing_group_gives_nothing", "(a)", "[$2]", true, false, "a", "[]"},
        {"regex_escapes_in_replacement", "b", "\\t\\\\", true, false, "abc", "a\t\\c"},
        {"regex_word_knows_accents", "\\w+", "w", true, false, "été, Ärger", "w, w"},
        {"regex_accented_letters_ignore_case", "é+", "e", true, false, "ÉéÉ", "e"},
        {"regex_lines_end_with_cr", "^", "> ", true, false, "a\rb", "> a\r> b"},
        {"regex_empty_matches_advance", "x*", "-", true, false, "abc", "-a-b-c-"},
        {"regex_dot_stops_at_line_end", "a.", "X", true, false, "a\rab", "a\rX"},
        // Regular expressions, matching case.
        {"regex_match_case", "c.t", "dog", true, true, "Cat cot CUT", "Cat dog CUT"},
        {"regex_match_case_accented", "[é]", "e", true, true, "Éé", "Ée"},
    };
    for (const auto& row : rows) {
        // Names the row in the failure message, as all rows share the same check.
        SCOPED_TRACE(row.name);
        const ReplaceAction action(row.find, row.with, row.isRegEx, row.matchCase);
        const auto result = action.performAction(row.text);
        // The bytes are shown in hex on failure, because carriage returns and accented letters are
        // hard to tell apart in plain output.
        EXPECT_EQ(result, row.expected) << FirstDifference(result, row.expected);
    }
}

TEST(ReplaceActionTest, InvalidPatternAborts)
{
    // An open group, a reversed range and a lone backslash are all invalid syntax. The flag
    // alternates so that patterns are refused with and without case matching.
    const std::vector<std::pair<const char*, bool>> rows = {{"(", false}, {"a(b", true}, {"[z-a]", false}, {"\\", true}};
    for (const auto& [find, matchCase] : rows) {
        SCOPED_TRACE(find);
        // Built outside the try block: constructing an action with a bad pattern must not throw.
        // The pattern is judged when performAction runs.
        const ReplaceAction action(find, "x", true, matchCase);
        try {
            action.performAction("some text");
            ADD_FAILURE() << "no exception";
        } catch (const AbortCleaningException& abort) {
            EXPECT_EQ(std::string(abort.what()),
                      std::string("Modify aborted.\r\rThere is a syntax error in the search pattern \"") + find
                          + "\" of the preset. Please correct it and try again.");
        }
    }
}

// \C would cut "é" in two: the preset stops with its own word, the text
// stays as it was.
TEST(ReplaceActionTest, ByteEscapeAborts)
{
    // The escape stands alone, after letters, inside a lookbehind and after a character class,
    // since it has to be refused wherever it occurs in the pattern.
    for (const char* find : {"\\C", "caf\\C", "(?<=\\C)x", "[^a]\\C+"}) {
        SCOPED_TRACE(find);
        const ReplaceAction action(find, "X", true, false);
        try {
            // The accented letters are spelled as bytes, C3 A9 for é. A hex escape takes in every
            // hex digit that follows it, so a letter from a to f placed directly after \xA9 would
            // become part of it.
            const std::string result = action.performAction("\xC3\xA9 caf\xC3\xA9");
            ADD_FAILURE() << "no exception; result " << result;
        } catch (const AbortCleaningException& abort) {
            // This message differs from the one for a syntax error: the pattern is well formed,
            // but not allowed.
            EXPECT_EQ(std::string(abort.what()),
                      std::string("Modify aborted.\r\rThe search pattern \"") + find
                          + "\" of the preset uses \\C, which is not allowed: it matches a single byte, which can be "
                            "a part of a character. Please correct it and try again.");
        }
    }
}

TEST(ReplaceActionTest, PatternTooComplexForTheTextAborts)
{
    // Every match backtracks through the run of "x" before it: each search is
    // short enough, all of them together are not. The text stays as it was.
    std::string text;
    // Makes 9000 blocks of 21 x and one z, 198,000 characters in all. No y follows any run, so the
    // first branch of the pattern tries many ways to split the x's and fails before z can match.
    for (int i = 0; i < 9000; ++i) text.append(21, 'x').push_back('z');
    for (const bool matchCase : {false, true}) {
        SCOPED_TRACE(matchCase);
        const ReplaceAction action("(x+x+)+y|z", "-", true, matchCase);
        try {
            action.performAction(text);
            ADD_FAILURE() << "no exception";
        } catch (const AbortCleaningException& abort) {
            EXPECT_EQ(std::string(abort.what()),
                      "Modify aborted.\r\rThe search pattern \"(x+x+)+y|z\" of the preset is too complex for this "
                      "text. Please simplify it and try again.");
        }
    }
    // The same pattern on a text that asks little of it is applied.
    const ReplaceAction action("(x+x+)+y|z", "-", true, false);
    // Shows that the refusal depends on the text and not on the pattern alone. Neither run of x is
    // followed by y, so only the two z's are replaced.
    EXPECT_EQ(action.performAction("xxxz xz"), "xxx- x-");
}

TEST(ReplaceActionTest, SameTextsAsLiteralNeverAbort)
{
    for (const bool matchCase : {false, true}) {
        // As a regular expression "a(b" would abort for its open group. In a literal entry the
        // bracket is an ordinary character and must not reach the pattern syntax unescaped.
        const ReplaceAction action("a(b", "x", false, matchCase);
        EXPECT_EQ(action.performAction("a(b A(B"), matchCase ? "x A(B" : "x x");
    }
}

TEST(ReplaceActionTest, DescriptiveText)
{
    struct Row
    {
        const char* name;
        ReplaceAction action;
        const char* expected;
    };
    // Quotes inside a text are shown as they are, not escaped. The flags follow after an empty
    // line, regular expression before match case, and with neither set the text ends at the
    // closing quote with no line end after it.
    const std::vector<Row> rows = {
        {"empty_entry", {"", "", false, false}, "Replace: \"\"\rwith: \"\""},
        {"neither", {"a\"b", "$1", false, false}, "Replace: \"a\"b\"\rwith: \"$1\""},
        {"match_case", {"x", "y", false, true}, "Replace: \"x\"\rwith: \"y\"\r\rMatch case"},
        {"regex", {"x", "y", true, false}, "Replace: \"x\"\rwith: \"y\"\r\rRegular Expression"},
        {"both", {"x", "y", true, true}, "Replace: \"x\"\rwith: \"y\"\r\rRegular Expression\rMatch case"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.action.getDescriptiveText(), row.expected);
    }
}

// Adds nothing to the base; it gives the storage tests a name of their own and a fresh folder for
// each.
class ReplaceActionStorageTest : public TempFolderTest
{
};

TEST_F(ReplaceActionStorageTest, StoresFourKeysAndReadsThemBack)
{
    const ReplaceActionStorage storage;
    KorviaPrefs section(folder / "Replace Presets", "P");
    // An entry with empty texts and false flags still writes its four keys; nothing is left out
    // for being empty.
    ASSERT_TRUE(storage.store("1", section, ReplaceAction("", "", false, false)));
    // Index 10 is used beside 1 because both keys begin with the same digit, and neither entry may
    // pick up the other's values.
    ASSERT_TRUE(storage.store("10", section, ReplaceAction("é(", "\\1", true, true)));
    std::vector<std::string> keys;
    for (const auto& [key, value] : section.values().entries())
        keys.push_back(key);
    // The order counts as well: keys are listed as they were stored, each being the index followed
    // by r, w, x or c.
    EXPECT_EQ(keys, (std::vector<std::string>{"1r", "1w", "1x", "1c", "10r", "10w", "10x", "10c"}));

    const auto first = storage.retrieve("1", section);
    // The cast gives null for any other kind of action, which the ASSERT below catches before the
    // pointer is used.
    const auto tenth = std::dynamic_pointer_cast<ReplaceAction>(storage.retrieve("10", section));
    ASSERT_TRUE(first && tenth);
    EXPECT_EQ(first->getDescriptiveText(), "Replace: \"\"\rwith: \"\"");
    EXPECT_EQ(tenth->replaceT, "é(");
    EXPECT_EQ(tenth->swith, "\\1");
    EXPECT_TRUE(tenth->isRegEx);
    EXPECT_TRUE(tenth->matchCase);
    section.forgetChanges();
}

// An entry with gaps is still an entry: a missing text reads as empty and a missing flag as false.
// A command whose key is missing reads as null instead.
TEST_F(ReplaceActionStorageTest, MissingKeysReadAsEmptyAndFalse)
{
    const ReplaceActionStorage storage;
    KorviaPrefs section(folder / "Replace Presets", "P");
    // The capital W is deliberate: the key is found without regard to case, so this value arrives
    // as the replacement text.
    section.setValue("0W", std::string("with"));
    section.setValue("0x", true);
    const auto entry = std::dynamic_pointer_cast<ReplaceAction>(storage.retrieve("0", section));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->replaceT, "");
    EXPECT_EQ(entry->swith, "with");
    EXPECT_TRUE(entry->isRegEx);
    EXPECT_FALSE(entry->matchCase);
    section.forgetChanges();
}

TEST_F(ReplaceActionStorageTest, TextsTheFileCannotHoldAreRefused)
{
    const ReplaceActionStorage storage;
    KorviaPrefs section(folder / "Replace Presets", "P");
    // Only the replacement holds a character that cannot be stored; the find text alone would be
    // fine.
    const ReplaceAction entry("ok", "→", false, false);
    const auto problem = storage.storeProblem(entry);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->message, "This replace entry cannot be saved.");
    // The refusal has to come before the first key is set: the section stays empty rather than
    // keeping half an entry.
    EXPECT_FALSE(storage.store("0", section, entry));
    EXPECT_TRUE(section.isEmpty());
}

TEST(ReplaceActionStorageKeys, ActionIndexOfKey)
{
    const ReplaceActionStorage storage;
    // A key counts only as a plain decimal index followed by one of the four letters, in either
    // case. A sign or a leading zero is refused, and so is an index above 2147483647, the largest
    // 32-bit value, which must not wrap round to a negative one. UboundActions lies in the same
    // section but belongs to no single action.
    const std::vector<std::pair<const char*, std::optional<std::int32_t>>> rows = {
        {"0r", 0}, {"12w", 12}, {"3X", 3}, {"7c", 7}, {"2147483647r", 2147483647},
        {"0", std::nullopt}, {"r", std::nullopt}, {"01r", std::nullopt}, {"1q", std::nullopt},
        {"-1r", std::nullopt}, {"2147483648r", std::nullopt}, {"UboundActions", std::nullopt},
    };
    for (const auto& [key, expected] : rows)
        EXPECT_EQ(storage.actionIndexOfKey(key), expected) << key;
}
} // namespace
