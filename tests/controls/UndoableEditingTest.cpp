// The multi-line text area and the single-line field share their undoable
// editing: the same table of keys, menu items and window changes runs
// against both, and both must record, undo and redo it alike.
#include "FakeTextControl.h"
#include "WidgetTestSupport.h"

#include "controls/UndoableEditField.h"
#include "controls/UndoableTextArea.h"
#include "prefs/core/GlobalsSettings.h"

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One thing the user does: typed text (a key per character), one key, a
// menu item chosen, or text composed by an input method.
struct Step
{
    enum class Kind { Type, Press, Menu, Compose };
    // Type, Menu and Compose read only `text`; Press reads only `key` and `mods`. The fields a
    // kind does not use keep their defaults.
    Kind kind;
    const char* text = nullptr;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

Step Type(const char* text) { return {Step::Kind::Type, text}; }
Step Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {Step::Kind::Press, nullptr, key, mods}; }
Step Menu(const char* item) { return {Step::Kind::Menu, item}; }
Step Compose(const char* text) { return {Step::Kind::Compose, text}; }

// A row gives the state to start from, the steps to run, and what must hold after them and after
// one Undo. Positions count code points: in "a" EMOJI "b" the caret at 2 stands right after the
// emoji.
struct EditCase
{
    const char* name;
    const char* text;
    std::int64_t selStart;
    std::int64_t selLength;
    const char* clipboard; // null: empty
    bool readOnly;
    std::vector<Step> steps;
    const char* afterSteps;
    // How many records the history must hold once the steps have run. With 0 the test stops the
    // row there, so the two undo fields after it are filled in but not compared.
    std::size_t undoSteps;
    // The text after a single Undo, not after all of them: typing "ab", pasting "P" and typing
    // "cd" makes three steps, and one Undo takes back only "cd", leaving "abP".
    const char* afterOneUndo;
    // The caret goes to the end of the text brought back, not to where it was before: two Deletes
    // at 0 in "hello" take "he", and the Undo leaves the caret at 2.
    std::int64_t caretAfterUndo;
    // How often each signal is raised by the steps alone, counted before the Undo and Redo.
    // Copying, cutting or deleting the whole text raises the first, a paste that goes in raises
    // the second.
    int addToRecents;
    int resetFilters;
};

// A macro, so that it joins the string literals beside it. It also keeps a following "b" in a
// literal of its own: written straight after \x80, that letter would be read as one more hex
// digit.
#define EMOJI "\xF0\x9F\x98\x80"

