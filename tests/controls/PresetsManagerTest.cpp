/*
 * Tests a list filled from two presets files: it shows their presets, applies one when it is
 * pressed, and follows later changes. The fixture keeps the files in a temporary folder and
 * connects a list, a fake document and a manager; presets made before Open() test the first build,
 * those made after it test the rebuild. Presses go through the list's mouse handlers, and the
 * outcome is read from the document, the captured messages or the list itself. The last test works
 * on the program's shared files instead and resets them before and after.
 */
#include "FakeCleanerDocument.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "engine/TextFilter.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "controls/ApplyPresetFilterSelectorElement.h"
#include "presets/CommandActionStorage.h"
#include "presets/CommandTextAction.h"
#include "controls/EditPresetsListener.h"
#include "presets/PresetsFile.h"
#include "controls/PresetsManager.h"
#include "presets/ReplaceAction.h"
#include "presets/ReplaceActionStorage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// Upper-cases ASCII letters.
class UpperFilter : public TextFilter
{
public:
    UpperFilter() : TextFilter("UpperFilter")
    {
        name = "Upper";
        uniqId = "UpperFilter";
    }

protected:
    std::string Transformation(std::string_view text) override
    {
        std::string result(text);
        // toupper is defined only for values an unsigned char can hold, so the lambda takes its
        // argument as one; a plain char may be negative for the bytes of a non-ASCII UTF-8
        // character.
        std::transform(result.begin(), result.end(), result.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return result;
    }
};

// The texts of a list, section by section: the title, then each element.
std::vector<std::vector<QString>> Shown(const FilterSelector& list)
{
    // The title always takes the first place, so a section without elements still gives a list of
    // one. A blank line in the list appears as an empty text.
    std::vector<std::vector<QString>> shown;
    for (const auto& section : list.getSections()) {
        std::vector<QString> texts{section->getTitle()};
        for (const auto& element : section->getElements())
            texts.push_back(element->getText());
        shown.push_back(texts);
    }
    return shown;
}

// The first match in list order wins. "Edit…" stands in both sections, so looking it up gives the
// one of the command presets. The answer is null when no element has the name.
std::shared_ptr<FilterSelectorElement> ElementNamed(const FilterSelector& list, const QString& name)
{
    for (const auto& section : list.getSections())
        for (const auto& element : section->getElements())
            if (element->getText() == name)
                return element;
    return nullptr;
}

class PresetsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        commands = std::make_unique<PresetsFile>(path("Commands Presets"), std::make_unique<CommandActionStorage>());
        replace = std::make_unique<PresetsFile>(path("Replace Presets"), std::make_unique<ReplaceActionStorage>());
        list.resize(240, 400);
        list.setLineHeight(16);
        list.show();
        manager.filterSel = &list;
        manager.cleaner = &document;
        // The replacement collects the text, so a test can read the message without a box on the
        // screen. The hook is static and the lambda holds this fixture, so TearDown() must put the
        // previous one back.
        previousBox = ApplyPresetFilterSelectorElement::SetMessageBox(
            [this](QWidget*, const QString& text) { messages.push_back(text); });
    }
    void TearDown() override
    {
        ApplyPresetFilterSelectorElement::SetMessageBox(std::move(previousBox));
        // Takes away the window function a test may have set, whose lambda can refer to that
        // test's local variables.
        EditPresetsListener::SetWindow({});
    }

    std::filesystem::path path(const char* name) const
    {
        return std::filesystem::path(folder.path().toStdString()) / name;
    }

    // Presses an element of the list as the user does.
    bool press(const QString& name)
    {
        const auto element = ElementNamed(list, name);
        EXPECT_TRUE(element) << name.toStdString();
        if (!element)
            return false;
        // Worked out before the press, because pressing "Edit…" can rebuild the list; the release
        // then goes to the same point whatever stands there. A top of 32 and a height of 16 give y
        // = 40.
        const int y = element->getLastY() + element->getHeight() / 2;
        list.MouseMove(12, y);
        // The answer of MouseDown is what press() returns: false means the list does not follow
        // the mouse until the release.
        const bool followed = list.MouseDown(12, y);
        list.MouseUp(12, y);
        return followed;
    }

    QTemporaryDir folder;
    std::unique_ptr<PresetsFile> commands;
    std::unique_ptr<PresetsFile> replace;
    FilterSelector list;
    FakeCleanerDocument document;
    // Declared after the files, the list and the document, so it is destroyed before everything it
    // points to.
    PresetsManager manager;
    std::vector<QString> messages;
    ApplyPresetFilterSelectorElement::MessageBox previousBox;
};

