// The table itself, and the readers that go through it besides the loader:
// the configurable filters' counts and the Preferences window's commit.

#include "PrefsTestSupport.h"

#include "engine/filters/CTFReplaceTabsWithSpaces.h"
#include "engine/filters/CTFShiftTextRight.h"
#include "errors/core/ErrorException.h"
#include "presets/CommandTextAction.h"

#include <algorithm>
#include <memory>
#include <set>

using namespace PrefsTest;
using SettingsTable::Mend;
using Value = SettingsTable::Value;

TEST(SettingsTableShape, TwentyFiveKeysEachReadOnceInItsPlace)
{
    std::set<std::string_view> keys;
    std::vector<int> steps;
    for (const auto& s : SettingsTable::kSettings) {
        // The insertion reports false for a key already in the set, which is how a duplicate row
        // shows.
        EXPECT_TRUE(keys.insert(s.key).second) << s.key << " twice";
        steps.push_back(s.loadStep);
        // Holding a value to its range needs the bounds in order; equal bounds are allowed.
        EXPECT_LE(s.min, s.max) << s.key;
    }
    EXPECT_EQ(keys.size(), 25u);
    // The table need not stand in load order. Sorted, the steps must be exactly 1 to 25, which
    // rules out a gap as well as a step used twice.
    std::sort(steps.begin(), steps.end());
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(steps[i], i + 1);
    // The writer's order: the settings before the session first, as the loader reads them.
    bool after = false;
    // The flag turns true at the first setting that is not read before the session and stays true,
    // so a later setting that is read before it fails here.
    for (const auto& s : SettingsTable::kSettings) {
        after = after || !s.beforeSession();
        EXPECT_EQ(s.beforeSession(), !after) << s.key;
    }
}

TEST(SettingsTableShape, EveryFirstRunValueLiesInItsRange)
{
    for (const auto& s : SettingsTable::kSettings) {
        // Both the first-run value and the range can depend on the desktop, so the same one is
        // passed to both calls. Any mend other than None would mean that a fresh start corrects
        // its own defaults.
        const SettingsTable::Reading r = SettingsTable::Validate(s, SettingsTable::FirstRunValue(s, Desktop()), Desktop());
        EXPECT_EQ(r.mend, Mend::None) << s.key;
    }
}

TEST(SettingsTableShape, KindsFollowTheGlobals)
{
    using SettingsTable::Kind;
    EXPECT_EQ(SettingsTable::Get("MainWDTextFont").kind(), Kind::String);
    EXPECT_EQ(SettingsTable::Get("LastUpdateCheck").kind(), Kind::Real);
    EXPECT_EQ(SettingsTable::Get("SoundEffects").kind(), Kind::Boolean);
    EXPECT_EQ(SettingsTable::Get("ReadingSpeedIndex").kind(), Kind::Integer);
    // Setting keys are looked up by exact case.
    EXPECT_EQ(SettingsTable::Find("readingspeedindex"), nullptr);
}

namespace {

class Counts : public PrefsCore
{
protected:
    // A null value has to clear the key: the missing row follows one that stored 101 and still
    // expects the default of 4.
    void Store(const char* key, PrefRef value) { Prefs().SetAppValue(key, std::move(value), app); }
};

} // namespace