// The rows pair cases that are easily confused: a run of one key is one step, a key with nothing
// to delete is none, and a paste stays apart from the typing on both sides of it, while composed
// text joins the typing before it.
const EditCase kEditCases[] = {
    {"typing_is_one_step", "", 0, 0, nullptr, false, {Type("abc")}, "abc", 1, "", 0, 0, 0},
    {"typing_over_a_selection", "abcd", 1, 2, nullptr, false, {Type("xy")}, "axyd", 1, "abcd", 3, 0, 0},
    {"backspace_run", "hello", 5, 0, nullptr, false, {Press(Qt::Key_Backspace), Press(Qt::Key_Backspace),
     Press(Qt::Key_Backspace)}, "he", 1, "hello", 5, 0, 0},
    {"delete_run", "hello", 0, 0, nullptr, false, {Press(Qt::Key_Delete), Press(Qt::Key_Delete)}, "llo", 1,
     "hello", 2, 0, 0},
    {"backspace_over_emoji", "a" EMOJI "b", 2, 0, nullptr, false, {Press(Qt::Key_Backspace)}, "ab", 1,
     "a" EMOJI "b", 2, 0, 0},
    {"backspace_at_start_records_nothing", "ab", 0, 0, nullptr, false, {Press(Qt::Key_Backspace)}, "ab", 0, "ab",
     0, 0, 0},
    {"delete_at_end_records_nothing", "ab", 2, 0, nullptr, false, {Press(Qt::Key_Delete)}, "ab", 0, "ab", 2, 0, 0},
    {"backspace_over_a_selection", "hello", 1, 3, nullptr, false, {Press(Qt::Key_Backspace)}, "ho", 1, "hello", 4,
     0, 0},
    {"backspace_over_the_whole_text", "hello", 0, 5, nullptr, false, {Press(Qt::Key_Backspace)}, "", 1, "hello", 5,
     1, 0},
    {"word_backspace", "one two three", 7, 0, nullptr, false, {Press(Qt::Key_Backspace, Qt::ControlModifier)},
     "one  three", 1, "one two three", 7, 0, 0},
    {"cut", "hello world", 0, 6, nullptr, false, {Menu("MenuEditCut")}, "world", 1, "hello world", 6, 0, 0},
    {"cut_the_whole_text", "hello", 0, 5, nullptr, false, {Menu("MenuEditCut")}, "", 1, "hello", 5, 1, 0},
    {"clear", "hello world", 5, 6, nullptr, false, {Menu("MenuEditClear")}, "hello", 1, "hello world", 11, 0, 0},
    {"copy_the_whole_text", "hello", 0, 5, nullptr, false, {Menu("MenuEditCopy")}, "hello", 0, "hello", 0, 1, 0},
    {"paste_at_the_caret", "ab", 2, 0, "XY", false, {Menu("MenuEditPaste")}, "abXY", 1, "ab", 2, 0, 1},
    {"paste_over_a_selection", "one two three", 4, 3, "2", false, {Menu("MenuEditPaste")}, "one 2 three", 1,
     "one two three", 7, 0, 1},
    {"command_v_pastes_once", "", 0, 0, "xyz", false, {Press(Qt::Key_V, Qt::ControlModifier)}, "xyz", 1, "", 0, 0,
     1},
    {"paste_merges_with_no_typing", "", 0, 0, "P", false, {Type("ab"), Menu("MenuEditPaste"), Type("cd")}, "abPcd",
     3, "abP", 3, 0, 1},
    {"composed_text_joins_the_typing", "", 0, 0, nullptr, false, {Type("ab"), Compose("\xC3\xA9" EMOJI)},
     "ab\xC3\xA9" EMOJI, 1, "", 0, 0, 0},
    {"read_only_records_nothing", "text", 4, 0, "x", true, {Type("abc"), Press(Qt::Key_Backspace),
     Menu("MenuEditPaste"), Menu("MenuEditCut")}, "text", 0, "text", 4, 0, 0},
};

// Each test below is built once per control type. The base class depends on the type parameter, so
// the tests must reach Make and Run through `this->`.
template <class Control>
class UndoableControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The limit is a global that both controls share; with 0 levels there would be nothing to
        // undo.
        Globals::MainWDUndoLevels = 40;
        QGuiApplication::clipboard()->clear();
    }
    // Put back so that a later test in the same program does not inherit the 40 levels.
    void TearDown() override { Globals::MainWDUndoLevels = 0; }

    static std::unique_ptr<Control> Make(const char* text)
    {
        auto control = std::make_unique<Control>();
        control->show();
        control->setFocus();
        control->SetText(text);
        // Comes after SetText, so that the history counts start from the row's text and hold
        // nothing of how it got there.
        control->resetUndoActions();
        return control;
    }

    static void Run(Control& control, const Step& step)
    {
        switch (step.kind) {
        case Step::Kind::Type:
            QTest::keyClicks(&control, QString::fromUtf8(step.text));
            return;
        case Step::Kind::Press:
            QTest::keyClick(&control, step.key, step.mods);
            return;
        case Step::Kind::Menu:
            // The answer is dropped on purpose: in the read-only row an item may do nothing, and
            // the row's expected text and counts judge that.
            ChooseMenuItem(control, step.text);
            return;
        case Step::Kind::Compose: {
            // An empty preedit with only a commit string: the text arrives finished, with no key
            // events, so this takes a different way in than Type.
            QInputMethodEvent compose(QString(), {});
            compose.setCommitString(QString::fromUtf8(step.text));
            QApplication::sendEvent(&control, &compose);
            return;
        }
        }
    }
};

using Controls = ::testing::Types<UndoableTextArea, UndoableEditField>;
TYPED_TEST_SUITE(UndoableControls, Controls);

