// The command preset editor: the catalogue, adding, removing and reordering
// steps, the OK button, an unreadable step.

#include "EditorsTestSupport.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "editors/AddActionToList.h"
#include "editors/EditCommandPresetWD.h"
#include "editors/PresetActionsList.h"
#include "editors/PresetTextField.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "presets/CommandTextAction.h"
#include "splitter/SmartSplitter.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Drives an EditCommandPresetWD through its own widgets and compares the rows of ActionsLST, the
// vector from actions() and, after OK, what the command preset file holds. Filters are given by id
// and looked up in Globals::TextFilterMap, so the expected texts are the filters' own names. Press
// turns an id into mouse events on the catalogue, while storeCommandPreset fills the file
// beforehand for tests that open a stored preset. An editor opened with "" and -1 starts a new
// preset; a name with an index opens a stored one.
std::shared_ptr<FilterSelectorElement> Element(const FilterSelector& list, const std::string& name)
{
    for (const auto& section : list.getSections())
        for (const auto& element : section->getElements())
            if (element->getText() == QString::fromStdString(name))
                return element;
    return nullptr;
}

// Asks the registry instead of spelling the name out, so expected rows follow a renamed filter.
// The id must be registered, because the result is dereferenced at once.
std::string NameOf(const char* id)
{
    return Globals::TextFilterMap->Value(id)->getName();
}

// Copies the row texts from top to bottom so that content and order can be compared in one
// expectation; an empty list gives an empty vector.
std::vector<std::string> Rows(const QListWidget& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.push_back(list.item(i)->text().toStdString());
    return rows;
}

class CommandPresetEditorTest : public EditorsTest
{
protected:
    // Presses a filter of the catalogue as the user does, scrolling to it.
    static bool Press(EditCommandPresetWD& w, const char* id)
    {
        const auto element = Element(*w.ActionsFilterSelector, NameOf(id));
        // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. The
        // check below then returns before the null element is used.
        EXPECT_TRUE(element) << id;
        if (!element)
            return false;
        // Leaves about 20 pixels above the element; max keeps the target from going negative for
        // elements near the top.
        w.ActionsScroll->setValue(std::max(0, element->getLastY() - 20));
        // Converts the element's position to the visible area, using the value the bar really
        // took, which may be less than asked near the end. With an element at 300 and the bar at
        // 280, y is 20 plus half the height; had the bar stopped at 250, it would be 50 plus half
        // the height.
        const int y = element->getLastY() - w.ActionsScroll->value() + element->getHeight() / 2;
        w.ActionsFilterSelector->MouseMove(20, y);
        // The result is kept until the release has been sent, so the press is complete whichever
        // value comes back.
        const bool followed = w.ActionsFilterSelector->MouseDown(20, y);
        w.ActionsFilterSelector->MouseUp(20, y);
        return followed;
    }

    // Stores a preset without an editor: the name is created first to get an index, then the steps
    // are attached to that index. An empty ids list is allowed and gives a preset with a name and
    // no steps.
    void storeCommandPreset(const std::string& name, const std::vector<const char*>& ids)
    {
        const auto k = commands->createNewPreset(name);
        ASSERT_GE(k, 0);
        std::vector<TextActionRef> actions;
        for (const char* id : ids)
            actions.push_back(std::make_shared<CommandPresetTextAction>(Globals::TextFilterMap->Value(id), 0));
        ASSERT_TRUE(commands->setActionsForPreset(k, actions));
    }
};

} // namespace

