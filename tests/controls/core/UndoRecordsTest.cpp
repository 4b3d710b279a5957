/*
 * Checks the undo records one by one on a fake text control, without a history around them. A
 * record describes an edit the text already shows: ApplyUndo takes the edit back, and getOpposite
 * builds the record that would make it again. The opposite has to be asked for first, because it
 * copies text that ApplyUndo is about to remove. The other tests cover how a record grows while
 * the user keeps typing or deleting, whether it still fits a text, and how a change is cut down to
 * the part that differs. Positions and lengths count code points throughout.
 */
#include "FakeTextControl.h"

#include "controls/core/AttachmentShouldRedoAttach.h"
#include "controls/core/UndoAdd.h"
#include "controls/core/UndoChange.h"
#include "controls/core/UndoDelete.h"
#include "errors/core/ErrorException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using MakeRecord = std::function<std::unique_ptr<UndoItem>()>;

// Describes a record for comparisons: kind and fields.
std::string Describe(const UndoItem& item)
{
    // Has to come before the UndoAdd test: a change is also an UndoAdd, so the other order would
    // describe it as "Add".
    if (auto* c = dynamic_cast<const UndoChange*>(&item))
        return "Change(" + std::to_string(c->OldStart()) + "," + std::to_string(c->Start()) + ",'" + std::string(c->Text()) + "',"
               + std::to_string(c->Length()) + ")";
    if (auto* a = dynamic_cast<const UndoAdd*>(&item))
        return "Add(" + std::to_string(a->Start()) + "," + std::to_string(a->Length()) + ")";
    if (auto* d = dynamic_cast<const UndoDelete*>(&item))
        return "Delete(" + std::to_string(d->Start()) + ",'" + d->Text() + "')";
    return "?";
}

// One record, the text it leaves when applied, and the text its opposite then brings back, which
// is the starting text again.
struct ApplyCase
{
    const char* name;
    const char* text;      // the control's text, showing the edit
    MakeRecord record;
    const char* undone;    // text after ApplyUndo
    std::int64_t caret;    // caret after ApplyUndo
    const char* opposite;  // the opposite, asked for first
    const char* redone;    // text after applying the opposite
    std::int64_t redoCaret;
};

// The caret ends behind the text put in, or where text was taken out. In the move case the record
// takes "BC" from 4 and inserts it at 1, caret 3; its opposite has the two positions swapped and
// ends at 4 + 2 = 6.
TEST(UndoRecords, ApplyAndOpposite)
{
    const ApplyCase cases[] = {
        {"add_removes_inserted_text", "abcdeXYZfgh", [] { return std::make_unique<UndoAdd>(5, 3); }, "abcdefgh", 5,
         "Delete(5,'XYZ')", "abcdeXYZfgh", 8},
        {"delete_puts_text_back", "abef", [] { return std::make_unique<UndoDelete>(2, "cd"); }, "abcdef", 4,
         "Add(2,2)", "abef", 2},
        {"change_in_place", "HELLO WORLD",
         [] { return std::make_unique<UndoChange>(0, 0, "hello world", 11); }, "hello world", 11,
         "Change(0,0,'HELLO WORLD',11)", "HELLO WORLD", 11},
        {"change_that_shortened", "xxx a b yyy", [] { return std::make_unique<UndoChange>(4, 4, "a  b", 3); },
         "xxx a  b yyy", 8, "Change(4,4,'a b',4)", "xxx a b yyy", 7},
        {"moved_text_goes_back", "ADEFBCGH", [] { return std::make_unique<UndoChange>(1, 4, "BC", 2); }, "ABCDEFGH",
         3, "Change(4,1,'BC',2)", "ADEFBCGH", 6},
        {"emoji_before_the_insertion", "\xF0\x9F\x98\x80" "abXc", [] { return std::make_unique<UndoAdd>(3, 1); },
         "\xF0\x9F\x98\x80" "abc", 3, "Delete(3,'X')", "\xF0\x9F\x98\x80" "abXc", 4},
        {"emoji_is_one_character", "a\xF0\x9F\x98\x80z", [] { return std::make_unique<UndoAdd>(1, 1); }, "az", 1,
         "Delete(1,'\xF0\x9F\x98\x80')", "a\xF0\x9F\x98\x80z", 2},
        {"crlf_is_two_characters", "a\r\nb", [] { return std::make_unique<UndoDelete>(1, "X"); }, "aX\r\nb", 2,
         "Add(1,1)", "a\r\nb", 1},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTextControl control(c.text);
        std::unique_ptr<UndoItem> record = c.record();
        // Asked for while the edit is still in the text: for an addition of three at 5 it reads
        // "XYZ" from the control, which the next step deletes.
        std::unique_ptr<UndoItem> opposite = record->getOpposite(&control);
        EXPECT_EQ(Describe(*opposite), c.opposite);
        record->ApplyUndo(&control);
        EXPECT_EQ(control.Utf8(), c.undone);
        EXPECT_EQ(control.SelStart(), c.caret);
        EXPECT_EQ(control.SelLength(), 0);
        opposite->ApplyUndo(&control);
        EXPECT_EQ(control.Utf8(), c.redone);
        EXPECT_EQ(control.SelStart(), c.redoCaret);
        EXPECT_EQ(control.SelLength(), 0);
    }
}

