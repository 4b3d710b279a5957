/*
 * Drives an undo history against a fake text control and checks the text, the caret, the record
 * lists and the logged events. The fixture's helpers play the text area: they report an edit to
 * the history first and make it on the control afterwards, because the history needs the old text
 * while it is still there. Undo and Redo then change that same control and move records between
 * the two stacks. The number of steps kept comes from a global setting, so the fixture sets it
 * before a test and puts it to 0 afterwards. Tests that loop over a table share one fixture and
 * reset what the previous case left.
 */
#include "FakeTextControl.h"

#include "controls/core/AttachmentShouldRedoAttach.h"
#include "controls/core/UndoChange.h"
#include "controls/core/UndoHistory.h"
#include "engine/strings/CodePoints.h"
#include "prefs/core/GlobalsSettings.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// An area without a window: the history records edits the way the text area
// does, and the test makes each edit on the fake control right after.
class History : public ::testing::Test
{
public:
    // Needed for the history to keep anything: with 0 levels no step is stored, as the zero case
    // in Limits shows. 40 is more than the tests that leave it alone ever stack up.
    void SetUp() override { Globals::MainWDUndoLevels = 40; }
    void TearDown() override { Globals::MainWDUndoLevels = 0; }

    // Makes one edit per code point, so an emoji counts as one key. A character typed over a
    // selection is a change; the selection is then gone, and the characters after it are plain
    // additions that may join that change.
    void Type(std::string_view keys)
    {
        for (const char32_t c : DecodeUtf8(keys)) {
            const std::string one = EncodeUtf8(std::u32string(1, c));
            if (c == U'\n') {
                if (control.selLength > 0) {
                    history.TextChanged(control.selStart, control.selStart, control.selLength, 1, nullptr);
                } else {
                    // Closes the current record, so the line break starts a new one and the text
                    // typed after it joins the break.
                    history.setFinalize();
                    history.TextAdded(control.selStart, 1, nullptr);
                }
            } else if (control.selLength > 0) {
                history.TextChanged(control.selStart, control.selStart, control.selLength, 1, nullptr);
            } else {
                history.TextAdded(control.selStart, 1, nullptr);
            }
            // The caret this leaves behind is the position at which the next character is
            // recorded.
            control.SetSelText(one);
        }
    }
    // With no selection it selects the character left of the caret and passes that character's own
    // position: at caret 5 in "hello" it records "o" at 4. The caret must then be past 0, as
    // nothing here checks for the start of the text.
    void Backspace()
    {
        if (control.selLength > 0) {
            history.TextDeleted(control.selStart, control.SelText(), false, nullptr);
        } else {
            control.SetSelStart(control.selStart - 1);
            control.SetSelLength(1);
            history.TextDeleted(control.selStart, control.SelText(), false, nullptr);
        }
        control.SetSelText("");
    }
    void Delete()
    {
        if (control.selLength > 0) {
            history.TextDeleted(control.selStart, control.SelText(), false, nullptr);
        } else {
            const std::int64_t at = control.selStart;
            control.SetSelLength(1);
            // The true flag marks a deletion to the right of the caret, where the position stays
            // put from one key to the next; Backspace passes false.
            history.TextDeleted(at, control.SelText(), true, nullptr);
        }
        control.SetSelText("");
    }
    // A filter result, recorded as the document window does.
    void Filter(std::string_view result, UndoAttachmentRef element)
    {
        control.SetSelStart(0);
        control.SetSelLength(control.TextLength());
        // Lengths are counted in code points, not bytes, and the old length has to be taken before
        // SetSelText replaces the text.
        history.TextChanged(0, 0, control.TextLength(), CodePoints::Count(result), std::move(element));
        control.SetSelText(result);
    }
    void Select(std::int64_t start, std::int64_t length)
    {
        control.SetSelStart(start);
        control.SetSelLength(length);
    }

    FakeTextControl control;
    RecordingEvents events;
    // Declared after the two members it is built from, since members are built in order of
    // declaration. Tests load a new text by assigning to control, which keeps the object the
    // history works on.
    UndoHistory history{control, events};
};

TEST_F(History, TypingIsOneStep)
{
    Type("abc");
    EXPECT_EQ(history.Actions().size(), 1u);
    history.Undo();
    EXPECT_EQ(control.Utf8(), "");
    EXPECT_FALSE(history.CanUndo());
    history.Redo();
    EXPECT_EQ(control.Utf8(), "abc");
    EXPECT_EQ(control.selStart, 3);
}

// "ab" is one record and "\ncd" the other, so one undo takes three characters away and leaves the
// caret at 2.
TEST_F(History, ReturnStartsANewStep)
{
    Type("ab\ncd");
    EXPECT_EQ(history.Actions().size(), 2u);
    history.Undo();
    EXPECT_EQ(control.Utf8(), "ab");
    EXPECT_EQ(control.selStart, 2);
}