TEST_F(CommandPresetEditorTest, TheCatalogueHoldsEveryRegisteredFilterInSixSections)
{
    // The window is never shown here: the sections are complete once the constructor has run.
    EditCommandPresetWD w(commands.get(), "", -1);
    const auto& sections = w.ActionsFilterSelector->getSections();
    // This has to stop the test on failure, since the loop uses the section number to index titles
    // and a seventh section would read past its end.
    ASSERT_EQ(sections.size(), 6u);
    const char* titles[] = {"Fix:", "Transform:", "Change case:", "Convert:", "Reverse:", "Fun:"};
    std::size_t elements = 0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        EXPECT_EQ(sections[s]->getTitle().toStdString(), titles[s]);
        // The sections and Catalogue() run in parallel: section s and element e must stand at the
        // same places in both, so a changed order fails as well as a missing filter.
        const auto& ids = EditCommandPresetWD::Catalogue()[s].ids;
        ASSERT_EQ(sections[s]->getElements().size(), ids.size());
        for (std::size_t e = 0; e < ids.size(); ++e) {
            // The cast gives null for an element of another kind, and the ASSERT below ends the
            // test before it is used.
            const auto* add = dynamic_cast<const AddActionToList*>(sections[s]->getElements()[e].get());
            ASSERT_TRUE(add) << ids[e];
            // The registry's own instance, named as the filter names itself.
            EXPECT_EQ(add->getFilter(), Globals::TextFilterMap->Value(ids[e]));
            EXPECT_EQ(add->getText().toStdString(), NameOf(ids[e]));
            EXPECT_TRUE(add->tooltipText.isEmpty());
        }
        elements += ids.size();
    }
    // One total counts what the catalogue offers and the other what the registry holds, so
    // registering another filter changes both numbers.
    EXPECT_EQ(elements, 34u);
    // Every registered filter is offered once.
    EXPECT_EQ(Globals::TextFilterMap->Entries().size(), 34u);
}

TEST_F(CommandPresetEditorTest, PressingAFilterThreeTimesAddsThreeSteps)
{
    EditCommandPresetWD w(commands.get(), "", -1);
    w.show();
    // Press also returns false for an element it cannot find, but that case has already failed
    // inside Press.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Press(w, "TFUppercase"));
    // Repeated filters are kept as separate steps, not merged.
    EXPECT_EQ(Rows(*w.ActionsLST), std::vector<std::string>(3, NameOf("TFUppercase")));
    EXPECT_EQ(w.actions().size(), 3u);
    // Adding a step leaves no selection behind, neither in the catalogue nor in the list of steps,
    // where -1 means no row.
    EXPECT_FALSE(Element(*w.ActionsFilterSelector, NameOf("TFUppercase"))->selected);
    EXPECT_EQ(w.ActionsLST->ListIndex(), -1);
}

