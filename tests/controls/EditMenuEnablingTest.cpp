/*
 * Checks which Edit menu items the text controls enable and what the items do when chosen.
 * Templates run the same checks on text areas and edit fields, so both kinds must behave alike. A
 * control sets the items on a fake menu, which keeps their states and the order of the calls;
 * text, selection, clipboard and, in the undoable kinds, earlier edits decide the states. The
 * clipboard and the undo level setting are shared by the whole process, so a test sets them up
 * before relying on them.
 */
#include "WidgetTestSupport.h"

#include "controls/SelectAllEditField.h"
#include "controls/SelectAllTextArea.h"
#include "controls/UndoableEditField.h"
#include "controls/UndoableTextArea.h"
#include "prefs/core/GlobalsSettings.h"

#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

enum class Clip { Empty, Text, Picture };

struct EnablingCase
{
    const char* name;
    const char* text;
    // Start and length count code points: the emoji case selects its whole text with length 1,
    // although Qt holds that character as two UTF-16 units.
    std::int64_t selStart;
    std::int64_t selLength;
    Clip clipboard;
    bool readOnly;
    // Select All, Copy, Copy All, Cut, Clear, Paste, Paste Over
    bool expected[7];
};

// The order matters twice: expected[i] belongs to kItems[i], and the controls must set the items
// in this sequence.
const char* const kItems[] = {"MenuEditSelectAll", "MenuEditCopy",  "MenuEditCopyAll",  "MenuEditCut",
                              "MenuEditClear",     "MenuEditPaste", "MenuEditPasteOver"};

// Select All is on while some text is unselected, so "hello" with 0 and 5 turns it off. Copy, Cut
// and Clear need a selection, Copy All needs text, and the two paste items need text on the
// clipboard, for which a picture does not count. Read-only changes none of this.
const EnablingCase kEnablingCases[] = {
    {"empty_control", "", 0, 0, Clip::Empty, false, {false, false, false, false, false, false, false}},
    {"text_nothing_selected", "hello", 2, 0, Clip::Empty, false, {true, false, true, false, false, false, false}},
    {"part_selected", "hello", 1, 2, Clip::Empty, false, {true, true, true, true, true, false, false}},
    {"whole_text_selected", "hello", 0, 5, Clip::Empty, false, {false, true, true, true, true, false, false}},
    {"clipboard_text", "hello", 0, 0, Clip::Text, false, {true, false, true, false, false, true, true}},
    {"clipboard_picture", "hello", 0, 0, Clip::Picture, false, {true, false, true, false, false, false, false}},
    {"read_only_same_rules", "hello", 1, 2, Clip::Text, true, {true, true, true, true, true, true, true}},
    {"emoji_counts_one", "\xF0\x9F\x98\x80", 0, 1, Clip::Empty, false, {false, true, true, true, true, false, false}},
};

template <typename Control>
void CheckEnablingTable()
{
    for (const EnablingCase& c : kEnablingCases) {
        SCOPED_TRACE(c.name);
        Control control;
        control.SetText(c.text);
        // The selection comes after the text, because it can only cover characters that are
        // already there.
        control.SetSelStart(c.selStart);
        control.SetSelLength(c.selLength);
        control.setReadOnly(c.readOnly);
        switch (c.clipboard) {
        case Clip::Empty: QGuiApplication::clipboard()->clear(); break;
        case Clip::Text: SetClipboardText("x"); break;
        case Clip::Picture: SetClipboardPicture(); break;
        }
        FakeMenu menu;
        control.EnableMenuItems(menu);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(menu.IsEnabled(kItems[i]), c.expected[i]) << kItems[i];
        // Each item is set both ways, in this order.
        const std::vector<std::string> order(std::begin(kItems), std::end(kItems));
        // Only the first seven are compared, since the undoable controls add Undo and Redo behind
        // them.
        EXPECT_EQ(std::vector<std::string>(menu.order.begin(), menu.order.begin() + 7), order);
    }
}

TEST(EditMenuEnabling, TextAreaTable) { CheckEnablingTable<SelectAllTextArea>(); }
TEST(EditMenuEnabling, EditFieldTable) { CheckEnablingTable<SelectAllEditField>(); }
TEST(EditMenuEnabling, UndoableTextAreaTable) { CheckEnablingTable<UndoableTextArea>(); }
TEST(EditMenuEnabling, UndoableEditFieldTable) { CheckEnablingTable<UndoableEditField>(); }

template <typename Control>
void CheckUndoRedoEnabling()
{
    Globals::MainWDUndoLevels = 40;
    Control control;
    control.show();
    // Each stage asks with a new menu, so that order holds the calls of one pass only.
    FakeMenu fresh;
    control.EnableMenuItems(fresh);
    EXPECT_FALSE(fresh.IsEnabled("MenuEditUndo"));
    EXPECT_FALSE(fresh.IsEnabled("MenuEditRedo"));
    EXPECT_EQ(fresh.order.size(), 9u) << "Undo and Redo come after the seven";
    EXPECT_EQ(fresh.order[7], "MenuEditUndo");
    EXPECT_EQ(fresh.order[8], "MenuEditRedo");
    QTest::keyClicks(&control, QStringLiteral("ab"));
    FakeMenu typed;
    control.EnableMenuItems(typed);
    EXPECT_TRUE(typed.IsEnabled("MenuEditUndo"));
    EXPECT_FALSE(typed.IsEnabled("MenuEditRedo"));
    // One Undo takes back both letters, as the next check finds nothing left to undo: the two key
    // presses form a single step.
    ASSERT_TRUE(control.MenuHandler("MenuEditUndo"));
    FakeMenu undone;
    control.EnableMenuItems(undone);
    EXPECT_FALSE(undone.IsEnabled("MenuEditUndo"));
    EXPECT_TRUE(undone.IsEnabled("MenuEditRedo"));
    EXPECT_FALSE(control.MenuHandler("MenuEditUndo")) << "not enabled: not handled";
    // The setting outlives the control, so it is set to 0 for the tests that follow.
    Globals::MainWDUndoLevels = 0;
}

