/*
 * Runs PresetsFile against real files in a temporary folder, with a simple action and storage pair
 * standing in for the program's text actions. Tests build a file through the list itself or write
 * its bytes by hand, then compare three things: the list in memory, the file read back separately,
 * and the alerts raised. The fixture's handler collects those alerts in a vector, so a test clears
 * it when earlier steps must not count. Where table rows share one fixture, they remove the file
 * first if they need a fresh start. The last test works under XDG_DATA_HOME instead and needs an
 * isolated environment.
 */
#include "errors/core/ErrorException.h"
#include "presets/PresetsAlerts.h"
#include "presets/PresetsFile.h"
#include "presets/PresetsFolder.h"
#include "presets/KorviaPrefsFormat.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace
{
using std::int32_t;

// An action that appends its id to the text; its storage keeps the id under the
// prefix, as a command preset keeps a filter id. Ids "unknown" read as damage.
class IdAction : public TextAction
{
public:
    // In the initialiser the outer id is the member and the inner one the parameter.
    explicit IdAction(std::string id) : id(std::move(id)) {}
    std::string getDescriptiveText() const override { return id; }
    // The result shows which actions ran and in what order: "x" through the ids A and B gives
    // "xAB".
    std::string performAction(const std::string& text) const override { return text + id; }
    std::string id;
};

// PresetsFile owns one of these and goes through it for the action records. Here the prefix is the
// whole key, so action 0 is the string stored under "0".
class IdStorage : public PresetActionStorage
{
public:
    TextActionRef retrieve(const std::string& prefix, const KorviaPrefs& section) const override
    {
        const auto id = section.getStrValue(prefix);
        // A null result is how the storage says that a record cannot be read; the list then leaves
        // the action out and raises an alert.
        if (id.empty() || id == "unknown")
            return nullptr;
        return std::make_shared<IdAction>(id);
    }
    bool store(const std::string& prefix, KorviaPrefs& section, const TextAction& action) const override
    {
        // The pointer cast gives null for an action of another class, so store returns false
        // before it touches the section.
        const auto* idAction = dynamic_cast<const IdAction*>(&action);
        return idAction && section.setValue(prefix, idAction->id);
    }
    std::optional<PresetsAlert> storeProblem(const TextAction& action) const override
    {
        // The reference cast throws std::bad_cast for another class, so this may be asked only
        // about an IdAction.
        return PresetsAlerts::ReplaceTextProblem(dynamic_cast<const IdAction&>(action).id);
    }
    std::optional<int32_t> actionIndexOfKey(std::string_view key) const override
    {
        // Nine digits reach at most 999999999, which fits in int32_t, so stoi below cannot
        // overflow. Keys such as "UboundActions" are turned away here because they hold other
        // characters than digits.
        if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        return std::stoi(std::string(key));
    }
};

std::vector<TextActionRef> Ids(std::initializer_list<const char*> ids)
{
    std::vector<TextActionRef> actions;
    for (const char* id : ids)
        actions.push_back(std::make_shared<IdAction>(id));
    return actions;
}

// Reads the ids through the public description, which IdAction makes equal to its id, so no cast
// is needed. The actions must not be null.
std::vector<std::string> IdsOf(const std::vector<TextActionRef>& actions)
{
    std::vector<std::string> ids;
    for (const auto& action : actions)
        ids.push_back(action->getDescriptiveText());
    return ids;
}

using Names = std::vector<std::string>;

class PresetsFileTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        alerts.clear();
    }

    std::filesystem::path file() const { return folder / "Commands Presets"; }
    // Each call gives an independent list on the same path. Opening a second one shows what really
    // reached the file, apart from what the first holds in memory.
    std::unique_ptr<PresetsFile> open() { return std::make_unique<PresetsFile>(file(), std::make_unique<IdStorage>()); }

    // The list as the file holds it, read through the store.
    Names namesOnDisk() const
    {
        // A fresh KorviaPrefs is used so that the answer comes from the file and not from the
        // memory of the list under test.
        KorviaPrefs general(file(), "#general#");
        Names names;
        for (int32_t i = 0; i < general.getIntValue("PresetsNumber"); ++i)
            names.push_back(general.getStrValue("Preset" + std::to_string(i)));
        return names;
    }
    // Every section name in the file, in file order.
    Names sectionsOnDisk() const
    {
        const auto bytes = ReadFileBytes(file());
        KorviaPrefsFormat::Layout layout;
        std::string problem;
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns one; the helpers here use EXPECT.
        EXPECT_TRUE(KorviaPrefsFormat::ParseLayout(bytes, layout, problem)) << problem;
        Names names;
        for (const auto& span : layout.sections)
            names.push_back(span.name);
        return names;
    }
    // Creates the presets in the given order through the public calls, so each one is written as a
    // user's change would be. Presets already in the file stay in front of the new ones.
    std::unique_ptr<PresetsFile> withPresets(const std::vector<std::pair<std::string, std::vector<TextActionRef>>>& presets)
    {
        auto list = open();
        for (const auto& [name, actions] : presets) {
            const auto index = list->createNewPreset(name);
            EXPECT_GE(index, 0);
            EXPECT_TRUE(list->setActionsForPreset(index, actions));
        }
        return list;
    }

    // Declared before capture because members are destroyed in reverse order: the vector must
    // outlive the handler that writes into it.
    std::vector<PresetsAlert> alerts;
    // The handler holds this, so it must not stay installed longer than the fixture lives.
    PresetsAlerts::ScopedHandler capture{[this](const PresetsAlert& alert) { alerts.push_back(alert); }};
};

