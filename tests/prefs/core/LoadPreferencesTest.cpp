// The load, key by key: a stored value in range is taken; an absent key or a
// value of another kind takes the first-run value; a value out of range is
// held to the range (a quantity) or takes the first-run value (a choice).

#include "PrefsTestSupport.h"

#include "errors/core/ErrorException.h"
#include "errors/core/RuntimeException.h"

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <variant>
#include <vector>

using namespace PrefsTest;
using SettingsTable::Mend;
using Value = SettingsTable::Value;

namespace {

// 2 to the power 40 does not fit in 32 bits, so a load that narrowed the number before checking it
// would see a different one.
constexpr std::int64_t kHuge = std::int64_t{1} << 40;
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

struct OutOfRangeCase
{
    PrefRef stored;
    Value expected;
};

// One setting with the stored values to try on it. The tests below walk the same rows, each using
// other columns, so a new setting needs only a new row here.
struct KeyRow
{
    const char* key;
    Value firstRun;            // as Desktop() makes it
    PrefRef inRange;           // a stored value that is taken as it is
    Value inRangeValue;
    // Each of these must give firstRun; the cases in outOfRange carry their own expected value,
    // since a quantity goes to the nearest bound and a choice goes back to firstRun.
    std::vector<PrefRef> wrongKinds;
    std::vector<OutOfRangeCase> outOfRange;
};

PrefRef Int(std::int64_t v) { return PrefValue::MakeInteger(v); }
PrefRef Real(double v) { return PrefValue::MakeReal(v); }
PrefRef Bool(bool v) { return PrefValue::MakeBoolean(v); }
PrefRef Text(const char* v) { return PrefValue::MakeString(v); }

// Neither a numeric text nor a boolean is converted: "12" does not become 12, nor true 1. A real
// is not listed, because it is accepted and loses its fraction.
std::vector<PrefRef> NotAnInteger() { return {Text("12"), Bool(true), PrefValue::MakeArray({})}; }
// The integer 1 does not stand for true, nor does the text "true".
std::vector<PrefRef> NotABoolean() { return {Int(1), Text("true")}; }
// A number with no meaning takes any 32-bit value; one beyond is held to them.
std::vector<OutOfRangeCase> Beyond32Bits() { return {{Int(kHuge), kInt32Max}, {Int(-kHuge), kInt32Min}}; }
// A window's place lies on the X server's 16-bit plane.
std::vector<OutOfRangeCase> OffThePlane()
{
    // Both sides are tried one step past the bound, at the 32-bit extreme and beyond 32 bits.
    return {{Int(32768), 32767}, {Int(kInt32Max), 32767}, {Int(kHuge), 32767},
            {Int(-32769), -32768}, {Int(kInt32Min), -32768}, {Int(-kHuge), -32768}};
}

// The rows show both ways of mending. MainWDTextSize is a quantity: 513 is held to 512 and 0 to 1.
// NewSessionsOpenWindowWith is a choice: 3 gives the first-run 0, not the nearest valid 2.
// StatWDHeight does both, as its first-run value 595 is also its minimum.
const std::vector<KeyRow>& Rows()
{
    // Built on the first call and kept for the whole run, so the returned reference and the stored
    // values in it stay valid across tests.
    static const std::vector<KeyRow> rows = {
        {"PreferencesVersion", 200, Int(201), 201, NotAnInteger(), Beyond32Bits()},
        {"MainWDTextFont", std::string("Cantarell"), Text("DejaVu Serif"), std::string("DejaVu Serif"),
         {Int(5), Bool(false)}, {}},
        {"MainWDTextSize", 11, Int(14), 14, NotAnInteger(),
         {{Int(0), 1}, {Int(513), 512}, {Int(kHuge), 512}, {Int(kInt32Max), 512}}},
        {"MainWDUndoLevels", 40, Int(7), 7, NotAnInteger(),
         {{Int(-1), 0}, {Int(10001), 10000}, {Int(kInt32Max), 10000}, {Int(kInt32Min), 0}}},
        {"NewSessionsOpenWindowWith", 0, Int(2), 2, NotAnInteger(), {{Int(-1), 0}, {Int(3), 0}}},
        {"MultiDocumentRadio", 0, Int(1), 1, NotAnInteger(), Beyond32Bits()},
        {"PrefWDSelectedPanel", 3, Int(1), 1, NotAnInteger(), {{Int(-1), 3}, {Int(4), 3}}},
        {"SUCheckAtStartup", true, Bool(false), false, NotABoolean(), {}},
        {"DateFormat", 2, Int(0), 0, NotAnInteger(), {{Int(-1), 2}, {Int(9), 2}}},
        {"TimeFormat", 1, Int(0), 0, NotAnInteger(), {{Int(-1), 1}, {Int(2), 1}}},
        {"MainWDShiftSpaces", 4, Int(8), 8, NotAnInteger(), {{Int(-3), 0}, {Int(101), 100}}},
        {"MainWDReplaceTabSpaces", 4, Int(2), 2, NotAnInteger(), {{Int(-1), 0}, {Int(1'000'000), 100}}},
        {"MainWDShowTooltips", false, Bool(true), true, NotABoolean(), {}},
        // Absent or unusable: no check is known to have run.
        {"LastUpdateCheck", 0.0, Real(3.5e9), 3.5e9, {Text("yesterday"), Bool(true)},
         {{Real(std::numeric_limits<double>::quiet_NaN()), 0.0},
          {Real(std::numeric_limits<double>::infinity()), 0.0},
          {Real(-std::numeric_limits<double>::infinity()), 0.0},
          {Real(-1.0), 0.0}, {Real(1e300), 0.0}, {Real(2.6e11), 0.0}, {Int(kHuge * 1000), 0.0}}},
        {"SoundEffects", true, Bool(false), false, NotABoolean(), {}},
        {"IconizeAtStartup", false, Bool(true), true, NotABoolean(), {}},
        {"IconizeWDLeft", 1720, Int(-300), -300, NotAnInteger(), OffThePlane()},
        {"IconizeWDTop", 1020, Int(5), 5, NotAnInteger(), OffThePlane()},
        {"StatWDOpened", true, Bool(false), false, NotABoolean(), {}},
        {"StatWDLeft", -1, Int(1060), 1060, NotAnInteger(), OffThePlane()},
        {"StatWDTop", -1, Int(67), 67, NotAnInteger(), OffThePlane()},
        // A stored 0 comes back as 595, and so does any height below the window's minimum.
        {"StatWDHeight", 595, Int(700), 700, NotAnInteger(),
         {{Int(0), 595}, {Int(300), 595}, {Int(32001), 32000}, {Int(kInt32Max), 32000}, {Int(kInt32Min), 595}}},
        {"FindWDLeft", 50, Int(-20), -20, NotAnInteger(), OffThePlane()},
        {"FindWDTop", 100, Int(0), 0, NotAnInteger(), OffThePlane()},
        // The statistics window lists 11 speeds; the first-run one is 180 words a minute.
        {"ReadingSpeedIndex", 4, Int(10), 10, NotAnInteger(), {{Int(-1), 4}, {Int(11), 4}}},
    };
    return rows;
}

// Reads the live setting behind a key as a copy, so a later load does not change a value already
// taken.
Value GlobalOf(const std::string& key)
{
    // Find gives null for an unknown key and the result is used unchecked, so callers pass only
    // keys of the table; TheTableCoversEveryKey checks that for the rows.
    const SettingsTable::Setting* s = SettingsTable::Find(key);
    // The setting holds a pointer whose type depends on the key. The explicit return type gives
    // all the alternatives one common result, which std::visit requires.
    return std::visit([](auto* global) -> Value { return *global; }, s->global);
}

// Only for failure messages. A boolean prints as 1 or 0, since std::to_string promotes it to an
// integer.
std::string Describe(const Value& v)
{
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // The choice has to be made at compile time: std::to_string takes no std::string, so
            // an ordinary if would not compile for that alternative.
            if constexpr (std::is_same_v<T, std::string>)
                return "\"" + x + "\"";
            else
                return std::to_string(x);
        },
        v);
}

