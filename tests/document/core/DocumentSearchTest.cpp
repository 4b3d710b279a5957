// The search of a document window and quick replace's Apply: how the find
// text becomes a pattern, where Find Next and Find Previous land (in
// characters, wrap-around included), replacing one match and every match.

#include "document/core/DocumentSearch.h"
#include "document/core/QuickReplace.h"
#include "engine/strings/StringMethods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Status = DocumentSearch::FindResult::Status;

// A character outside the Basic Multilingual Plane (four bytes, two UTF-16
// units, one character) and two accented letters (two bytes each).
const std::string kEmoji = "\xF0\x9F\x98\x80";
// This is one character in two bytes. Beside ASCII text it makes byte offsets and character
// offsets drift apart, so a position counted in bytes shows up as a wrong number in the rows
// below.
const std::string kEAcute = "\xC3\xA9";
// The upper-case partner of kEAcute. The caseless rows match the two only if case folding reaches
// beyond ASCII, and the case-sensitive rows need them to stay different.
const std::string kCapitalEAcute = "\xC3\x89";

// 40 letters a and a b: "(a+)+$" tries every way to split the a's.
const std::string kCatastrophic = std::string(40, 'a') + "b";

// One call of getInitedSearch: the two texts and three flags that go in, then the two strings that
// must come out.
struct InitCase
{
    const char* name;
    std::string find;
    std::string replace;
    bool matchCase;
    bool isRegEx;
    bool wholeWords;
    std::string pattern;
    std::string replacement;
};

// In literal mode both texts are escaped, and whole words then puts \b on either side: "a.b"
// becomes a\.b and then \ba\.b\b. In regular expression mode both texts pass through unchanged and
// the whole-words flag has no effect.
TEST(DocumentSearch, GetInitedSearchBuildsThePattern)
{
    // Escaping the replacement matters too: without it, "x$1" typed as plain text would be read as
    // a group reference. Quotes are escaped although they mean nothing special in a pattern. The
    // comparison is on the exact string, so a change to the set of escaped characters fails here
    // even where matching would stay the same.
    const std::vector<InitCase> rows = {
        {"literal_escaped", "a.b", "x$1", false, false, false, "a\\.b", "x\\$1"},
        {"literal_every_special", "\\.+*?^$", "()", false, false, false, "\\\\\\.\\+\\*\\?\\^\\$", "\\(\\)"},
        {"literal_brackets_quotes", "{}[]|'\"", "", false, false, false, "\\{\\}\\[\\]\\|\\'\\\"", ""},
        {"whole_words", "cat", "dog", false, false, true, "\\bcat\\b", "dog"},
        {"whole_words_escaped", "a.b", "", false, false, true, "\\ba\\.b\\b", ""},
        {"regex_as_typed", "a.b", "x$1", false, true, false, "a.b", "x$1"},
        {"regex_ignores_whole_words", "a.b", "\\1", false, true, true, "a.b", "\\1"},
        {"non_ascii_kept", kEmoji + kEAcute, kEAcute, true, false, false, kEmoji + kEAcute, kEAcute},
    };
    for (const auto& r : rows) {
        auto re = DocumentSearch::getInitedSearch(r.find, r.replace, r.matchCase, r.isRegEx, r.wholeWords);
        ASSERT_NE(re, nullptr) << r.name;
        EXPECT_EQ(re->SearchPattern, r.pattern) << r.name;
        EXPECT_EQ(re->ReplacementPattern, r.replacement) << r.name;
        // The flag goes in as match case and has the same sense as CaseSensitive.
        // QuickReplace::Apply takes the opposite flag, ignoreCase.
        EXPECT_EQ(re->Options.CaseSensitive, r.matchCase) << r.name;
        EXPECT_FALSE(re->Options.ReplaceAllMatches) << r.name;
    }
}

