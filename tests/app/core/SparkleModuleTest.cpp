// The update bridge without an update framework: its log lines, its user
// defaults and its event handler's answers.

#include "app/core/SparkleModule.h"

#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bridge keeps its log sink, callbacks and preferences in global places. The fixture points
// them at its own members for one test and lets go of them afterwards.
class SparkleModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Empties the shared store, so a key written by one test is not read by the next.
        CFPreferencesMBS::ResetShared();
        SparkleModule::SetLogSink([this](const std::string& line) { log.push_back(line); });
        SparkleModule::Sparkle::FoundVersionHandler = nullptr;
        SparkleModule::Sparkle::CancelQuitHandler = nullptr;
    }
    void TearDown() override
    {
        // The sink and the callbacks bound by Start hold a pointer to this fixture. They must be
        // dropped before it is destroyed, or a later log line or event would write into freed
        // memory.
        SparkleModule::SetLogSink(nullptr);
        SparkleModule::Sparkle::FoundVersionHandler = nullptr;
        SparkleModule::Sparkle::CancelQuitHandler = nullptr;
    }
    static PrefRef Value(const std::string& key)
    {
        return CFPreferencesMBS::Shared().CopyAppValue(key, CFPreferencesMBS::kCurrentApplication);
    }
    void Start()
    {
        // The bundle path does not exist, so the framework is not found and each start takes the
        // failing way. The callbacks only record what they were given.
        Globals::InitializeSparkle([this](bool isNew, const std::string& version) { found.emplace_back(isNew, version); },
                                   [this] { ++cancelQuitAsked; return true; }, "/nonexistent/bundle");
    }

    std::vector<std::string> log;
    std::vector<std::pair<bool, std::string>> found;
    int cancelQuitAsked = 0;
};

TEST_F(SparkleModuleTest, StartUpLogsOneLineWritesTheFeedAndBindsTheCallbacks)
{
    Start();
    EXPECT_EQ(log, std::vector<std::string>{"Sparkle initialization failed: unable to locate Sparkle.framework."});
    const PrefRef feed = Value("SUFeedURL");
    // Stops here if the key is missing or of another type, since the next line reads through the
    // pointer.
    ASSERT_TRUE(feed && feed->isString());
    EXPECT_EQ(feed->stringValue(), "https://www.korvia.com/version_checking/sivlo.xml");
    // The callbacks are bound although the framework could not be loaded, so the event handler
    // works without it.
    EXPECT_TRUE(SparkleModule::Sparkle::FoundVersionHandler);
    EXPECT_TRUE(SparkleModule::Sparkle::CancelQuitHandler);
    EXPECT_EQ(SparkleModule::Sparkle::SparkleBundle, nullptr);
}

TEST_F(SparkleModuleTest, FeedIsWrittenAtEveryStart)
{
    // Stores another address first, so the check fails if a start only fills in a missing feed
    // instead of replacing it.
    CFPreferencesMBS::Shared().SetAppValue("SUFeedURL", PrefValue::MakeString("https://elsewhere.example/"),
                                           CFPreferencesMBS::kCurrentApplication);
    Start();
    EXPECT_EQ(Value("SUFeedURL")->stringValue(), "https://www.korvia.com/version_checking/sivlo.xml");
}