// The expected file for one preset "abc" with the single action "TFRot13". It is written out by
// hand rather than produced by the writer, so a change made to reader and writer alike still shows
// up. Adjacent literals join without a space between them, so Hex has to take the digits in pairs.
const std::string kOnePresetFile = Hex(
    "0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 02 00 00 00 01 | 07 05 27 56 37 56 47 03 08 00 03 16 26 36"
    "0D 55 26 F6 57 E6 46 14 36 47 96 F6 E6 37 02 00 00 00 01 | 01 03 08 00 07 45 64 25 F6 47 13 33"
    "09 32 76 56 E6 56 27 16 C6 32 00 00 00 21 | 03 16 26 36 00 00 00 40");

TEST_F(PresetsFileTest, FirstPresetMakesTheFileByteForByte)
{
    auto list = open();
    EXPECT_TRUE(list->getList().empty());
    // Opening a list must not create the file; the first change does.
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(list->createNewPreset("abc"), 0);
    EXPECT_EQ(namesOnDisk(), Names{"abc"});
    ASSERT_TRUE(list->setActionsForPreset(0, Ids({"TFRot13"})));
    const auto bytes = ReadFileBytes(file());
    EXPECT_EQ(bytes, kOnePresetFile) << FirstDifference(bytes, kOnePresetFile);
    EXPECT_TRUE(alerts.empty());

    // A new list reads it back.
    auto again = open();
    EXPECT_EQ(again->getList(), Names{"abc"});
    EXPECT_EQ(IdsOf(again->getActionsForPreset(0)), Names{"TFRot13"});
    EXPECT_EQ(again->runPreset(0, "x"), "xTFRot13");
}

TEST_F(PresetsFileTest, AlreadyUsed)
{
    // Both names are stored with mixed capitals, so the rows can show that case is ignored for
    // accented letters as well as for ASCII.
    auto list = withPresets({{"Notes", {}}, {"Église", {}}});
    // The two reserved section names count as used although no preset bears them. Otherwise the
    // whole name has to match: a trailing space or a missing letter makes it another name, and the
    // empty name is not in use.
    const std::vector<std::pair<const char*, bool>> rows = {
        {"#general#", true}, {"#GENERAL#", true}, {"#protected#", true}, {"#Protected#", true},
        {"Notes", true},     {"NOTES", true},     {"église", true},      {"ÉGLISE", true},
        {"Notes ", false},   {"Note", false},     {"", false},
    };
    for (const auto& [name, used] : rows)
        EXPECT_EQ(list->alreadyUsed(name), used) << name;
}

