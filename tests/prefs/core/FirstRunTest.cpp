// The first start: the first-run values, the file they are saved to, and the
// load that follows them.

#include "PrefsTestSupport.h"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <variant>

using namespace PrefsTest;

namespace {

// One key of the file as libplist, an independent reader, finds it.
using FileValue = std::variant<std::int64_t, double, bool, std::string, std::vector<std::string>>;

// Maps each top-level key to its value, with the variant's alternative taken from the node's kind.
// Comparing such values therefore checks kind as well as content: a real 200.0 in the file does
// not equal an expected std::int64_t{200}.
std::map<std::string, FileValue> ReadWithLibplist(const std::string& bytes)
{
    std::map<std::string, FileValue> out;
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        // Records the failure without throwing, so the caller gets an empty map and then stops at
        // its first expected key.
        ADD_FAILURE() << "libplist cannot read the file";
        return out;
    }
    // The nodes read below belong to root and are not freed one by one; freeing root at return is
    // enough, because out holds copies.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t node = nullptr;
        // The key comes back as an allocated string that has to be freed here, the node as a
        // borrowed pointer. After the last entry key stays null, which ends the loop.
        plist_dict_next_item(root, it, &key, &node);
        if (!key)
            break;
        const std::string name(key);
        std::free(key);
        switch (plist_get_node_type(node)) {
        case PLIST_UINT: {
            // libplist keeps negative integers in its unsigned node.
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // The cast restores the sign: an all-ones 64-bit value becomes -1, as expected for
            // StatWDLeft and StatWDTop.
            out[name] = static_cast<std::int64_t>(v);
            break;
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            out[name] = v;
            break;
        }
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            // Stored as a bool, not as the uint8_t it arrives in, so it equals only an expected
            // true or false.
            out[name] = v != 0;
            break;
        }
        case PLIST_STRING: {
            char* v = nullptr;
            plist_get_string_val(node, &v);
            out[name] = std::string(v ? v : "");
            std::free(v);
            break;
        }
        case PLIST_ARRAY: {
            std::vector<std::string> items;
            // Elements are recorded by kind only. Both expected arrays are empty, so a single
            // element is enough for a mismatch, and its kind then shows in the failure.
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                items.push_back("element of kind " + std::to_string(plist_get_node_type(plist_array_get_item(node, i))));
            out[name] = items;
            break;
        }
        // The key stays out of the map, so an expected key of such a kind is reported as missing
        // too.
        default: ADD_FAILURE() << name << " has an unexpected kind";
        }
    }
    // The iterator is a separate allocation that freeing root does not release.
    std::free(it);
    return out;
}

} // namespace

TEST_F(PrefsCore, TheFirstRunFileHoldsTheFirstRunValuesKeyByKey)
{
    int statisticsShown = 0;
    Globals::PreferencesHooks hooks;
    // The statistics window marks itself visible when it opens.
    hooks.ShowStatistics = [&] {
        ++statisticsShown;
        Globals::isStatVisible = true;
    };
    ASSERT_TRUE(Globals::ExaminePreferencesFile(Prefs()).firstRun);
    Globals::SetDefaultPreferences(Desktop(), hooks);
    EXPECT_EQ(statisticsShown, 1);
    EXPECT_TRUE(Globals::isStatVisible);
    EXPECT_EQ(Globals::PageSetupSettings, "");
    // No document window exists yet.
    const Globals::SaveResult saved = Globals::SavePreferences(Prefs(), SavedSession{});
    ASSERT_TRUE(saved.ok) << saved.error;

    const std::map<std::string, FileValue> expected = {
        {"PreferencesVersion", std::int64_t{200}},
        {"MainWDTextFont", std::string("Cantarell")},
        {"MainWDTextSize", std::int64_t{11}},
        {"MainWDUndoLevels", std::int64_t{40}},
        {"NewSessionsOpenWindowWith", std::int64_t{0}},
        {"MultiDocumentRadio", std::int64_t{0}},
        {"PrefWDSelectedPanel", std::int64_t{3}},
        {"SUCheckAtStartup", true},
        {"DateFormat", std::int64_t{2}},
        {"TimeFormat", std::int64_t{1}},
        {"MainWDShiftSpaces", std::int64_t{4}},
        {"MainWDReplaceTabSpaces", std::int64_t{4}},
        {"MainWDShowTooltips", false},
        // No update check has run yet.
        {"LastUpdateCheck", 0.0},
        {"SoundEffects", true},
        {"IconizeAtStartup", false},
        // Available left 0 + width 1920 - 200; available top 27 + height 1053 - 60.
        {"IconizeWDLeft", std::int64_t{1720}},
        {"IconizeWDTop", std::int64_t{1020}},
        {"StatWDOpened", true},
        {"StatWDLeft", std::int64_t{-1}},
        {"StatWDTop", std::int64_t{-1}},
        {"StatWDHeight", std::int64_t{595}},
        {"FindWDLeft", std::int64_t{50}},
        {"FindWDTop", std::int64_t{100}},
        {"ReadingSpeedIndex", std::int64_t{4}},
        // One empty window, as when no document window is open.
        {"MainWDLeft", std::int64_t{50}},
        {"MainWDTop", std::int64_t{100}},
        {"MainWDWidth", std::int64_t{960}},
        {"MainWDHeight", std::int64_t{760}},
        {"MainWDSplitter", std::int64_t{706}},
        {"ToolbarVisible", true},
        {"MainWDOptionsTab", std::int64_t{0}},
        {"MainWDFieldSelStart", std::int64_t{0}},
        {"MainWDFieldSelLength", std::int64_t{0}},
        {"MainWDFieldScrollPos", std::int64_t{0}},
        {"MainWDLastTextModified", std::string()},
        {"MainWDTitle", std::string("Sivlo")},
        {"OpenDocuments", std::vector<std::string>{}},
        {"OrderOpenDocuments", std::vector<std::string>{}},
    };
    const std::string bytes = ReadFile(file);
    // The magic of a binary property list. ReadWithLibplist uses the binary parser, so another
    // format ends the test here.
    ASSERT_EQ(bytes.substr(0, 8), "bplist00");
    const std::map<std::string, FileValue> got = ReadWithLibplist(bytes);
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        auto it = got.find(key);
        // ASSERT leaves the test at a missing key, so the dereference below never touches end(). A
        // wrong value only fails an EXPECT, and the other keys are still compared.
        ASSERT_NE(it, got.end()) << "missing";
        EXPECT_EQ(it->second, value);
    }
    // Nothing else: in particular no key for the page set-up.
    for (const auto& [key, value] : got)
        EXPECT_TRUE(expected.count(key)) << "unexpected key " << key;
}