TEST_F(SparkleModuleTest, CheckAtStartupIsReadBack)
{
    // A null stored value stands for an absent key. In the first three rows the flag starts
    // opposite to the expected result, so a start that ignores the preference fails. In the last,
    // a string must neither count as true nor fall back to the default for an absent key.
    struct Row
    {
        const char* name;
        PrefRef stored;
        bool before;
        bool after;
    } rows[] = {
        {"absent_gives_true", nullptr, false, true},
        {"false_wins_over_loaded_true", PrefValue::MakeBoolean(false), true, false},
        {"true", PrefValue::MakeBoolean(true), false, true},
        {"not_a_boolean_leaves_the_flag", PrefValue::MakeString("yes"), false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once per test and not per row, so the value stored by the row before has to
        // be cleared here.
        CFPreferencesMBS::ResetShared();
        if (row.stored)
            CFPreferencesMBS::Shared().SetAppValue("SUCheckAtStartup", row.stored, CFPreferencesMBS::kCurrentApplication);
        Globals::SUCheckAtStartup = row.before;
        Start();
        EXPECT_EQ(Globals::SUCheckAtStartup, row.after);
    }
    // The flag is global and outlives the fixture, so it is not left at the last row's false.
    Globals::SUCheckAtStartup = true;
}

// No check runs, so the caller records none: the answer says so.
TEST_F(SparkleModuleTest, CheckForUpdatesLogsAndAnswersThatNoCheckRan)
{
    Start();
    // Drops the line logged by the start, so that only the checks are counted below.
    log.clear();
    EXPECT_FALSE(SparkleModule::Sparkle::CheckForUpdates(true));
    // Asked twice on purpose: the message must come at each call, not just at the first.
    EXPECT_FALSE(SparkleModule::Sparkle::CheckForUpdates(true));
    const std::string line = "Unable to load function SUSparkleCheckForUpdates from Sparkle.framework.";
    EXPECT_EQ(log, (std::vector<std::string>{line, line}));
    SparkleModule::PostCheckForUpdatesCommand();
    // Posting the command adds no line, so the log still holds the two from the direct calls.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(SparkleModuleTest, SmallHelpers)
{
    // The first letter lands in the highest byte: s, C, U and P are 73, 43, 55 and 50 in hex,
    // giving 0x73435550.
    EXPECT_EQ(SparkleModule::OSTypeToUInt32("sCUP"), 0x73435550u);
    EXPECT_EQ(SparkleModule::OSTypeToUInt32("capa"), 0x63617061u);
    EXPECT_EQ(SparkleModule::Sparkle::SingleQuote("SUFeedURL"), "'SUFeedURL'");
    EXPECT_EQ(SparkleModule::Sparkle::GetSparkleFunction(""), nullptr);
    EXPECT_EQ(SparkleModule::Sparkle::GetSparkleFunction("SUSparkleCheckForUpdates"), nullptr);
}

// An event counts as handled only if class, kind and command fit and the callback is bound. A
// missing version text still reaches the callback as an empty one, while any other error reading
// it is logged, skips the callback and yet answers noErr. An unreadable flag leaves the event
// unhandled.
TEST_F(SparkleModuleTest, EventHandlerTable)
{
    using namespace SparkleModule::Sparkle;
    using Event = SparkleModule::Sparkle::Event;
    const std::uint32_t sQAP = SparkleModule::OSTypeToUInt32("sQAP");
    struct Row
    {
        const char* name;
        bool bound;
        Event event;
        std::int32_t answer;
        std::vector<std::pair<bool, std::string>> found;
        int cancelQuitAsked;
        std::vector<std::string> log;
    } rows[] = {
        {"found_version", true, {"Sprk", 1, true, noErr, "2.0", {}}, noErr, {{true, "2.0"}}, 0, {}},
        {"found_version_missing_text", true, {"Sprk", 1, false, eventParameterNotFoundErr, "", {}}, noErr, {{false, ""}}, 0, {}},
        {"found_version_unreadable_text", true, {"Sprk", 1, true, -50, "", {}}, noErr, {}, 0,
         {"Error -50 returned while handling Sparkle Carbon event."}},
        {"found_version_without_handler", false, {"Sprk", 1, true, noErr, "2.0", {}}, eventNotHandledErr, {}, 0, {}},
        {"found_version_unreadable_flag", true, {"Sprk", 1, std::nullopt, noErr, "2.0", {}}, eventNotHandledErr, {}, 0, {}},
        {"other_sparkle_kind", true, {"Sprk", 2, true, noErr, "2.0", {}}, eventNotHandledErr, {}, 0, {}},
        {"cancel_quit", true, {"cmds", 1, {}, noErr, "", sQAP}, noErr, {}, 1, {}},
        {"cancel_quit_without_handler", false, {"cmds", 1, {}, noErr, "", sQAP}, eventNotHandledErr, {}, 0, {}},
        {"other_command", true, {"cmds", 1, {}, noErr, "", SparkleModule::OSTypeToUInt32("sCUP")}, eventNotHandledErr, {}, 0, {}},
        {"unreadable_command", true, {"cmds", 1, {}, noErr, "", std::nullopt}, eventNotHandledErr, {}, 0, {}},
        {"other_class", true, {"appr", 1, {}, noErr, "", sQAP}, eventNotHandledErr, {}, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        found.clear();
        cancelQuitAsked = 0;
        // Binds the callbacks anew for each row, because a row that is not bound sets them to
        // null.
        Start();
        // The start logs its own line, which would otherwise spoil the comparison with the row's
        // expected log.
        log.clear();
        // Has to come after Start, which would bind the callbacks again.
        if (!row.bound) {
            FoundVersionHandler = nullptr;
            CancelQuitHandler = nullptr;
        }
        EXPECT_EQ(HandleSparkleEvent(row.event), row.answer);
        EXPECT_EQ(found, row.found);
        EXPECT_EQ(cancelQuitAsked, row.cancelQuitAsked);
        EXPECT_EQ(log, row.log);
    }
}

} // namespace