// Redo and undo keep turning records into their opposites, so two turns must give back the same
// kind and fields. The second opposite is made from the text as it stands after the first record
// was applied.
TEST(UndoRecords, OppositeOfOppositeIsOfTheFirstKind)
{
    FakeTextControl control("ADEFBCGH");
    UndoChange move(1, 4, "BC", 2);
    auto opposite = move.getOpposite(&control);
    move.ApplyUndo(&control);
    auto again = opposite->getOpposite(&control);
    EXPECT_EQ(Describe(*again), "Change(1,4,'BC',2)");

    FakeTextControl typed("abc");
    UndoAdd add(1, 2);
    auto deletion = add.getOpposite(&typed);
    add.ApplyUndo(&typed);
    EXPECT_EQ(Describe(*deletion->getOpposite(&typed)), "Add(1,2)");
}

// With false the text goes in front and the start moves back by its length, from 10 to 9 to 8;
// with true it goes to the end and the start stays. The emoji is four bytes long but moves the
// start by one, from 8 to 7.
TEST(UndoRecords, DeleteUpdates)
{
    UndoDelete record(10, "c");
    record.update("b", false);
    record.update("a", false);
    EXPECT_EQ(Describe(record), "Delete(8,'abc')");
    record.update("d", true);
    EXPECT_EQ(Describe(record), "Delete(8,'abcd')");
    record.update("\xF0\x9F\x98\x80", false);
    EXPECT_EQ(record.Start(), 7) << "an emoji moves the start by one character";
}

// The history can extend a change as if it were an addition: the length grows from 1 to 3 and the
// old text is untouched. The next character then belongs at 2 + 3 = 5.
TEST(UndoRecords, AddUpdateAndChangeCountAsAdd)
{
    UndoChange change(2, 2, "old", 1);
    UndoAdd* asAdd = &change;
    asAdd->update(2);
    EXPECT_EQ(Describe(change), "Change(2,2,'old',3)");
    EXPECT_TRUE(change.isSameAction(5, 0));
}

struct SameActionCase
{
    const char* name;
    MakeRecord record;
    std::int64_t position;
    std::int64_t count;
    bool expected;
};

// An addition or a change goes on where its new text ends, whatever the count: 5 + 3 = 8, and 2 +
// 4 = 6 for the change, measured from its new start and not its old one. A deletion goes on when
// position plus count meets its start: 9 + 1 and 10 + 0 both give 10, but 8 + 1 gives 9.
TEST(UndoRecords, IsSameAction)
{
    const SameActionCase cases[] = {
        {"add_caret_after", [] { return std::make_unique<UndoAdd>(5, 3); }, 8, 0, true},
        {"add_caret_inside", [] { return std::make_unique<UndoAdd>(5, 3); }, 7, 0, false},
        {"add_ignores_count", [] { return std::make_unique<UndoAdd>(5, 3); }, 8, 4, true},
        {"delete_backspace_before", [] { return std::make_unique<UndoDelete>(10, "x"); }, 9, 1, true},
        {"delete_forward_same_place", [] { return std::make_unique<UndoDelete>(10, "x"); }, 10, 0, true},
        {"delete_elsewhere", [] { return std::make_unique<UndoDelete>(10, "x"); }, 8, 1, false},
        {"change_after_new_text", [] { return std::make_unique<UndoChange>(0, 2, "abc", 4); }, 6, 0, true},
    };
    for (const SameActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record()->isSameAction(c.position, c.count), c.expected);
    }
}