class LoadPreferences : public PrefsCore
{
protected:
    // A domain as a first start leaves it, with `key` then set to `stored`
    // (removed when null); loaded by a fresh start.
    Globals::LoadReport LoadWith(const std::string& key, PrefRef stored)
    {
        // Saving a full set of first-run values first leaves `key` as the one possible oddity, so
        // Expect can compare the whole list of mends and not just look for one entry.
        Globals::SetDefaultPreferences(Desktop());
        EXPECT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
        Prefs().SetAppValue(key, std::move(stored), app);
        // The changed value has to be written out here because the load comes after a Restart.
        // Tests that set values after their Restart do without this step.
        EXPECT_TRUE(Prefs().AppSynchronize(app));
        Restart();
        return Globals::LoadPreferences(Prefs(), Desktop());
    }

    // Checks both the resulting setting and the report. Without a mend, the report has to be
    // empty; with one, it must hold exactly that mend for this key, so a mend made to any other
    // key also fails.
    void Expect(const char* what, const std::string& key, PrefRef stored, const Value& expected,
                std::optional<Mend> mend)
    {
        // The helper runs many times from one loop, and the trace tells which key and which case
        // failed.
        SCOPED_TRACE(std::string(key) + ", " + what);
        const Globals::LoadReport report = LoadWith(key, std::move(stored));
        // Read only after LoadWith returns, because the load writes the settings themselves and
        // its report carries no values for them.
        const Value got = GlobalOf(key);
        EXPECT_EQ(got, expected) << "got " << Describe(got) << ", expected " << Describe(expected);
        std::vector<SettingsTable::SettingMend> mends;
        if (mend)
            mends.push_back({key, *mend});
        EXPECT_EQ(report.mends, mends);
    }
};

} // namespace