// Building returns an object even for a pattern that cannot compile. The error comes out when the
// pattern is run, as the invalid_pattern rows of FindPositions show.
TEST(DocumentSearch, GetInitedSearchDoesNotCheckThePattern)
{
    auto re = DocumentSearch::getInitedSearch("(", "", false, true, false);
    EXPECT_EQ(re->SearchPattern, "(");
}

// The match is remembered before initSearch is called, so the last two checks fail if initSearch
// drops it. The later test that changes the replacement between Find and Replace depends on the
// same rule.
TEST(DocumentSearch, InitSearchKeepsTheTextsAsGivenAndTheRememberedMatch)
{
    DocumentSearch search;
    EXPECT_FALSE(search.HasSearch());
    search.rememberMatch({1, 2, "r"});
    search.initSearch("a.b", "x$1", true, false, true);
    EXPECT_TRUE(search.HasSearch());
    // The getters return what was typed, not the escaped a\.b and x\$1 that getInitedSearch makes
    // from the same input.
    EXPECT_EQ(search.searchingString(), "a.b");
    EXPECT_EQ(search.replacingString(), "x$1");
    EXPECT_TRUE(search.isSearchingMatchCase());
    EXPECT_FALSE(search.isSearchingRegEx());
    EXPECT_TRUE(search.isSearchingWholeWordsOnly());
    ASSERT_TRUE(search.searchMatch().has_value());
    EXPECT_EQ(search.searchMatch()->SelStart, 1);
}

// A quick search is one with all three flags off, and its text is compared without case. Before
// the first initSearch the answer is false.
TEST(DocumentSearch, QuickSearchIsRecognisedWithoutRegardToCase)
{
    DocumentSearch search;
    EXPECT_FALSE(search.isQuickSearchFor("cat"));
    search.initSearch("Cat", "", false, false, false);
    EXPECT_TRUE(search.isQuickSearchFor("cAT"));
    EXPECT_FALSE(search.isQuickSearchFor("dog"));
    // From here on the text is identical to the one asked about, and a single flag at a time is
    // on. Each flag alone is enough to make the answer false.
    search.initSearch("cat", "", true, false, false);
    EXPECT_FALSE(search.isQuickSearchFor("cat"));
    search.initSearch("cat", "", false, true, false);
    EXPECT_FALSE(search.isQuickSearchFor("cat"));
    search.initSearch("cat", "", false, false, true);
    EXPECT_FALSE(search.isQuickSearchFor("cat"));
}

// One findNext call on a fresh search: the text and search settings, the selection it starts from,
// the direction, and the result.
struct FindCase
{
    const char* name;
    std::string text;
    std::string find;
    bool isRegEx;
    bool wholeWords;
    bool matchCase;
    // The selection at the time of the call, in characters. A length of 0 is a plain caret, and a
    // start beyond the end of the text is allowed: 99 in a text of 3 characters wraps to the match
    // at 0.
    std::int64_t selStart;
    std::int64_t selLength;
    bool forward;
    // An invalid pattern gives Failed going forward but NotFound going backward, and a pattern
    // that runs out of budget gives NotFound both ways. NotFound is therefore no proof that the
    // text holds no match.
    Status status;
    std::int64_t start;   // expected selection when found, in characters
    std::int64_t length;
};