// Compares pointers, not contents: an opposite must hand on the very same element, and a record
// without one must yield an opposite without one.
TEST(UndoRecords, AttachmentIsSharedNeverCopied)
{
    auto element = std::make_shared<NamedElement>("Fix Spaces");
    auto marker = std::make_shared<AttachmentShouldRedoAttach>();
    FakeTextControl control("HELLO");
    UndoChange change(0, 0, "hello", 5);
    change.setAttachment(element);
    auto opposite = change.getOpposite(&control);
    EXPECT_EQ(opposite->getAttachment(), element);

    UndoAdd add(0, 5);
    EXPECT_EQ(add.getAttachment(), nullptr);
    EXPECT_EQ(add.getOpposite(&control)->getAttachment(), nullptr);

    // The paste marker survives any number of undos and redos.
    FakeTextControl pasted("xPASTEDy");
    std::unique_ptr<UndoItem> record = std::make_unique<UndoAdd>(1, 6);
    record->setAttachment(marker);
    // Each round stands for one undo or redo, turning the addition into a deletion and back. The
    // number of rounds must be even for the text to end as it began; an odd one would leave "xy".
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<UndoItem> next = record->getOpposite(&pasted);
        record->ApplyUndo(&pasted);
        // Replaces the old record only once it has been applied; its opposite was taken before
        // that.
        record = std::move(next);
        EXPECT_EQ(record->getAttachment(), marker);
    }
    EXPECT_EQ(pasted.Utf8(), "xPASTEDy");
}

TEST(UndoRecords, WithoutAControl)
{
    // Applying changes nothing; an opposite cannot be made and the guard
    // passes the program's error on, naming the record's routine.
    struct Case
    {
        const char* name;
        MakeRecord record;
        const char* location;
    };
    const Case cases[] = {
        {"add", [] { return std::make_unique<UndoAdd>(0, 1); }, "UndoAdd.getOpposite"},
        {"delete", [] { return std::make_unique<UndoDelete>(0, "a"); }, "UndoDelete.getOpposite"},
        {"change", [] { return std::make_unique<UndoChange>(0, 0, "a", 1); }, "UndoChange.getOpposite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<UndoItem> record = c.record();
        // Stands outside the try block, so an exception from here would fail the test: without a
        // control it must simply return.
        record->ApplyUndo(nullptr);
        try {
            record->getOpposite(nullptr);
            ADD_FAILURE() << "no error";
        } catch (const ErrorException& e) {
            EXPECT_STREQ(e.what(), "NIL object assignment");
            // The message is the same for the three kinds; the routine's name in the error's
            // history tells them apart.
            EXPECT_NE(e.History().find(c.location), std::string::npos) << e.History();
        }
    }
}

struct FitsCase
{
    const char* name;
    MakeRecord record;
    std::int64_t textLength;
    bool expected;
};

// An addition needs its whole range inside the text, 2 + 3 = 5, and no negative start. A deletion
// needs just its insertion point, which may be the very end. A move is measured with its text
// taken out: removing two of four characters leaves two, so the old place 2 fits and 3 does not.
TEST(UndoRecords, Fits)
{
    const FitsCase cases[] = {
        {"add_within", [] { return std::make_unique<UndoAdd>(2, 3); }, 5, true},
        {"add_past_end", [] { return std::make_unique<UndoAdd>(2, 3); }, 4, false},
        {"add_negative", [] { return std::make_unique<UndoAdd>(-1, 1); }, 4, false},
        {"delete_at_end", [] { return std::make_unique<UndoDelete>(4, "x"); }, 4, true},
        {"delete_past_end", [] { return std::make_unique<UndoDelete>(5, "x"); }, 4, false},
        {"change_within", [] { return std::make_unique<UndoChange>(1, 1, "x", 3); }, 4, true},
        {"change_past_end", [] { return std::make_unique<UndoChange>(1, 1, "x", 4); }, 4, false},
        {"move_old_place_past_end", [] { return std::make_unique<UndoChange>(3, 0, "xy", 2); }, 4, false},
        {"move_old_place_at_end", [] { return std::make_unique<UndoChange>(2, 0, "xy", 2); }, 4, true},
    };
    for (const FitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record()->Fits(c.textLength), c.expected);
    }
}