TEST_F(PresetsFileTest, DuplicateNamesAndCopiesActions)
{
    auto list = withPresets({{"Notes", Ids({"A", "B"})}});
    struct Row
    {
        int32_t source;
        const char* copy;
    };
    // The rows share one list, so their order matters. The first copy of "Notes" takes "Notes
    // Copy"; the next two find it taken and get 1 and 2. Row four copies index 1, which is "Notes
    // Copy" by then.
    const std::vector<Row> rows = {{0, "Notes Copy"}, {0, "Notes Copy 1"}, {0, "Notes Copy 2"}, {1, "Notes Copy Copy"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.copy);
        const auto index = list->duplicatePreset(row.source);
        // A copy goes to the end of the list, not next to its source.
        ASSERT_EQ(index, static_cast<int32_t>(list->size()) - 1);
        EXPECT_EQ(list->getList().back(), row.copy);
        EXPECT_EQ(IdsOf(list->getActionsForPreset(index)), (Names{"A", "B"}));
    }
    EXPECT_EQ(namesOnDisk(), (Names{"Notes", "Notes Copy", "Notes Copy 1", "Notes Copy 2", "Notes Copy Copy"}));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PresetsFileTest, DuplicateNeverTakesOverAStraySection)
{
    // A stray section is one that the file holds but the list does not name. It is written through
    // KorviaPrefs, behind the list's back.
    auto list = withPresets({{"Notes", Ids({"A"})}});
    {
        KorviaPrefs stray(file(), "Notes Copy");
        // With a count of 1 and a record under "0" the section is a complete set of actions, so
        // STRAY would appear if it were taken over or merged.
        stray.setValue("UboundActions", int32_t{1});
        stray.setValue("0", std::string("STRAY"));
        ASSERT_TRUE(stray.writeToFile());
    }
    const auto index = list->duplicatePreset(0);
    EXPECT_EQ(IdsOf(list->getActionsForPreset(index)), Names{"A"});
}

TEST_F(PresetsFileTest, CreateRefusesAUsedNameAndNeverTakesOverAStraySection)
{
    auto list = withPresets({{"Notes", Ids({"A"})}});
    // The comparison ignores case, so "NOTES" collides with "Notes". Each refusal returns -1,
    // raises one alert and leaves the names on disk as they were.
    EXPECT_EQ(list->createNewPreset("NOTES"), -1);
    EXPECT_EQ(list->createNewPreset("#protected#"), -1);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "There is another preset with that name.");
    EXPECT_EQ(namesOnDisk(), Names{"Notes"});
    {
        KorviaPrefs stray(file(), "Prose");
        stray.setValue("UboundActions", int32_t{1});
        stray.setValue("0", std::string("STRAY"));
        ASSERT_TRUE(stray.writeToFile());
    }
    // The stray section does not make the name used, so creation succeeds, but the new preset must
    // start without the old actions.
    EXPECT_EQ(list->createNewPreset("Prose"), 1);
    EXPECT_TRUE(list->getActionsForPreset(1).empty());
    EXPECT_EQ(IdsOf(list->getActionsForPreset(0)), Names{"A"});
}