TEST_F(LoadPreferences, TheTableCoversEveryKey)
{
    // Equal counts together with every row key being known mean that each setting has a row, as
    // long as no key is repeated in Rows().
    ASSERT_EQ(Rows().size(), SettingsTable::kSettings.size());
    for (const auto& row : Rows())
        EXPECT_NE(SettingsTable::Find(row.key), nullptr) << row.key;
}

TEST_F(LoadPreferences, EveryKeyTakesAValueInRangeAsStored)
{
    // In every row inRangeValue differs from firstRun, so a load that merely fell back to the
    // first-run value would not pass.
    for (const auto& row : Rows())
        Expect("in range", row.key, row.inRange, row.inRangeValue, std::nullopt);
}

TEST_F(LoadPreferences, AnAbsentKeyTakesItsFirstRunValue)
{
    // The null value makes LoadWith remove the key that the save has just written.
    for (const auto& row : Rows())
        Expect("absent", row.key, nullptr, row.firstRun, Mend::Absent);
}

TEST_F(LoadPreferences, AValueOfAnotherKindTakesTheFirstRunValue)
{
    for (const auto& row : Rows())
        for (const PrefRef& stored : row.wrongKinds)
            Expect("wrong kind", row.key, stored, row.firstRun, Mend::WrongKind);
}

TEST_F(LoadPreferences, AValueOutOfRangeIsHeldToTheRange)
{
    for (const auto& row : Rows())
        for (const auto& c : row.outOfRange)
            Expect("out of range", row.key, c.stored, c.expected, Mend::OutOfRange);
}

TEST_F(LoadPreferences, ANumberOfEitherKindIsTakenForAnInteger)
{
    // The fraction is cut off towards zero: 12.9 gives 12, and -7.5 below gives -7 where rounding
    // down would give -8. Losing the fraction does not count as a mend.
    Expect("real", "MainWDUndoLevels", Real(12.9), 12, std::nullopt);
    Expect("negative real", "FindWDLeft", Real(-7.5), -7, std::nullopt);
    Expect("integer for a real", "LastUpdateCheck", Int(5), 5.0, std::nullopt);
}

