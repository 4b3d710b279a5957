// Storing a preset from its editor: the name rules, and the preset file left
// byte for byte as it was by Cancel and by every refused commit.

#include "EditorsTestSupport.h"
#include "controls/SelectAllEditField.h"
#include "editors/EditReplacePresetWD.h"
#include "editors/PresetActionsList.h"
#include "editors/PresetTextField.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include <functional>

namespace {

// Presses OK and Cancel in an EditReplacePresetWD and compares the outcome with the replace preset
// file. The tests start from two stored presets, "Dashes" at index 0 and "Quotes" at index 1. The
// name rules are a table of CommitRow values, giving the preset to open, the name to enter, a
// further edit and the list expected afterwards. A stored commit is checked through the open file
// object and a second one reading the same file; a refused one through its single message, the
// unchanged bytes and the input still in the editor.
class CommitTest : public EditorsTest
{
protected:
    void SetUp() override
    {
        // Comes first, because the presets below are stored through what the base fixture sets up.
        EditorsTest::SetUp();
        storeReplacePreset("Dashes", {Entry("--", "\xE2\x80\x94")});
        storeReplacePreset("Quotes", {Entry("''", "\"")});
    }
};

struct CommitRow
{
    const char* name;
    std::string openName; // "" for a new preset
    // -1 for a new preset. After a refused commit presetIndex() must still give this value.
    std::int32_t openIdx;
    std::string typedName;
    // What the user does besides typing the name.
    std::function<void(EditReplacePresetWD&)> edit;
    bool stored;
    std::vector<std::string> list; // the file's list afterwards
};

// Gives the editor an entry that turns two blanks into one, which a new preset needs before OK is
// enabled. The button is clicked first, so that the two fields write into the entry it makes.
void AddEntry(EditReplacePresetWD& w)
{
    w.NewReplaceBTN->click();
    w.ReplaceFLD->SetText("  ");
    w.WithFLD->SetText(" ");
}

} // namespace

TEST_F(CommitTest, NameRules)
{
    const std::vector<std::string> before = {"Dashes", "Quotes"};
    // Names are compared without regard to case, but a preset does not collide with itself:
    // "dashes" is refused for a new preset, while "DASHES" is accepted for preset 0. Rows with an
    // empty edit open a preset that already has an entry. The last row keeps a valid name, so its
    // refusal comes from the find text alone.
    const CommitRow rows[] = {
        {"new_with_a_free_name", "", -1, "Spaces", AddEntry, true, {"Dashes", "Quotes", "Spaces"}},
        {"new_with_a_name_of_blanks", "", -1, "  ", AddEntry, true, {"Dashes", "Quotes", "  "}},
        {"new_with_another_presets_name_in_other_case", "", -1, "dashes", AddEntry, false, before},
        {"new_with_reserved_general", "", -1, "#general#", AddEntry, false, before},
        {"new_with_reserved_protected_in_any_case", "", -1, "#PROTECTED#", AddEntry, false, before},
        {"new_with_a_name_mac_roman_cannot_hold", "", -1, "Snow \xE2\x98\x83", AddEntry, false, before},
        {"new_with_a_name_too_long_for_its_field", "", -1, std::string(256, 'n'), AddEntry, false, before},
        {"existing_with_the_same_name", "Dashes", 0, "Dashes", AddEntry, true, before},
        {"existing_changing_letter_case_only", "Dashes", 0, "DASHES", {}, true, {"DASHES", "Quotes"}},
        {"existing_with_a_free_name", "Dashes", 0, "Hyphens", {}, true, {"Hyphens", "Quotes"}},
        {"existing_with_another_presets_name", "Dashes", 0, "Quotes", AddEntry, false, before},
        {"existing_with_another_presets_name_in_other_case", "Quotes", 1, "dASHES", {}, false, before},
        {"existing_with_a_reserved_name", "Quotes", 1, "#General#", {}, false, before},
        {"existing_with_a_find_text_mac_roman_cannot_hold", "Dashes", 0, "Dashes",
         [](EditReplacePresetWD& w) { w.ReplaceFLD->SetText("\xF0\x9F\x98\x80"); }, false, before},
    };
    for (const CommitRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same two presets.
        TearDown();
        // Keeps the fixture calls paired, since the framework runs TearDown once more after the
        // last row. Without the reset, a preset added or renamed by one row would change the lists
        // the next rows expect.
        SetUp();
        const std::string bytes = replaceBytes();
        messages.clear();
        EditReplacePresetWD w(replace.get(), row.openName, row.openIdx);
        w.PresetNameEDIT->SetText(row.typedName);
        // Some rows leave edit empty, and calling an empty std::function throws.
        if (row.edit)
            row.edit(w);
        // Taken before OK, as the reference for both branches: what must have been stored, or what
        // the editor must still hold.
        const auto entries = Descriptions(w.actions());
        // Holds for the refused rows too: a bad name does not disable the button, it is turned
        // down when OK is clicked.
        ASSERT_TRUE(w.OkBTN->isEnabled());
        w.OkBTN->click();
        EXPECT_EQ(replace->getList(), row.list);
        if (row.stored) {
            EXPECT_EQ(w.result(), QDialog::Accepted);
            EXPECT_TRUE(messages.empty()) << messages.front();
            const auto k = w.presetIndex();
            // Stops before the cast below, which would turn -1 into a huge index. For the new
            // "Spaces" the index is 2, for "Dashes" renamed to "Hyphens" it stays 0.
            ASSERT_GE(k, 0);
            EXPECT_EQ(replace->getList()[static_cast<std::size_t>(k)], row.typedName);
            EXPECT_EQ(Descriptions(replace->getActionsForPreset(k)), entries);
            // A file read afresh agrees.
            PresetsFile again(folder / "Replace Presets", std::make_unique<ReplaceActionStorage>());
            EXPECT_EQ(again.getList(), row.list);
        } else {
            EXPECT_NE(w.result(), QDialog::Accepted);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(w.presetIndex(), row.openIdx);
            // Comparing bytes also catches a partial write that leaves the list of names intact.
            EXPECT_EQ(replaceBytes(), bytes) << FirstDifference(replaceBytes(), bytes);
            // The editor keeps what the user entered.
            EXPECT_EQ(w.PresetNameEDIT->Text(), row.typedName);
            EXPECT_EQ(Descriptions(w.actions()), entries);
        }
    }
}