TEST(EditMenuEnabling, UndoRedoOfTheTextArea) { CheckUndoRedoEnabling<UndoableTextArea>(); }
TEST(EditMenuEnabling, UndoRedoOfTheEditField) { CheckUndoRedoEnabling<UndoableEditField>(); }

TEST(EditMenuEnabling, PlainControlsLeaveUndoAlone)
{
    SelectAllTextArea area;
    FakeMenu menu;
    area.EnableMenuItems(menu);
    EXPECT_EQ(menu.order.size(), 7u);
    EXPECT_FALSE(area.MenuHandler("MenuEditUndo"));
    EXPECT_FALSE(area.MenuHandler("MenuEditCopyAll")) << "Copy All is the window's";
    EXPECT_FALSE(area.MenuHandler("MenuEditPasteOver")) << "Paste Over is the window's";
}

// A plain area whose Paste is switched off, as the undoable ones do after
// their own paste.
class NoPasteArea : public SelectAllTextArea
{
public:
    NoPasteArea() { dontPaste = true; }
};

template <typename Control>
void CheckHandlers()
{
    Control control;
    control.SetText("one two");
    // Start 4 with length 3 is "two", so Clear leaves "one " with its space.
    control.SetSelStart(4);
    control.SetSelLength(3);
    SetClipboardText("kept");
    EXPECT_TRUE(control.MenuHandler("MenuEditClear"));
    EXPECT_EQ(control.Text(), "one ");
    EXPECT_EQ(ClipboardUtf8(), "kept") << "Clear leaves the clipboard alone";

    control.SetSelStart(0);
    control.SetSelLength(3);
    EXPECT_TRUE(control.MenuHandler("MenuEditCut"));
    EXPECT_EQ(control.Text(), " ");
    EXPECT_EQ(ClipboardUtf8(), "one");

    // The cut left the caret at 0 before the remaining space, so "one" goes in there and the caret
    // ends behind it, at 3.
    EXPECT_TRUE(control.MenuHandler("MenuEditPaste"));
    EXPECT_EQ(control.Text(), "one ");
    EXPECT_EQ(control.SelStart(), 3);

    control.SetSelStart(1);
    control.SetSelLength(2);
    EXPECT_TRUE(control.MenuHandler("MenuEditCopy"));
    EXPECT_EQ(ClipboardUtf8(), "ne");

    QSignalSpy selChange(&control, &Control::SelChange);
    EXPECT_TRUE(control.MenuHandler("MenuEditSelectAll"));
    EXPECT_EQ(control.SelStart(), 0);
    EXPECT_EQ(control.SelLength(), 4);
    // The first call may raise the signal more than once, so its count is only noted. The second
    // must add exactly one although the selection does not change.
    const int afterFirst = selChange.count();
    EXPECT_GE(afterFirst, 1);
    control.selectAll();
    EXPECT_EQ(selChange.count(), afterFirst + 1) << "raised again when all was selected already";

    Control empty;
    QSignalSpy emptySpy(&empty, &Control::SelChange);
    empty.selectAll();
    EXPECT_EQ(empty.SelStart(), 0);
    EXPECT_EQ(empty.SelLength(), 0);
    EXPECT_GE(emptySpy.count(), 1);
}

TEST(EditMenuHandlers, TextArea) { CheckHandlers<SelectAllTextArea>(); }
TEST(EditMenuHandlers, EditField) { CheckHandlers<SelectAllEditField>(); }

TEST(EditMenuHandlers, PasteWhileDontPaste)
{
    NoPasteArea area;
    area.SetText("abc");
    area.SetSelStart(1);
    SetClipboardText("X");
    // The item counts as handled although nothing is inserted; text and caret stay as they were.
    EXPECT_TRUE(area.MenuHandler("MenuEditPaste"));
    EXPECT_EQ(area.Text(), "abc");
    EXPECT_EQ(area.SelStart(), 1);
}

TEST(EditMenuHandlers, ShortcutsWithoutAMenuBar)
{
    // A field in a window without the menu bar still answers its shortcuts,
    // enabled as the menu bar would enable them.
    SelectAllEditField field;
    field.show();
    field.SetText("abc");
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field.SelLength(), 3);
    // Relies on the Ctrl+A before it, since Copy needs a selection.
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardUtf8(), "abc");
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field.Text(), "abc") << "a plain field has no undo";
}

TEST(EditMenuHandlers, ContextMenuFollowsTheEnabling)
{
    UndoableTextArea area;
    area.SetText("abc");
    QGuiApplication::clipboard()->clear();
    // Made without a parent widget, so the test has to delete the menu itself.
    std::unique_ptr<QMenu> menu(area.CreateEditMenu(nullptr));
    const auto enabled = [&](const char* name) {
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String(name))
                return action->isEnabled();
        // Without this failure, a missing item would pass the checks below as a disabled one.
        ADD_FAILURE() << "no item " << name;
        return false;
    };
    EXPECT_FALSE(enabled("MenuEditUndo"));
    EXPECT_FALSE(enabled("MenuEditCut"));
    EXPECT_FALSE(enabled("MenuEditPaste"));
    EXPECT_TRUE(enabled("MenuEditSelectAll"));
}

} // namespace
