// From the document window's presets list to the editors and back: a command
// preset of two filters and a replace preset of two entries are made in the
// editors, and applied from the list as the document window applies them.

#include "EditorsTestSupport.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "editors/EditCommandPresetWD.h"
#include "editors/EditPresetsWD.h"
#include "editors/EditReplacePresetWD.h"
#include "editors/PresetTextField.h"
#include "FakeCleanerDocument.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "controls/EditPresetsListener.h"
#include "controls/PresetsManager.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Makes presets in the editors and runs them from the document's list, with a PresetsManager
// joining a FilterSelector to a FakeCleanerDocument. A callback stands in for showing windows
// modally and operates each window as it opens, so one press of the Edit element plays a whole
// session. The new presets are then pressed in the same list and judged by the document's text. A
// second test opens two lists on the same preset files and expects both to follow a change. In
// these lists section 0 holds command presets and section 1 replace presets.
std::shared_ptr<FilterSelectorElement> ElementIn(const FilterSelector& list, std::size_t section, const QString& text)
{
    // A missing section gives the same null as a missing element, so callers check for one thing.
    if (section >= list.getSections().size())
        return nullptr;
    for (const auto& element : list.getSections()[section]->getElements())
        if (element->getText() == text)
            return element;
    return nullptr;
}

// Presses an element as the user does; the list must show it.
void Press(FilterSelector& list, const std::shared_ptr<FilterSelectorElement>& element, int scroll = 0)
{
    ASSERT_TRUE(element);
    // Aims at the middle of the element. The scroll offset is needed for the editor's catalogue;
    // the document's list is pressed unscrolled, hence the default of 0.
    const int y = element->getLastY() - scroll + element->getHeight() / 2;
    list.MouseMove(20, y);
    list.MouseDown(20, y);
    list.MouseUp(20, y);
}

} // namespace