TEST_F(LoadPreferences, TheSessionIsRestoredBetweenTheWindowPlacesAndTheStatisticsKeys)
{
    Globals::SetDefaultPreferences(Desktop());
    // 77 and the 800 below lie within their ranges and differ from the first-run 1020 and 595, so
    // finding them later proves that they came from the file.
    Globals::IconizeWDTop = 77;
    Globals::StatWDHeight = 800;
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    std::vector<std::string> steps;
    Globals::PreferencesHooks hooks;
    hooks.RestoreSession = [&](const SavedSession&, const std::function<void()>& restored) {
        // The text font and the drop window's place are loaded; the statistics keys not yet.
        EXPECT_EQ(Globals::MainWDTextFont, "Cantarell");
        EXPECT_EQ(Globals::IconizeWDTop, 77);
        // 0 is below the minimum of 595 and so cannot be a loaded height; it shows that the key
        // has not been read.
        EXPECT_EQ(Globals::StatWDHeight, 0);
        steps.push_back("restore");
        // The rest of the load runs inside this call, which is why "restore" is recorded before
        // it.
        restored();
    };
    hooks.ShowStatistics = [&] {
        EXPECT_EQ(Globals::StatWDHeight, 800);
        steps.push_back("statistics");
    };
    // Not reached here, as IconizeAtStartup is saved with its first-run value false; the expected
    // steps therefore end with "statistics".
    hooks.Iconize = [&] {
        EXPECT_TRUE(Globals::isStatVisible);
        steps.push_back("iconize");
    };
    Globals::LoadPreferences(Prefs(), Desktop(), hooks);
    EXPECT_EQ(steps, (std::vector<std::string>{"restore", "statistics"}));
}

// A restore that makes its windows from the event loop hands the load back
// once the last is made: the statistics keys, the statistics window and the
// iconized mode come then, and only then.
TEST_F(LoadPreferences, TheRestOfTheLoadWaitsForTheRestoreToEnd)
{
    Globals::SetDefaultPreferences(Desktop());
    Globals::StatWDHeight = 800;
    Globals::IconizeAtStartup = true;
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    // Outlives the hook that fills it. The hook takes its callback by value and moves it here, so
    // it can be called after LoadPreferences has returned.
    std::function<void()> restoreEnds;
    std::vector<std::string> steps;
    Globals::PreferencesHooks hooks;
    hooks.RestoreSession = [&](const SavedSession&, std::function<void()> restored) {
        restoreEnds = std::move(restored);
    };
    hooks.ShowStatistics = [&] { steps.push_back("statistics"); };
    hooks.Iconize = [&] { steps.push_back("iconize"); };
    Globals::LoadPreferences(Prefs(), Desktop(), hooks);
    // LoadPreferences has returned with the load half done: no window step has run and the height
    // is still the unread 0.
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(Globals::StatWDHeight, 0);
    // Calling an empty std::function would throw, so a hook that never ran has to stop the test
    // first.
    ASSERT_TRUE(restoreEnds);
    restoreEnds();
    EXPECT_EQ(steps, (std::vector<std::string>{"statistics", "iconize"}));
    EXPECT_EQ(Globals::StatWDHeight, 800);
    EXPECT_TRUE(Globals::isStatVisible);
}