// Offsets count characters, and \r\n counts as two. In "ab\r\ncb\rdb" the pattern b$ searched from
// 2 lands on 5, just before a bare \r, so a lone \r has to end a line as well.
TEST(DocumentSearch, FindPositions)
{
    const std::string emojiText = kEmoji + kEAcute + " cat " + kEmoji + " cat";  // cats at 3 and 9
    // Forward, the rows fit a search from the end of the selection: with 0 to 3 selected in "cat
    // dog cat" the answer is 8, while a bare caret at 0 still finds 0. Backward, a match has to
    // end at or before the selection's start: caret 3 gives the match at 0, but caret 10 in
    // emojiText lies inside the match at 9, so the answer is 3. Both directions wrap, which is why
    // a single selected match is found again.
    const std::vector<FindCase> rows = {
        {"next_from_caret", "cat dog cat", "cat", false, false, false, 1, 0, true, Status::Found, 8, 3},
        {"next_at_match_start_finds_it", "cat dog cat", "cat", false, false, false, 0, 0, true, Status::Found, 0, 3},
        {"next_skips_the_selected_match", "cat dog cat", "cat", false, false, false, 0, 3, true, Status::Found, 8, 3},
        {"next_wraps_around", "cat dog cat", "cat", false, false, false, 8, 3, true, Status::Found, 0, 3},
        {"next_single_match_selected_again", "a cat", "cat", false, false, false, 2, 3, true, Status::Found, 2, 3},
        {"next_one_character_moves_on", "abab", "a", false, false, false, 0, 1, true, Status::Found, 2, 1},
        {"next_one_character_wraps", "abab", "a", false, false, false, 2, 1, true, Status::Found, 0, 1},
        {"next_caret_past_the_end_wraps", "cat", "cat", false, false, false, 99, 0, true, Status::Found, 0, 3},
        {"next_nothing", "cat dog", "cow", false, false, false, 0, 0, true, Status::NotFound, 0, 0},
        {"prev_caret_right_after_match", "cat dog cat", "cat", false, false, false, 3, 0, false, Status::Found, 0, 3},
        {"prev_first_selected_gives_last", "cat dog cat", "cat", false, false, false, 0, 3, false, Status::Found, 8, 3},
        {"prev_from_middle", "cat dog cat", "cat", false, false, false, 7, 0, false, Status::Found, 0, 3},
        {"prev_at_end", "cat dog cat", "cat", false, false, false, 11, 0, false, Status::Found, 8, 3},
        {"prev_single_match_selected_again", "a cat", "cat", false, false, false, 2, 3, false, Status::Found, 2, 3},
        {"prev_nothing", "cat dog", "cow", false, false, false, 7, 0, false, Status::NotFound, 0, 0},
        {"next_emoji_before_match", emojiText, "cat", false, false, false, 0, 0, true, Status::Found, 3, 3},
        {"next_emoji_before_selection", emojiText, "cat", false, false, false, 3, 3, true, Status::Found, 9, 3},
        {"next_emoji_in_match", emojiText, kEmoji + " c", false, false, false, 1, 0, true, Status::Found, 7, 3},
        {"prev_emoji_before_match", emojiText, "cat", false, false, false, 12, 0, false, Status::Found, 9, 3},
        {"prev_emoji_caret_inside_second", emojiText, "cat", false, false, false, 10, 0, false, Status::Found, 3, 3},
        {"literal_dot_only_itself", "a.c abc", "a.c", false, false, false, 0, 3, true, Status::Found, 0, 3},
        {"regex_dot_any_character", "a.c abc", "a.c", true, false, false, 0, 3, true, Status::Found, 4, 3},
        {"whole_word_not_inside_a_word", "concatenate cat", "cat", false, true, false, 0, 0, true, Status::Found, 12, 3},
        {"regex_ignores_whole_word", "concatenate cat", "cat", true, true, false, 0, 0, true, Status::Found, 3, 3},
        {"match_case", "Cat cat", "cat", false, false, true, 0, 0, true, Status::Found, 4, 3},
        {"ignore_case", "Cat cat", "cat", false, false, false, 0, 0, true, Status::Found, 0, 3},
        {"accented_caseless", kCapitalEAcute + "clair " + kEAcute + "clair", kEAcute + "clair", false, false, false,
         1, 0, true, Status::Found, 7, 6},
        {"accented_case_sensitive", kCapitalEAcute + "clair " + kEAcute + "clair", kCapitalEAcute + "clair", false,
         false, true, 1, 0, true, Status::Found, 0, 6},
        {"line_end_any_style", "ab\r\ncb\rdb", "b$", true, false, false, 2, 0, true, Status::Found, 5, 1},
        {"invalid_pattern_next_does_nothing", "a(b", "(", true, false, false, 0, 0, true, Status::Failed, 0, 0},
        {"invalid_pattern_previous_beeps", "a(b", "(", true, false, false, 3, 0, false, Status::NotFound, 0, 0},
        {"over_budget_next_not_found", kCatastrophic, "(a+)+$", true, false, false, 0, 0, true, Status::NotFound, 0, 0},
        {"over_budget_previous_not_found", kCatastrophic, "(a+)+$", true, false, false, 41, 0, false, Status::NotFound,
         0, 0},
    };
    for (const auto& r : rows) {
        // A new object for each row keeps a match or pattern of one row from influencing the next.
        DocumentSearch search;
        search.initSearch(r.find, "", r.matchCase, r.isRegEx, r.wholeWords);
        const auto result = search.findNext(r.forward, r.text, r.selStart, r.selLength);
        EXPECT_EQ(result.status, r.status) << r.name;
        // Positions are compared only when a match was both expected and found. The zeros in the
        // other rows are never read, and a wrong status is reported once instead of three times.
        if (r.status == Status::Found && result.status == Status::Found) {
            EXPECT_EQ(result.match.SelStart, r.start) << r.name;
            EXPECT_EQ(result.match.SelLength, r.length) << r.name;
        }
    }
}