TEST_F(PresetsFileTest, Delete)
{
    struct Row
    {
        const char* name;
        int32_t index;
        Names after;
    };
    const std::vector<Row> rows = {
        {"first", 0, {"two", "three"}},
        {"second", 1, {"one", "three"}},
        {"last", 2, {"one", "two"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one temporary folder, and presets left by the previous row would shift
        // the indexes.
        std::filesystem::remove(file());
        auto list = withPresets({{"one", Ids({"1"})}, {"two", Ids({"2"})}, {"three", Ids({"3"})}});
        // The name is copied out before the deletion, since the list no longer holds it
        // afterwards.
        const auto removed = list->getList()[static_cast<std::size_t>(row.index)];
        ASSERT_TRUE(list->deletePreset(row.index));
        EXPECT_EQ(list->getList(), row.after);
        EXPECT_EQ(namesOnDisk(), row.after);
        KorviaPrefs general(file(), "#general#");
        // Three presets use the records Preset0 to Preset2. After one deletion the others close
        // up: removing index 0 moves "two" to Preset0 and "three" to Preset1, so Preset2 must go.
        EXPECT_FALSE(general.values().contains("Preset2"));
        KorviaPrefs section(file(), removed);
        EXPECT_TRUE(section.isEmpty());
        // The section must be missing from the file's own layout too, not merely read as empty.
        const auto sections = sectionsOnDisk();
        EXPECT_EQ(std::count(sections.begin(), sections.end(), removed), 0);
        // The others keep their actions.
        for (std::size_t i = 0; i < row.after.size(); ++i)
            EXPECT_EQ(IdsOf(list->getActionsForPreset(static_cast<int32_t>(i))).size(), 1u);
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PresetsFileTest, Rename)
{
    struct Row
    {
        const char* name;
        const char* newName;
        bool accepted;
        Names sectionsAfter; // besides #general#, in any order
    };
    // A name is compared with the other presets, not with the one being renamed. "NOTES" is
    // therefore fine for "Notes", while "verse" collides with "Verse" at index 1. Giving a preset
    // its own name succeeds and keeps its actions.
    const std::vector<Row> rows = {
        {"other_name", "Prose", true, {"Prose", "Verse"}},
        {"capitals_keep_the_actions", "NOTES", true, {"NOTES", "Verse"}},
        {"same_name", "Notes", true, {"Notes", "Verse"}},
        {"another_presets_name_is_refused", "verse", false, {"Notes", "Verse"}},
        {"reserved_name_is_refused", "#General#", false, {"Notes", "Verse"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(file());
        alerts.clear();
        auto list = withPresets({{"Notes", Ids({"N1", "N2"})}, {"Verse", Ids({"V"})}});
        EXPECT_EQ(list->renamePreset(0, row.newName), row.accepted);
        const auto name = row.accepted ? row.newName : "Notes";
        EXPECT_EQ(list->getList(), (Names{name, "Verse"}));
        EXPECT_EQ(namesOnDisk(), (Names{name, "Verse"}));
        EXPECT_EQ(IdsOf(list->getActionsForPreset(0)), (Names{"N1", "N2"}));
        EXPECT_EQ(IdsOf(list->getActionsForPreset(1)), Names{"V"});
        auto sections = sectionsOnDisk();
        sections.erase(std::find(sections.begin(), sections.end(), "#general#"));
        // Sorted because a rename may move a section within the file, and that order is not part
        // of the check.
        std::sort(sections.begin(), sections.end());
        EXPECT_EQ(sections, row.sectionsAfter);
        if (row.accepted) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].message, "There is another preset with that name.");
        }
    }
}

TEST_F(PresetsFileTest, RenameNeverTakesOverAStraySection)
{
    auto list = withPresets({{"Notes", Ids({"A"})}});
    {
        KorviaPrefs stray(file(), "Prose");
        stray.setValue("UboundActions", int32_t{1});
        stray.setValue("0", std::string("STRAY"));
        ASSERT_TRUE(stray.writeToFile());
    }
    // The actions of "Notes" must replace those of the stray section, and the old section must be
    // empty afterwards, or it would itself be left behind as a stray.
    ASSERT_TRUE(list->renamePreset(0, "Prose"));
    EXPECT_EQ(IdsOf(list->getActionsForPreset(0)), Names{"A"});
    EXPECT_TRUE(KorviaPrefs(file(), "Notes").isEmpty());
}

TEST_F(PresetsFileTest, ReadingActions)
{
    struct Row
    {
        const char* name;
        std::vector<std::pair<std::string, KorviaPrefsValue>> section; // empty: no section
        Names expected;
        // The exact number of alerts that reading must raise, each with the same message about a
        // corrupted file.
        std::size_t alerts;
    };
    // The count says how far to read, but the records present limit it: with 0x7FFFFFFF and the
    // keys "0" and "1", reading ends after two actions instead of trying two billion indexes. With
    // a count of 3 and no "1", A and C are returned and the gap costs one alert. A count stored as
    // a string is treated like a missing one, without an alert.
    const std::vector<Row> rows = {
        {"no_section", {}, {}, 0},
        {"no_count", {{"0", std::string("A")}}, {}, 0},
        {"count_bounds_the_keys",
         {{"UboundActions", int32_t{2}}, {"0", std::string("A")}, {"1", std::string("B")}, {"2", std::string("C")}},
         {"A", "B"}, 0},
        {"keys_1_and_10_are_two_actions",
         {{"UboundActions", int32_t{2}}, {"10", std::string("X")}, {"1", std::string("B")}, {"0", std::string("A")}},
         {"A", "B"}, 0},
        {"unreadable_action_left_out_one_message",
         {{"UboundActions", int32_t{3}}, {"0", std::string("A")}, {"1", std::string("unknown")}, {"2", std::string("C")}},
         {"A", "C"}, 1},
        {"several_unreadable_actions_a_message_each",
         {{"UboundActions", int32_t{3}}, {"0", std::string("unknown")}, {"1", std::string("unknown")}, {"2", std::string("C")}},
         {"C"}, 2},
        {"unreadable_action_behind_a_huge_count_one_message",
         {{"UboundActions", int32_t{0x7FFFFFFF}}, {"0", std::string("unknown")}, {"1", std::string("B")}},
         {"B"}, 1},
        {"huge_count_bounded_by_the_records",
         {{"UboundActions", int32_t{0x7FFFFFFF}}, {"0", std::string("A")}, {"1", std::string("B")}},
         {"A", "B"}, 1},
        {"count_past_the_records_reads_what_is_there",
         {{"UboundActions", int32_t{3}}, {"0", std::string("A")}, {"2", std::string("C")}},
         {"A", "C"}, 1},
        {"negative_count", {{"UboundActions", int32_t{-5}}, {"0", std::string("A")}}, {}, 1},
        {"count_of_another_kind", {{"UboundActions", std::string("2")}, {"0", std::string("A")}}, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(file());
        auto list = open();
        ASSERT_EQ(list->createNewPreset("P"), 0);
        if (!row.section.empty()) {
            KorviaPrefs section(file(), "P");
            // The values are set in the order of the row. The row with "10", "1" and "0" thus
            // shows that actions come back by index, and that "10" lies beyond a count of 2 rather
            // than belonging to "1".
            for (const auto& [key, value] : row.section)
                section.setValue(key, value);
            ASSERT_TRUE(section.writeToFile());
        }
        // Only alerts raised by reading the actions are to be counted below.
        alerts.clear();
        EXPECT_EQ(IdsOf(list->getActionsForPreset(0)), row.expected);
        ASSERT_EQ(alerts.size(), row.alerts);
        for (const auto& alert : alerts) {
            EXPECT_EQ(alert.message, "Your Command Presets file seems to be corrupted.");
            EXPECT_EQ(alert.explanation,
                      "Remove the \"" + file().string() + "\" file and restart Sivlo. You will lose this presets set.");
        }
    }
}

TEST_F(PresetsFileTest, SavingFewerActionsKeepsOnlyThem)
{
    auto list = withPresets({{"P", Ids({"1", "2", "3", "4", "5"})}});
    // The stored count has to fall from 5 to 2 with the new list, or reading could go on into the
    // old records at indexes 2 to 4.
    ASSERT_TRUE(list->setActionsForPreset(0, Ids({"a", "b"})));
    KorviaPrefs section(file(), "P");
    EXPECT_EQ(section.getIntValue("UboundActions"), 2);
    EXPECT_EQ(IdsOf(list->getActionsForPreset(0)), (Names{"a", "b"}));
}

TEST_F(PresetsFileTest, DamagedFileIsReportedOnceAndKeptUntilTheUserChangesPresets)
{
    const std::string general = Hex("0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 02 00 00 00 05"); // PresetsNumber = 5
    // Most rows break the layout of the file. The last two target the number of presets instead:
    // one promises five without records for them, the other is negative.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"zero_bytes", ""},
        {"seven_bytes", Hex("01 87 0B 01 00 00 04")},
        {"directory_start_out_of_the_file", Hex("01 87 0B 01 | 01 16 00 00 00 06")},
        {"section_end_out_of_the_file", Hex("01 87 0B 01 | 01 16 00 00 7F 00 | 01 26 00 00 00 04")},
        {"unknown_type_code", Hex("01 87 03 00 00 00 01 | 01 16 00 00 00 07")},
        {"count_larger_than_the_bytes", Hex("01 87 14 7F FF FF FF 00 00 00 01 | 01 16 00 00 00 0B")},
        {"presets_number_past_its_records",
         general + Hex("09 32 76 56 E6 56 27 16 C6 32 00 00 00 13")},
        {"negative_presets_number",
         Hex("0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 02 FF FF FF FF | 09 32 76 56 E6 56 27 16 C6 32 00 00 00 13")},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        std::filesystem::remove(file());
        // A file left here by the previous row would push the next one to a numbered name, and the
        // checks below expect plain ".bad".
        std::filesystem::remove(file().string() + ".bad");
        WriteFileBytes(file(), bytes);
        alerts.clear();
        auto list = open();
        ASSERT_EQ(alerts.size(), 1u);
        // text() joins the message and the explanation with two carriage returns.
        EXPECT_EQ(alerts[0].text(), "Your Command Presets file seems to be corrupted.\r\rRemove the \""
                                        + file().string() + "\" file and restart Sivlo. You will lose this presets set.");
        EXPECT_TRUE(list->getList().empty());
        EXPECT_FALSE(list->alreadyUsed("anything"));
        // Opening only reports the damage. The bytes must stay untouched until the user changes
        // something.
        EXPECT_EQ(ReadFileBytes(file()), bytes);

        // The user's first change keeps the damaged file aside, says where,
        // and starts afresh; the next change says nothing more.
        EXPECT_EQ(list->createNewPreset("New"), 0);
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[1].message, "Your damaged presets file was kept aside.");
        EXPECT_EQ(alerts[1].explanation, "Sivlo moved the damaged file \"" + file().string() + "\" to \""
                                             + file().string() + ".bad\" and keeps your presets in a new file from "
                                             "now on. The presets of the damaged file are not in the new one.");
        EXPECT_EQ(ReadFileBytes(file().string() + ".bad"), bytes);
        EXPECT_EQ(namesOnDisk(), Names{"New"});
        EXPECT_EQ(list->createNewPreset("Newer"), 1);
        EXPECT_EQ(alerts.size(), 2u);
    }
}

// A damaged file set aside never takes the place of one set aside earlier:
// the names are numbered.
TEST_F(PresetsFileTest, AnEarlierDamagedFileIsNeverWrittenOver)
{
    const std::string earlier = "the first damaged file";
    WriteFileBytes(file().string() + ".bad", earlier);
    WriteFileBytes(file().string() + ".bad.1", earlier + " again");
    // The names ".bad" and ".bad.1" are taken, so the first round gets ".bad.2". That file is
    // still there in the second round, which therefore gets ".bad.3".
    for (const char* aside : {".bad.2", ".bad.3"}) {
        SCOPED_TRACE(aside);
        // The suffix makes the contents of each round different, so the check on the moved file
        // cannot pass with the wrong one.
        const std::string damaged = Hex("01 87 0B 01 00 00") + aside;
        WriteFileBytes(file(), damaged);
        alerts.clear();
        auto list = open();
        ASSERT_EQ(list->createNewPreset("New"), 0);
        ASSERT_EQ(alerts.size(), 2u);
        // The quotes belong to the search so that the whole path has to match; a longer name with
        // the same beginning would not.
        EXPECT_NE(alerts[1].explanation.find("\"" + file().string() + aside + "\""), std::string::npos)
            << alerts[1].explanation;
        EXPECT_EQ(ReadFileBytes(file().string() + aside), damaged);
        EXPECT_EQ(namesOnDisk(), Names{"New"});
    }
    EXPECT_EQ(ReadFileBytes(file().string() + ".bad"), earlier);
    EXPECT_EQ(ReadFileBytes(file().string() + ".bad.1"), earlier + " again");
}

TEST_F(PresetsFileTest, UnreadableFileIsNeverWrittenOver)
{
    // A directory in place of the file makes the reading itself fail. That is kept apart from
    // damage: the message differs, nothing is moved aside and changes are refused.
    std::filesystem::create_directory(file());
    auto list = open();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Your presets could not be read.");
    EXPECT_NE(alerts[0].explanation.find(file().string()), std::string::npos);
    EXPECT_TRUE(list->getList().empty());
    EXPECT_EQ(list->createNewPreset("New"), -1);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(file()));

    // Once it can be read, its presets come back before the change is made.
    std::filesystem::remove(file());
    // The temporary list writes the file and is gone at once. The list under test still knows
    // nothing of "Kept".
    withPresets({{"Kept", Ids({"K"})}});
    int notified = 0;
    list->addListener([&] { ++notified; });
    // The change reads the file again first, so "Kept" has index 0 and the new preset gets 1.
    EXPECT_EQ(list->createNewPreset("New"), 1);
    EXPECT_EQ(list->getList(), (Names{"Kept", "New"}));
    EXPECT_EQ(namesOnDisk(), (Names{"Kept", "New"}));
    // One call is heard twice because the list changes twice: "Kept" comes back, then "New" is
    // added.
    EXPECT_EQ(notified, 2);
}