// A save while the windows still come (a quit, the Preferences window's
// close) keeps the keys the load has not read yet as they were stored; once
// the restore has ended, they are saved from the settings again.
TEST_F(LoadPreferences, ASaveBeforeTheRestoreEndsKeepsTheKeysNotReadYet)
{
    Globals::SetDefaultPreferences(Desktop());
    // The three values set here differ from the first-run 595, 50 and 4, so neither a fallback nor
    // a mend could bring them back by chance.
    Globals::StatWDHeight = 800;
    Globals::FindWDLeft = 321;
    Globals::ReadingSpeedIndex = 7;
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    std::function<void()> restoreEnds;
    Globals::PreferencesHooks hooks;
    hooks.RestoreSession = [&](const SavedSession&, std::function<void()> restored) {
        restoreEnds = std::move(restored);
    };
    Globals::LoadPreferences(Prefs(), Desktop(), hooks);
    ASSERT_TRUE(restoreEnds);
    // A setting the load has already read. Its new value must reach the file in the same save that
    // leaves the unread keys alone.
    Globals::MainWDUndoLevels = 77;
    // StatWDHeight has not been read at this point. Saving it from the setting would store the 0
    // left by the restart, and the next load would raise that to 595 instead of finding 800.
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);

    Restart();
    // With no RestoreSession hook the load runs to its end by itself, so every key can be checked
    // at once.
    Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(Globals::StatWDHeight, 800);
    EXPECT_EQ(Globals::FindWDLeft, 321);
    EXPECT_EQ(Globals::ReadingSpeedIndex, 7);
    EXPECT_EQ(Globals::MainWDUndoLevels, 77);

    Restart();
    // The hook stores a new callback over the one from the first load, which was never called; the
    // next line thus ends this load and no other.
    Globals::LoadPreferences(Prefs(), Desktop(), hooks);
    restoreEnds();
    // The key has been read now, so the save takes 900 from the setting and no longer keeps the
    // stored 800.
    Globals::StatWDHeight = 900;
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(Globals::StatWDHeight, 900);
    EXPECT_EQ(Globals::ReadingSpeedIndex, 7);
}

