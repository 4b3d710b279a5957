// The replace preset editor: the entry controls follow the selected row and
// edit its entry in place, Add New, removing, reordering, the drawn rows and
// the texts the file cannot hold.

#include "EditorsTestSupport.h"
#include "controls/GlobalsGraphics.h"
#include "editors/EditReplacePresetWD.h"
#include "editors/PresetActionsList.h"
#include "editors/PresetTextField.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// The state of the entry controls as one value, so a single comparison covers both texts, both
// options and whether they can be used.
struct Shown
{
    std::string find;
    std::string with;
    bool regEx;
    bool matchCase;
    bool enabled;
    bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print readable fields. The two options appear as adjacent digits: regEx
// on and matchCase off reads 10.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << '"' << s.find << "\" \"" << s.with << "\" " << s.regEx << s.matchCase << " enabled " << s.enabled;
}

// One enabled flag can speak for four controls because the other three are checked against the
// find field first.
Shown EntryControls(const EditReplacePresetWD& w)
{
    const bool enabled = w.ReplaceFLD->isEnabled();
    EXPECT_EQ(w.WithFLD->isEnabled(), enabled);
    EXPECT_EQ(w.RegularExpressionCHK->isEnabled(), enabled);
    EXPECT_EQ(w.MatchCaseCHK->isEnabled(), enabled);
    return {w.ReplaceFLD->Text(), w.WithFLD->Text(), w.RegularExpressionCHK->isChecked(), w.MatchCaseCHK->isChecked(),
            enabled};
}

// Clicks a check box on its box, as the user does.
void Toggle(QCheckBox* box)
{
    // The point is 8 pixels in from the left edge at half height. The click only works on an
    // enabled box, so an entry must have been added or loaded before.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

// Throws when i is out of range or the entry is of another type, which fails the test instead of
// reading a wrong object. Positions change with removals and drags, so fetch the entry again after
// either.
const ReplaceAction& At(const EditReplacePresetWD& w, std::size_t i)
{
    return dynamic_cast<const ReplaceAction&>(*w.actions().at(i));
}

class ReplacePresetEditorTest : public EditorsTest
{
};

} // namespace

TEST_F(ReplacePresetEditorTest, ANewPresetOpensEmpty)
{
    EditReplacePresetWD w(replace.get(), "", -1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Macros for text replacing"));
    EXPECT_TRUE(w.PresetNameEDIT->Text().empty());
    EXPECT_EQ(w.ActionsLST->count(), 0);
    // With no entry there is nothing to edit, so the controls are empty and disabled. Add New is
    // the way to enable them.
    EXPECT_EQ(EntryControls(w), (Shown{"", "", false, false, false}));
    EXPECT_FALSE(w.OkBTN->isEnabled());
    EXPECT_TRUE(w.NewReplaceBTN->isEnabled());
}

TEST_F(ReplacePresetEditorTest, AddNewAddsAnEmptySelectedEntry)
{
    EditReplacePresetWD w(replace.get(), "", -1);
    w.show();
    w.NewReplaceBTN->click();
    EXPECT_EQ(w.ActionsLST->count(), 1);
    EXPECT_EQ(w.ActionsLST->ListIndex(), 0);
    EXPECT_EQ(EntryControls(w), (Shown{"", "", false, false, true}));
    // An entry alone is not enough for OK; the preset needs a name as well.
    EXPECT_FALSE(w.OkBTN->isEnabled());
    // A single space counts as a name: it enables OK and becomes the window title unchanged.
    QTest::keyClicks(w.PresetNameEDIT, " ");
    EXPECT_TRUE(w.OkBTN->isEnabled());
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" "));
    // A second one is selected in its turn, with the first left as it was.
    QTest::keyClicks(w.ReplaceFLD, "a");
    w.NewReplaceBTN->click();
    EXPECT_EQ(w.ActionsLST->ListIndex(), 1);
    EXPECT_EQ(EntryControls(w), (Shown{"", "", false, false, true}));
    // Adding the second entry emptied the find field, and that must not have been written back
    // into the first entry.
    EXPECT_EQ(At(w, 0).replaceT, "a");
}