struct TrimCase
{
    const char* name;
    const char* oldText;
    const char* newText;
    const char* record;   // the record after trimming
    std::int64_t start;   // where the rest of the new text goes
    // How many characters, counted from start, the rest of the new text replaces.
    std::int64_t oldLength;
    const char* rest;
};

// Shared text is cut from both ends: "the " moves the start from 10 to 14, " fox" goes from the
// end, and "quick" against "slow" remains. The two cuts must not overlap: for "aaa" and "aa" the
// front takes both letters, which leaves one "a" to remove at 12. Cutting goes by whole
// characters, so two letters that share just their first byte count as different.
TEST(UndoRecords, TrimCommonEnds)
{
    const TrimCase cases[] = {
        {"one_word_changed", "the quick fox", "the slow fox", "Change(14,14,'quick',4)", 14, 5, "slow"},
        {"nothing_shared", "abc", "XYZ", "Change(10,10,'abc',3)", 10, 3, "XYZ"},
        {"all_shared", "same", "same", "Change(14,14,'',0)", 14, 0, ""},
        {"grown_at_end", "abc", "abcdef", "Change(13,13,'',3)", 13, 0, "def"},
        {"shrunk_at_start", "xxabc", "abc", "Change(10,10,'xx',0)", 10, 2, ""},
        {"repeated_letters_do_not_overlap", "aaa", "aa", "Change(12,12,'a',0)", 12, 1, ""},
        {"shared_lead_byte_is_not_shared",
         "\xC3\xA9", "\xC3\xA8", "Change(10,10,'\xC3\xA9',1)", 10, 1, "\xC3\xA8"},
        {"emoji_prefix", "\xF0\x9F\x98\x80" "a", "\xF0\x9F\x98\x80" "b", "Change(11,11,'a',1)", 11, 1, "b"},
        {"crlf_to_lf", "a\r\nb", "a\nb", "Change(11,11,'\r',0)", 11, 1, ""},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is that of the untrimmed new text in code points; the byte count would be too
        // large for the accented and emoji cases.
        UndoChange change(10, 10, c.oldText, static_cast<std::int64_t>(DecodeUtf8(c.newText).size()));
        const UndoChange::Trimmed t = change.TrimCommonEnds(c.newText);
        EXPECT_EQ(Describe(change), c.record);
        EXPECT_EQ(t.start, c.start);
        EXPECT_EQ(t.oldLength, c.oldLength);
        EXPECT_EQ(std::string(t.newText), c.rest);

        // The trimmed record still restores the old text.
        std::u32string shown = U"0123456789" + DecodeUtf8(c.newText);
        // The ten digits fill positions 0 to 9, so the new text sits at 10, where the record was
        // made.
        FakeTextControl control(EncodeUtf8(shown));
        change.ApplyUndo(&control);
        EXPECT_EQ(control.Utf8(), "0123456789" + std::string(c.oldText));
    }
}

// Old and new text are equal here, so trimming would leave nothing and the way back from 4 to 1
// would be lost. The record and the length to replace stay whole.
TEST(UndoRecords, MoveIsNeverTrimmed)
{
    UndoChange move(1, 4, "BC", 2);
    const UndoChange::Trimmed t = move.TrimCommonEnds("BC");
    EXPECT_EQ(Describe(move), "Change(1,4,'BC',2)");
    EXPECT_EQ(t.oldLength, 2);
}

} // namespace