TEST_F(LoadPreferences, TheStatisticsWindowAndTheIconizedModeFollowTheSettings)
{
    struct Row
    {
        const char* name;
        bool statWDOpened;
        bool iconizeAtStartup;
        std::vector<std::string> steps;
    };
    const Row rows[] = {
        {"neither", false, false, {}},
        {"statistics", true, false, {"statistics"}},
        {"iconized", false, true, {"iconize"}},
        {"both", true, true, {"statistics", "iconize"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Called once more for each row, in addition to the call the framework makes before the
        // test body.
        SetUp();
        Globals::SetDefaultPreferences(Desktop());
        // The save takes StatWDOpened from this visibility flag, so the flag is what has to be
        // set, not StatWDOpened.
        Globals::isStatVisible = row.statWDOpened;
        Globals::IconizeAtStartup = row.iconizeAtStartup;
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
        Restart();
        // Turned to the wrong value before the load; a load that left the flag untouched would
        // otherwise pass.
        Globals::isStatVisible = !row.statWDOpened;
        std::vector<std::string> steps;
        Globals::PreferencesHooks hooks;
        hooks.ShowStatistics = [&] { steps.push_back("statistics"); };
        hooks.Iconize = [&] { steps.push_back("iconize"); };
        Globals::LoadPreferences(Prefs(), Desktop(), hooks);
        EXPECT_EQ(steps, row.steps);
        // The ShowStatistics hook here only records its call, so the flag must have been set by
        // the load itself, to false as well as to true.
        EXPECT_EQ(Globals::isStatVisible, row.statWDOpened);
        EXPECT_EQ(Globals::StatWDOpened, row.statWDOpened);
    }
}

TEST_F(LoadPreferences, AnEmptyDomainLoadsEveryFirstRunValue)
{
    // A file that exists but holds nothing of ours (edited by hand, or written
    // by a much older version).
    WriteFile(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                    "<key>SUFeedURL</key><string>https://example.invalid/</string></dict></plist>");
    Restart();
    // The existence of the file is enough to make this no first run, although none of the
    // settings' keys is in it.
    EXPECT_FALSE(Globals::ExaminePreferencesFile(Prefs()).firstRun);
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    for (const auto& row : Rows())
        EXPECT_EQ(GlobalOf(row.key), row.firstRun) << row.key;
    // ASSERT rather than EXPECT, because the next line indexes the list.
    ASSERT_EQ(report.session.windows.size(), 1u);
    EXPECT_EQ(report.session.windows[0], SessionWindow{});
}

TEST_F(LoadPreferences, AFailureOfTheRestoreLeavesWithTheLoadersLocation)
{
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    int shown = 0;
    Globals::PreferencesHooks hooks;
    // Throws without calling its second argument, so the part of the load that waits for the
    // restore never starts.
    hooks.RestoreSession = [](const SavedSession&, const std::function<void()>&) {
        throw NilObjectException("no window");
    };
    hooks.ShowStatistics = [&] { ++shown; };
    try {
        Globals::LoadPreferences(Prefs(), Desktop(), hooks);
        ADD_FAILURE() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_STREQ(e.what(), "NIL object assignment");
        EXPECT_EQ(e.History(), "Error occurred on: Globals.LoadPreferences\r");
    }
    // The keys before the restore are loaded; nothing after it ran.
    EXPECT_EQ(Globals::IconizeWDLeft, 1720);
    EXPECT_EQ(Globals::StatWDHeight, 0);
    EXPECT_EQ(shown, 0);
}

// Whatever a hand-edited or foreign file holds, the load ends with every
// setting in its range and at least one window to show.
TEST_F(LoadPreferences, AnyDomainLoadsIntoRangeWithAWindowToShow)
{
    // The fixed seed gives the same 300 rounds in every run, so a failing round can be repeated by
    // its number.
    std::mt19937 random(20261214);
    // Gives an index from 0 to n - 1; n must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // A lambda cannot name itself, so it is handed to itself as `self` for the nested values.
    auto anyValue = [&](int depth, auto& self) -> PrefRef {
        // Arrays and dictionaries are cases 8 and 9, which pick(8) cannot give. They thus occur at
        // depths 0 and 1 only, and depth 2 holds plain values, which ends the recursion.
        switch (pick(depth > 1 ? 8 : 10)) {
        // Null removes a top-level key; inside an array or a dictionary it is dropped.
        case 0: return nullptr;
        case 1: {
            const std::int64_t numbers[] = {-kHuge, kInt32Min, -1, 0, 1, 4, 595, 10001, kInt32Max, kHuge};
            return Int(numbers[pick(std::size(numbers))]);
        }
        case 2: {
            const double numbers[] = {-1e300, -0.5, 0.0, 2.7, 3.9e9, std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity()};
            return Real(numbers[pick(std::size(numbers))]);
        }
        case 3: return Bool(pick(2) == 1);
        // The explicit length 8 keeps the zero byte and what follows it. pick(9) then cuts a
        // prefix of 0 to 8 characters, from the empty text to one with a zero byte, a carriage
        // return and a line feed.
        case 4: return PrefValue::MakeString(std::string("Sivlo\0\r\n", 8).substr(0, pick(9)));
        case 5: return Text("Sivlo");
        case 6: return PrefValue::MakeData("\x01\x02");
        case 7: return PrefValue::MakeDate(1.5);
        case 8: {
            PrefValue::Array items;
            for (std::size_t i = pick(4); i > 0; --i)
                items.push_back(self(depth + 1, self));
            std::erase(items, nullptr);
            return PrefValue::MakeArray(std::move(items));
        }
        default: {
            PrefValue::Dictionary items;
            // These are keys of a saved window, so that a dictionary landing in OpenDocuments is
            // partly understood and its fields are looked at too.
            const char* keys[] = {"MainWDLeft", "MainWDWidth", "MainWDFieldSelStart", "MainWDLastTextModified",
                                  "MainWDTitle", "ToolbarVisible"};
            for (const char* k : keys)
                if (PrefRef v = self(depth + 1, self))
                    items[k] = v;
            return PrefValue::MakeDictionary(std::move(items));
        }
        }
    };
    std::vector<std::string> keys;
    for (const auto& s : SettingsTable::kSettings)
        keys.emplace_back(s.key);
    // The keys of the windows are not in kSettings and have to be added by hand.
    for (const char* k : {"MainWDLeft", "MainWDTop", "MainWDWidth", "MainWDHeight", "MainWDSplitter",
                          "ToolbarVisible", "MainWDOptionsTab", "MainWDFieldSelStart", "MainWDFieldSelLength",
                          "MainWDFieldScrollPos", "MainWDLastTextModified", "MainWDTitle", "OpenDocuments",
                          "OrderOpenDocuments"})
        keys.emplace_back(k);

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Restart();
        for (const std::string& key : keys)
            Prefs().SetAppValue(key, anyValue(0, anyValue), app);
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        for (const auto& s : SettingsTable::kSettings) {
            const Value v = GlobalOf(std::string(s.key));
            // Picks the kind at run time: integers are checked against their bounds, reals for
            // being finite, while booleans and texts have no range.
            if (const auto* n = std::get_if<std::int32_t>(&v)) {
                EXPECT_GE(*n, s.min) << s.key;
                EXPECT_LE(*n, s.max) << s.key;
            }
            if (const auto* d = std::get_if<double>(&v)) {
                EXPECT_TRUE(std::isfinite(*d)) << s.key;
            }
        }
        const SavedSession& session = report.session;
        // On an empty list the loops below would pass without checking anything.
        ASSERT_FALSE(session.windows.empty());
        for (const SessionWindow& w : session.windows) {
            EXPECT_GE(w.MainWDFieldSelStart, 0);
            EXPECT_GE(w.MainWDFieldSelLength, 0);
            EXPECT_GE(w.MainWDWidth, 0);
        }
        // The order holds indices into the windows, so each must be below their count, whatever
        // OrderOpenDocuments held.
        const std::vector<std::size_t> shown = session.ShowOrder();
        ASSERT_FALSE(shown.empty());
        for (std::size_t i : shown)
            EXPECT_LT(i, session.windows.size());
    }
}

// Every number the settings file holds, each at the extremes a file can
// hold, in a settings file and in a saved window: the load hands each one on
// within its range, so that nothing worked out from it (a window's size plus
// its frame, a place plus a size) can overflow.
TEST_F(LoadPreferences, EveryNumberAtItsExtremesIsHeldToItsRange)
{
    struct Range
    {
        const char* key;
        double min;
        double max;
    };
    constexpr double kPlaneMin = -32768, kPlaneMax = 32767;
    // The bounds are written out instead of being taken from kSettings, so a changed range there
    // shows up as a failure here. Doubles hold all of them exactly.
    const Range settings[] = {
        {"PreferencesVersion", kInt32Min, kInt32Max},
        {"MainWDTextSize", 1, 512},
        {"MainWDUndoLevels", 0, 10000},
        {"NewSessionsOpenWindowWith", 0, 2},
        {"MultiDocumentRadio", kInt32Min, kInt32Max},
        {"PrefWDSelectedPanel", 0, 3},
        {"DateFormat", 0, 2},
        {"TimeFormat", 0, 1},
        {"MainWDShiftSpaces", 0, 100},
        {"MainWDReplaceTabSpaces", 0, 100},
        // Seconds from 1904 to the end of the year 9999.
        {"LastUpdateCheck", 0, 255485145600.0},
        {"IconizeWDLeft", kPlaneMin, kPlaneMax},
        {"IconizeWDTop", kPlaneMin, kPlaneMax},
        {"StatWDLeft", kPlaneMin, kPlaneMax},
        {"StatWDTop", kPlaneMin, kPlaneMax},
        {"StatWDHeight", 595, 32000},
        {"FindWDLeft", kPlaneMin, kPlaneMax},
        {"FindWDTop", kPlaneMin, kPlaneMax},
        {"ReadingSpeedIndex", 0, 10},
    };
    using Field = std::int32_t SessionWindow::*;
    // Pairs each stored key with the member it is loaded into, so one loop can write the extremes
    // and another can check them.
    const std::pair<Range, Field> window[] = {
        {{"MainWDLeft", kPlaneMin, kPlaneMax}, &SessionWindow::MainWDLeft},
        {{"MainWDTop", kPlaneMin, kPlaneMax}, &SessionWindow::MainWDTop},
        // No larger than the largest screen an X server drives.
        {{"MainWDWidth", 0, 16384}, &SessionWindow::MainWDWidth},
        {{"MainWDHeight", 0, 16384}, &SessionWindow::MainWDHeight},
        {{"MainWDSplitter", 0, 16384}, &SessionWindow::MainWDSplitter},
        {{"MainWDOptionsTab", 0, 2}, &SessionWindow::MainWDOptionsTab},
        {{"MainWDFieldSelStart", 0, kInt32Max}, &SessionWindow::MainWDFieldSelStart},
        {{"MainWDFieldSelLength", 0, kInt32Max}, &SessionWindow::MainWDFieldSelLength},
        {{"MainWDFieldScrollPos", 0, kInt32Max}, &SessionWindow::MainWDFieldScrollPos},
    };
    // Every number of the settings and of a saved window has its row.
    std::size_t numbers = 0;
    for (const auto& s : SettingsTable::kSettings)
        numbers += s.kind() == SettingsTable::Kind::Integer || s.kind() == SettingsTable::Kind::Real;
    // The counts guard the hand-written lists: a number added to either table without a row here
    // ends the test.
    ASSERT_EQ(std::size(settings), numbers);
    ASSERT_EQ(std::size(window), SettingsTable::kWindowNumbers.size());

    // Some values are chosen for how they convert. kInt32Max + 84 would wrap to -2147483565 if cut
    // to 32 bits, and 2147483647.5 lies just above the largest 32-bit integer.
    const PrefRef extremes[] = {
        Int(std::numeric_limits<std::int64_t>::min()), Int(std::numeric_limits<std::int64_t>::max()),
        Int(kInt32Min), Int(kInt32Max), Int(std::int64_t{kInt32Max} + 84), Int(-1), Int(0),
        Real(1e300), Real(-1e300), Real(2147483647.5), Real(std::numeric_limits<double>::infinity()),
        Real(-std::numeric_limits<double>::infinity()), Real(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const PrefRef& extreme : extremes) {
        // Integers are printed from their own value, as the 64-bit extremes would lose digits as
        // doubles.
        SCOPED_TRACE(extreme->isNumber() && extreme->kind() == PrefValue::Kind::Integer
                         ? std::to_string(extreme->integerValue())
                         : std::to_string(*extreme->toReal()));
        Restart();
        for (const Range& r : settings)
            Prefs().SetAppValue(r.key, extreme, app);
        PrefValue::Dictionary saved = {{"MainWDLastTextModified", Text("second window")},
                                       {"MainWDTitle", Text("Sivlo 1")},
                                       {"ToolbarVisible", Bool(true)}};
        for (const auto& [r, field] : window) {
            // Each number is stored twice: at the top level for the first window, and in `saved`
            // for the second.
            Prefs().SetAppValue(r.key, extreme, app);
            saved[r.key] = extreme;
        }
        // One dictionary in this array plus the window described by the top-level keys makes the
        // two windows expected below.
        Prefs().SetAppValue("OpenDocuments", PrefValue::MakeArray({PrefValue::MakeDictionary(saved)}), app);
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        for (const Range& r : settings) {
            const Value v = GlobalOf(r.key);
            // The rows hold only integer and real settings, so the value is one of these two
            // kinds; std::get would throw on another.
            const double got = std::holds_alternative<double>(v) ? std::get<double>(v) : std::get<std::int32_t>(v);
            EXPECT_GE(got, r.min) << r.key;
            EXPECT_LE(got, r.max) << r.key;
        }
        ASSERT_EQ(report.session.windows.size(), 2u);
        for (const SessionWindow& w : report.session.windows) {
            for (const auto& [r, field] : window) {
                EXPECT_GE(w.*field, r.min) << r.key;
                EXPECT_LE(w.*field, r.max) << r.key;
            }
        }
    }
}
