/*
 * Runs whole presets through the shared lists of PresetsFile: actions are stored for a preset,
 * read back by a second list and applied to a text, with commands and replace entries each in
 * their own file. The fixture deletes the presets folder and resets the shared lists before each
 * test, so a list starts from nothing but what the test itself writes. PresetsAlert messages
 * raised on the way are gathered in a vector, while errors that stop a run arrive as exceptions. A
 * list keeps what it has read, so a test that wants the file read again has to call ResetShared
 * first.
 */
#include "presets/CommandActionStorage.h"
#include "presets/CommandTextAction.h"
#include "presets/PresetsAlerts.h"
#include "presets/PresetsFile.h"
#include "presets/PresetsFolder.h"
#include "presets/ReplaceAction.h"

#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "errors/core/AbortCleaningException.h"
#include "errors/core/ErrorException.h"
#include "platform/core/CFPreferencesMBS.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

namespace
{
// Builds the filter map on first use, so it also works where the fixture has not done so. An
// unknown id is only a non-fatal failure: the test goes on with the null pointer that is returned.
std::shared_ptr<TextFilter> Filter(const std::string& id)
{
    if (!Globals::TextFilterMap)
        Globals::InitTextFilterMap();
    auto filter = Globals::TextFilterMap->Lookup(id);
    EXPECT_TRUE(filter) << id;
    return filter;
}

class PresetsRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These tests use the program's own data folder: only ever a test one.
        const char* data = std::getenv("XDG_DATA_HOME");
        // Has to stay ahead of remove_all: a failed ASSERT returns from SetUp, so the folder below
        // is not deleted when the variable is unset or names another place.
        ASSERT_TRUE(data && std::string(data).find("sivlo-test.") != std::string::npos)
            << "run through tests/support/run-isolated.sh";
        // A folder that does not exist is no error here. The shared lists are reset after the
        // deletion, so that none built from an earlier test's file lives on.
        std::filesystem::remove_all(PresetsFolder::Path());
        PresetsFile::ResetShared();
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
    }
    void TearDown() override { PresetsFile::ResetShared(); }

    // Declared before the handler that appends to it. Members are destroyed in reverse order, so
    // the handler goes first and cannot be left with a dead vector.
    std::vector<PresetsAlert> alerts;
    PresetsAlerts::ScopedHandler capture{[this](const PresetsAlert& alert) { alerts.push_back(alert); }};
};

TEST_F(PresetsRunTest, CommandPresetRunsItsFiltersInOrder)
{
    auto& commands = PresetsFile::Shared(PresetsFile::Kind::Commands);
    // Compares addresses: two calls for one kind must give the same list object, not two equal
    // ones.
    EXPECT_EQ(&commands, &PresetsFile::Shared(PresetsFile::Kind::Commands));
    EXPECT_EQ(commands.getFile(), PresetsFolder::Path() / "Commands Presets");
    // The value returned is the index of the new preset, 0 in an empty list, and the calls below
    // use that index.
    ASSERT_EQ(commands.createNewPreset("Rot"), 0);
    const std::vector<TextActionRef> actions = {std::make_shared<CommandPresetTextAction>(Filter("TFRot13"), 0)};
    ASSERT_TRUE(commands.setActionsForPreset(0, actions));
    // ROT13 moves each letter 13 places and keeps its case, H to U and e to r; comma and space
    // stay as they are.
    EXPECT_EQ(commands.runPreset(0, "Hello, World"), "Uryyb, Jbeyq");

    // Read again from the file by a fresh list.
    PresetsFile::ResetShared();
    // The list is fetched anew after the reset; the earlier reference is not used again.
    auto& again = PresetsFile::Shared(PresetsFile::Kind::Commands);
    const auto read = again.getActionsForPreset(0);
    // Fatal, because read[0] is used next and must exist.
    ASSERT_EQ(read.size(), 1u);
    const auto* command = dynamic_cast<const CommandPresetTextAction*>(read[0].get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getNumber(), 0);
    // Compares pointers: reading the id back has to lead to the very filter object registered in
    // the map.
    EXPECT_EQ(command->getFilter(), Filter("TFRot13"));
    EXPECT_EQ(command->getDescriptiveText(), Filter("TFRot13")->getName());
    EXPECT_TRUE(alerts.empty());
}