TEST_F(ReplacePresetEditorTest, AnExistingPresetOpensOnItsFirstEntry)
{
    storeReplacePreset("Mixed", {Entry("a", "b", true, false), Entry("c", "d", false, true)});
    storeReplacePreset("Empty", {});
    {
        EditReplacePresetWD w(replace.get(), "Mixed", 0);
        EXPECT_EQ(w.PresetNameEDIT->Text(), "Mixed");
        // The whole name is selected on opening, all five characters of "Mixed", so typing
        // replaces it.
        EXPECT_EQ(w.PresetNameEDIT->SelLength(), 5);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Mixed"));
        EXPECT_EQ(w.ActionsLST->count(), 2);
        EXPECT_EQ(w.ActionsLST->ListIndex(), 0);
        EXPECT_EQ(EntryControls(w), (Shown{"a", "b", true, false, true}));
        EXPECT_TRUE(w.OkBTN->isEnabled());
        // Changing the row loads the other entry into the controls. Setting those controls must
        // not count as an edit, which the comparison of both entries below checks.
        w.ActionsLST->setListIndex(1);
        EXPECT_EQ(EntryControls(w), (Shown{"c", "d", false, true, true}));
        // Loading a row wrote nothing into another entry.
        EXPECT_EQ(Descriptions(w.actions()),
                  Descriptions({Entry("a", "b", true, false), Entry("c", "d", false, true)}));
    }
    // "Empty" was stored second, hence index 1. It has a name but no entries, and that keeps OK
    // disabled.
    EditReplacePresetWD w(replace.get(), "Empty", 1);
    EXPECT_EQ(w.PresetNameEDIT->Text(), "Empty");
    EXPECT_EQ(w.ActionsLST->count(), 0);
    EXPECT_EQ(EntryControls(w), (Shown{"", "", false, false, false}));
    EXPECT_FALSE(w.OkBTN->isEnabled());
}

TEST_F(ReplacePresetEditorTest, TheSelectedEntryChangesAtEachKeystroke)
{
    storeReplacePreset("Two", {Entry("a", "b"), Entry("c", "d")});
    EditReplacePresetWD w(replace.get(), "Two", 0);
    w.show();
    // Puts the caret behind the loaded "a", so the x gives "ax" whatever the caret or selection
    // was on loading.
    QTest::keyClick(w.ReplaceFLD, Qt::Key_End);
    QTest::keyClick(w.ReplaceFLD, 'x');
    EXPECT_EQ(At(w, 0).replaceT, "ax");
    // The row holds the entry's new text at once.
    EXPECT_EQ(w.ActionsLST->item(0)->text().toStdString(), At(w, 0).getDescriptiveText());
    QTest::keyClick(w.ReplaceFLD, 'y');
    EXPECT_EQ(At(w, 0).replaceT, "axy");
    QTest::keyClick(w.WithFLD, Qt::Key_End);
    QTest::keyClicks(w.WithFLD, "!");
    EXPECT_EQ(At(w, 0).swith, "b!");
    // Row 0 is still selected, so both options go to its entry. Row 1 must show them off again
    // when it is selected below.
    Toggle(w.RegularExpressionCHK);
    Toggle(w.MatchCaseCHK);
    EXPECT_TRUE(At(w, 0).isRegEx);
    EXPECT_TRUE(At(w, 0).matchCase);
    w.ActionsLST->setListIndex(1);
    EXPECT_EQ(EntryControls(w), (Shown{"c", "d", false, false, true}));
    EXPECT_EQ(Descriptions(w.actions()), Descriptions({Entry("axy", "b!", true, true), Entry("c", "d")}));
}

