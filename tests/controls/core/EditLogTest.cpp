#include "FakeTextControl.h"

#include "controls/core/EditLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::int64_t Count(const std::string& utf8) { return static_cast<std::int64_t>(DecodeUtf8(utf8).size()); }

// A log over `text` at revision 1, as a document hands it its UTF-8.
EditLog Started(const std::string& text)
{
    EditLog log;
    log.SetBase(std::make_shared<const std::string>(text), Count(text), 1);
    return log;
}

struct Step
{
    std::int64_t start;
    std::int64_t removed;
    std::string inserted;
};

// Each row: a base text, edits in a row, and the text after the last one.
// The text is also checked after every edit against the same edits made to
// an array of code points.
TEST(EditLog, EditsInARowMakeTheText)
{
    struct Row
    {
        const char* name;
        std::string base;
        std::vector<Step> steps;
        std::string expected;
    };
    const std::string longAscii(300, 'a');
    const Row rows[] = {
        {"no_edits_is_the_base", "abc", {}, "abc"},
        {"typing_at_the_end", "ab", {{2, 0, "c"}, {3, 0, "d"}, {4, 0, "e"}}, "abcde"},
        {"typing_at_the_start", "ab", {{0, 0, "x"}, {1, 0, "y"}}, "xyab"},
        {"typing_in_the_middle_then_backspace", "hello world", {{5, 0, ","}, {6, 0, "!"}, {6, 1, ""}}, "hello, world"},
        {"delete_at_the_start", "abc", {{0, 1, ""}, {0, 1, ""}}, "c"},
        {"delete_at_the_end", "abc", {{2, 1, ""}, {1, 1, ""}}, "a"},
        {"delete_everything_then_type", "abc", {{0, 3, ""}, {0, 0, "z"}}, "z"},
        {"multibyte_positions_are_code_points",
         "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z",
         {{1, 1, "-"}, {3, 0, "\xF0\x9F\x98\x81"}, {0, 1, ""}},
         "-\xF0\x9F\x98\x80\xF0\x9F\x98\x81z"},
        {"crlf_split_by_an_insert", "a\r\nb", {{2, 0, "X"}}, "a\rX\nb"},
        {"crlf_made_of_two_edits", "ab", {{1, 0, "\r"}, {2, 0, "\n"}}, "a\r\nb"},
        {"crlf_half_deleted", "a\r\nb", {{2, 1, ""}}, "a\rb"},
        {"replace_across_edits", "0123456789", {{2, 0, "ab"}, {6, 0, "cd"}, {1, 10, "Z"}}, "0Z789"},
        {"edits_past_the_end_are_clamped", "abc", {{10, 5, "d"}, {2, 99, ""}}, "ab"},
        {"long_text_far_from_both_ends",
         longAscii + "\xC3\xA9" + longAscii,
         {{150, 0, "X"}, {302, 1, "\xE6\x97\xA5"}, {450, 2, ""}},
         std::string(150, 'a') + "X" + std::string(150, 'a') + "\xC3\xA9\xE6\x97\xA5" + std::string(297, 'a')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditLog log = Started(row.base);
        std::u32string plain = DecodeUtf8(row.base);
        std::uint64_t revision = 1;
        for (const Step& step : row.steps) {
            const auto length = static_cast<std::int64_t>(plain.size());
            const std::int64_t start = std::min(step.start, length);
            const std::int64_t removed = std::min(step.removed, length - start);
            plain.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(removed), DecodeUtf8(step.inserted));
            log.Add(step.start, step.removed, step.inserted, Count(step.inserted), ++revision);
            const EditLog::State state = log.Now();
            ASSERT_TRUE(state.HasBase());
            ASSERT_EQ(state.Revision(), revision);
            const std::string expected = EncodeUtf8(plain);
            const std::string made = *state.Text();
            ASSERT_EQ(made, expected) << FirstDifference(made, expected);
        }
        const std::string made = *log.Now().Text();
        EXPECT_EQ(made, row.expected) << FirstDifference(made, row.expected);
    }
}

TEST(EditLog, NoEditsHandsTheBaseItself)
{
    const auto base = std::make_shared<const std::string>("abc");
    EditLog log;
    log.SetBase(base, 3, 7);
    EXPECT_EQ(log.Now().Text(), base);
    EXPECT_EQ(log.Now().Revision(), 7u);
}

// A snapshot keeps the text it had: later edits, an adopted text and a reset
// change nothing it holds.
TEST(EditLog, ASnapshotNeverChanges)
{
    EditLog log = Started("one two");
    log.Add(3, 0, ",", 1, 2);
    const EditLog::State taken = log.Now();
    log.Add(0, 3, "ONE", 3, 3);
    ASSERT_TRUE(log.Adopt(taken.Text(), 2));
    log.Add(8, 0, " three", 6, 4);
    log.Reset(9, 0);
    EXPECT_EQ(*taken.Text(), "one, two");
}