TEST_F(CommitTest, TheAlreadyUsedMessageReadsAsOneText)
{
    EditReplacePresetWD w(replace.get(), "", -1);
    // Matches the stored "Quotes" although the case differs.
    w.PresetNameEDIT->SetText("QUOTES");
    AddEntry(w);
    w.OkBTN->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "There is another preset with that name.\n\n"
                           "Please choose one that's not already used an try again.");
    // After another name, OK stores it.
    messages.clear();
    // The same window goes on after the refusal: its entry is still there, so a new name is
    // enough.
    w.PresetNameEDIT->SetText("Apostrophes");
    w.OkBTN->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(replace->getList(), (std::vector<std::string>{"Dashes", "Quotes", "Apostrophes"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(CommitTest, CancelLeavesTheFileAsItWas)
{
    struct Row
    {
        const char* name;
        std::string openName;
        std::int32_t openIdx;
        std::function<void(EditReplacePresetWD&)> edit;
    };
    const Row rows[] = {
        {"new_preset_named_with_entries", "", -1,
         [](EditReplacePresetWD& w) {
             w.PresetNameEDIT->SetText("Spaces");
             AddEntry(w);
         }},
        {"existing_renamed", "Dashes", 0, [](EditReplacePresetWD& w) { w.PresetNameEDIT->SetText("Hyphens"); }},
        {"existing_entry_edited_in_place", "Dashes", 0,
         [](EditReplacePresetWD& w) {
             // Edits the stored entry through the fields without adding one, so these changes must
             // stay in the editor until OK.
             w.ReplaceFLD->SetText("-");
             w.RegularExpressionCHK->setChecked(true);
             w.MatchCaseCHK->setChecked(true);
         }},
        {"existing_entry_removed_and_another_added", "Quotes", 1,
         [](EditReplacePresetWD& w) {
             // The event is handed straight to KeyDown, so the list needs neither focus nor a
             // visible window.
             QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
             w.ActionsLST->KeyDown(backspace);
             AddEntry(w);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture without a reset: as long as Cancel stores nothing, each row
        // finds the two original presets.
        const std::string bytes = replaceBytes();
        {
            // The editor lives in its own block, so a write made while it is destroyed would show
            // in the comparison below.
            EditReplacePresetWD w(replace.get(), row.openName, row.openIdx);
            row.edit(w);
            w.CancelBTN->click();
            EXPECT_EQ(w.result(), QDialog::Rejected);
        }
        EXPECT_EQ(replaceBytes(), bytes) << FirstDifference(replaceBytes(), bytes);
        // Asks the open preset file object too, which must not have taken over the cancelled edit.
        EXPECT_EQ(Descriptions(replace->getActionsForPreset(0)), Descriptions({Entry("--", "\xE2\x80\x94")}));
        EXPECT_TRUE(messages.empty());
    }
}