TEST_F(ReplacePresetEditorTest, RemovingEntriesWithTheKeys)
{
    struct Row
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int left;
        bool confirms; // the key goes on to the default button, OK
    };
    // Backspace and the keypad's Enter remove the selected entry. Return and the forward Delete
    // key leave both entries, and only Return goes on to OK, which closes the window and stores
    // the preset.
    const Row rows[] = {
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, 1, false},
        {"keypad_enter", Qt::Key_Enter, Qt::KeypadModifier, 1, false},
        {"return_removes_nothing_and_presses_ok", Qt::Key_Return, Qt::NoModifier, 2, true},
        {"forward_delete_removes_nothing", Qt::Key_Delete, Qt::NoModifier, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder and empty files for each key, because the Return case stores a preset that
        // the next case would otherwise count.
        TearDown();
        SetUp();
        EditReplacePresetWD w(replace.get(), "", -1);
        w.show();
        QTest::keyClicks(w.PresetNameEDIT, "P");
        w.NewReplaceBTN->click();
        QTest::keyClicks(w.ReplaceFLD, "one");
        w.NewReplaceBTN->click();
        QTest::keyClicks(w.ReplaceFLD, "two");
        // Add New left the second entry selected. Going back to the first makes "two" the survivor
        // and shows that the selected entry is the one removed.
        w.ActionsLST->setListIndex(0);
        QTest::keyClick(w.ActionsLST, row.key, row.modifiers);
        // Stops here on a wrong count, since the lines below read entry 0.
        ASSERT_EQ(w.actions().size(), static_cast<std::size_t>(row.left));
        EXPECT_EQ(w.ActionsLST->count(), row.left);
        if (row.left == 1) {
            EXPECT_EQ(At(w, 0).replaceT, "two");
            // No row is selected now: the controls are empty, still enabled,
            // and change no entry.
            EXPECT_EQ(w.ActionsLST->ListIndex(), -1);
            EXPECT_EQ(EntryControls(w), (Shown{"", "", false, false, true}));
            // The typed z stays in the field without an owner: with ListIndex at -1 neither text
            // nor option may reach the entry that is left.
            QTest::keyClicks(w.ReplaceFLD, "z");
            Toggle(w.RegularExpressionCHK);
            EXPECT_EQ(Descriptions(w.actions()), Descriptions({Entry("two", "")}));
            // With no row selected the keys remove nothing.
            QTest::keyClick(w.ActionsLST, Qt::Key_Backspace);
            EXPECT_EQ(w.actions().size(), 1u);
        }
        EXPECT_EQ(w.result() == QDialog::Accepted, row.confirms);
        // Nothing reaches the file before OK, so the list holds one preset after Return and none
        // after the other keys.
        EXPECT_EQ(replace->getList().size(), row.confirms ? 1u : 0u);
    }
    // Removing the last entry clears and disables the controls and OK.
    EditReplacePresetWD w(replace.get(), "", -1);
    w.show();
    QTest::keyClicks(w.PresetNameEDIT, "P");
    w.NewReplaceBTN->click();
    QTest::keyClicks(w.ReplaceFLD, "gone");
    EXPECT_TRUE(w.OkBTN->isEnabled());
    // The keypad's Enter again, this time on the only entry. With one entry left over the controls
    // stayed enabled; with none they are disabled, and OK with them although the name is still
    // there.
    QTest::keyClick(w.ActionsLST, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(w.actions().empty());
    EXPECT_EQ(EntryControls(w), (Shown{"", "", false, false, false}));
    EXPECT_FALSE(w.OkBTN->isEnabled());
}

TEST_F(ReplacePresetEditorTest, DraggingReordersEntriesAsStored)
{
    storeReplacePreset("ABCD", {Entry("A", ""), Entry("B", ""), Entry("C", ""), Entry("D", "")});
    EditReplacePresetWD w(replace.get(), "ABCD", 0);
    w.ActionsLST->setListIndex(0);
    // The 3 is counted before the move. Taking A out of row 0 shifts the rows after it up by one,
    // so A lands at row 2, between C and D.
    w.ActionsLST->dropSelectedRowBefore(3);
    const auto expected = Descriptions({Entry("B", ""), Entry("C", ""), Entry("A", ""), Entry("D", "")});
    EXPECT_EQ(Descriptions(w.actions()), expected);
    EXPECT_EQ(w.ActionsLST->ListIndex(), 2);
    // The selection follows the moved row, so the controls still show A.
    EXPECT_EQ(EntryControls(w).find, "A");
    w.OkBTN->click();
    // The file must give the entries back in the dragged order, not the one they were first stored
    // in.
    EXPECT_EQ(Descriptions(replace->getActionsForPreset(0)), expected);
}

TEST_F(ReplacePresetEditorTest, TheOptionsOfEachEntryRunAsStored)
{
    EditReplacePresetWD w(replace.get(), "", -1);
    w.show();
    QTest::keyClicks(w.PresetNameEDIT, "Modes");
    struct Made
    {
        const char* find;
        const char* with;
        bool regEx;
        bool matchCase;
    };
    const Made made[] = {
        {"cat", "pet", false, false},  // literal, any case
        {"dog", "hound", false, true}, // literal, this case only
        {"[0-9]+", "#", true, false},  // a pattern
        {"^B", "X", true, true},       // a pattern, this case only: "bird" stays
    };
    for (const Made& m : made) {
        // Add New selects the new entry with empty fields and cleared boxes, so the typing below
        // goes to it and one click per option switches that option on.
        w.NewReplaceBTN->click();
        QTest::keyClicks(w.ReplaceFLD, m.find);
        QTest::keyClicks(w.WithFLD, m.with);
        if (m.regEx)
            Toggle(w.RegularExpressionCHK);
        if (m.matchCase)
            Toggle(w.MatchCaseCHK);
    }
    w.OkBTN->click();
    // The preset must be stored before it can be run. The file was empty, so it has index 0.
    ASSERT_EQ(w.result(), QDialog::Accepted);
    // The entries run in turn over the whole text. "Cat cat" becomes "pet pet" in any case, only
    // the lower-case dog becomes hound, 12 becomes a single # because the pattern takes both
    // digits, and the capital B does not match bird.
    EXPECT_EQ(replace->runPreset(0, "Cat cat DOG dog 12\rbird b"), "pet pet DOG hound #\rbird b");
}

