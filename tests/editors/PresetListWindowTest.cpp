// The preset list window: its rows, its buttons and the selection after
// each operation.

#include "EditorsTestSupport.h"
#include "editors/EditPresetsWD.h"
#include "editors/EditReplacePresetWD.h"
#include "editors/PresetActionsList.h"
#include "editors/PresetTextField.h"
#include "prefs/core/GlobalsSettings.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <set>

namespace {

std::vector<std::string> Rows(const QListWidget& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.push_back(list.item(i)->text().toStdString());
    return rows;
}

// Row numbers come back as a set, so the order in which rows were selected plays no part in a
// comparison.
std::set<int> Selected(const QListWidget& list)
{
    std::set<int> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            rows.insert(i);
    return rows;
}

// Replaces the selection the window made for itself. Each row must exist, since item() gives null
// for a row outside the list and the result is used unchecked.
void Select(QListWidget& list, const std::set<int>& rows)
{
    list.clearSelection();
    for (int row : rows)
        list.item(row)->setSelected(true);
}

// Edit's state stands for Duplicate and Remove too, because both are checked against it here. Add
// and Done must be enabled whatever the selection, even with an empty list.
bool ButtonsEnabled(const EditPresetsWD& w)
{
    const bool enabled = w.EditBTN->isEnabled();
    EXPECT_EQ(w.DuplicateBTN->isEnabled(), enabled);
    EXPECT_EQ(w.RemoveBTN->isEnabled(), enabled);
    EXPECT_TRUE(w.AddBTN->isEnabled());
    EXPECT_TRUE(w.DoneBTN->isEnabled());
    return enabled;
}

class PresetListWindowTest : public EditorsTest
{
protected:
    void SetUp() override
    {
        EditorsTest::SetUp();
        // Takes the place of the modal run of the editor: the window is noted, handed to inEditor
        // and returned from at once, so no event loop waits for a user. The lambda captures this,
        // hence the restore in TearDown.
        previousShow = EditPresetsWD::SetShowModal([this](QDialog& window) {
            auto* editor = dynamic_cast<EditReplacePresetWD*>(&window);
            // Ends only the lambda on failure; the test itself goes on, with nothing added to
            // opened.
            ASSERT_TRUE(editor);
            // Noted before inEditor can type anything, so the pair holds what the editor was
            // opened with.
            opened.push_back({editor->PresetNameEDIT->Text(), editor->presetIndex()});
            if (inEditor)
                inEditor(*editor);
        });
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, while the members the lambda uses are still alive.
        EditPresetsWD::SetShowModal(std::move(previousShow));
        EditorsTest::TearDown();
    }

    void makePresets(const std::vector<std::string>& names)
    {
        for (const auto& name : names)
            storeReplacePreset(name, {Entry("a", "b")});
    }

    std::shared_ptr<EditPresetOpener> opener = std::make_shared<EditReplacePresetOpener>();
    std::vector<std::pair<std::string, std::int32_t>> opened;
    // While this is empty an opened editor is only noted, then closed without a button being
    // pressed.
    std::function<void(EditReplacePresetWD&)> inEditor;
    EditPresetsWD::ShowModal previousShow;
};

const std::vector<std::string> kEight = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"};

} // namespace

TEST_F(PresetListWindowTest, Opening)
{
    {
        EditPresetsWD w(replace.get(), opener);
        EXPECT_EQ(w.PresetsLIST->count(), 0);
        EXPECT_FALSE(ButtonsEnabled(w));
        EXPECT_FALSE(w.changed);
        EXPECT_TRUE(w.windowTitle().isEmpty());
        EXPECT_EQ(w.size(), QSize(436, 360));
    }
    // Made only after the first window is gone, so the second one reads three presets at its
    // construction and selects the last, row 2.
    makePresets({"Dashes", "Quotes", "Spaces"});
    EditPresetsWD w(replace.get(), opener);
    EXPECT_EQ(Rows(*w.PresetsLIST), (std::vector<std::string>{"Dashes", "Quotes", "Spaces"}));
    EXPECT_EQ(Selected(*w.PresetsLIST), std::set<int>{2});
    EXPECT_TRUE(ButtonsEnabled(w));
}