TEST_F(PresetsFileTest, FailedWriteIsReportedAndChangesNothing)
{
    auto list = withPresets({{"One", Ids({"1"})}, {"Two", Ids({"2"})}});
    const auto before = ReadFileBytes(file());
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the code under test can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without special rights.
    rlimit tight = previous;
    tight.rlim_cur = 0; // no write of any size gets through
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // The results are kept and checked after the limit is lifted. A failed ASSERT in between would
    // return with the limit still in force, and the test's own output could be cut off if it goes
    // to a file.
    const auto created = list->createNewPreset("Three");
    const auto renamed = list->renamePreset(0, "Uno");
    const auto deleted = list->deletePreset(1);
    const auto duplicated = list->duplicatePreset(0);
    const auto saved = list->setActionsForPreset(0, Ids({"longer", "list"}));
    ::setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_EQ(created, -1);
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(duplicated, -1);
    EXPECT_FALSE(saved);
    // One alert for each of the five refused changes.
    ASSERT_EQ(alerts.size(), 5u);
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.message, "Your presets could not be saved.");
        EXPECT_NE(alert.explanation.find(file().string()), std::string::npos);
    }
    EXPECT_EQ(list->getList(), (Names{"One", "Two"}));
    EXPECT_EQ(ReadFileBytes(file()), before);
    EXPECT_EQ(IdsOf(list->getActionsForPreset(0)), Names{"1"});
}