TEST_F(ReplacePresetEditorTest, TextsTheFileCannotHoldAreRefusedWhereTyped)
{
    EditReplacePresetWD w(replace.get(), "", -1);
    w.show();
    // Without an entry the find and replacement fields are disabled and could not take the keys
    // below.
    w.NewReplaceBTN->click();
    struct Row
    {
        const char* name;
        PresetTextField* field;
        QString typed;
    };
    const Row rows[] = {
        {"name_with_a_snowman", w.PresetNameEDIT, QStringLiteral("\u2603")},
        {"find_with_an_emoji", w.ReplaceFLD, QStringLiteral("\U0001F600")},
        {"replacement_with_cjk", w.WithFLD, QStringLiteral("\u65E5")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        messages.clear();
        // Some accepted text first, so a refusal that emptied the field would be noticed.
        QTest::keyClicks(row.field, "ok");
        const std::string before = row.field->Text();
        Type(row.field, row.typed);
        EXPECT_EQ(row.field->Text(), before);
        // One message for one refused character, and the emoji is a single character although it
        // takes two UTF-16 units.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("\n\n"), std::string::npos);
        // Accented Latin letters are Mac OS Roman and pass.
        messages.clear();
        Type(row.field, QStringLiteral("\u00E9"));
        // Text() gives UTF-8, in which this one letter is two bytes.
        EXPECT_EQ(row.field->Text(), before + "\xC3\xA9");
        EXPECT_TRUE(messages.empty());
    }
    // The entry received the accepted characters and nothing of the refused ones.
    EXPECT_EQ(At(w, 0).replaceT, "ok\xC3\xA9");
    EXPECT_EQ(At(w, 0).swith, "ok\xC3\xA9");
    // A name longer than its field can hold is refused at the keystroke that
    // would make it so, and a paste the same.
    messages.clear();
    // Fills the name to its limit of 255. The x would be the 256th character, so it is refused
    // with one message and the length stays as it was.
    w.PresetNameEDIT->SetText(std::string(255, 'n'));
    QTest::keyClicks(w.PresetNameEDIT, "x");
    EXPECT_EQ(w.PresetNameEDIT->TextLength(), 255);
    EXPECT_EQ(messages.size(), 1u);
    // Back to a short name, so the refusal below can only be due to the pasted character and not
    // to the length.
    w.PresetNameEDIT->SetText("short");
    QApplication::clipboard()->setText(QStringLiteral("\u2603"));
    messages.clear();
    w.PresetNameEDIT->MenuHandler(QStringLiteral("MenuEditPaste"));
    EXPECT_EQ(w.PresetNameEDIT->Text(), "short");
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ReplacePresetEditorTest, RowsShowTheirOptionsOnTheirOwnLines)
{
    // One text line in pixels, the unit by which the drawn rows are measured below.
    const int h = QFontMetrics(Globals::SystemFont(QStringLiteral("System"))).height();
    struct Row
    {
        const char* name;
        bool regEx;
        bool matchCase;
        bool fifthLine;
        bool sixthLine;
    };
    // A single option takes the fifth line whichever it is; the sixth is used only when both are
    // on. The match_case_only case would fail if each option had a fixed line.
    const Row rows[] = {
        {"neither", false, false, false, false},
        {"regular_expression_only", true, false, true, false},
        {"match_case_only", false, true, true, false},
        {"both", true, true, true, true},
    };
    // Whether any pixel of line `line` (counted from 0) is drawn.
    const auto inked = [h](const QImage& image, int line) {
        for (int y = line * h; y < (line + 1) * h && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Seven lines, counted 0 to 6, are one more than the longest row uses, so drawing past the
        // sixth line shows up.
        QImage image(224, 7 * h, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and inked takes everything but white for drawing.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read.
            QPainter g(&image);
            EditReplacePresetWD::DrawReplaceAction(g, ReplaceAction("find", "with", row.regEx, row.matchCase));
        }
        EXPECT_FALSE(inked(image, 0));
        EXPECT_TRUE(inked(image, 1));
        EXPECT_TRUE(inked(image, 2));
        EXPECT_FALSE(inked(image, 3));
        EXPECT_EQ(inked(image, 4), row.fifthLine);
        EXPECT_EQ(inked(image, 5), row.sixthLine);
        EXPECT_FALSE(inked(image, 6));
    }
}