// NoSearch is a status of its own, separate from NotFound, so a caller can tell that nothing has
// been searched for yet from a search without a hit. It is the same in both directions.
TEST(DocumentSearch, FindWithoutASearchAsksForThePanel)
{
    DocumentSearch search;
    EXPECT_EQ(search.findNext(true, "text", 0, 0).status, Status::NoSearch);
    EXPECT_EQ(search.findNext(false, "text", 0, 0).status, Status::NoSearch);
}

// Find Next pressed again and again, as the window does it: select the match,
// which forgets the remembered one, then remember it.
std::vector<std::int64_t> FindNextStarts(DocumentSearch& search, const std::string& text, int presses)
{
    std::vector<std::int64_t> starts;
    std::int64_t selStart = 0, selLength = 0;
    for (int i = 0; i < presses; ++i) {
        auto result = search.findNext(true, text, selStart, selLength);
        // Stopping early returns fewer starts than presses, so the comparison in the calling test
        // fails on the length of the list.
        if (result.status != Status::Found) break;
        search.forgetMatch();
        selStart = result.match.SelStart;
        selLength = result.match.SelLength;
        // After an empty match the selection is a bare caret at the match, exactly as if the user
        // had put it there, and a bare caret on a match finds that match again. The selection
        // alone cannot show that the match was already visited, so the match is handed back to the
        // search as well.
        search.rememberMatch(result.match);
        starts.push_back(selStart);
    }
    return starts;
}

// In this text the emoji is character 0, the letters a are 1 and 3, and the accented letter is 2.
// The third press wraps back to 1.
TEST(DocumentSearch, FindNextVisitsEveryMatchThenWraps)
{
    DocumentSearch search;
    search.initSearch("a", "", false, false, false);
    EXPECT_EQ(FindNextStarts(search, kEmoji + "a" + kEAcute + "a", 4), (std::vector<std::int64_t>{1, 3, 1, 3}));
}

// The pattern ^ matches with length 0, so a search that simply restarted at the end of the
// selection would return 0 at every press. The line starts are 0, 2 and 5. There is none at 4,
// between \r and \n, because that pair is a single line end.
TEST(DocumentSearch, FindNextNeverStaysOnAnEmptyMatch)
{
    DocumentSearch search;
    search.initSearch("^", "", false, true, false);
    EXPECT_EQ(FindNextStarts(search, "a\nb\r\nc", 4), (std::vector<std::int64_t>{0, 2, 5, 0}));
}