const QString kEdit = QStringLiteral("Edit…");

TEST_F(PresetsManagerTest, WithoutPresetsBothTitlesShowABlankLineAndEdit)
{
    manager.Open(*replace, *commands);
    const std::vector<std::vector<QString>> expected = {
        {QStringLiteral("Macros for text modifying:"), QString(), kEdit},
        {QStringLiteral("Macros for text replacing:"), QString(), kEdit},
    };
    EXPECT_EQ(Shown(list), expected);
    EXPECT_FALSE(list.picture().isNull());
}

TEST_F(PresetsManagerTest, ListsThePresetsOfBothFilesInOrder)
{
    // createNewPreset() answers the index of the new preset, counted separately in each file: 0
    // and 1 for the commands, then 0 again for the replace file.
    ASSERT_EQ(commands->createNewPreset("Tidy"), 0);
    ASSERT_EQ(commands->createNewPreset("Shout"), 1);
    ASSERT_EQ(replace->createNewPreset("Dashes"), 0);
    manager.Open(*replace, *commands);
    const std::vector<std::vector<QString>> expected = {
        {QStringLiteral("Macros for text modifying:"), QStringLiteral("Tidy"), QStringLiteral("Shout"), QString(),
         kEdit},
        {QStringLiteral("Macros for text replacing:"), QStringLiteral("Dashes"), QString(), kEdit},
    };
    EXPECT_EQ(Shown(list), expected);
}

TEST_F(PresetsManagerTest, APresetIsAppliedAsOneChange)
{
    auto upper = std::make_shared<UpperFilter>();
    ASSERT_EQ(commands->createNewPreset("Shout"), 0);
    ASSERT_TRUE(commands->setActionsForPreset(0, {std::make_shared<CommandPresetTextAction>(upper, 0)}));
    // A preset read back from its file names registered filters.
    Globals::InitTextFilterMap();
    ASSERT_EQ(commands->createNewPreset("Windows"), 1);
    ASSERT_TRUE(commands->setActionsForPreset(
        1, {std::make_shared<CommandPresetTextAction>(Globals::TextFilterMap->Value("TFConvertLineBreaksCRLF"), 0),
            std::make_shared<CommandPresetTextAction>(Globals::TextFilterMap->Value("TFUppercase"), 0)}));
    ASSERT_EQ(replace->createNewPreset("Dashes"), 0);
    // The actions run in order on one text: "a-a" becomes "a–a" and then "b–b", and the document
    // sees only the final text.
    ASSERT_TRUE(replace->setActionsForPreset(0, {std::make_shared<ReplaceAction>("-", "–", false, false),
                                                 std::make_shared<ReplaceAction>("a", "b", false, false)}));
    ASSERT_EQ(replace->createNewPreset("Nothing"), 1);
    manager.Open(*replace, *commands);

    struct Row
    {
        const char* name;
        QString preset;
        std::string text;
        std::string expected;
    };
    // The change count must be 1 in every row, even where the text comes out the same or is empty.
    // In the last row "a\nb" becomes "a\r\nb" and then "A\r\nB"; the line ends the filter wrote
    // must survive the way back into the document.
    const Row rows[] = {
        {"two_replace_entries_one_change", QStringLiteral("Dashes"), "a-a", "b–b"},
        {"preset_without_actions_hands_the_text_back", QStringLiteral("Nothing"), "same", "same"},
        {"empty_document_runs_the_actions_too", QStringLiteral("Dashes"), "", ""},
        {"lf_text_keeps_its_line_ends", QStringLiteral("Dashes"), "a\na", "b\nb"},
        {"a_line_break_filter_keeps_the_line_ends_it_wrote", QStringLiteral("Windows"), "a\nb", "A\r\nB"},
    };
    for (const auto& row : rows) {
        // The rows share one document and one list, so the text and the count are set anew for
        // each.
        document.text = row.text;
        document.changes = 0;
        EXPECT_FALSE(press(row.preset)) << row.name; // never shown pressed
        EXPECT_EQ(document.changes, 1) << row.name;
        EXPECT_EQ(document.text, row.expected) << row.name;
        EXPECT_EQ(document.lastElement, ElementNamed(list, row.preset).get()) << row.name;
        EXPECT_FALSE(ElementNamed(list, row.preset)->selected) << row.name;
    }
}