// The text made for a revision becomes the base: the edits before it go,
// those after it stay, and the text of the newest revision is unchanged.
TEST(EditLog, AdoptingATextDropsTheEditsItHolds)
{
    EditLog log = Started("abc");
    log.Add(3, 0, "d", 1, 2);
    log.Add(4, 0, "e", 1, 3);
    const EditLog::State atThree = log.Now();
    log.Add(0, 1, "", 0, 4);
    log.Add(0, 0, "\xC3\xA9", 1, 5);
    EXPECT_EQ(log.EditCount(), 4u);
    ASSERT_TRUE(log.Adopt(atThree.Text(), 3));
    EXPECT_EQ(log.EditCount(), 2u);
    const EditLog::State now = log.Now();
    EXPECT_EQ(now.baseRevision, 3u);
    EXPECT_EQ(now.baseCodePoints, 5);
    EXPECT_EQ(*now.base, "abcde");
    EXPECT_EQ(*now.Text(), "\xC3\xA9" "bcde");
    // The newest revision's own text: nothing left to apply.
    ASSERT_TRUE(log.Adopt(now.Text(), 5));
    EXPECT_EQ(log.EditCount(), 0u);
    EXPECT_EQ(*log.Now().Text(), "\xC3\xA9" "bcde");
    EXPECT_EQ(log.Now().baseCodePoints, 5);
}