// replaceOne is given no text. The edit comes from the match that the caller found and then passed
// to rememberMatch, so that order of calls is required, and without a remembered match the result
// is empty.
TEST(DocumentSearch, ReplaceOneGivesTheEditOfTheRememberedMatch)
{
    DocumentSearch search;
    EXPECT_FALSE(search.replaceOne().has_value());
    search.initSearch("(\\w+)@", "<$1>" + kEmoji, false, true, false);
    const std::string text = kEmoji + " ab@ cd@";
    auto found = search.findNext(true, text, 0, 0);
    ASSERT_EQ(found.status, Status::Found);
    search.rememberMatch(found.match);
    const auto edit = search.replaceOne();
    ASSERT_TRUE(edit.has_value());
    // The emoji is character 0 and the space is 1, so "ab@" starts at 2. In bytes it would start
    // at 5.
    EXPECT_EQ(edit->Start, 2);
    EXPECT_EQ(edit->OldLength, 3);
    EXPECT_EQ(edit->Text, "<ab>" + kEmoji);
    // Four ASCII characters and the emoji make 5 characters, although the new text takes 8 bytes.
    // Start, OldLength and NewLength all share the character as their unit.
    EXPECT_EQ(edit->NewLength, 5);
    // The match is used up: the next Replace finds the next match first.
    EXPECT_FALSE(search.searchMatch().has_value());
    EXPECT_FALSE(search.replaceOne().has_value());
}

// With the regular expression flag off, "$1" is searched as two plain characters and found at 5.
// The replacement keeps its \t, $0 and trailing backslash as typed, with no tab and no group put
// in.
TEST(DocumentSearch, ReplaceOneInsertsAPlainReplacementAsTyped)
{
    DocumentSearch search;
    search.initSearch("$1", "\\t$0\\", false, false, false);
    auto found = search.findNext(true, "cost $1 each", 0, 0);
    ASSERT_EQ(found.status, Status::Found);
    EXPECT_EQ(found.match.SelStart, 5);
    search.rememberMatch(found.match);
    EXPECT_EQ(search.replaceOne()->Text, "\\t$0\\");
}

// The replacement text is settled when the match is found and travels with the match. Setting
// "cow" after the find therefore still yields "dog" for the remembered match, and "cow" first
// appears in the match of the following findNext.
TEST(DocumentSearch, AReplacementChangedAfterTheMatchTakesEffectWithTheNextMatch)
{
    DocumentSearch search;
    search.initSearch("cat", "dog", false, false, false);
    auto found = search.findNext(true, "cat cat", 0, 0);
    search.rememberMatch(found.match);
    search.initSearch("cat", "cow", false, false, false);
    EXPECT_EQ(search.replaceOne()->Text, "dog");
    // The text now reads as it does after the first replacement, with "dog" selected, so the
    // search moves on to the cat at 4.
    found = search.findNext(true, "dog cat", 0, 3);
    EXPECT_EQ(found.match.replacement, "cow");
}

// One call of QuickReplace::Apply: the text, the two search texts and three flags, then the
// outcome and the text expected from it.
struct ApplyCase
{
    const char* name;
    std::string text;
    std::string find;
    std::string replace;
    // True means that case is ignored, the reverse of matchCase in the tables above. False
    // together with a literal find text selects the byte-for-byte search.
    bool ignoreCase;
    bool isRegEx;
    bool wholeWords;
    // Replaced means that the run completed, not that something changed: a find text without a
    // match, or an empty one, also gives Replaced with the text as it was.
    QuickReplace::Outcome outcome;
    std::string expected;
};