TYPED_TEST(UndoableControls, KeysAndMenuItemsTable)
{
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        // A new control per row, so no history, selection or read-only state carries over from the
        // row before.
        const auto control = this->Make(c.text);
        control->SetSelStart(c.selStart);
        control->SetSelLength(c.selLength);
        control->setReadOnly(c.readOnly);
        // The clipboard outlives the control, and the cut and copy rows leave text on it, so every
        // row sets or empties it.
        if (c.clipboard)
            SetClipboardText(c.clipboard);
        else
            QGuiApplication::clipboard()->clear();
        // The spies start after the setup, so only signals raised by the steps are counted.
        QSignalSpy recents(control.get(), &TypeParam::AddToRecents);
        QSignalSpy resets(control.get(), &TypeParam::ResetFilters);
        for (const Step& step : c.steps)
            this->Run(*control, step);
        EXPECT_EQ(control->Text(), c.afterSteps);
        EXPECT_EQ(control->History().Actions().size(), c.undoSteps);
        EXPECT_EQ(recents.count(), c.addToRecents);
        EXPECT_EQ(resets.count(), c.resetFilters);
        if (c.undoSteps == 0)
            continue;
        // Undo and Redo go through the keys here; WindowChangeWithItsElement goes through the menu
        // items.
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(control->Text(), c.afterOneUndo);
        EXPECT_EQ(control->SelStart(), c.caretAfterUndo);
        EXPECT_EQ(control->SelLength(), 0);
        // Only one step was undone, so one Redo must lead back to the full result, also in the row
        // with three steps.
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(control->Text(), c.afterSteps);
    }
}

// A window records its change, then makes it with the guard held: one step
// that gives the window its element back on Undo and Redo.
TYPED_TEST(UndoableControls, WindowChangeWithItsElement)
{
    const auto control = this->Make("abc def ghi");
    auto element = std::make_shared<NamedElement>("Upper");
    QSignalSpy undone(control.get(), &TypeParam::Undone);
    QSignalSpy redone(control.get(), &TypeParam::Redone);
    control->SetSelStart(4);
    control->SetSelLength(3);
    // Told while "def" is still in the text: at 4, the old length 3 gives way to the new length 4,
    // "DEF!".
    control->TextChanged(4, 4, 3, 4, element);
    {
        // The block ends the guard before the Undo below. The single record expected afterwards
        // shows that the guarded change adds none beside the one from TextChanged.
        const typename TypeParam::WorkingUnderTheHood guard(*control);
        control->SetSelText("DEF!");
    }
    EXPECT_EQ(control->Text(), "abc DEF! ghi");
    EXPECT_EQ(control->History().Actions().size(), 1u);
    ASSERT_TRUE(ChooseMenuItem(*control, "MenuEditUndo"));
    EXPECT_EQ(control->Text(), "abc def ghi");
    ASSERT_EQ(undone.count(), 1);
    // The signal's first argument must be the very element handed to TextChanged. `template` is
    // needed because the control's type is a parameter.
    EXPECT_EQ(undone.at(0).at(0).template value<UndoAttachmentRef>(), element);
    ASSERT_TRUE(ChooseMenuItem(*control, "MenuEditRedo"));
    EXPECT_EQ(control->Text(), "abc DEF! ghi");
    ASSERT_EQ(redone.count(), 1);
    EXPECT_EQ(redone.at(0).at(0).template value<UndoAttachmentRef>(), element);
}

// The one guard over the one flag: it nests, and it clears the flag again
// when what it guards throws.
TYPED_TEST(UndoableControls, WorkingUnderTheHoodGuard)
{
    const auto control = this->Make("");
    EXPECT_FALSE(control->workingUnderTheHood);
    try {
        // Declared inside the try, so that the throw destroys it during unwinding, before the
        // check after the catch.
        const typename TypeParam::WorkingUnderTheHood outer(*control);
        {
            const typename TypeParam::WorkingUnderTheHood inner(*control);
            EXPECT_TRUE(control->workingUnderTheHood);
        }
        EXPECT_TRUE(control->workingUnderTheHood) << "the inner guard gives back the outer state";
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(control->workingUnderTheHood);
}

} // namespace