TEST_F(PresetsFileTest, NamesAndTextsTheFileCannotHoldAreRefused)
{
    auto list = withPresets({{"Notes", Ids({"1"})}});
    const auto before = ReadFileBytes(file());
    struct Row
    {
        const char* name;
        std::string text;
        const char* explanationStart;
        std::string replaceText;
        const char* replaceExplanationStart;
    };
    // The long rows lie just above the limit for names, 256 against 255, and use 32768 characters
    // for the text. Their messages quote only the beginning, followed by an ellipsis.
    const std::vector<Row> rows = {
        {"arrow", "a → b", "The name \"a → b\" holds characters", "a → b", "The text \"a → b\" holds characters"},
        {"emoji", "😀", "The name \"😀\" holds characters", "😀", "The text \"😀\" holds characters"},
        {"too_long", std::string(256, 'n'), "The name \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn…\" is too long",
         std::string(32768, 't'), "The text \"tttttttttttttttttttttttttttttttttttttttt…\" is too long"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        alerts.clear();
        EXPECT_EQ(list->createNewPreset(row.text), -1);
        EXPECT_FALSE(list->renamePreset(0, row.text));
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[0].message, "This name cannot be used for a preset.");
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix without scanning the rest.
        EXPECT_EQ(alerts[0].explanation.rfind(row.explanationStart, 0), 0u) << alerts[0].explanation;

        alerts.clear();
        // The first action could be saved and the second cannot. The whole set must be refused,
        // with no part of it reaching the file.
        EXPECT_FALSE(list->setActionsForPreset(
            0, {std::make_shared<IdAction>("ok"), std::make_shared<IdAction>(row.replaceText)}));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "This replace entry cannot be saved.");
        EXPECT_EQ(alerts[0].explanation.rfind(row.replaceExplanationStart, 0), 0u) << alerts[0].explanation;
        EXPECT_EQ(ReadFileBytes(file()), before);
    }
    // The longest accepted name, and then one whose accents, euro and ellipsis all exist in Mac
    // Roman. The refusals above must not have spoilt the list for later changes.
    EXPECT_TRUE(list->renamePreset(0, std::string(255, 'n')));
    EXPECT_EQ(list->createNewPreset("Größe € …"), 1);
    EXPECT_EQ(namesOnDisk(), (Names{std::string(255, 'n'), "Größe € …"}));
    EXPECT_EQ(IdsOf(list->getActionsForPreset(0)), Names{"1"});
}