TEST(QuickReplace, ApplyReplacesEveryMatchOfTheWholeText)
{
    constexpr auto kReplaced = QuickReplace::Outcome::Replaced;
    // Matches are taken from left to right without overlap: "aaaaa" with aa to b gives "bba", the
    // fifth a being left over. In a regular expression both $2 and \1 name groups and \t becomes a
    // tab, while a literal replacement keeps all of these as typed. Finding "\r\n" leaves a lone
    // \r or \n alone.
    const std::vector<ApplyCase> rows = {
        {"literal_dot_only_itself", "a.c abc", "a.c", "X", true, false, false, kReplaced, "X abc"},
        {"regex_dot_any_character", "a.c abc", "a.c", "X", true, true, false, kReplaced, "X X"},
        {"whole_word", "cat concatenate cat.", "cat", "dog", true, false, true, kReplaced, "dog concatenate dog."},
        {"not_whole_word", "cat concatenate cat.", "cat", "dog", true, false, false, kReplaced, "dog condogenate dog."},
        {"regex_ignores_whole_word", "cat concatenate", "cat", "dog", true, true, true, kReplaced, "dog condogenate"},
        {"ignore_case_checked", "Cat cat CAT", "cat", "x", true, false, false, kReplaced, "x x x"},
        {"ignore_case_unchecked", "Cat cat CAT", "cat", "x", false, false, false, kReplaced, "Cat x CAT"},
        {"accented_caseless", kCapitalEAcute + "clair " + kEAcute + "clair", kEAcute + "clair", "x", true, false,
         false, kReplaced, "x x"},
        {"accented_whole_word", kEAcute + "t" + kEAcute + " t", "t", "T", true, false, true, kReplaced,
         kEAcute + "t" + kEAcute + " T"},
        {"emoji_before_match", kEmoji + kEmoji + " cat", "cat", "dog", true, false, false, kReplaced,
         kEmoji + kEmoji + " dog"},
        {"emoji_replacement", "a cat", "cat", kEmoji, true, false, false, kReplaced, "a " + kEmoji},
        {"literal_replacement_as_typed", "a-b", "-", "$1\\t\\\\", true, false, false, kReplaced, "a$1\\t\\\\b"},
        {"regex_groups", "john@host", "(\\w+)@(\\w+)", "$2 at \\1", true, true, false, kReplaced, "host at john"},
        {"regex_escapes_in_replacement", "a-b", "-", "\\t", true, true, false, kReplaced, "a\tb"},
        {"empty_replacement_deletes", "a,b,,c", ",", "", true, false, false, kReplaced, "abc"},
        {"selection_plays_no_part", "x y x", "x", "z", true, false, false, kReplaced, "z y z"},
        {"line_ends_any_style", "ab\r\ncb\rdb\n", "b$", "X", true, true, false, kReplaced, "aX\r\ncX\rdX\n"},
        {"nothing_matches", "abc", "z", "y", true, false, false, kReplaced, "abc"},
        {"empty_find_changes_nothing", "abc", "", "y", true, false, false, kReplaced, "abc"},
        {"empty_find_regex_changes_nothing", "abc", "", "y", true, true, false, kReplaced, "abc"},
        {"case_kept_literal_specials", "a.c a+c (x) $1", "(x)", "$1\\1", false, false, false, kReplaced,
         "a.c a+c $1\\1 $1"},
        {"case_kept_no_overlap", "aaaaa", "aa", "b", false, false, false, kReplaced, "bba"},
        {"case_kept_emoji_find", "x" + kEmoji + "y" + kEmoji, kEmoji, "-", false, false, false, kReplaced, "x-y-"},
        {"case_kept_line_end_find", "a\r\nb\rc\n", "\r\n", "|", false, false, false, kReplaced, "a|b\rc\n"},
        {"case_kept_accent_only_itself", kCapitalEAcute + kEAcute, kEAcute, "e", false, false, false, kReplaced,
         kCapitalEAcute + "e"},
        // A pattern that does not compile, one that uses \C and one that
        // compiles but asks too much of the text: three outcomes, each with
        // its own word to the user.
        {"invalid_pattern", "a(b", "(", "x", true, true, false, QuickReplace::Outcome::InvalidPattern, ""},
        {"byte_escape", kEAcute + " caf" + kEAcute, "\\C", "X", true, true, false, QuickReplace::Outcome::ByteEscape,
         ""},
        {"byte_escape_with_case", kEAcute, "caf\\C", "X", false, true, false, QuickReplace::Outcome::ByteEscape, ""},
        {"escaped_backslash_c_is_literal", "a\\Cb", "\\\\C", "X", true, true, false, kReplaced, "aXb"},
        {"literal_backslash_c", "a\\Cb", "\\C", "X", true, false, false, kReplaced, "aXb"},
        {"over_budget_is_too_complex", kCatastrophic, "(a+)+$", "x", true, true, false,
         QuickReplace::Outcome::TooComplex, ""},
    };
    for (const auto& r : rows) {
        const auto result = QuickReplace::Apply(r.text, r.find, r.replace, r.ignoreCase, r.isRegEx, r.wholeWords);
        EXPECT_EQ(result.outcome, r.outcome) << r.name;
        // The new text is compared for Replaced rows alone. The empty expected text in the other
        // rows is not checked here.
        if (r.outcome == kReplaced) {
            EXPECT_EQ(result.newText, r.expected) << r.name;
        }
    }
}