// The filter and a preset action wrapping it read one count the same way;
// the action alone reports a missing or ill-typed count as an error.
TEST_F(Counts, TheFilterAndItsPresetActionReadOneRule)
{
    struct Row
    {
        const char* name;
        PrefRef stored;
        std::int32_t filterCount;
        const char* actionError; // null: the action gives filterCount too
    };
    const Row rows[] = {
        {"stored", PrefValue::MakeInteger(6), 6, nullptr},
        {"real", PrefValue::MakeReal(2.0), 2, nullptr},
        {"zero", PrefValue::MakeInteger(0), 0, nullptr},
        {"negative_is_none", PrefValue::MakeInteger(-3), 0, nullptr},
        {"huge_is_capped", PrefValue::MakeInteger(2'000'000'000'000LL), 100, nullptr},
        {"just_past_the_cap", PrefValue::MakeInteger(101), 100, nullptr},
        {"missing", nullptr, 4, "NIL object assignment"},
        {"text", PrefValue::MakeString("8"), 4, "Invalid type assignment"},
        {"boolean", PrefValue::MakeBoolean(true), 4, "Invalid type assignment"},
    };
    // Both filters are made once and outlive the rows, so the count has to be read from the
    // settings at each call and not kept from the first.
    const auto shift = std::make_shared<CTFShiftTextRight>();
    const auto tabs = std::make_shared<CTFReplaceTabsWithSpaces>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Store("MainWDShiftSpaces", row.stored);
        Store("MainWDReplaceTabSpaces", row.stored);
        EXPECT_EQ(CommandTextAction::ReadCount(*shift), row.filterCount);
        EXPECT_EQ(CommandTextAction::ReadCount(*tabs), row.filterCount);
        EXPECT_EQ(CommandTextAction(shift).run("x").text, std::string(static_cast<std::size_t>(row.filterCount), ' ') + "x");
        // The two ways out check each other: a count returned requires a row without an error
        // text, and an exception requires a row with one. The ASSERT also keeps a null text away
        // from the string comparison.
        try {
            const std::int32_t n = CommandTextAction(shift).getNumber();
            EXPECT_EQ(row.actionError, nullptr);
            EXPECT_EQ(n, row.filterCount);
        } catch (const ErrorException& e) {
            ASSERT_NE(row.actionError, nullptr) << e.what();
            EXPECT_STREQ(e.what(), row.actionError);
        }
    }
}

TEST_F(Counts, TheCountsLoadedAtStartAreTheOnesTheFiltersUse)
{
    Globals::SetDefaultPreferences(Desktop());
    // The global accepts 500 and the save succeeds with it; the cap of 100 shows only after the
    // load that follows the restart.
    Globals::MainWDShiftSpaces = 500;
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(Globals::MainWDShiftSpaces, 100);
    EXPECT_EQ(CommandTextAction::ReadCount(CTFShiftTextRight()), Globals::MainWDShiftSpaces);
}

TEST_F(PrefsCore, ACommittedValueIsHeldToItsRangeLikeALoadedOne)
{
    struct Row
    {
        const char* key;
        Value proposed;
        Value stored;
    };
    // The rows run in order on the same globals. When the last one proposes a text, the undo
    // levels stand at 55 from the third row, so the result of 40 shows that a refused value falls
    // back to the first-run value and not to the current one.
    const Row rows[] = {
        {"MainWDUndoLevels", 20000, 10000},
        {"MainWDUndoLevels", -5, 0},
        {"MainWDUndoLevels", 55, 55},
        {"MainWDTextSize", 0, 1},
        {"MainWDShiftSpaces", 250, 100},
        {"DateFormat", 5, 2},
        {"NewSessionsOpenWindowWith", 2, 2},
        {"PrefWDSelectedPanel", 7, 3},
        {"ReadingSpeedIndex", 12, 4},
        {"StatWDHeight", 100, 595},
        {"SoundEffects", false, false},
        {"MainWDTextFont", std::string("Noto Sans"), std::string("Noto Sans")},
        // A value of another kind is refused for the first-run value.
        {"MainWDUndoLevels", std::string("many"), 40},
    };
    for (const Row& row : rows) {
        const SettingsTable::Setting& s = *SettingsTable::Find(row.key);
        // The value returned and the global must agree, so a caller may show what Commit returns
        // without reading the setting again.
        EXPECT_EQ(SettingsTable::Commit(s, row.proposed, Desktop()), row.stored) << row.key;
        EXPECT_EQ(SettingsTable::Current(s), row.stored) << row.key;
    }
}