TEST_F(EditorsTest, PresetsMadeInTheEditorsAreAppliedFromTheDocumentList)
{
    EditPresetsWD::Install();
    FilterSelector list;
    list.resize(240, 600);
    list.show();
    FakeCleanerDocument cleaner;
    // A reference to the fake's text: assigning to it sets what a preset works on, and reading it
    // gives the result.
    std::string& document = cleaner.text;
    PresetsManager manager;
    manager.filterSel = &list;
    manager.cleaner = &cleaner;
    manager.Open(*replace, *commands);

    std::vector<std::string> shown;
    // The callback is entered again while it is still running: clicking Add in the presets window
    // opens an editor, which arrives here as a second window. It captures locals by reference, so
    // the previous function is put back before they go out of scope.
    const auto previous = EditPresetsWD::SetShowModal([&](QDialog& window) {
        if (auto* presets = dynamic_cast<EditPresetsWD*>(&window)) {
            shown.push_back("list");
            presets->AddBTN->click();
            // The document's list followed the new preset at once.
            EXPECT_EQ(manager.filterSel->getSections().size(), 2u);
            presets->DoneBTN->click();
        } else if (auto* command = dynamic_cast<EditCommandPresetWD*>(&window)) {
            shown.push_back("command editor");
            command->show();
            QTest::keyClicks(command->PresetNameEDIT, "Shout");
            for (const char* id : {"TFFixSpaces", "TFUppercase"}) {
                const auto name = QString::fromStdString(Globals::TextFilterMap->Value(id)->getName());
                // The filter's section is not known here, so each one is tried; those without the
                // filter give null.
                for (std::size_t s = 0; s < command->ActionsFilterSelector->getSections().size(); ++s)
                    if (const auto element = ElementIn(*command->ActionsFilterSelector, s, name)) {
                        // The bar may stop short of the value asked for, so Press is given the
                        // value read back from it.
                        command->ActionsScroll->setValue(element->getLastY());
                        Press(*command->ActionsFilterSelector, element, command->ActionsScroll->value());
                    }
            }
            // Return in the name field does the work of OK, and the hidden window confirms that
            // the commit was accepted.
            QTest::keyClick(command->PresetNameEDIT, Qt::Key_Return);
            EXPECT_FALSE(command->isVisible());
        } else if (auto* replaceEditor = dynamic_cast<EditReplacePresetWD*>(&window)) {
            shown.push_back("replace editor");
            replaceEditor->show();
            QTest::keyClicks(replaceEditor->PresetNameEDIT, "Tidy");
            replaceEditor->NewReplaceBTN->click();
            QTest::keyClicks(replaceEditor->ReplaceFLD, "--");
            Type(replaceEditor->WithFLD, QStringLiteral("\u2014"));
            replaceEditor->NewReplaceBTN->click();
            QTest::keyClicks(replaceEditor->ReplaceFLD, " +");
            QTest::keyClicks(replaceEditor->WithFLD, " ");
            // Applies to the second entry, where " +" then matches a run of blanks; the first
            // entry stays a literal "--".
            QTest::mouseClick(replaceEditor->RegularExpressionCHK, Qt::LeftButton);
            replaceEditor->OkBTN->click();
        }
        window.close();
    });

    const QString edit = QStringLiteral("Edit\u2026");
    // Returns after the whole session for command presets is over, windows included; the next
    // press does the same for replace presets.
    Press(list, ElementIn(list, 0, edit));
    Press(list, ElementIn(list, 1, edit));
    EditPresetsWD::SetShowModal(previous);
    EditPresetsListener::SetWindow({});

    // Each presets window comes before the editor opened from it, and a repeated or skipped window
    // would change this sequence.
    EXPECT_EQ(shown, (std::vector<std::string>{"list", "command editor", "list", "replace editor"}));
    EXPECT_EQ(commands->getList(), std::vector<std::string>{"Shout"});
    EXPECT_EQ(replace->getList(), std::vector<std::string>{"Tidy"});
    EXPECT_TRUE(messages.empty()) << messages.front();

    // Both lists show the new presets, and pressing them runs them.
    document = "a  b c";
    Press(list, ElementIn(list, 0, QStringLiteral("Shout")));
    // Fixing the spaces turns "a  b c" into "a b c", and the second step puts it in upper case.
    EXPECT_EQ(document, "A B C");
    document = "one  two--three";
    Press(list, ElementIn(list, 1, QStringLiteral("Tidy")));
    // The first entry replaces "--" with the dash, and the second reduces the two blanks after
    // "one" to one.
    EXPECT_EQ(document, "one two\u2014three");
}

TEST_F(EditorsTest, EveryOpenPresetsListFollowsAChangeAtOnce)
{
    storeReplacePreset("Dashes", {Entry("--", "-")});
    FilterSelector first;
    FilterSelector second;
    FakeCleanerDocument cleaner;
    PresetsManager one;
    PresetsManager two;
    // Both managers are opened on the same two preset files, which is what links the lists. They
    // can share one document, because no preset is run here.
    for (auto [list, manager] : {std::pair{&first, &one}, std::pair{&second, &two}}) {
        list->resize(240, 400);
        manager->filterSel = list;
        manager->cleaner = &cleaner;
        manager->Open(*replace, *commands);
    }
    {
        // The editor is opened directly, not from either list, so both must learn of the rename
        // from the change itself.
        EditReplacePresetWD w(replace.get(), "Dashes", 0);
        w.PresetNameEDIT->SetText("Hyphens");
        w.OkBTN->click();
    }
    for (const FilterSelector* list : {&first, &second}) {
        EXPECT_TRUE(ElementIn(*list, 1, QStringLiteral("Hyphens")));
        // The old name must be gone as well: a rename replaces the element and does not add a
        // second one.
        EXPECT_FALSE(ElementIn(*list, 1, QStringLiteral("Dashes")));
    }
    {
        EditPresetsWD w(replace.get(), std::make_shared<EditReplacePresetOpener>());
        // The test picks no preset before the click; the file holds just "Hyphens", and its copy
        // appears under that name with " Copy" added.
        w.DuplicateBTN->click();
    }
    for (const FilterSelector* list : {&first, &second})
        EXPECT_TRUE(ElementIn(*list, 1, QStringLiteral("Hyphens Copy")));
}