TEST_F(PresetListWindowTest, SelectionAfterEachOperation)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> presets;
        std::set<int> selectedBefore;
        std::function<void(EditPresetsWD&)> operation;
        std::vector<std::string> rowsAfter;
        std::set<int> selectedAfter;
        bool changed;
        bool buttons;
    };
    const auto duplicate = [](EditPresetsWD& w) { w.DuplicateBTN->click(); };
    const auto remove = [](EditPresetsWD& w) { w.RemoveBTN->click(); };
    // Copies go to the end of the list. The old selection stays and only the last row joins it:
    // copying rows 0 and 2 of three adds rows 3 and 4, and {0, 2, 4} is selected. After a removal
    // the lowest removed row number and the last row are selected: removing 1 and 4 of eight
    // leaves six rows and {1, 5}. Removing 6 and 7 leaves no row 6, so only 5 is selected. The
    // "notes copy 1" case shows that names are compared without regard to case.
    const Row rows[] = {
        {"duplicate_rows_0_and_2_of_three", {"A", "B", "C"}, {0, 2}, duplicate,
         {"A", "B", "C", "A Copy", "C Copy"}, {0, 2, 4}, true, true},
        {"duplicate_beside_an_earlier_copy_is_a_copy_1", {"A", "A Copy"}, {0}, duplicate,
         {"A", "A Copy", "A Copy 1"}, {0, 2}, true, true},
        {"duplicate_a_copy", {"A", "A Copy", "A Copy 1"}, {1}, duplicate,
         {"A", "A Copy", "A Copy 1", "A Copy Copy"}, {1, 3}, true, true},
        {"duplicate_beside_copy_and_copy_1_is_copy_2", {"Notes", "Notes Copy", "notes copy 1"}, {0}, duplicate,
         {"Notes", "Notes Copy", "notes copy 1", "Notes Copy 2"}, {0, 3}, true, true},
        {"remove_rows_1_and_4_of_eight", kEight, {1, 4}, remove,
         {"P0", "P2", "P3", "P5", "P6", "P7"}, {1, 5}, true, true},
        {"remove_the_last_two_rows", kEight, {6, 7}, remove,
         {"P0", "P1", "P2", "P3", "P4", "P5"}, {5}, true, true},
        {"remove_every_row", {"A", "B", "C"}, {0, 1, 2}, remove, {}, {}, true, false},
        {"remove_the_first_row", {"A", "B", "C"}, {0}, remove, {"B", "C"}, {0, 1}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each case needs an empty file. TearDown has to come first: a second SetUp in a row would
        // save this fixture's own handlers as the previous ones. The last SetUp is matched by the
        // TearDown that the test framework runs.
        TearDown();
        SetUp();
        makePresets(row.presets);
        // Lives for one pass only, because it is given a plain pointer to the file that the next
        // TearDown destroys.
        EditPresetsWD w(replace.get(), opener);
        Select(*w.PresetsLIST, row.selectedBefore);
        row.operation(w);
        EXPECT_EQ(Rows(*w.PresetsLIST), row.rowsAfter);
        // The window's rows and the file's list must agree, so an operation that changed only one
        // of them fails here.
        EXPECT_EQ(replace->getList(), row.rowsAfter);
        EXPECT_EQ(Selected(*w.PresetsLIST), row.selectedAfter);
        EXPECT_EQ(w.changed, row.changed);
        EXPECT_EQ(ButtonsEnabled(w), row.buttons);
        EXPECT_TRUE(messages.empty());
    }
}

// The order matters because indexes shift: with preset 1 removed first, P4 would move to index 3
// and index 4 would name P5.
TEST_F(PresetListWindowTest, RemoveDeletesFromTheEnd)
{
    makePresets(kEight);
    std::vector<std::vector<std::string>> lists;
    // Copies the list at each notification, which makes the state between the two deletions
    // visible.
    const auto id = replace->addListener([&] { lists.push_back(replace->getList()); });
    EditPresetsWD w(replace.get(), opener);
    Select(*w.PresetsLIST, {1, 4});
    w.RemoveBTN->click();
    // Taken off before the assertion below can leave the test, since the listener refers to the
    // local lists.
    replace->removeListener(id);
    // Preset 4 went first, then preset 1.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"P0", "P1", "P2", "P3", "P5", "P6", "P7"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"P0", "P2", "P3", "P5", "P6", "P7"}));
}

TEST_F(PresetListWindowTest, AddThenCancelOrOk)
{
    makePresets({"A", "B"});
    {
        EditPresetsWD w(replace.get(), opener);
        Select(*w.PresetsLIST, {0});
        // Name and entry are both filled in, so Cancel has something to discard.
        inEditor = [](EditReplacePresetWD& e) {
            e.PresetNameEDIT->SetText("C");
            e.NewReplaceBTN->click();
            e.CancelBTN->click();
        };
        w.AddBTN->click();
        ASSERT_EQ(opened.size(), 1u);
        // An empty name and index -1 open the editor for a preset that does not exist yet.
        EXPECT_EQ(opened[0], (std::pair<std::string, std::int32_t>{"", -1}));
        EXPECT_EQ(Rows(*w.PresetsLIST), (std::vector<std::string>{"A", "B"}));
        // Even a cancelled Add moves the selection, from row 0 to the last row, and sets changed.
        EXPECT_EQ(Selected(*w.PresetsLIST), std::set<int>{1});
        EXPECT_TRUE(w.changed);
    }
    // A new window, because changed is already true in the first one and would prove nothing about
    // OK.
    EditPresetsWD w(replace.get(), opener);
    inEditor = [](EditReplacePresetWD& e) {
        e.PresetNameEDIT->SetText("C");
        e.NewReplaceBTN->click();
        e.OkBTN->click();
    };
    w.AddBTN->click();
    EXPECT_EQ(Rows(*w.PresetsLIST), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Selected(*w.PresetsLIST), std::set<int>{2});
    EXPECT_TRUE(w.changed);
}