TEST(EditLog, WhatItCannotFollowIsRefused)
{
    struct Row
    {
        const char* name;
        std::function<void(EditLog&)> act;
        bool hasBase;
        std::uint64_t revision;
    };
    const auto text = [](const char* s) { return std::make_shared<const std::string>(s); };
    const Row rows[] = {
        {"adopting_a_revision_before_the_log", [&](EditLog& l) { EXPECT_FALSE(l.Adopt(text("x"), 0)); }, true, 2},
        {"adopting_a_revision_not_yet_made", [&](EditLog& l) { EXPECT_FALSE(l.Adopt(text("x"), 3)); }, true, 2},
        {"adopting_nothing", [&](EditLog& l) { EXPECT_FALSE(l.Adopt(nullptr, 2)); }, true, 2},
        {"an_edit_that_skips_a_revision_drops_the_log",
         [](EditLog& l) {
             l.Add(0, 0, "x", 1, 4);
             l.Add(0, 0, "y", 1, 5);
         },
         false, 0},
        {"after_a_drop_nothing_is_adopted",
         [&](EditLog& l) {
             l.Drop();
             EXPECT_FALSE(l.Adopt(text("abcd"), 2));
         },
         false, 0},
        {"a_reset_log_takes_the_text_of_its_start",
         [&](EditLog& l) {
             l.Reset(5, 2);
             l.Add(2, 0, "!", 1, 6);
             EXPECT_FALSE(l.Now().HasBase());
             EXPECT_TRUE(l.Adopt(text("xy"), 5));
         },
         true, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditLog log = Started("abc");
        log.Add(3, 0, "d", 1, 2);
        row.act(log);
        const EditLog::State state = log.Now();
        EXPECT_EQ(state.HasBase(), row.hasBase);
        if (row.hasBase) {
            EXPECT_EQ(state.Revision(), row.revision);
        }
    }
    // The reset log's text is the adopted one with the edit after it.
    EditLog log;
    log.Reset(5, 2);
    log.Add(2, 0, "!", 1, 6);
    ASSERT_TRUE(log.Adopt(text("xy"), 5));
    EXPECT_EQ(*log.Now().Text(), "xy!");
}

// A log nobody takes the text of starts again, empty, past its limits.
TEST(EditLog, ALongLogStartsAgain)
{
    EditLog log = Started("");
    std::uint64_t revision = 1;
    for (std::size_t k = 0; k < EditLog::kMaxEdits; ++k)
        log.Add(static_cast<std::int64_t>(k), 0, "a", 1, ++revision);
    EXPECT_TRUE(log.HasBase());
    EXPECT_EQ(log.EditCount(), EditLog::kMaxEdits);
    log.Add(0, 0, "b", 1, ++revision);
    EXPECT_FALSE(log.HasBase());
    EXPECT_EQ(log.EditCount(), 0u);
    EXPECT_TRUE(log.Reaches(revision));
    // It still follows: the text of this revision becomes its base.
    const auto now = std::make_shared<const std::string>("b" + std::string(EditLog::kMaxEdits, 'a'));
    EXPECT_TRUE(log.Adopt(now, revision));
    log.Add(1, 1, "", 0, ++revision);
    EXPECT_EQ(*log.Now().Text(), "b" + std::string(EditLog::kMaxEdits - 1, 'a'));

    EditLog big = Started("x");
    big.Add(0, 0, std::string(EditLog::kMaxInsertedBytes, 'y'), static_cast<std::int64_t>(EditLog::kMaxInsertedBytes), 2);
    EXPECT_TRUE(big.HasBase());
    big.Add(0, 0, "z", 1, 3);
    EXPECT_FALSE(big.HasBase());
}

// A reader that follows the edits themselves says which revision it has:
// a new base made of the text (another part of the program asked for it),
// an adopted text and a log grown too long keep the edits after that
// revision, oldest first, and the text is still made right.
TEST(EditLog, TheEditsAReaderFollowsAreKept)
{
    EditLog log = Started("abc");
    std::uint64_t revision = 1;
    std::string text = "abc";
    const auto add = [&](std::int64_t at, const std::string& inserted) {
        log.Add(at, 0, inserted, Count(inserted), ++revision);
        text.insert(static_cast<std::size_t>(at), inserted);
    };
    const auto since = [&](std::uint64_t from) {
        std::string out;
        if (const auto edits = log.Now().Since(from))
            for (const EditLog::Edit* e : *edits)
                out += e->inserted;
        else
            out = "none";
        return out;
    };
    add(0, "x");
    add(1, "y");
    log.KeepFrom(2);
    add(2, "z");
    EXPECT_EQ(since(2), "yz");
    EXPECT_EQ(since(1), "xyz");
    // A new base of the newest text: the reader's edits stay, the others go.
    log.Rebase(std::make_shared<const std::string>(text), Count(text));
    EXPECT_EQ(since(2), "yz");
    EXPECT_EQ(since(1), "none");
    EXPECT_EQ(*log.Now().Text(), text);
    add(0, "w");
    EXPECT_EQ(*log.Now().Text(), text);
    EXPECT_EQ(since(2), "yzw");
    // An adopted text of a later revision keeps them too.
    log.Adopt(std::make_shared<const std::string>(text), revision);
    EXPECT_EQ(since(2), "yzw");
    // Without a reader an adopted text drops what it holds.
    EditLog alone = Started("abc");
    alone.Add(0, 0, "x", 1, 2);
    alone.Adopt(std::make_shared<const std::string>("xabc"), 2);
    EXPECT_EQ(alone.EditCount(), 0u);
    // Past the log's limits, the edits the reader has go, with the base;
    // those after its revision stay.
    log.KeepFrom(revision);
    const std::uint64_t kept = revision;
    for (std::size_t k = 0; k < EditLog::kMaxEdits; ++k)
        add(0, "a");
    EXPECT_FALSE(log.HasBase());
    EXPECT_TRUE(log.Reaches(revision));
    const auto edits = log.Now().Since(kept);
    ASSERT_TRUE(edits);
    EXPECT_EQ(edits->size(), EditLog::kMaxEdits);
    EXPECT_FALSE(log.Now().Since(kept - 1));
}

// Random edits of every width agree with an array of code points, with texts
// adopted now and then, as the statistics hand theirs back.
TEST(EditLog, RandomEditsAgreeWithPlainText)
{
    static const char* pieces[] = {"a", "bc", "\r", "\n", "\r\n", "\xF0\x9F\x98\x80", "\xC3\xA9", " ",
                                   "\xE6\x97\xA5", "word ", "\xE2\x80\xA9"};
    std::mt19937 rng(29);
    const auto randomText = [&](int maxPieces) {
        std::string s;
        const int n = static_cast<int>(rng() % static_cast<unsigned>(maxPieces + 1));
        for (int i = 0; i < n; ++i)
            s += pieces[rng() % std::size(pieces)];
        return s;
    };
    std::u32string plain = DecodeUtf8(randomText(400));
    EditLog log = Started(EncodeUtf8(plain));
    std::uint64_t revision = 1;
    std::vector<std::pair<EditLog::State, std::string>> taken;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const auto length = static_cast<std::int64_t>(plain.size());
        const auto start = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(length + 1));
        const auto removed = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(std::min<std::int64_t>(length - start, 8) + 1));
        const std::string inserted = randomText(3);
        plain.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(removed), DecodeUtf8(inserted));
        log.Add(start, removed, inserted, Count(inserted), ++revision);
        if (rng() % 7 == 0) {
            const EditLog::State state = log.Now();
            const std::string expected = EncodeUtf8(plain);
            const std::string made = *state.Text();
            ASSERT_EQ(made, expected) << FirstDifference(made, expected);
            taken.emplace_back(state, expected);
        }
        // A text made some edits ago comes back.
        if (!taken.empty() && rng() % 11 == 0) {
            const auto& [state, expected] = taken[rng() % taken.size()];
            log.Adopt(state.Text(), state.Revision());
        }
    }
    const std::string expected = EncodeUtf8(plain);
    EXPECT_EQ(*log.Now().Text(), expected);
    // Every snapshot still makes its own text.
    for (const auto& [state, text] : taken)
        ASSERT_EQ(*state.Text(), text);
}

} // namespace
