// A save that cannot be written is reported and loses nothing; a settings
// file that cannot be read never stops the start.

#include "PrefsTestSupport.h"

using namespace PrefsTest;

namespace {

// Every test here begins with an empty folder and no settings file, so a test that needs a good
// file on disk calls FirstStart first.
class SaveAndStart : public PrefsCore
{
protected:
    // A first start: the first-run values saved, as start-up does it.
    void FirstStart()
    {
        // Examined before the save, because the save creates the file and firstRun would then be
        // false. A failed ASSERT in this helper only leaves the helper; the calling test runs on.
        ASSERT_TRUE(Globals::ExaminePreferencesFile(Prefs()).firstRun);
        Globals::SetDefaultPreferences(Desktop());
        const Globals::SaveResult saved = Globals::SavePreferences(Prefs(), SavedSession{});
        ASSERT_TRUE(saved.ok) << saved.error;
    }

    // Sets just the text, so the window's other fields keep the defaults of SessionWindow.
    static SavedSession OneWindow(const std::string& text)
    {
        SavedSession s;
        s.windows.emplace_back().MainWDLastTextModified = text;
        s.order = {"Sivlo"};
        return s;
    }
};

} // namespace

TEST_F(SaveAndStart, AFailingWriterIsReportedAndTheFileStaysAsItWas)
{
    FirstStart();
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), OneWindow("saved before")).ok);
    const std::string before = ReadFile(file);

    // Counts the writer's calls, to show that a failed save is not retried.
    int attempts = 0;
    Prefs().SetWriter([&](const fs::path& path, std::string_view, std::string& error) {
        ++attempts;
        EXPECT_EQ(path, file);
        error = "No space left on device";
        return false;
    });
    // Differs from the first-run value 40. The failed save must leave it in the global, since the
    // later save writes it without its being set again.
    Globals::MainWDUndoLevels = 99;
    const Globals::SaveResult failed = Globals::SavePreferences(Prefs(), OneWindow("not saved"));
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(static_cast<bool>(failed));
    EXPECT_EQ(attempts, 1);
    // The message has to carry both the path and the writer's own reason.
    EXPECT_NE(failed.error.find(file.string()), std::string::npos) << failed.error;
    EXPECT_NE(failed.error.find("No space left on device"), std::string::npos) << failed.error;
    EXPECT_EQ(ReadFile(file), before);

    // Once the disk has room again, the next save writes everything.
    Prefs().SetWriter(nullptr);
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), OneWindow("saved after")).ok);
    // Zeroes the globals and drops the handle, so the 99 and the text checked below can come only
    // from the file.
    Restart();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(Globals::MainWDUndoLevels, 99);
    EXPECT_EQ(report.session.windows.at(0).MainWDLastTextModified, "saved after");
}

TEST_F(SaveAndStart, AFolderInPlaceOfTheFileFailsTheSaveEvenForRoot)
{
    FirstStart();
    fs::remove(file);
    // A regular file cannot be renamed over a folder, whatever the user's rights. A
    // permission-based failure would not stop root.
    fs::create_directories(file / "inside");
    const Globals::SaveResult failed = Globals::SavePreferences(Prefs(), OneWindow("text"));
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), file.filename());
}