// "x" replaces "bc" as a change at 1 with length 1. "y" comes at 2, right behind it, and only
// raises the length to 2. Undo puts "bc" back at 1, so the caret ends at 1 + 2 = 3.
TEST_F(History, TypingOverASelectionIsOneChange)
{
    control = FakeTextControl("abcd");
    Select(1, 2);
    Type("xy");
    ASSERT_EQ(history.Actions().size(), 1u);
    auto* change = dynamic_cast<UndoChange*>(history.Actions().back().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->Length(), 2);
    history.Undo();
    EXPECT_EQ(control.Utf8(), "abcd");
    EXPECT_EQ(control.selStart, 3);
}

// A run of deletions must fold into one record whose text stays in document order. Undo leaves the
// caret behind the restored text: three backspaces in "hello" store "llo" at 2, which gives 2 + 3
// = 5.
TEST_F(History, DeletionRuns)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::int64_t caret;
        std::function<void(History&)> keys;
        std::size_t steps;
        const char* afterKeys;
        std::int64_t caretAfterUndo;
    };
    const Case cases[] = {
        {"three_backspaces_at_end", "hello", 5, [](History& h) { h.Backspace(); h.Backspace(); h.Backspace(); }, 1,
         "he", 5},
        {"two_deletes_at_start", "hello", 0, [](History& h) { h.Delete(); h.Delete(); }, 1, "llo", 2},
        {"delete_after_moving_left_keeps_order", "abcd", 2,
         [](History& h) {
             h.Delete();               // removes c
             h.control.SetSelStart(1); // caret left of b
             h.Delete();               // removes b: its text ends where the record starts
         },
         1, "ad", 3},
        {"backspace_then_delete_is_one_run", "abcd", 2, [](History& h) { h.Backspace(); h.Delete(); }, 1, "ad", 3},
        {"emoji_backspaces", "a\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 3,
         [](History& h) { h.Backspace(); h.Backspace(); }, 1, "a", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control = FakeTextControl(c.text);
        history.resetUndoActions();
        // The cases share one history, so the flag is cleared by hand; a set flag would split the
        // first run.
        history.finalize = false;
        control.SetSelStart(c.caret);
        c.keys(*this);
        EXPECT_EQ(control.Utf8(), c.afterKeys);
        EXPECT_EQ(history.Actions().size(), c.steps);
        history.Undo();
        EXPECT_EQ(control.Utf8(), c.text);
        EXPECT_EQ(control.selStart, c.caretAfterUndo);
    }
}