TEST_F(PresetsManagerTest, AnAbortedPresetShowsItsMessageAndKeepsTheText)
{
    ASSERT_EQ(replace->createNewPreset("Broken"), 0);
    ASSERT_TRUE(replace->setActionsForPreset(0, {std::make_shared<ReplaceAction>("a", "b", false, false),
                                                 std::make_shared<ReplaceAction>("(", "x", true, false)}));
    manager.Open(*replace, *commands);
    // The first entry alone would give "bbnbnb". The second entry aborts the preset, so this
    // half-done result must not reach the document.
    document.text = "banana";
    EXPECT_FALSE(press(QStringLiteral("Broken")));
    EXPECT_EQ(document.changes, 0);
    EXPECT_EQ(document.text, "banana");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Modify aborted."))) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QLatin1Char('\r')));
    EXPECT_FALSE(ElementNamed(list, QStringLiteral("Broken"))->selected);
}

TEST_F(PresetsManagerTest, EditRebuildsTheListOnlyWhenPresetsChanged)
{
    manager.Open(*replace, *commands);
    int opened = 0;
    PresetsFile::Kind openedKind{};
    // Stands in for the edit window. Its answer says whether presets were changed; false must
    // leave the list alone.
    EditPresetsListener::SetWindow([&](PresetsFile& file, PresetsFile::Kind kind, QWidget*) {
        ++opened;
        openedKind = kind;
        EXPECT_EQ(&file, kind == PresetsFile::Kind::Commands ? commands.get() : replace.get());
        return false;
    });
    // Comparing the shared pointers tells a rebuilt list from an untouched one even if both show
    // the same texts. The copy keeps the old sections alive, so a new section cannot turn up at an
    // old address.
    const auto before = list.getSections();
    EXPECT_FALSE(press(kEdit));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(openedKind, PresetsFile::Kind::Commands);
    EXPECT_EQ(list.getSections(), before); // not rebuilt

    EditPresetsListener::SetWindow([&](PresetsFile& file, PresetsFile::Kind, QWidget*) {
        file.createNewPreset("Fresh");
        return true;
    });
    EXPECT_FALSE(press(kEdit));
    EXPECT_TRUE(ElementNamed(list, QStringLiteral("Fresh")));
    // The pointer was on "Edit…" when the list was rebuilt. The element under it is gone, so the
    // hover and the cursor that came with it must be gone too.
    EXPECT_EQ(list.hoveredElement(), nullptr);
    EXPECT_EQ(list.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PresetsManagerTest, AChangeThroughOneWindowShowsInEveryWindow)
{
    FilterSelector otherList;
    otherList.resize(240, 400);
    otherList.show();
    PresetsManager other;
    other.filterSel = &otherList;
    other.cleaner = &document;
    manager.Open(*replace, *commands);
    other.Open(*replace, *commands);
    // Open() is not called again: both lists have to learn of the new preset from the file they
    // share.
    ASSERT_EQ(commands->createNewPreset("Shared"), 0);
    EXPECT_TRUE(ElementNamed(list, QStringLiteral("Shared")));
    EXPECT_TRUE(ElementNamed(otherList, QStringLiteral("Shared")));
}

} // namespace

namespace {

TEST(PresetsManagerShared, OpensTheProgramsOwnPresetLists)
{
    PresetsFile::ResetShared();
    // The index is not compared with 0, since the program's own list may already hold presets.
    ASSERT_GE(PresetsFile::Shared(PresetsFile::Kind::Commands).createNewPreset("Everywhere"), 0);
    FilterSelector list;
    list.resize(240, 300);
    FakeCleanerDocument document;
    {
        // The inner scope ends the manager while the list lives on, so the list can still be
        // examined afterwards.
        PresetsManager manager;
        manager.filterSel = &list;
        manager.cleaner = &document;
        manager.Open();
        EXPECT_EQ(manager.commands, &PresetsFile::Shared(PresetsFile::Kind::Commands));
        EXPECT_EQ(manager.replaceP, &PresetsFile::Shared(PresetsFile::Kind::Replace));
        EXPECT_TRUE(ElementNamed(list, QStringLiteral("Everywhere")));
    }
    // A manager gone with its window no longer listens.
    const auto sections = list.getSections();
    ASSERT_GE(PresetsFile::Shared(PresetsFile::Kind::Commands).createNewPreset("Later"), 0);
    // The same section pointers as before the new preset show that nothing rebuilt the list.
    EXPECT_EQ(list.getSections(), sections);
    PresetsFile::ResetShared();
}

} // namespace