TEST_F(PresetListWindowTest, EditOpensTheFirstSelectedRow)
{
    makePresets({"P0", "P1", "P2", "P3", "P4", "P5"});
    EditPresetsWD w(replace.get(), opener);
    Select(*w.PresetsLIST, {2, 4});
    // Filled from inside the editor's run, the only moment when the narrowed selection can be told
    // from the final one.
    std::set<int> selectedWhileEditing;
    inEditor = [&](EditReplacePresetWD& e) {
        selectedWhileEditing = Selected(*w.PresetsLIST);
        e.PresetNameEDIT->SetText("Renamed");
        e.OkBTN->click();
    };
    w.EditBTN->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::pair<std::string, std::int32_t>{"P2", 2}));
    // Of rows 2 and 4 only the first stays selected before the editor opens.
    EXPECT_EQ(selectedWhileEditing, std::set<int>{2});
    EXPECT_EQ(Rows(*w.PresetsLIST), (std::vector<std::string>{"P0", "P1", "Renamed", "P3", "P4", "P5"}));
    // Afterwards the last row is selected, not the edited one. Unlike Add, Edit leaves changed
    // false, even after a rename.
    EXPECT_EQ(Selected(*w.PresetsLIST), std::set<int>{5});
    EXPECT_FALSE(w.changed);
}

TEST_F(PresetListWindowTest, DoubleClick)
{
    {
        EditPresetsWD w(replace.get(), opener);
        w.show();
        // With no rows there is nothing to open, so a double click on the empty list must not
        // reach the opener.
        QTest::mouseDClick(w.PresetsLIST->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        EXPECT_TRUE(opened.empty());
    }
    makePresets({"A", "B", "C"});
    EditPresetsWD w(replace.get(), opener);
    w.show();
    inEditor = [](EditReplacePresetWD& e) { e.CancelBTN->click(); };
    const QRect first = w.PresetsLIST->visualItemRect(w.PresetsLIST->item(0));
    // The window opens with the last row selected, so this click first moves the selection to A.
    // The index 0 noted below then belongs to the clicked row.
    QTest::mouseClick(w.PresetsLIST->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QTest::mouseDClick(w.PresetsLIST->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::pair<std::string, std::int32_t>{"A", 0}));
}

TEST_F(PresetListWindowTest, TheSelectionCannotBeClearedByClicking)
{
    makePresets({"A", "B"});
    EditPresetsWD w(replace.get(), opener);
    w.show();
    // Two rows end well above y = 300, so this click lands on the empty part of the list.
    QTest::mouseClick(w.PresetsLIST->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 300));
    EXPECT_EQ(Selected(*w.PresetsLIST), std::set<int>{1});
    const QRect last = w.PresetsLIST->visualItemRect(w.PresetsLIST->item(1));
    // Control-click on a selected row would normally deselect it. Here it is the only selected row
    // and must stay so.
    QTest::mouseClick(w.PresetsLIST->viewport(), Qt::LeftButton, Qt::ControlModifier, last.center());
    EXPECT_EQ(Selected(*w.PresetsLIST), std::set<int>{1});
}

TEST_F(PresetListWindowTest, EscapeAndReturnCloseLikeDone)
{
    // A new window for each key, as the one before is already closed. Key_Enter is the keypad's
    // key, Key_Return the main one.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        EditPresetsWD w(replace.get(), opener);
        w.show();
        ASSERT_TRUE(w.isVisible());
        QTest::keyClick(&w, key);
        EXPECT_FALSE(w.isVisible()) << key;
    }
}

TEST_F(PresetListWindowTest, TheStatisticsWindowStepsAsideWhileOpen)
{
    // The flag is global and outlives this test, so its value is put back at the end.
    const bool wasVisible = Globals::isStatVisible;
    QWidget statistics;
    // The window under test is never handed this widget; only the object name and the global flag
    // connect the two.
    statistics.setObjectName(QStringLiteral("StatWD"));
    statistics.show();
    Globals::isStatVisible = true;
    {
        EditPresetsWD w(replace.get(), opener);
        // Hidden by the constructor already, before the list window itself is shown.
        EXPECT_FALSE(statistics.isVisible());
        w.show();
        w.DoneBTN->click();
        EXPECT_TRUE(statistics.isVisible());
        // The flag stays true throughout: it says whether the widget is to come back, not whether
        // it is on screen now.
        EXPECT_TRUE(Globals::isStatVisible);
    }
    // Not visible by the flag: left alone.
    Globals::isStatVisible = false;
    // Hidden by hand, so that the check after Done would notice if the window brought it back.
    statistics.hide();
    {
        EditPresetsWD w(replace.get(), opener);
        w.DoneBTN->click();
    }
    EXPECT_FALSE(statistics.isVisible());
    Globals::isStatVisible = wasVisible;
}