TEST_F(PrefsCore, TheLoadAfterTheFirstRunOpensOneEmptyWindowAndMendsNothing)
{
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    ASSERT_FALSE(Globals::ExaminePreferencesFile(Prefs()).firstRun);

    int restored = 0, shown = 0, iconized = 0;
    Globals::PreferencesHooks hooks;
    hooks.RestoreSession = [&](const SavedSession& session, const std::function<void()>& then) {
        ++restored;
        EXPECT_EQ(session.windows.size(), 1u);
        // at() throws on an empty list instead of reading past it, since the size check above does
        // not stop the lambda.
        EXPECT_EQ(session.windows.at(0), SessionWindow{});
        EXPECT_TRUE(session.order.empty());
        EXPECT_FALSE(session.firstWindowTakesClipboard);
        EXPECT_EQ(session.ShowOrder(), std::vector<std::size_t>{0});
        // The load goes on only through this call; without it the statistics keys would stay
        // unread and shown would stay 0.
        then();
    };
    hooks.ShowStatistics = [&] { ++shown; };
    hooks.Iconize = [&] { ++iconized; };
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop(), hooks);
    EXPECT_TRUE(report.mends.empty());
    EXPECT_EQ(restored, 1);
    // This and the next count follow from the saved first-run values: StatWDOpened is true and
    // IconizeAtStartup false.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(iconized, 0);
    EXPECT_TRUE(Globals::isStatVisible);
    EXPECT_EQ(Globals::MainWDTextFont, "Cantarell");
    EXPECT_EQ(Globals::LastUpdateCheck, 0.0) << "no check has run";
    EXPECT_EQ(Globals::ReadingSpeedIndex, 4);
}

TEST_F(PrefsCore, FirstRunValuesAreHeldToTheirRanges)
{
    // A desktop with no theme font size and a clock gone wrong.
    PreferencesEnvironment odd = Desktop();
    odd.ThemeSystemFontSize = 0;
    // NaN compares false with every number, so a plain below-or-above test would let it through
    // into a time setting.
    odd.Now = [] { return std::numeric_limits<double>::quiet_NaN(); };
    Globals::SetDefaultPreferences(odd);
    EXPECT_EQ(Globals::MainWDTextSize, 1);
    EXPECT_EQ(Globals::LastUpdateCheck, 0.0);
    // The statistics window shows without a hook too: the flag follows the setting.
    EXPECT_TRUE(Globals::isStatVisible);
}

TEST_F(PrefsCore, TheFirstRunRoutineLeavesTheUpdateCheckFlagAlone)
{
    // The opposite of the value expected in the first-run file, so a routine that wrote the flag
    // would be noticed.
    Globals::SUCheckAtStartup = false;
    Globals::SetDefaultPreferences(Desktop());
    EXPECT_FALSE(Globals::SUCheckAtStartup);
}

TEST_F(PrefsCore, TheSystemClockCountsFrom1904)
{
    // Built by default rather than by Desktop(), so CurrentTime uses the environment's own clock.
    // A count from 1970 stood at 1577836800 at that same moment, less than half the bound.
    PreferencesEnvironment env;
    // 2020-01-01 00:00 UTC is 3660681600 seconds after 1904-01-01.
    EXPECT_GT(env.CurrentTime(), 3'660'681'600.0);
}