// 5 MB of runs that (a|aa)*c backtracks through: the pattern compiles, and
// its budget runs out on this text, which is no syntax error. Asked to stop,
// the same replace ends as stopped instead.
TEST(QuickReplace, ACostlyPatternOnFiveMegabytesIsTooComplex)
{
    // A run of a's can be split into ones and twos in a number of ways that grows like the
    // Fibonacci numbers: 8 ways for 5 letters, over 10 to the 20th for 100. The b after each run
    // blocks the c that the pattern wants next, so a backtracking matcher tries split after split.
    std::string text;
    while (text.size() < 5'000'000)
        text.append(100, 'a').append("bc\n");
    const auto result = QuickReplace::Apply(text, "(a|aa)*c", "x", true, true, false);
    EXPECT_EQ(result.outcome, QuickReplace::Outcome::TooComplex);
    EXPECT_TRUE(result.newText.empty());

    // The stop is requested before Apply starts, so the outcome does not depend on timing. The
    // text and pattern are the ones that just gave TooComplex, which shows that a requested stop
    // is reported ahead of the budget.
    WorkProgress progress(text.size());
    progress.RequestStop();
    const auto stopped = QuickReplace::Apply(text, "(a|aa)*c", "x", true, true, false, &progress);
    EXPECT_EQ(stopped.outcome, QuickReplace::Outcome::Stopped);
}

// Both lengths count characters of the whole text: 1+1+3+1+3 is 9 before and five single
// characters are 5 after. Counted in bytes the text would grow instead, from 12 to 14.
TEST(QuickReplace, ApplyGivesTheLengthsTheUndoRecordNeeds)
{
    const auto result = QuickReplace::Apply(kEmoji + " cat cat", "cat", kEmoji, true, false, false);
    ASSERT_TRUE(result.Replaced());
    EXPECT_EQ(result.newText, kEmoji + " " + kEmoji + " " + kEmoji);
    EXPECT_EQ(result.oldLength, 9);
    EXPECT_EQ(result.newLength, 5);

    // When nothing matches, the lengths are still filled in, and they are equal.
    const auto unchanged = QuickReplace::Apply("abc", "z", "y", true, false, false);
    EXPECT_EQ(unchanged.oldLength, 3);
    EXPECT_EQ(unchanged.newLength, 3);
}