TEST_F(CommandPresetEditorTest, OkIsEnabledByANameAndAStep)
{
    struct Row
    {
        const char* name;
        std::string text;
        int steps;
        bool enabled;
    };
    // The first four rows are the four combinations of having or lacking a name and a step. The
    // last shows that the name is not trimmed: a single blank is enough.
    const Row rows[] = {
        {"nothing", "", 0, false},
        {"name_without_step", "Tidy", 0, false},
        {"step_without_name", "", 1, false},
        {"name_and_step", "Tidy", 1, true},
        {"blanks_count_as_a_name", " ", 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditCommandPresetWD w(commands.get(), "", -1);
        w.show();
        EXPECT_FALSE(w.OkBTN->isEnabled());
        // Without a name the window is named after its kind, never left
        // for the window manager to call "Sivlo".
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Macros for text modifying"));
        for (int i = 0; i < row.steps; ++i)
            Press(w, "TFFixSpaces");
        // For an empty text no key is sent, so the title must still be the default one, while
        // "Tidy" becomes the title as typed.
        QTest::keyClicks(w.PresetNameEDIT, QString::fromStdString(row.text));
        EXPECT_EQ(w.OkBTN->isEnabled(), row.enabled);
        EXPECT_EQ(w.windowTitle().toStdString(), row.text.empty() ? "Macros for text modifying" : row.text);
    }
    // Emptying the name disables OK and names the window after its kind again.
    EditCommandPresetWD w(commands.get(), "", -1);
    w.show();
    Press(w, "TFFixSpaces");
    QTest::keyClicks(w.PresetNameEDIT, "Ab");
    EXPECT_TRUE(w.OkBTN->isEnabled());
    // Two presses for the two letters of "Ab". The step is still in the list, so the missing name
    // alone disables OK.
    QTest::keyClick(w.PresetNameEDIT, Qt::Key_Backspace);
    QTest::keyClick(w.PresetNameEDIT, Qt::Key_Backspace);
    EXPECT_FALSE(w.OkBTN->isEnabled());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Macros for text modifying"));
}

TEST_F(CommandPresetEditorTest, KeysThatRemoveTheSelectedStep)
{
    struct Row
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool select;
        int stepsLeft;
    };
    // The keypad's Enter and the main Return are different Qt keys, and Enter with the keypad
    // modifier removes a step while Return does not. The last two rows press the removing keys
    // with no row selected.
    const Row rows[] = {
        {"backspace_removes", Qt::Key_Backspace, Qt::NoModifier, true, 1},
        {"keypad_enter_removes", Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {"return_removes_nothing", Qt::Key_Return, Qt::NoModifier, true, 2},
        {"forward_delete_removes_nothing", Qt::Key_Delete, Qt::NoModifier, true, 2},
        {"backspace_without_selection_removes_nothing", Qt::Key_Backspace, Qt::NoModifier, false, 2},
        {"enter_without_selection_removes_nothing", Qt::Key_Enter, Qt::KeypadModifier, false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditCommandPresetWD w(commands.get(), "", -1);
        w.show();
        // Two different filters, so that the survivor tells which step went: with row 0 selected,
        // TFUppercase goes and TFLowercase stays. Pressing selects no row, so the cases without
        // selection need no clearing.
        Press(w, "TFUppercase");
        Press(w, "TFLowercase");
        if (row.select)
            w.ActionsLST->setListIndex(0);
        QTest::keyClick(w.ActionsLST, row.key, row.modifiers);
        ASSERT_EQ(w.actions().size(), static_cast<std::size_t>(row.stepsLeft));
        EXPECT_EQ(w.ActionsLST->count(), row.stepsLeft);
        // The visible rows and the steps behind them must change together, or OK would store
        // something other than what is shown.
        EXPECT_EQ(Descriptions(w.actions()), Rows(*w.ActionsLST));
        if (row.stepsLeft == 1) {
            EXPECT_EQ(Rows(*w.ActionsLST), std::vector<std::string>{NameOf("TFLowercase")});
        }
        // Nothing was stored by any of the keys.
        EXPECT_TRUE(commands->getList().empty());
    }
    // Removing the only step disables OK.
    EditCommandPresetWD w(commands.get(), "", -1);
    w.show();
    QTest::keyClicks(w.PresetNameEDIT, "One");
    Press(w, "TFUppercase");
    // Checked before the removal, so that the disabled button afterwards can be put down to the
    // lost step.
    EXPECT_TRUE(w.OkBTN->isEnabled());
    w.ActionsLST->setListIndex(0);
    QTest::keyClick(w.ActionsLST, Qt::Key_Backspace);
    EXPECT_FALSE(w.OkBTN->isEnabled());
}

TEST_F(CommandPresetEditorTest, AnExistingPresetOpensWithItsNameAndSteps)
{
    // The order of storing fixes the indexes used below: "Tidy" is 0 and "Empty" is 1.
    storeCommandPreset("Tidy", {"TFFixSpaces", "TFRemoveMultiReturns", "TFConvertSmartQuotes"});
    storeCommandPreset("Empty", {});
    {
        EditCommandPresetWD w(commands.get(), "Tidy", 0);
        EXPECT_EQ(w.PresetNameEDIT->Text(), "Tidy");
        // All four letters of "Tidy" are selected, so typing at once replaces the name.
        EXPECT_EQ(w.PresetNameEDIT->SelLength(), 4);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tidy"));
        EXPECT_EQ(Rows(*w.ActionsLST), (std::vector<std::string>{NameOf("TFFixSpaces"), NameOf("TFRemoveMultiReturns"),
                                                                 NameOf("TFConvertSmartQuotes")}));
        EXPECT_TRUE(w.OkBTN->isEnabled());
    }
    EditCommandPresetWD w(commands.get(), "Empty", 1);
    EXPECT_EQ(w.ActionsLST->count(), 0);
    // A stored name does not help without steps: an opened preset follows the same OK rule as a
    // new one.
    EXPECT_FALSE(w.OkBTN->isEnabled());
}

TEST_F(CommandPresetEditorTest, DraggedStepsAreStoredInTheirNewOrder)
{
    storeCommandPreset("Four", {"TFUppercase", "TFLowercase", "TFRot13", "TFMirror"});
    EditCommandPresetWD w(commands.get(), "Four", 0);
    w.ActionsLST->setListIndex(0);
    // The argument is a gap counted before the move. The rows are 0 to 3, so 4 means after the
    // last one, and the first step goes to the end while the other three move up.
    w.ActionsLST->dropSelectedRowBefore(4);
    const std::vector<std::string> expected = {NameOf("TFLowercase"), NameOf("TFRot13"), NameOf("TFMirror"),
                                               NameOf("TFUppercase")};
    EXPECT_EQ(Rows(*w.ActionsLST), expected);
    EXPECT_EQ(Descriptions(w.actions()), expected);
    w.OkBTN->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Read back from the file, so the new order is checked in the rows, in the editor's steps and
    // in what was stored.
    EXPECT_EQ(Descriptions(commands->getActionsForPreset(0)), expected);
}

TEST_F(CommandPresetEditorTest, TwoFiltersStoredAsANewPreset)
{
    EditCommandPresetWD w(commands.get(), "", -1);
    w.show();
    QTest::keyClicks(w.PresetNameEDIT, "Shout");
    Press(w, "TFFixSpaces");
    Press(w, "TFUppercase");
    w.OkBTN->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(commands->getList(), std::vector<std::string>{"Shout"});
    // Runs the stored steps in order: "a  b" becomes "a b" by fixing the spaces, then "A B" in
    // upper case.
    EXPECT_EQ(commands->runPreset(0, "a  b"), "A B");
}

TEST_F(CommandPresetEditorTest, AStepTheFileCannotReadIsLeftOut)
{
    // A filter that is registered when the preset is stored and gone when it
    // is read again, as after an older program's filter was dropped.
    class Gone : public TextFilter
    {
    public:
        Gone() : TextFilter("Gone")
        {
            name = "Gone";
            uniqId = "TFGone";
        }
    };
    // Must come before storing, because storeCommandPreset looks each id up in the registry.
    Globals::AddFilterToMap(std::make_shared<Gone>());
    storeCommandPreset("Mixed", {"TFUppercase", "TFGone", "TFLowercase"});
    // From here on TFGone is no longer registered, though its id is still in the stored preset.
    Globals::InitTextFilterMap();
    // Taken after storing and before an editor opens the preset, so the comparison below also
    // covers what opening does to the file.
    const std::string bytes = commandBytes();

    EditCommandPresetWD w(commands.get(), "Mixed", 0);
    // One unreadable step gives one message, and the two readable steps keep their order around
    // the gap.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("seems to be corrupted"), std::string::npos);
    const std::vector<std::string> readable = {NameOf("TFUppercase"), NameOf("TFLowercase")};
    EXPECT_EQ(Rows(*w.ActionsLST), readable);
    EXPECT_EQ(Descriptions(w.actions()), readable);
    // Cancel keeps the damaged preset as it is; OK stores what could be read.
    {
        // A second editor on the same preset, so that w stays open with the readable steps for the
        // OK below.
        EditCommandPresetWD cancelled(commands.get(), "Mixed", 0);
        cancelled.CancelBTN->click();
    }
    EXPECT_EQ(commandBytes(), bytes);
    w.OkBTN->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Drops what the openings above reported; the last check then covers just the reading of the
    // rewritten preset, which must be silent.
    messages.clear();
    EXPECT_EQ(Descriptions(commands->getActionsForPreset(0)), readable);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CommandPresetEditorTest, TheSplitterSharesTheWidthAndTheCatalogueFollows)
{
    EditCommandPresetWD w(commands.get(), "", -1);
    w.show();
    // Widths are taken once the window is on screen, when its layout has been carried out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int listWidth = w.ActionsLST->width();
    const int catalogueWidth = w.ActionsFilterSelector->width();
    const QPoint grip(w.theSplitter->width() / 2, w.theSplitter->height() / 2);
    QTest::mousePress(w.theSplitter, Qt::LeftButton, Qt::NoModifier, grip);
    // A drag of 20 pixels to the right gives the list 20 and takes the same 20 from the catalogue,
    // so the sum of the two widths is unchanged.
    QTest::mouseMove(w.theSplitter, grip + QPoint(20, 0));
    QTest::mouseRelease(w.theSplitter, Qt::LeftButton, Qt::NoModifier, grip + QPoint(20, 0));
    EXPECT_EQ(w.ActionsLST->width(), listWidth + 20);
    EXPECT_EQ(w.ActionsFilterSelector->width(), catalogueWidth - 20);
    EXPECT_EQ(w.ActionsFilterSelector->getBuffWidth(), catalogueWidth - 20);
}