// A command takes a single key: the action's index as the key, the filter's id as the value.
// Reading it back gives a CommandPresetTextAction, although a CommandTextAction was stored.
TEST_F(PresetsRunTest, CommandStorage)
{
    const CommandActionStorage storage;
    KorviaPrefs section(PresetsFolder::Path() / "scratch", "P");
    ASSERT_TRUE(storage.store("0", section, CommandTextAction(Filter("TFRot13"))));
    EXPECT_EQ(section.values().size(), 1u);
    EXPECT_EQ(section.getStrValue("0"), Filter("TFRot13")->getId());

    struct Row
    {
        const char* name;
        const char* stored; // null: no key
        bool read;
    };
    // The id is looked up without regard to case, so "tfrot13" finds TFRot13. An unknown id, an
    // empty one and a missing key all give a null action, not an exception.
    const std::vector<Row> rows = {
        {"registered_id", "TFRot13", true},
        {"id_in_other_case", "tfrot13", true},
        {"unknown_id", "TFNoSuchFilter", false},
        {"empty_id", "", false},
        {"missing_key", nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the missing_key row would still find the value set by the row before it.
        section.removeAllValues();
        if (row.stored)
            section.setValue("1", std::string(row.stored));
        const auto action = storage.retrieve("1", section);
        EXPECT_EQ(action != nullptr, row.read);
        if (action) {
            EXPECT_EQ(dynamic_cast<const CommandPresetTextAction&>(*action).getFilter(), Filter("TFRot13"));
        }
    }
    section.forgetChanges();
}

// A CommandPresetTextAction returns the number it was built with, while a CommandTextAction looks
// its number up in the preferences when asked.
TEST_F(PresetsRunTest, NumberOfAnAction)
{
    EXPECT_EQ(CommandPresetTextAction(Filter("TFRot13"), 0).getNumber(), 0);

    const CommandTextAction shift(Filter("CTFShiftTextRight"));
    auto& prefs = CFPreferencesMBS::Shared();
    const auto& app = CFPreferencesMBS::kCurrentApplication;
    prefs.SetAppValue("MainWDShiftSpaces", PrefValue::MakeInteger(6), app);
    // The same action object gives 6 and then 2, so the preference is read on each call and not
    // kept from construction. A real number is accepted as well as an integer.
    EXPECT_EQ(shift.getNumber(), 6);
    prefs.SetAppValue("MainWDShiftSpaces", PrefValue::MakeReal(2.0), app);
    EXPECT_EQ(shift.getNumber(), 2);
    struct Row
    {
        const char* name;
        std::shared_ptr<TextFilter> filter;
        PrefRef stored;
        const char* error;
    };
    // The first row has a usable preference of 6, so its error comes from the filter, which has no
    // count. The other two use a filter with a count and fail on the preference: none at all, or
    // the text "6", which is not converted to a number.
    const std::vector<Row> rows = {
        {"filter_without_a_count", Filter("TFRot13"), PrefValue::MakeInteger(6), "Illegal cast"},
        {"missing_preference", Filter("CTFShiftTextRight"), nullptr, "NIL object assignment"},
        {"text_preference", Filter("CTFShiftTextRight"), PrefValue::MakeString("6"), "Invalid type assignment"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prefs.SetAppValue("MainWDShiftSpaces", row.stored, app);
        try {
            CommandTextAction(row.filter).getNumber();
            ADD_FAILURE() << "no error";
        } catch (const ErrorException& error) {
            EXPECT_STREQ(error.what(), row.error);
            // The history holds one entry per method noted, each closed by a carriage return; here
            // that is getNumber alone.
            EXPECT_EQ(error.History(), "Error occurred on: CommandTextAction.getNumber\r");
        }
    }
}

TEST_F(PresetsRunTest, UnknownFilterInAPresetIsLeftOutWithOneMessage)
{
    auto& commands = PresetsFile::Shared(PresetsFile::Kind::Commands);
    ASSERT_EQ(commands.createNewPreset("P"), 0);
    {
        // Writes to the list's file through a section of its own, going round the list. It must be
        // written out before getActionsForPreset below, which has to see these keys.
        KorviaPrefs section(commands.getFile(), "P");
        section.setValue("UboundActions", std::int32_t{3});
        section.setValue("0", std::string("TFRot13"));
        section.setValue("1", std::string("TFFromANewerVersion"));
        section.setValue("2", std::string("TFRot13"));
        ASSERT_TRUE(section.writeToFile());
    }
    // Of the keys 0 to 2 only the middle one names no known filter. It is dropped, its neighbours
    // are kept, and the preset as a whole raises one alert.
    EXPECT_EQ(commands.getActionsForPreset(0).size(), 2u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Your Command Presets file seems to be corrupted.");
    // Both remaining filters are ROT13, so "abc" becomes "nop" and then "abc" again; a single run
    // would leave "nop".
    EXPECT_EQ(commands.runPreset(0, "abc"), "abc");
}

TEST_F(PresetsRunTest, ReplacePresetRoundTripsAndRuns)
{
    auto& replace = PresetsFile::Shared(PresetsFile::Kind::Replace);
    EXPECT_EQ(replace.getFile(), PresetsFolder::Path() / "Replace Presets");
    ASSERT_EQ(replace.createNewPreset("Tidy"), 0);
    const std::vector<TextActionRef> entries = {
        std::make_shared<ReplaceAction>("a.b", "$1 \\ .", false, false),
        std::make_shared<ReplaceAction>("É", "e", false, true),
        std::make_shared<ReplaceAction>("(\\d+)-(\\d+)", "$2-\\1", true, false),
    };
    ASSERT_TRUE(replace.setActionsForPreset(0, entries));
    PresetsFile::ResetShared();
    auto& again = PresetsFile::Shared(PresetsFile::Kind::Replace);
    const auto read = again.getActionsForPreset(0);
    ASSERT_EQ(read.size(), 3u);
    // The entries read are new objects, so they are compared by their descriptive text, which
    // shows both texts and both flags.
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i]->getDescriptiveText(), entries[i]->getDescriptiveText());
    EXPECT_EQ(again.runPreset(0, "A.B É é 1-2"), "$1 \\ . e é 2-1");
}

TEST_F(PresetsRunTest, InvalidPatternStopsThePresetAndTheTextStays)
{
    auto& replace = PresetsFile::Shared(PresetsFile::Kind::Replace);
    ASSERT_EQ(replace.createNewPreset("Broken"), 0);
    // The broken pattern stands in the middle: the first entry alone would already turn "abc" into
    // "bbc", so a half-finished result would show.
    ASSERT_TRUE(replace.setActionsForPreset(0, {std::make_shared<ReplaceAction>("a", "b", false, false),
                                               std::make_shared<ReplaceAction>("a(b", "x", true, false),
                                               std::make_shared<ReplaceAction>("c", "d", false, false)}));
    const std::string text = "abc";
    std::string shown = text;
    try {
        // When runPreset throws, the assignment does not happen and the caller's text keeps its
        // old value.
        shown = replace.runPreset(0, text);
        ADD_FAILURE() << "the preset ran through";
    } catch (const AbortCleaningException& abort) {
        EXPECT_EQ(std::string(abort.what()), "Modify aborted.\r\rThere is a syntax error in the search pattern "
                                             "\"a(b\" of the preset. Please correct it and try again.");
    }
    EXPECT_EQ(shown, "abc");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PresetsRunTest, SharedListReportsADamagedFileOnce)
{
    // SetUp has removed the folder, and an output stream does not create missing folders.
    std::filesystem::create_directories(PresetsFolder::Path());
    WriteFileBytes(PresetsFolder::Path() / "Replace Presets", Hex("00 00 00 00 00"));
    // The first call builds the list and reports the damaged file; the second returns the same
    // list without reporting again. The commands list has no file at all, which is not damage and
    // raises nothing.
    PresetsFile::Shared(PresetsFile::Kind::Replace);
    PresetsFile::Shared(PresetsFile::Kind::Replace);
    PresetsFile::Shared(PresetsFile::Kind::Commands);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].explanation.find("Replace Presets"), std::string::npos);
    EXPECT_TRUE(PresetsFile::Shared(PresetsFile::Kind::Replace).getList().empty());
}
} // namespace