TEST_F(PresetsFileTest, DuplicateNameTooLongIsRefused)
{
    // Adding " Copy" takes 251 characters to 256, one more than a name may have. The copy is
    // refused, not shortened.
    auto list = withPresets({{std::string(251, 'n'), Ids({"1"})}});
    alerts.clear();
    EXPECT_EQ(list->duplicatePreset(0), -1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(list->size(), 1u);
}

TEST_F(PresetsFileTest, ListenersHearEveryChangeOfTheList)
{
    auto list = withPresets({{"One", Ids({"1"})}});
    int heard = 0;
    const auto id = list->addListener([&] { ++heard; });
    list->createNewPreset("Two");
    list->duplicatePreset(0);
    list->renamePreset(0, "Uno");
    list->deletePreset(1);
    list->setActionsForPreset(0, Ids({"x"}));
    list->getActionsForPreset(0);
    // Creating, duplicating, renaming and deleting are heard. Setting or reading actions leaves
    // the list of names alone and is not, so six calls give four notices.
    EXPECT_EQ(heard, 4);
    list->removeListener(id);
    list->createNewPreset("Three");
    EXPECT_EQ(heard, 4);
}

TEST_F(PresetsFileTest, IndexOutsideTheListIsAnError)
{
    auto list = withPresets({{"One", {}}});
    // The guard turns it into the program's error, which names the operation.
    try {
        // With one preset the valid index is 0, so 1 is the first one outside the list.
        list->deletePreset(1);
        ADD_FAILURE() << "no error";
    } catch (const ErrorException& error) {
        EXPECT_STREQ(error.what(), "Out of bounds");
        // The history holds the operation's name and ends with a carriage return.
        EXPECT_EQ(error.History(), "Error occurred on: PresetsFile.deletePreset\r");
    }
    EXPECT_THROW(list->getActionsForPreset(-1), ErrorException);
    EXPECT_THROW(list->renamePreset(5, "x"), ErrorException);
    EXPECT_EQ(list->getList(), Names{"One"});
}

TEST_F(PresetsFileTest, FolderIsMadeWhenMissingAndAFailureReported)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // This must come before anything else: further down the test removes a whole folder tree under
    // XDG_DATA_HOME, which would be the user's own data outside the isolated run.
    ASSERT_TRUE(data && std::string(data).find("sivlo-test.") != std::string::npos)
        << "run through tests/support/run-isolated.sh";
    const auto expected = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Korvia" / "Sivlo";
    EXPECT_EQ(PresetsFolder::Path(), expected);
    EXPECT_TRUE(PresetsFolder::Ensure());
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_TRUE(alerts.empty());

    std::filesystem::remove_all(expected.parent_path());
    // A plain file where the parent folder should be makes creation fail whatever rights the user
    // has, which taking away permissions would not do for root.
    WriteFileBytes(expected.parent_path(), "not a folder");
    EXPECT_FALSE(PresetsFolder::Ensure());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The folder for your presets could not be created.");
    EXPECT_NE(alerts[0].explanation.find(expected.string()), std::string::npos);
    // Takes the blocking file away so that the folder can be created again later in the same run.
    std::filesystem::remove(expected.parent_path());
}
} // namespace