TEST_F(SaveAndStart, AnUnusableFileIsKeptAsideAndTheProgramStartsAsOnAFirstRun)
{
    struct Row
    {
        const char* name;
        // Makes the damage from a good file's bytes.
        std::function<void(const fs::path&, const std::string&)> damage;
    };
    const Row rows[] = {
        {"truncated", [](const fs::path& f, const std::string& good) { WriteFile(f, good.substr(0, good.size() / 2)); }},
        {"last_byte_gone", [](const fs::path& f, const std::string& good) { WriteFile(f, good.substr(0, good.size() - 1)); }},
        {"empty", [](const fs::path& f, const std::string&) { WriteFile(f, ""); }},
        {"zeros", [](const fs::path& f, const std::string& good) { WriteFile(f, std::string(good.size(), '\0')); }},
        {"not_a_dictionary",
         [](const fs::path& f, const std::string&) {
             // Well-formed XML and a valid property list, but its root is an array, so parsing
             // alone does not make a file usable.
             WriteFile(f, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>");
         }},
        {"a_folder", [](const fs::path& f, const std::string&) { fs::create_directories(f / "x"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework ran SetUp once before the body; it runs again here so that each row starts
        // from an empty folder, without the previous row's files.
        SetUp();
        FirstStart();
        // Not the first-run value: the 40 expected at the end of the row shows that nothing of the
        // damaged file was taken over.
        Globals::MainWDUndoLevels = 7;
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), OneWindow("lost with the file")).ok);
        const std::string good = ReadFile(file);
        // The path must be free for the row that creates a folder there.
        fs::remove(file);
        row.damage(file, good);
        const bool wasFolder = fs::is_directory(file);
        // A folder has no bytes to compare, so that row checks only that the path was freed and
        // the warning names the new place.
        const std::string damaged = wasFolder ? std::string() : ReadFile(file);

        // The next start.
        Restart();
        const Globals::PreferencesFileState state = Globals::ExaminePreferencesFile(Prefs());
        // The suffix goes on the whole file name, giving com.korvia.Sivlo.plist.bad in the same
        // folder.
        const fs::path aside = fs::path(file.string() + ".bad");
        EXPECT_TRUE(state.firstRun);
        EXPECT_NE(state.warning.find(aside.string()), std::string::npos) << state.warning;
        if (!wasFolder) {
            EXPECT_EQ(ReadFile(aside), damaged);
        }
        // The bad file is moved, not copied; otherwise it would still be in the way.
        EXPECT_FALSE(fs::exists(file));

        // Start-up goes on as on a first run.
        Globals::SetDefaultPreferences(Desktop());
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
        Restart();
        EXPECT_TRUE(Globals::ExaminePreferencesFile(Prefs()).warning.empty());
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        EXPECT_TRUE(report.mends.empty());
        EXPECT_EQ(Globals::MainWDUndoLevels, 40);
        // The session saved had no windows, yet the load gives one default window.
        EXPECT_EQ(report.session.windows.at(0), SessionWindow{});
        fs::remove_all(aside);
    }
}

TEST_F(SaveAndStart, AGoodFileGivesNoWarning)
{
    FirstStart();
    // Without a new handle, the check could be answered from values already in memory.
    Restart();
    const Globals::PreferencesFileState state = Globals::ExaminePreferencesFile(Prefs());
    EXPECT_FALSE(state.firstRun);
    EXPECT_EQ(state.warning, "");
}

TEST_F(SaveAndStart, TheSaveRecordsWhetherTheStatisticsWindowIsShownNow)
{
    FirstStart();
    // Loaded as shown; the user closed it before quitting.
    Globals::StatWDOpened = true;
    // The two flags disagree on purpose: the saved key must follow isStatVisible, while
    // StatWDOpened itself is left unchanged by the save.
    Globals::isStatVisible = false;
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    EXPECT_FALSE(Prefs().CopyAppValue("StatWDOpened", app)->booleanValue());
    EXPECT_TRUE(Globals::StatWDOpened);
}

TEST_F(SaveAndStart, KeysOfOtherPartsSurviveASave)
{
    FirstStart();
    // Set only in the handle; the save that follows must write these keys along with the settings
    // instead of replacing the whole domain.
    Prefs().SetAppValue("ChangeFromFLD_0", PrefValue::MakeString("find me"), app);
    Prefs().SetAppValue("SUFeedURL", PrefValue::MakeString("https://example.invalid/feed.xml"), app);
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Restart();
    EXPECT_EQ(Prefs().CopyAppValue("ChangeFromFLD_0", app)->stringValue(), "find me");
    EXPECT_EQ(Prefs().CopyAppValue("SUFeedURL", app)->stringValue(), "https://example.invalid/feed.xml");
}

TEST_F(SaveAndStart, AFirstRunSaveThatFailsStillStartsWithTheFirstRunValues)
{
    // Installed before anything is saved, so no settings file ever comes to exist in this test.
    Prefs().SetWriter([](const fs::path&, std::string_view, std::string& error) {
        error = "Read-only file system";
        return false;
    });
    ASSERT_TRUE(Globals::ExaminePreferencesFile(Prefs()).firstRun);
    Globals::SetDefaultPreferences(Desktop());
    const Globals::SaveResult saved = Globals::SavePreferences(Prefs(), SavedSession{});
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.error.find("Read-only file system"), std::string::npos);
    EXPECT_FALSE(fs::exists(file));
    // The values are in the program's handle: the load finds every one.
    ResetGlobals();
    // ResetGlobals is used above instead of Restart, which would also drop the handle, the one
    // place that holds the values. With the globals zeroed, the 40 below must come from that
    // handle.
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_TRUE(report.mends.empty());
    EXPECT_EQ(Globals::MainWDUndoLevels, 40);
    EXPECT_EQ(report.session.windows.at(0), SessionWindow{});
}