// A literal find text with its case is searched byte for byte, without the
// matcher: the result and both lengths must be those of the matcher's
// replacement of the same text written as an escaped pattern.
TEST(QuickReplace, LiteralWithCaseAgreesWithTheMatcher)
{
    // The text puts hard cases side by side: other casings of the word, two matches that touch,
    // matches next to multi-byte characters, characters that are special in patterns, and line
    // ends that follow one another.
    const std::string text = "The window, WINDOW and window" + kEmoji + "windowwindow\r\n" + kEAcute +
                             "window. win dow $1 \\ (a+) a.b " + kEmoji + kEmoji + " \r\n\r\n";
    struct Row
    {
        std::string find, replace;
    };
    // "dow" to "dowdow" has a replacement that contains the find text, so inserted text must not
    // be searched again. "$0\t" and "\1" would change if either path expanded them, and "absent"
    // covers a text without a match.
    const std::vector<Row> rows = {{"window", "pane"},  {"w", kEmoji},     {kEmoji, ""},   {"\r\n", "\n"},
                                   {"(a+)", "$0\\t"}, {"$1", "\\1"},    {"a.b", "[.]"}, {"dow", "dowdow"},
                                   {" ", ""},          {kEAcute + "w", "E"}, {"absent", "x"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.find + " -> " + row.replace);
        const auto literal = QuickReplace::Apply(text, row.find, row.replace, false, false, false);
        // The replacement is escaped along with the find text, because this call runs in regular
        // expression mode, where an unescaped $0 would insert the match. Case stays significant in
        // both calls, so the two differ only in the path they take.
        const auto matcher = QuickReplace::Apply(text, StringMethods::escapeString(row.find),
                                                 StringMethods::escapeString(row.replace), false, true, false);
        ASSERT_TRUE(literal.Replaced());
        ASSERT_TRUE(matcher.Replaced());
        EXPECT_EQ(literal.newText, matcher.newText);
        EXPECT_EQ(literal.oldLength, matcher.oldLength);
        EXPECT_EQ(literal.newLength, matcher.newLength);
    }
}

// Each line is 14 characters, the emoji and the \r included, and shrinks to 10, since two matches
// lose 2 characters each. Over 1000 lines that makes 4000.
TEST(QuickReplace, ReplacementCountsOnALargerText)
{
    // 1000 lines, each with two matches and an emoji before them.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += kEmoji + " one two one\r";
    const auto result = QuickReplace::Apply(text, "one", "1", true, false, true);
    ASSERT_TRUE(result.Replaced());
    std::size_t count = 0;
    // Every replaced word has a space before it, so counting " 1" counts the replacements.
    // Resuming at at + 1 is enough to move past the hit just counted.
    for (std::size_t at = result.newText.find(" 1"); at != std::string::npos; at = result.newText.find(" 1", at + 1))
        ++count;
    EXPECT_EQ(count, 2000u);
    EXPECT_EQ(result.newText.find("one"), std::string::npos);
    EXPECT_EQ(result.oldLength - result.newLength, 2000 * 2);
}

} // namespace

namespace {

// Ordinary patterns never meet the budget, even with a match at every word of
// a large text: Find Previous gathers them all, Apply replaces them all.
TEST(DocumentSearch, OrdinaryPatternsStayWithinTheBudgetOnALargeText)
{
    std::string text;
    // The remainder keeps the number to one digit, so every line is exactly 5 characters: emoji,
    // space, w, digit and \r. The positions below are worked out from that.
    for (int i = 0; i < 50'000; ++i)
        text += kEmoji + " w" + std::to_string(i % 10) + "\r";
    const auto chars = static_cast<std::int64_t>(50'000) * 5;

    DocumentSearch search;
    search.initSearch("\\w+", "", false, true, false);
    // The caret stands at the very end. The last line starts at chars - 5, so its word starts at
    // chars - 3 and is 2 long.
    auto previous = search.findNext(false, text, chars, 0);
    ASSERT_EQ(previous.status, Status::Found);
    EXPECT_EQ(previous.match.SelStart, chars - 3);
    EXPECT_EQ(previous.match.SelLength, 2);
    // The caret sits just before the final \r with no word after it, so the search wraps to the
    // first line, whose word follows the emoji and the space at 2.
    auto next = search.findNext(true, text, chars - 1, 0);
    ASSERT_EQ(next.status, Status::Found);
    EXPECT_EQ(next.match.SelStart, 2);

    const auto result = QuickReplace::Apply(text, "w(\\d)", "<$1>", true, true, false);
    ASSERT_TRUE(result.Replaced());
    // "w5" becomes "<5>", one character more, so the growth equals the number of matches and a
    // single missed line would show.
    EXPECT_EQ(result.newLength - result.oldLength, 50'000);
}

} // namespace