TEST_F(History, Limits)
{
    struct Case
    {
        const char* name;
        std::int32_t levels;
        std::size_t kept;
    };
    const Case cases[] = {
        {"three_keeps_three", 3, 3},
        {"zero_keeps_none", 0, 0},
        {"negative_is_zero", -5, 0},
        {"int_min_is_zero", INT_MIN, 0},
        {"huge_keeps_all_five", INT_MAX, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control = FakeTextControl();
        history.resetUndoActions();
        Globals::MainWDUndoLevels = c.levels;
        for (int i = 0; i < 5; ++i) {
            // Without this the five characters would join into one step and the limit would never
            // be reached.
            history.setFinalize();
            Type("x");
        }
        EXPECT_EQ(history.Actions().size(), c.kept);
        EXPECT_EQ(control.Utf8(), "xxxxx");
    }
    // Relies on the last case having left INT_MAX in the setting: the value read back is capped at
    // the maximum.
    EXPECT_EQ(UndoHistory::UndoLevels(), UndoHistory::kMaxUndoLevels);
}

// Lowering the setting takes effect when the next edit is recorded. That edit drops the two older
// steps and leaves no step for "e" either.
TEST_F(History, ZeroEmptiesTheStackAtTheNextEdit)
{
    Type("ab");
    history.setFinalize();
    Type("cd");
    ASSERT_EQ(history.Actions().size(), 2u);
    Globals::MainWDUndoLevels = 0;
    Type("e");
    EXPECT_TRUE(history.Actions().empty());
}

TEST_F(History, AttachmentsComeBackInEvents)
{
    control = FakeTextControl("some text");
    auto fixSpaces = std::make_shared<NamedElement>("FixSpaces");
    Filter("SOME TEXT", fixSpaces);
    events.log.clear();
    history.Undo();
    history.Redo();
    EXPECT_EQ(events.log, (std::vector<std::string>{"Undone:FixSpaces", "SelChange", "Redone:FixSpaces", "SelChange"}));
}

// Undoing a paste that carries the marker reports the filters still on the undo stack as redone,
// oldest first, and then the marker itself. Redoing the paste resets the filters instead.
TEST_F(History, PasteMarkerBringsBackTheFilterMarks)
{
    control = FakeTextControl("some text");
    Filter("SOME TEXT", std::make_shared<NamedElement>("Upper"));
    Filter("Some Text", std::make_shared<NamedElement>("Title"));
    // The paste, as doPaste records it.
    auto marker = std::make_shared<AttachmentShouldRedoAttach>();
    // The paste lands at 9, right behind the nine characters of the last filter's change, where an
    // addition may join; this keeps it a step of its own.
    history.setFinalize();
    history.TextAdded(control.TextLength(), 3, marker);
    control.SetSelStart(control.TextLength());
    control.SetSelText("!!!");
    events.log.clear();

    history.Undo();
    EXPECT_EQ(events.log, (std::vector<std::string>{"Redone:Upper", "Redone:Title", "Redone:marker", "SelChange"}));
    EXPECT_EQ(control.Utf8(), "Some Text");
    events.log.clear();
    history.Redo();
    EXPECT_EQ(events.log, (std::vector<std::string>{"ResetFilters", "SelChange"}));
    EXPECT_EQ(control.Utf8(), "Some Text!!!");
}

// The event is expected when a change at the start alters the length, or when a deletion takes the
// whole text. It has to be the first one logged.
TEST_F(History, AddToRecents)
{
    struct Case
    {
        const char* name;
        std::function<void(History&)> act;
        bool raised;
    };
    const Case cases[] = {
        {"changed_length_from_start", [](History& h) { h.history.TextChanged(0, 0, 5, 7, nullptr); }, true},
        {"same_length_from_start", [](History& h) { h.history.TextChanged(0, 0, 5, 5, nullptr); }, false},
        {"change_not_at_start", [](History& h) { h.history.TextChanged(1, 1, 2, 9, nullptr); }, false},
        {"deleting_whole_selected_text",
         [](History& h) {
             h.Select(0, 5);
             h.Backspace();
         },
         true},
        {"deleting_part", [](History& h) {
             h.Select(0, 4);
             h.Backspace();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control = FakeTextControl("hello");
        events.log.clear();
        c.act(*this);
        const bool raised = !events.log.empty() && events.log.front() == "AddToRecents";
        EXPECT_EQ(raised, c.raised);
    }
}

TEST_F(History, NewEditEmptiesRedo)
{
    Type("abc");
    history.Undo();
    EXPECT_TRUE(history.CanRedo());
    Type("x");
    EXPECT_FALSE(history.CanRedo());
}

// The newest record covers 5 to 11, which a text of three characters cannot hold. Undo must then
// leave the text and both stacks as they were, rather than apply part of the step.
TEST_F(History, UndoIsAllOrNothing)
{
    Type("hello");
    history.setFinalize();
    Type(" world");
    // The text loses its end behind the history's back: the newest record's
    // range no longer fits.
    control = FakeTextControl("hel");
    const auto before = history.Actions();
    history.Undo();
    EXPECT_EQ(control.Utf8(), "hel");
    EXPECT_EQ(history.Actions(), before);
    EXPECT_FALSE(history.CanRedo());

    // Likewise for redo.
    control = FakeTextControl("hello world");
    // With the full text back, the same undo goes through and leaves a redo step that inserts at
    // 5, a place the empty text lacks.
    history.Undo();
    ASSERT_TRUE(history.CanRedo());
    control = FakeTextControl("");
    const auto redoBefore = history.RedoActions();
    history.Redo();
    EXPECT_EQ(control.Utf8(), "");
    EXPECT_EQ(history.RedoActions(), redoBefore);
}

// The third change pushes out the first, so two undos lead from "Abc" over "abc" to "ABC"; the
// starting text is out of reach.
TEST_F(History, ChangeDropsOnlyOneOldRecord)
{
    Globals::MainWDUndoLevels = 2;
    control = FakeTextControl("abc");
    Filter("ABC", nullptr);
    Filter("abc", nullptr);
    Filter("Abc", nullptr);
    EXPECT_EQ(history.Actions().size(), 2u);
    history.Undo();
    history.Undo();
    EXPECT_EQ(control.Utf8(), "ABC");
}

// A setting lowered while the stack holds more: the next change of either
// kind leaves no more steps than it says.
TEST_F(History, ALoweredSettingHoldsTheStackAtTheNextChange)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typing" : "a filter's change");
        Globals::MainWDUndoLevels = 40;
        control = FakeTextControl("abc");
        history.resetUndoActions();
        for (int i = 0; i < 11; ++i)
            Filter(i % 2 ? "abc" : "ABC", nullptr);
        ASSERT_EQ(history.Actions().size(), 11u);
        Globals::MainWDUndoLevels = 2;
        if (typed) {
            Select(3, 0);
            // The caret is right behind the last filter's text, so without this "d" would join
            // that change and add no step.
            history.setFinalize();
            Type("d");
        } else {
            Filter("Abc", nullptr);
        }
        EXPECT_EQ(history.Actions().size(), 2u);
    }
}

// The change covers 0 to 3 and "D" comes at 3, so its length grows to 4 and one undo takes back
// both.
TEST_F(History, TypingAfterAChangeJoinsIt)
{
    control = FakeTextControl("abc");
    Filter("ABC", nullptr);
    control.SetSelStart(3);
    Type("D");
    EXPECT_EQ(history.Actions().size(), 1u);
    history.Undo();
    EXPECT_EQ(control.Utf8(), "abc");
}

// The record keeps the replaced text, here three bytes; the lower bound leaves room for whatever
// else is counted.
TEST_F(History, StoredTextBytes)
{
    control = FakeTextControl("abc");
    Filter("ABCDEF", nullptr);
    EXPECT_GE(history.StoredTextBytes(), 3u);
}

} // namespace
