// The session's windows through a save and the next start's load: texts byte
// for byte, negative positions, several windows with their stacking order, in
// the three session modes; and what a damaged session gives.

#include "FilePermissionsHold.h"
#include "FileSizeLimit.h"
#include "PrefsTestSupport.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/Utf8.h"
#include "engine/strings/WesternCharsets.h"

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace PrefsTest;
using SettingsTable::Mend;

namespace {

// A legacy file's bytes as the program holds them once read: not valid UTF-8,
// so taken as Windows Latin 1, every byte kept as its character.
const std::string kLatin1File = "Caf\xE9 na\xEFve \x80 5 \x93quoted\x94 \xA0\xFF";

std::string FromWindowsLatin1(const std::string& bytes)
{
    std::string out;
    for (unsigned char b : bytes)
        Utf8::Append(out, WesternCharsets::WindowsLatin1Char(b));
    return out;
}

std::string ToWindowsLatin1(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();)
        out.push_back(static_cast<char>(WesternCharsets::WindowsLatin1Byte(Utf8::Decode(text, i))));
    return out;
}

struct AwkwardText
{
    const char* name;
    std::string text;
};

const std::vector<AwkwardText>& AwkwardTexts()
{
    static const std::vector<AwkwardText> texts = {
        {"carriage_returns", "one\rtwo\rthree\r"},
        {"crlf_and_lf_mixed", "one\r\ntwo\nthree\r\n\r\n"},
        {"nul_inside", std::string("before\0after\0", 13)},
        {"form_feed", "page one\fpage two"},
        {"emoji_and_accents", "\xF0\x9F\x98\x80 caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x87\xAE\xF0\x9F\x87\xB9"},
        {"windows_latin1_file", FromWindowsLatin1(kLatin1File)},
        {"only_blanks", " \t "},
        {"long", std::string(300000, 'x') + "\r\n\xC3\xA9"},
    };
    return texts;
}

SessionWindow Window(std::int32_t left, std::int32_t top, std::string text, std::string title)
{
    SessionWindow w;
    w.MainWDLeft = left;
    w.MainWDTop = top;
    w.MainWDWidth = 1000;
    w.MainWDHeight = 800;
    w.MainWDSplitter = 640;
    w.ToolbarVisible = false;
    w.MainWDOptionsTab = 2;
    w.MainWDFieldSelStart = 3;
    w.MainWDFieldSelLength = 4;
    w.MainWDFieldScrollPos = 5;
    w.MainWDLastTextModified = std::move(text);
    w.MainWDTitle = std::move(title);
    return w;
}

class Session : public PrefsCore
{
protected:
    // Saves `open` in `mode` and loads it at the next start.
    Globals::LoadReport SaveAndRestart(const SavedSession& open, std::int32_t mode)
    {
        if (Globals::PreferencesVersion == 0)
            Globals::SetDefaultPreferences(Desktop());
        Globals::NewSessionsOpenWindowWith = mode;
        const Globals::SaveResult saved = Globals::SavePreferences(Prefs(), open);
        EXPECT_TRUE(saved.ok) << saved.error;
        Restart();
        return Globals::LoadPreferences(Prefs(), Desktop());
    }
};

} // namespace

TEST(WindowsLatin1Fixture, EveryByteOfTheLegacyFileIsKept)
{
    ASSERT_FALSE(Utf8::IsValid(kLatin1File));
    EXPECT_EQ(ToWindowsLatin1(FromWindowsLatin1(kLatin1File)), kLatin1File);
}

TEST_F(Session, EveryAwkwardTextComesBackByteForByteInEitherPlace)
{
    for (const auto& row : AwkwardTexts()) {
        SCOPED_TRACE(row.name);
        SetUp();
        SavedSession open;
        open.windows = {Window(30, 60, row.text, "Sivlo"), Window(-1200, -40, row.text, "Sivlo 1")};
        open.order = {"Sivlo 1", "Sivlo"};
        const Globals::LoadReport report = SaveAndRestart(open, 0);
        ASSERT_EQ(report.session.windows.size(), 2u);
        EXPECT_TRUE(report.session.windows[0].MainWDLastTextModified == row.text) << "window 0";
        EXPECT_TRUE(report.session.windows[1].MainWDLastTextModified == row.text) << "window 1";
        EXPECT_EQ(report.session.windows, open.windows);
        EXPECT_TRUE(report.mends.empty());
    }
}

TEST_F(Session, ModeZeroKeepsEveryWindowWithTextAndTheStackingOrder)
{
    SavedSession open;
    open.windows = {
        Window(1200, 40, "first\r\n", "Sivlo"),
        Window(100, 100, "", "Sivlo 1"), // empty: listed in the order, not kept
        Window(-5, 20, "\xF0\x9F\x98\x80", "Sivlo 2"),
        Window(2500, 1400, FromWindowsLatin1(kLatin1File), "Sivlo 3"),
    };
    // Front-most first.
    open.order = {"Sivlo 2", "Sivlo 1", "Sivlo 3", "Sivlo"};
    const Globals::LoadReport report = SaveAndRestart(open, 0);

    const SavedSession& s = report.session;
    ASSERT_EQ(s.windows.size(), 3u);
    EXPECT_EQ(s.windows[0], open.windows[0]);
    EXPECT_EQ(s.windows[1], open.windows[2]);
    EXPECT_EQ(s.windows[2], open.windows[3]);
    EXPECT_EQ(s.order, open.order);
    EXPECT_FALSE(s.firstWindowTakesClipboard);
    // Back to front: "Sivlo" (0), "Sivlo 3" (2), then "Sivlo 2" (1) in front;
    // "Sivlo 1" is gone with its empty text.
    EXPECT_EQ(s.ShowOrder(), (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_EQ(Prefs().CopyAppValue("OpenDocuments", app)->arrayValue().size(), 2u);
}

TEST_F(Session, WindowZeroIsSavedEvenWithAnEmptyText)
{
    SavedSession open;
    open.windows = {Window(10, 20, "", "Sivlo")};
    open.order = {"Sivlo"};
    const Globals::LoadReport report = SaveAndRestart(open, 0);
    ASSERT_EQ(report.session.windows.size(), 1u);
    EXPECT_EQ(report.session.windows[0], open.windows[0]);
}

TEST_F(Session, TheOtherModesKeepTheTopLevelWindowOfTheLastSaveInModeZero)
{
    struct Row
    {
        const char* name;
        std::int32_t mode;
        bool clipboard;
    };
    const Row rows[] = {{"empty_window", 1, false}, {"clipboard_text", 2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        SavedSession before;
        before.windows = {Window(300, 15, "kept\rtext", "Sivlo"), Window(1, 2, "two", "Sivlo 1")};
        before.order = {"Sivlo", "Sivlo 1"};
        SaveAndRestart(before, 0);

        SavedSession now;
        now.windows = {Window(400, 500, "newer text", "Sivlo"), Window(7, 8, "other", "Sivlo 4")};
        now.order = {"Sivlo 4", "Sivlo"};
        const Globals::LoadReport report = SaveAndRestart(now, row.mode);
        const SavedSession& s = report.session;
        // One window, placed as the mode-0 save left it, without its text.
        ASSERT_EQ(s.windows.size(), 1u);
        SessionWindow expected = before.windows[0];
        expected.MainWDLastTextModified.clear();
        EXPECT_EQ(s.windows[0], expected);
        EXPECT_EQ(s.order, now.order);
        EXPECT_EQ(s.firstWindowTakesClipboard, row.clipboard);
        EXPECT_TRUE(Prefs().CopyAppValue("OpenDocuments", app)->arrayValue().empty());
        // The stored text of window 0 is still the mode-0 one, for a later mode-0 start.
        EXPECT_EQ(Prefs().CopyAppValue("MainWDLastTextModified", app)->stringValue(), "kept\rtext");
    }
}

TEST_F(Session, ModeZeroWithNoWindowWritesTheDefaultWindow)
{
    SavedSession open;
    open.order = {};
    const Globals::LoadReport report = SaveAndRestart(open, 0);
    ASSERT_EQ(report.session.windows.size(), 1u);
    EXPECT_EQ(report.session.windows[0], SessionWindow{});
}

// The first window saved at 0 or left of it opens at 50, 100, 960 by 760
// with its toolbar, the first tab, no selection and no scroll, whatever else
// was saved for it (those keys may even be missing); its splitter, text and
// title come back. The further windows keep any place.
TEST_F(Session, AFirstWindowSavedAtZeroOrLeftOfItOpensAtTheDefaultPlace)
{
    struct Row
    {
        const char* name;
        std::int32_t left;
        bool defaultPlace;
    };
    const Row rows[] = {{"left_of_the_edge", -20, true}, {"on_the_edge", 0, true}, {"one_pixel_in", 1, false},
                        {"far_left", -32768, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        SavedSession open;
        open.windows = {Window(row.left, 300, "first text", "Sivlo 5"), Window(-20, 300, "second", "Sivlo 1")};
        open.order = {"Sivlo 1", "Sivlo 5"};
        const Globals::LoadReport report = SaveAndRestart(open, 0);
        ASSERT_EQ(report.session.windows.size(), 2u);
        SessionWindow expected = open.windows[0];
        if (row.defaultPlace) {
            expected = SessionWindow{};
            expected.MainWDSplitter = 640;
            expected.MainWDLastTextModified = "first text";
            expected.MainWDTitle = "Sivlo 5";
        }
        EXPECT_EQ(report.session.windows[0], expected);
        EXPECT_EQ(report.session.windows[1], open.windows[1]);
        EXPECT_TRUE(report.mends.empty());
    }
    // Its other place and size keys missing: nothing is missed.
    SetUp();
    SaveAndRestart({{Window(-20, 300, "text", "Sivlo")}, {"Sivlo"}, false, {}}, 0);
    for (const char* key : {"MainWDTop", "MainWDWidth", "MainWDHeight", "ToolbarVisible", "MainWDOptionsTab",
                            "MainWDFieldSelStart", "MainWDFieldSelLength", "MainWDFieldScrollPos"})
        Prefs().SetAppValue(key, nullptr, app);
    ASSERT_TRUE(Prefs().AppSynchronize(app));
    Restart();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    ASSERT_EQ(report.session.windows.size(), 1u);
    EXPECT_EQ(report.session.windows[0].MainWDLeft, 50);
    EXPECT_EQ(report.session.windows[0].MainWDWidth, 960);
    EXPECT_TRUE(report.mends.empty());
}

TEST(SessionShowOrder, WindowsAreShownBackToFrontByTitle)
{
    auto titled = [](std::vector<std::string> titles) {
        std::vector<SessionWindow> windows;
        for (auto& t : titles) {
            SessionWindow w;
            w.MainWDTitle = t;
            windows.push_back(w);
        }
        return windows;
    };
    struct Row
    {
        const char* name;
        std::vector<std::string> titles;
        std::vector<std::string> order;
        std::vector<std::size_t> shown;
    };
    const Row rows[] = {
        // Saved as T, T 3, T 7; the order lists T 7 in front, then T, then T 3.
        {"saved_titles_decide", {"T", "T 3", "T 7"}, {"T 7", "T", "T 3"}, {1, 0, 2}},
        {"empty_order_shows_the_first_window", {"T", "T 1"}, {}, {0}},
        {"case_is_ignored", {"Sivlo", "Sivlo \xC3\x89t\xC3\xA9"}, {"sivlo \xC3\xA9T\xC3\x89"}, {1}},
        {"an_unknown_title_changes_nothing", {"A", "B"}, {"B", "Z", "A"}, {0, 1}},
        {"a_title_listed_twice_takes_the_front_place", {"A", "B"}, {"A", "B", "A"}, {1, 0}},
        {"no_title_matches_shows_the_first_window", {"A", "B"}, {"X", "Y"}, {0}},
        {"a_window_left_out_stays_hidden", {"A", "B", "C"}, {"C", "A"}, {0, 2}},
        {"two_windows_of_one_title_both_show", {"A", "A"}, {"A"}, {0, 1}},
    };
    for (const Row& row : rows) {
        SavedSession s;
        s.windows = titled(row.titles);
        s.order = row.order;
        EXPECT_EQ(s.ShowOrder(), row.shown) << row.name;
    }
}

TEST_F(Session, ADamagedSessionLosesOnlyWhatIsDamaged)
{
    Globals::SetDefaultPreferences(Desktop());
    SavedSession open;
    open.windows = {Window(10, 20, "zero", "Sivlo"), Window(30, 40, "one", "Sivlo 1")};
    open.order = {"Sivlo", "Sivlo 1"};
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), open).ok);

    // Hand-edited damage: a top-level key of the wrong kind, a further window
    // without its text and with a negative selection, an element that is no
    // dictionary, and an order element that is no text.
    Prefs().SetAppValue("MainWDWidth", PrefValue::MakeString("wide"), app);
    Prefs().SetAppValue("MainWDFieldSelStart", PrefValue::MakeInteger(-8), app);
    PrefValue::Dictionary damaged = Prefs().CopyAppValue("OpenDocuments", app)->arrayValue()[0]->dictionaryValue();
    damaged.erase("MainWDLastTextModified");
    damaged["MainWDFieldSelLength"] = PrefValue::MakeInteger(-1);
    Prefs().SetAppValue("OpenDocuments",
                        PrefValue::MakeArray({PrefValue::MakeDictionary(damaged), PrefValue::MakeString("junk")}), app);
    Prefs().SetAppValue("OrderOpenDocuments",
                        PrefValue::MakeArray({PrefValue::MakeInteger(3), PrefValue::MakeString("Sivlo 1")}), app);
    ASSERT_TRUE(Prefs().AppSynchronize(app));
    Restart();

    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    const SavedSession& s = report.session;
    ASSERT_EQ(s.windows.size(), 2u);
    SessionWindow zero = open.windows[0];
    zero.MainWDWidth = 960;
    zero.MainWDFieldSelStart = 0;
    EXPECT_EQ(s.windows[0], zero);
    SessionWindow one = open.windows[1];
    one.MainWDLastTextModified.clear();
    one.MainWDFieldSelLength = 0;
    EXPECT_EQ(s.windows[1], one);
    EXPECT_EQ(s.order, std::vector<std::string>{"Sivlo 1"});
    const std::vector<SettingsTable::SettingMend> mends = {
        {"MainWDWidth", Mend::WrongKind},
        {"MainWDFieldSelStart", Mend::OutOfRange},
        {"OpenDocuments/0/MainWDFieldSelLength", Mend::OutOfRange},
        {"OpenDocuments/0/MainWDLastTextModified", Mend::Absent},
        {"OpenDocuments/1", Mend::WrongKind},
        {"OrderOpenDocuments/0", Mend::WrongKind},
    };
    EXPECT_EQ(report.mends, mends);
}

TEST_F(Session, SessionKeysOfTheWrongKindGiveOneDefaultWindow)
{
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
    Prefs().SetAppValue("OpenDocuments", PrefValue::MakeString("not a list"), app);
    Prefs().SetAppValue("OrderOpenDocuments", nullptr, app);
    Prefs().SetAppValue("MainWDTitle", nullptr, app);
    ASSERT_TRUE(Prefs().AppSynchronize(app));
    Restart();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    ASSERT_EQ(report.session.windows.size(), 1u);
    EXPECT_EQ(report.session.windows[0], SessionWindow{});
    EXPECT_EQ(report.session.ShowOrder(), std::vector<std::size_t>{0});
    const std::vector<SettingsTable::SettingMend> mends = {
        {"MainWDTitle", Mend::Absent},
        {"OpenDocuments", Mend::WrongKind},
        {"OrderOpenDocuments", Mend::Absent},
    };
    EXPECT_EQ(report.mends, mends);
}

// ---- A session larger than the settings file may be -------------------------

namespace {

constexpr std::uint64_t kSmallLimit = 64 * 1024;

// `bytes` of ASCII; `accented` ends it with an "é", which makes the settings
// file hold the whole text as UTF-16, twice its size.
std::string Text(std::size_t bytes, bool accented, char letter = 'x')
{
    std::string text(bytes, letter);
    if (accented)
        text += "\xC3\xA9";
    return text;
}

class LimitedSession : public Session
{
protected:
    // Two starts sharing the settings folder, each reading no more than the
    // limit, with the session each read as a start does.
    struct TwoStarts
    {
        explicit TwoStarts(const fs::path& folder) : a(folder), b(folder)
        {
            for (CFPreferencesMBS* p : {&a, &b}) {
                p->SetSizeLimit(kSmallLimit);
                SavedSession::Attach(*p);
            }
            readA = SavedSession::Read(a, 0);
            readB = SavedSession::Read(b, 0);
        }

        CFPreferencesMBS a;
        CFPreferencesMBS b;
        SavedSession readA;
        SavedSession readB;
    };

    // The program's handle at the next start, reading no more than the limit.
    void RestartLimited()
    {
        Restart();
        Prefs().SetSizeLimit(kSmallLimit);
    }

    std::vector<fs::path> TextFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (const std::string name = entry.path().filename().string();
                name.starts_with("com.korvia.Sivlo.text-") && name.ends_with(".txt"))
                files.push_back(entry.path());
        return files;
    }

    static SavedSession WithTexts(const std::vector<std::string>& texts)
    {
        SavedSession open;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string title = i == 0 ? "Sivlo" : "Sivlo " + std::to_string(i);
            open.windows.push_back(Window(10 + std::int32_t(i), 20, texts[i], title));
            open.order.insert(open.order.begin(), title);
        }
        return open;
    }
};

} // namespace

TEST_F(LimitedSession, NoSaveWritesAFileLargerThanTheNextStartReadsAndEverythingComesBack)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> texts;
        std::size_t ownFiles;
    };
    const Row rows[] = {
        {"everything_fits", {Text(1000, false), Text(2000, true)}, 0},
        {"one_text_past_the_limit", {Text(64000, false), "small"}, 1},
        {"utf16_takes_it_past_the_limit", {"small", Text(40000, true)}, 1},
        {"together_past_the_limit_the_largest_goes", {Text(25000, false, 'a'), Text(30000, false, 'b'),
                                                      Text(10000, false, 'c')}, 1},
        {"each_past_the_limit", {Text(31500, true), Text(32000, true, 'y')}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Prefs().SetSizeLimit(kSmallLimit);
        Globals::SetDefaultPreferences(Desktop());
        Globals::MainWDUndoLevels = 77;
        Globals::DateFormat = 1;
        Globals::NewSessionsOpenWindowWith = 0;
        const SavedSession open = WithTexts(row.texts);
        const Globals::SaveResult saved = Globals::SavePreferences(Prefs(), open);
        ASSERT_TRUE(saved.ok) << saved.error;
        EXPECT_LE(fs::file_size(file), kSmallLimit);
        EXPECT_EQ(TextFiles().size(), row.ownFiles);

        RestartLimited();
        EXPECT_EQ(Globals::ExaminePreferencesFile(Prefs()).warning, "");
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        EXPECT_EQ(report.session.windows, open.windows);
        EXPECT_EQ(report.session.order, open.order);
        EXPECT_EQ(report.session.warning, "");
        EXPECT_TRUE(report.mends.empty());
        EXPECT_EQ(Globals::MainWDUndoLevels, 77);
        EXPECT_EQ(Globals::DateFormat, 1);
    }
}

TEST_F(LimitedSession, ATextsOwnFileGoesOnceTheTextFitsAgainOrItsWindowCloses)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true)})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    const fs::path first = TextFiles()[0];
    // A save after a write of a text's file was killed left its temporary.
    const fs::path stale = folder / ("." + first.filename().string() + ".tmp-abcdefgh");
    WriteFile(stale, "half a text");
    // The text changed: a new file, the old one goes with the temporary.
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(45000, true, 'z')})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(ReadFile(TextFiles()[0]), Text(45000, true, 'z'));
    // The window closed: no file is left.
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero"})).ok);
    EXPECT_TRUE(TextFiles().empty());
}

TEST_F(LimitedSession, TheOtherModesKeepTheFileOfWindowZerosText)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({Text(40000, true)})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    Globals::NewSessionsOpenWindowWith = 1;
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"not saved in this mode"})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    // A later start in mode 0 finds window 0's text of the last save in mode 0.
    Prefs().SetAppValue("NewSessionsOpenWindowWith", PrefValue::MakeInteger(0), app);
    ASSERT_TRUE(Prefs().AppSynchronize(app));
    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    ASSERT_EQ(report.session.windows.size(), 1u);
    EXPECT_TRUE(report.session.windows[0].MainWDLastTextModified == Text(40000, true));
}

TEST_F(LimitedSession, ATextWhoseFileIsGoneLeavesOnlyItsWindowEmptyAndTheUserIsTold)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    Globals::MainWDUndoLevels = 77;
    const SavedSession open = WithTexts({"zero", Text(40000, true), "two"});
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), open).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    fs::remove(TextFiles()[0]);

    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    ASSERT_EQ(report.session.windows.size(), 3u);
    EXPECT_TRUE(report.session.windows[0].MainWDLastTextModified == "zero");
    EXPECT_TRUE(report.session.windows[1].MainWDLastTextModified.empty());
    EXPECT_TRUE(report.session.windows[2].MainWDLastTextModified == "two");
    EXPECT_EQ(report.session.windows[1].MainWDTitle, "Sivlo 1");
    EXPECT_NE(report.session.warning.find("The text of the window \"Sivlo 1\" could not be read back"),
              std::string::npos)
        << report.session.warning;
    const std::vector<SettingsTable::SettingMend> mends = {{"OpenDocuments/0/MainWDLastTextModifiedFile", Mend::Absent}};
    EXPECT_EQ(report.mends, mends);
    EXPECT_EQ(Globals::MainWDUndoLevels, 77);
}

TEST_F(LimitedSession, ASessionThatCannotFitFailsTheSaveAndKeepsTheFileThere)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero"})).ok);
    const std::string before = ReadFile(file);
    // Titles too long for any file: no text can leave to make room.
    SavedSession open = WithTexts({"zero", "one"});
    open.windows[1].MainWDTitle = Text(90000, false);
    const Globals::SaveResult saved = Globals::SavePreferences(Prefs(), open);
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.error.find("read back"), std::string::npos) << saved.error;
    EXPECT_EQ(ReadFile(file), before);
}

// A save that cannot write a text's own file (a full disk) fails and leaves
// the whole session in the domain: a later write of the settings file (a
// window's close writes it) loses no text. Too large for the file here, the
// session is refused there, and the next start finds the last one saved.
TEST_F(LimitedSession, ATextsFileThatCannotBeWrittenLosesNoText)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    const SavedSession saved = WithTexts({"zero", Text(40000, true)});
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), saved).ok);
    {
        const FileSizeLimit full(30000);
        ASSERT_TRUE(full.Active());
        const Globals::SaveResult failed =
            Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(45000, true, 'z'), "two"}));
        EXPECT_FALSE(failed.ok);
        EXPECT_NE(failed.error.find("File too large"), std::string::npos) << failed.error;
    }
    EXPECT_FALSE(Prefs().AppSynchronize(app));

    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(report.session.windows, saved.windows);
    EXPECT_EQ(report.session.warning, "");
}

// ---- The texts' own files and the settings file, written as one ------------

namespace {

// Changes one byte of a file in place.
void FlipByte(const fs::path& p, std::size_t at)
{
    std::string bytes = ReadFile(p);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    WriteFile(p, bytes);
}

fs::perms Mode(const fs::path& p)
{
    return fs::status(p).permissions() & fs::perms::mask;
}

std::string Contains(const std::string& text, const std::string& part)
{
    return text.find(part) == std::string::npos ? "\"" + part + "\" not in: " + text : std::string();
}

} // namespace

// A settings file that could not be read (damaged, or unreadable) may name
// any text file: none goes, at the start that could not read it nor at the
// saves after, and putting the file kept aside back in its place brings the
// session back whole. A file that could not be read is no damage: it stays
// where it is until the settings are saved, is then kept aside, and the user
// is told it could not be read.
TEST_F(LimitedSession, NoTextsFileGoesAfterASettingsFileThatCouldNotBeRead)
{
    struct Row
    {
        const char* name;
        void (*spoil)(const fs::path& file);
        bool damaged;
    };
    const Row rows[] = {
        {"cut_in_half", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }, true},
        // The trailer's last byte: where the table of the file's objects starts.
        {"one_byte_flipped", [](const fs::path& f) { FlipByte(f, fs::file_size(f) - 1); }, true},
        {"unreadable", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Prefs().SetSizeLimit(kSmallLimit);
        Globals::SetDefaultPreferences(Desktop());
        const SavedSession saved = WithTexts({"zero", Text(40000, true)});
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), saved).ok);
        ASSERT_EQ(TextFiles().size(), 1u);
        const fs::path textFile = TextFiles()[0];
        const std::string intact = ReadFile(file);
        row.spoil(file);
        const std::string spoiled = ReadFile(file);

        // The next start, as the program makes it: the first read, the
        // first-run save when the file was set aside, the load, and a quit
        // that saves what the user has typed meanwhile.
        RestartLimited();
        Globals::PreferencesFileState state;
        {
            const FilePermissionsHold hold;
            state = Globals::ExaminePreferencesFile(Prefs());
        }
        EXPECT_EQ(Contains(state.warning, row.damaged ? "was damaged" : "could not be read (Permission denied)"), "");
        EXPECT_EQ(state.warning.find("damaged") == std::string::npos, !row.damaged) << state.warning;
        EXPECT_EQ(state.firstRun, row.damaged);
        if (state.firstRun) {
            Globals::SetDefaultPreferences(Desktop());
            ASSERT_TRUE(Globals::SavePreferences(Prefs(), SavedSession{}).ok);
        }
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        ASSERT_EQ(report.session.windows.size(), 1u);
        EXPECT_TRUE(report.session.windows[0].MainWDLastTextModified.empty());
        // Not read, it is still in its place until the settings are saved.
        EXPECT_EQ(fs::exists(file.string() + ".bad"), row.damaged);
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"typed after", Text(45000, true, 'n')})).ok);
        EXPECT_EQ(ReadFile(textFile), Text(40000, true)) << "the text's file went";
        ASSERT_EQ(ReadFile(file.string() + ".bad"), spoiled);
        EXPECT_EQ(TextFiles().size(), 2u);

        // The user puts the file kept aside back (mended, or readable
        // again): the whole session returns.
        fs::rename(file.string() + ".bad", file);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        WriteFile(file, intact);
        RestartLimited();
        const Globals::LoadReport back = Globals::LoadPreferences(Prefs(), Desktop());
        EXPECT_EQ(back.session.windows, saved.windows);
        EXPECT_EQ(back.session.warning, "");
    }
}

// A text's file that cannot be read (here its permissions; too little memory
// or an I/O error alike) leaves its window empty: the file is kept aside,
// the user told where, and no save removes it.
TEST_F(LimitedSession, ATextsFileThatCannotBeReadIsKeptAsideAndTheUserToldWhere)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true), "two"})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    const fs::path textFile = TextFiles()[0];
    fs::permissions(textFile, fs::perms::none);

    RestartLimited();
    Globals::LoadReport report;
    {
        const FilePermissionsHold hold;
        report = Globals::LoadPreferences(Prefs(), Desktop());
    }
    ASSERT_EQ(report.session.windows.size(), 3u);
    EXPECT_TRUE(report.session.windows[1].MainWDLastTextModified.empty());
    EXPECT_TRUE(report.session.windows[2].MainWDLastTextModified == "two");
    const std::string& warning = report.session.warning;
    EXPECT_EQ(Contains(warning, "The text of the window \"Sivlo 1\" could not be read back (" + textFile.string()
                                    + ": Permission denied): the window opens empty, and the file is kept as "
                                    + textFile.string() + ".bad."),
              "");
    const std::vector<SettingsTable::SettingMend> mends = {{"OpenDocuments/0/MainWDLastTextModifiedFile", Mend::Absent}};
    EXPECT_EQ(report.mends, mends);
    // The quit saves a session without it; the file stays, whole.
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), report.session).ok);
    EXPECT_FALSE(fs::exists(textFile));
    EXPECT_EQ(ReadFile(textFile.string() + ".bad"), Text(40000, true));
    RestartLimited();
    EXPECT_EQ(Globals::LoadPreferences(Prefs(), Desktop()).session.warning, "");
    EXPECT_TRUE(fs::exists(textFile.string() + ".bad"));
}

// A text's file is never taken for its text when it is not the one saved
// (cut short, longer, changed), nor when its record cannot tell (written
// before the length and digest were kept): the window opens empty, the file
// is kept aside as it is and the user told.
TEST_F(LimitedSession, ATextsFileThatIsNotTheTextSavedIsKeptAsideAndReported)
{
    struct Row
    {
        const char* name;
        void (*spoil)(const fs::path& textFile);
        const char* why;
        bool oldRecord = false;
    };
    const Row rows[] = {
        {"cut_short", [](const fs::path& f) { fs::resize_file(f, 1000); }, "it holds 1000 of the 40002 bytes saved"},
        {"longer", [](const fs::path& f) { WriteFile(f, ReadFile(f) + "more"); },
         "it is longer than the 40002 bytes saved"},
        {"one_byte_changed", [](const fs::path& f) { FlipByte(f, 4567); }, "its bytes are not those saved"},
        {"emptied", [](const fs::path& f) { fs::resize_file(f, 0); }, "it holds 0 of the 40002 bytes saved"},
        {"cut_short_record_without_length_and_digest", [](const fs::path& f) { fs::resize_file(f, 1000); },
         "the settings keep no length for it", true},
        {"whole_record_without_length_and_digest", [](const fs::path&) {}, "the settings keep no length for it", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Prefs().SetSizeLimit(kSmallLimit);
        Globals::SetDefaultPreferences(Desktop());
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true)})).ok);
        ASSERT_EQ(TextFiles().size(), 1u);
        const fs::path textFile = TextFiles()[0];
        const PrefValue::Dictionary record = Prefs().CopyAppValue("OpenDocuments", app)->arrayValue()[0]->dictionaryValue();
        EXPECT_EQ(record.at("MainWDLastTextModifiedFileLength")->integerValue(), 40002);
        EXPECT_EQ(record.at("MainWDLastTextModifiedFileMD5")->stringValue().size(), 32u);
        if (row.oldRecord) {
            PrefValue::Dictionary older = record;
            older.erase("MainWDLastTextModifiedFileLength");
            older.erase("MainWDLastTextModifiedFileMD5");
            Prefs().SetAppValue("OpenDocuments", PrefValue::MakeArray({PrefValue::MakeDictionary(older)}), app);
            ASSERT_TRUE(Prefs().AppSynchronize(app));
        }
        row.spoil(textFile);
        const std::string spoiled = ReadFile(textFile);

        RestartLimited();
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        ASSERT_EQ(report.session.windows.size(), 2u);
        EXPECT_TRUE(report.session.windows[1].MainWDLastTextModified.empty());
        EXPECT_EQ(report.session.warning, "The text of the window \"Sivlo 1\" in " + textFile.string()
                                              + (row.oldRecord ? " cannot be told from a file cut short or changed ("
                                                               : " is not the one saved (")
                                              + row.why + "): the window opens empty, and the file is kept as "
                                              + textFile.string() + ".bad.");
        const std::vector<SettingsTable::SettingMend> mends = {
            {"OpenDocuments/0/MainWDLastTextModifiedFile", Mend::WrongKind}};
        EXPECT_EQ(report.mends, mends);
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), report.session).ok);
        EXPECT_EQ(ReadFile(textFile.string() + ".bad"), spoiled);
        EXPECT_TRUE(TextFiles().empty());
    }
}

// A text's file is read as the file itself, never through a link put in its
// place (it would read another file into a window, and then into the
// settings), and only a regular file of the user's: anything else leaves the
// window empty, is kept aside and reported; the file a link leads to is
// left as it is.
TEST_F(LimitedSession, ATextsFileThatIsNoFileOfTheProgramsIsNotRead)
{
    const fs::path secret = folder.parent_path() / "secret.txt";
    WriteFile(secret, Text(40000, true, 's'));
    struct Row
    {
        const char* name;
        void (*replace)(const fs::path& textFile, const fs::path& secret);
        const char* why;
    };
    const Row rows[] = {
        {"symbolic_link", [](const fs::path& f, const fs::path& to) { fs::remove(f); fs::create_symlink(to, f); },
         "it is a symbolic link"},
        {"fifo", [](const fs::path& f, const fs::path&) { fs::remove(f); ::mkfifo(f.c_str(), 0600); },
         "it is not a regular file"},
        {"folder", [](const fs::path& f, const fs::path&) { fs::remove(f); fs::create_directory(f); },
         "it is not a regular file"},
        {"another_users_file", [](const fs::path& f, const fs::path&) { ::chown(f.c_str(), 65534, 65534); },
         "it belongs to another user"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string_view(row.name) == "another_users_file" && ::geteuid() != 0)
            continue; // only root gives a file away
        SetUp();
        Prefs().SetSizeLimit(kSmallLimit);
        Globals::SetDefaultPreferences(Desktop());
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true, 's')})).ok);
        ASSERT_EQ(TextFiles().size(), 1u);
        const fs::path textFile = TextFiles()[0];
        row.replace(textFile, secret);

        RestartLimited();
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        ASSERT_EQ(report.session.windows.size(), 2u);
        EXPECT_TRUE(report.session.windows[1].MainWDLastTextModified.empty());
        EXPECT_EQ(report.session.warning, "The text of the window \"Sivlo 1\" is not read from " + textFile.string()
                                              + ", which is no file of the program's (" + row.why
                                              + "): the window opens empty, and the file is kept as "
                                              + textFile.string() + ".bad.");
        EXPECT_TRUE(fs::exists(fs::symlink_status(textFile.string() + ".bad")));
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), report.session).ok);
        EXPECT_EQ(ReadFile(file).find("sssssssss"), std::string::npos);
        EXPECT_EQ(ReadFile(secret), Text(40000, true, 's'));
    }
}

// The texts of a session come back together up to what the settings file
// may hold, those in files of their own too: the windows past it open empty,
// with one warning, and their texts stay in their files, named by every save,
// until the windows' texts change. A start that may read more brings them
// back.
TEST_F(LimitedSession, TextsInFilesComeBackUpToTheBoundAndTheRestStayInTheirFiles)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    const SavedSession saved =
        WithTexts({"zero", Text(40000, false, 'a'), Text(40000, false, 'b'), Text(40000, false, 'c'),
                   Text(40000, false, 'd')});
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), saved).ok);
    // Each file's text, by the window's letter.
    ASSERT_EQ(TextFiles().size(), 3u);

    RestartLimited();
    Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    const SavedSession& s = report.session;
    ASSERT_EQ(s.windows.size(), 5u);
    std::size_t read = 0;
    std::vector<std::string> stayed;
    for (std::size_t i = 1; i < s.windows.size(); ++i) {
        const SessionText& text = s.windows[i].MainWDLastTextModified;
        if (text.File()) {
            EXPECT_EQ(text.str(), "");
            EXPECT_EQ(text.File()->length, 40000u);
            stayed.push_back(s.windows[i].MainWDTitle);
        } else {
            EXPECT_TRUE(text == saved.windows[i].MainWDLastTextModified) << i;
            ++read;
        }
    }
    // 64 KB of texts: one text inline and one file, or two inline.
    EXPECT_LE(read * 40000, kSmallLimit);
    ASSERT_EQ(stayed.size(), 4 - read);
    ASSERT_FALSE(stayed.empty());
    EXPECT_NE(s.warning.find("of the last session open empty (\"" + stayed[0] + "\""), std::string::npos)
        << s.warning;
    EXPECT_NE(s.warning.find("in files of their own beside the settings file, would pass the 65536 bytes of texts "
                             "that a session restores. The files stay for the next start as long as these windows' "
                             "texts are left as they are."),
              std::string::npos)
        << s.warning;

    // Saved again as it came back: the files that stayed are named still.
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), s).ok);
    Restart();
    Prefs().SetSizeLimit(4 * kSmallLimit);
    report = Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(report.session.warning, "");
    EXPECT_EQ(report.session.windows, saved.windows);
}

// A save that fails for lack of memory (thrown while the settings file is
// written) leaves none of the texts' files it made, and the domain as it was:
// the next save writes the session whole.
TEST_F(LimitedSession, ASaveThatRunsOutOfMemoryLeavesNoTextsFile)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true)})).ok);
    const std::vector<fs::path> before = TextFiles();
    ASSERT_EQ(before.size(), 1u);
    Prefs().SetWriter([](const fs::path&, std::string_view, std::string&) -> bool { throw std::bad_alloc(); });
    const SavedSession later = WithTexts({"zero", Text(45000, true, 'y'), Text(45000, true, 'z')});
    // The guard hands the failure on to the caller, as any error.
    EXPECT_ANY_THROW(Globals::SavePreferences(Prefs(), later));
    EXPECT_EQ(TextFiles(), before);
    Prefs().SetWriter(nullptr);
    // A write of the settings alone (a window's close) keeps what the file names.
    ASSERT_TRUE(Prefs().AppSynchronize(app));
    EXPECT_EQ(TextFiles(), before);
    RestartLimited();
    EXPECT_EQ(Globals::LoadPreferences(Prefs(), Desktop()).session.windows,
              WithTexts({"zero", Text(40000, true)}).windows);
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), later).ok);
    EXPECT_EQ(TextFiles().size(), 2u);
}

// A text's file that no settings file names (a save killed after it wrote
// the file, or one that failed for lack of memory, left it) goes at the next
// save; one that a settings file kept aside names stays for the user, and so
// does a file of another kind.
TEST_F(LimitedSession, ATextsFileThatNoSettingsFileNamesGoesAtTheNextSave)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    const SavedSession saved = WithTexts({"zero", Text(40000, true)});
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), saved).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    const fs::path named = TextFiles()[0];
    const fs::path orphan = folder / "com.korvia.Sivlo.text-0rphan00.txt";
    const fs::path asideNames = folder / "com.korvia.Sivlo.text-k3ptas1d.txt";
    const fs::path notOurs = folder / "com.korvia.Sivlo.text-NotOurs0.txt";
    for (const fs::path& f : {orphan, asideNames, notOurs})
        WriteFile(f, "left by a save that never ended");
    WriteFile(folder / "com.korvia.Sivlo.plist.bad.2",
              "bplist00 cut short, naming com.korvia.Sivlo.text-k3ptas1d.txt and more");

    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(report.session.windows, saved.windows);
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), report.session).ok);
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(asideNames));
    EXPECT_TRUE(fs::exists(notOurs));
    // The text has not changed: its file stays, named still.
    EXPECT_TRUE(fs::exists(named));
    ASSERT_EQ(TextFiles().size(), 3u);
    RestartLimited();
    EXPECT_EQ(Globals::LoadPreferences(Prefs(), Desktop()).session.windows, saved.windows);
}

// Two starts of the program sharing the settings folder (each on a session
// bus of its own) read the same session; one saves, then the other: the
// later save keeps the first one's windows that it does not hold (a window
// both had and the first left as it was is not doubled), writes its own,
// and keeps the settings each changed.
TEST_F(LimitedSession, TwoStartsSharingTheSettingsKeepEachOthersWindows)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    const SavedSession common = WithTexts({"zero", "common", Text(30000, true, 'o')});
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), common).ok);
    const std::int32_t undoLevels = Globals::MainWDUndoLevels;
    const std::int32_t dateFormat = Globals::DateFormat;

    for (const bool firstSavesFirst : {true, false}) {
        SCOPED_TRACE(firstSavesFirst ? "A then B" : "B then A, B cut off from its bus");
        TwoStarts starts(folder);
        CFPreferencesMBS& a = starts.a;
        CFPreferencesMBS& b = starts.b;
        const SavedSession& readA = starts.readA;
        const SavedSession& readB = starts.readB;
        ASSERT_EQ(readA.windows, common.windows);
        ASSERT_EQ(readB.windows, common.windows);

        // A: a large text in a new window, the undo levels changed.
        SavedSession sessionA = readA;
        sessionA.windows.push_back(Window(10, 20, Text(40000, true, 'A'), "Sivlo 3"));
        sessionA.order.insert(sessionA.order.begin(), "Sivlo 3");
        // B: window 0 changed, the large window closed, the date format changed.
        SavedSession sessionB = readB;
        sessionB.windows[0].MainWDLastTextModified = "zero, changed by B";
        sessionB.windows.pop_back();
        sessionB.order.erase(sessionB.order.begin());

        auto saveA = [&] {
            Globals::MainWDUndoLevels = undoLevels + 5;
            Globals::DateFormat = dateFormat;
            return Globals::SavePreferences(a, sessionA);
        };
        auto saveB = [&] {
            Globals::MainWDUndoLevels = undoLevels;
            Globals::DateFormat = dateFormat == 1 ? 2 : 1;
            return Globals::SavePreferences(b, sessionB);
        };
        if (firstSavesFirst) {
            ASSERT_TRUE(saveA().ok);
            ASSERT_TRUE(saveB().ok);
        } else {
            b.KeepNewerFile();
            ASSERT_TRUE(saveA().ok);
            ASSERT_TRUE(saveB().ok);
        }

        RestartLimited();
        const Globals::LoadReport next = Globals::LoadPreferences(Prefs(), Desktop());
        std::vector<std::string> texts;
        for (const SessionWindow& w : next.session.windows)
            texts.push_back(w.MainWDLastTextModified.str());
        // B's windows, then A's new one; with B cut off from its bus, the
        // other start's window first.
        const std::vector<std::string> expected =
            firstSavesFirst ? std::vector<std::string>{"zero, changed by B", "common", Text(40000, true, 'A')}
                            : std::vector<std::string>{Text(40000, true, 'A'), "zero, changed by B", "common"};
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(next.session.warning, "");
        // Titles of their own, each window shown.
        EXPECT_EQ(next.session.ShowOrder().size(), 3u);
        EXPECT_EQ(Globals::MainWDUndoLevels, undoLevels + 5);
        EXPECT_EQ(Globals::DateFormat, dateFormat == 1 ? 2 : 1);
        EXPECT_EQ(TextFiles().size(), 1u);

        // Saved again by B: nothing doubled.
        ASSERT_TRUE(saveB().ok);
        RestartLimited();
        EXPECT_EQ(Globals::LoadPreferences(Prefs(), Desktop()).session.windows.size(), 3u);

        // Back to the common session for the next round.
        Restart();
        Globals::MainWDUndoLevels = undoLevels;
        Globals::DateFormat = dateFormat;
        Prefs().SetSizeLimit(kSmallLimit);
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), common).ok);
    }
}

namespace {

// Which file a path names and when it was last written: a file written anew
// (renamed over the old one) or in place differs.
std::pair<ino_t, std::int64_t> Written(const fs::path& file)
{
    struct stat info{};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return {info.st_ino, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The texts' files that the settings file in `folder` names, as the next
// start reads it.
std::set<std::string> NamedOnDisk(const fs::path& folder)
{
    const CFPreferencesMBS disk(folder);
    PrefValue::Dictionary values;
    for (const char* key : {"MainWDLastTextModifiedFile", "OpenDocuments"})
        if (PrefRef value = disk.CopyAppValue(key, app))
            values[key] = std::move(value);
    return SavedSession::NamedTextFiles(values);
}

} // namespace

// A text whose own file holds it unchanged keeps that file as it is: saved
// again after the next start read it (the same string), or as an equal text
// made anew, it is not written again, and the settings go on naming the
// file. A changed text gets a new file and the old one goes.
TEST_F(LimitedSession, AnUnchangedTextKeepsItsFileAsItIs)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true)})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    const fs::path kept = TextFiles()[0];
    const auto first = Written(kept);

    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    ASSERT_EQ(report.session.windows, WithTexts({"zero", Text(40000, true)}).windows);
    struct Row
    {
        const char* name;
        SavedSession session;
    };
    const Row rows[] = {
        {"the_text_as_read_back", report.session},
        {"an_equal_text_made_anew", WithTexts({"zero", Text(40000, true)})},
        {"window_zero_changed_only", WithTexts({"zero, changed", Text(40000, true)})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), row.session).ok);
        EXPECT_EQ(TextFiles(), std::vector<fs::path>{kept});
        EXPECT_EQ(Written(kept), first);
        EXPECT_EQ(NamedOnDisk(folder), std::set<std::string>{kept.filename().string()});
    }

    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true, 'c')})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    EXPECT_NE(TextFiles()[0], kept);
    EXPECT_EQ(ReadFile(TextFiles()[0]), Text(40000, true, 'c'));
    RestartLimited();
    EXPECT_EQ(Globals::LoadPreferences(Prefs(), Desktop()).session.windows,
              WithTexts({"zero", Text(40000, true, 'c')}).windows);
}

// Two starts share the settings folder; both leave a window's text in its
// file (past what a session restores). The first changes that window's text
// and saves: the file stays, since the second holds it; the second saves its
// window as it was, naming the file, which is there. And a start whose held
// file went all the same (removed by hand) writes its text anew.
TEST_F(LimitedSession, AFileThatAnotherStartKeepsIsNotRemovedAndOneGoneIsWrittenAnew)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    const SavedSession saved = WithTexts({"zero", Text(40000, false, 'a'), Text(40000, false, 'b'),
                                          Text(40000, false, 'c')});
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), saved).ok);
    Restart();
    for (const bool removedByHand : {false, true}) {
        SCOPED_TRACE(removedByHand ? "removed by hand" : "changed by another start");
        TwoStarts starts(folder);
        CFPreferencesMBS& a = starts.a;
        CFPreferencesMBS& b = starts.b;
        const SavedSession& readA = starts.readA;
        SavedSession& readB = starts.readB;
        ASSERT_EQ(readB.windows.size(), 4u);
        // The last window whose text stays in its file.
        std::size_t k = readB.windows.size();
        while (k-- > 1 && !readB.windows[k].MainWDLastTextModified.File()) {
        }
        const SessionTextFile* inFile = readB.windows[k].MainWDLastTextModified.File();
        ASSERT_TRUE(inFile);
        const fs::path held = folder / inFile->name;

        if (removedByHand) {
            fs::remove(held);
        } else {
            SavedSession changed = readA;
            changed.windows[k].MainWDLastTextModified = "changed by the first start";
            Globals::NewSessionsOpenWindowWith = 0;
            ASSERT_TRUE(Globals::SavePreferences(a, changed).ok);
            EXPECT_TRUE(fs::exists(held));
        }
        Globals::NewSessionsOpenWindowWith = 0;
        const Globals::SaveResult written = Globals::SavePreferences(b, readB);
        ASSERT_TRUE(written.ok) << written.error;
        const std::set<std::string> named = NamedOnDisk(folder);
        EXPECT_EQ(named.size(), 2u);
        for (const std::string& name : named)
            EXPECT_TRUE(fs::exists(folder / name)) << name;

        Restart();
        Prefs().SetSizeLimit(4 * kSmallLimit);
        const Globals::LoadReport next = Globals::LoadPreferences(Prefs(), Desktop());
        EXPECT_EQ(next.session.warning, "");
        std::vector<std::string> texts;
        for (const SessionWindow& w : next.session.windows)
            texts.push_back(w.MainWDLastTextModified.str().substr(0, 26));
        std::vector<std::string> expected{"zero", Text(26, false, 'a'), Text(26, false, 'b'), Text(26, false, 'c')};
        if (!removedByHand)
            expected.push_back("changed by the first start");
        EXPECT_EQ(texts, expected);
        // Back to the saved session, its texts in files, for the next round.
        Prefs().SetSizeLimit(kSmallLimit);
        Globals::NewSessionsOpenWindowWith = 0;
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), saved).ok);
        Restart();
    }
}

// One text's file named by many windows is damage: the first window takes
// the text, the others open empty, with one warning; the text is read once,
// and the next save writes it once.
TEST_F(LimitedSession, ATextsFileNamedByManyWindowsGivesItsTextToTheFirstOnly)
{
    Prefs().SetSizeLimit(kSmallLimit);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", Text(40000, true)})).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    PrefValue::Array twenty;
    for (int i = 1; i <= 20; ++i) {
        PrefValue::Dictionary d = Prefs().CopyAppValue("OpenDocuments", app)->arrayValue()[0]->dictionaryValue();
        d["MainWDTitle"] = PrefValue::MakeString("Sivlo " + std::to_string(i));
        twenty.push_back(PrefValue::MakeDictionary(std::move(d)));
    }
    Prefs().SetAppValue("OpenDocuments", PrefValue::MakeArray(std::move(twenty)), app);
    ASSERT_TRUE(Prefs().AppSynchronize(app));

    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    const SavedSession& s = report.session;
    ASSERT_EQ(s.windows.size(), 21u);
    EXPECT_TRUE(s.windows[1].MainWDLastTextModified == Text(40000, true));
    for (std::size_t i = 2; i < s.windows.size(); ++i)
        EXPECT_TRUE(s.windows[i].MainWDLastTextModified.empty()) << i;
    EXPECT_EQ(s.warning, "19 windows of the last session open empty (\"Sivlo 2\", \"Sivlo 3\", \"Sivlo 4\", "
                         "\"Sivlo 5\", \"Sivlo 6\" and 14 more): the settings file names for them a text file that "
                         "an earlier window takes, which is damage.");
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), s).ok);
    ASSERT_EQ(TextFiles().size(), 1u);
    EXPECT_EQ(ReadFile(TextFiles()[0]), Text(40000, true));
    EXPECT_LE(fs::file_size(file), kSmallLimit);
}

// A settings file may give one text to many windows (the format shares it,
// and other writers do): the texts of the settings file come back together
// up to what the file may hold, the windows past it empty, with one warning;
// the next save then writes no more than that.
TEST_F(LimitedSession, OneTextGivenToManyWindowsComesBackUpToTheSettingsLimit)
{
    const std::string shared = Text(30000, false, 's');
    // Written by the property-list library, which stores equal strings once.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "MainWDLeft", plist_new_uint(10));
    plist_dict_set_item(root, "MainWDTitle", plist_new_string("Sivlo"));
    plist_dict_set_item(root, "MainWDLastTextModified", plist_new_string(shared.c_str()));
    plist_t documents = plist_new_array();
    for (int i = 1; i < 10; ++i) {
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "MainWDTitle", plist_new_string(("Sivlo " + std::to_string(i)).c_str()));
        plist_dict_set_item(d, "MainWDLastTextModified", plist_new_string(shared.c_str()));
        plist_array_append_item(documents, d);
    }
    plist_dict_set_item(root, "OpenDocuments", documents);
    plist_dict_set_item(root, "OrderOpenDocuments", plist_new_array());
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    WriteFile(file, std::string(bytes, length));
    plist_to_bin_free(bytes);
    plist_free(root);
    ASSERT_LT(fs::file_size(file), 2 * shared.size());

    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    const SavedSession& s = report.session;
    ASSERT_EQ(s.windows.size(), 10u);
    // 64 KB hold two copies of the text as the file stores them, not three.
    for (std::size_t i = 0; i < s.windows.size(); ++i)
        EXPECT_EQ(s.windows[i].MainWDLastTextModified.size(), i < 2 ? shared.size() : 0u) << i;
    EXPECT_EQ(s.warning, "8 windows of the last session open empty (\"Sivlo 2\", \"Sivlo 3\", \"Sivlo 4\", "
                         "\"Sivlo 5\", \"Sivlo 6\" and 3 more): the settings file gives them texts that other "
                         "windows hold too, past the 65536 bytes of texts that a session restores.");
    EXPECT_EQ(std::count(report.mends.begin(), report.mends.end(),
                         SettingsTable::SettingMend{"OpenDocuments/1/MainWDLastTextModified", Mend::OutOfRange}),
              1);
    Globals::SetDefaultPreferences(Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), s).ok);
    std::uintmax_t written = fs::file_size(file);
    for (const fs::path& f : TextFiles())
        written += fs::file_size(f);
    EXPECT_LT(written, 2 * shared.size() + 4096);
}

// The settings file and the texts' files hold every window's text: the
// user's alone whatever the umask, also when an older file let others read,
// and the folders the program makes for them are the user's alone too.
TEST_F(LimitedSession, TheSettingsAndTheTextsFilesAreTheUsersAlone)
{
    const mode_t umaskBefore = ::umask(022);
    for (const bool olderFileThere : {false, true}) {
        SCOPED_TRACE(olderFileThere ? "an older settings file, 0644" : "no settings file, no folder");
        const fs::path made = folder / (olderFileThere ? "older" : "made") / "here";
        if (olderFileThere) {
            fs::create_directories(made);
            WriteFile(made / "com.korvia.Sivlo.plist", "");
            fs::permissions(made / "com.korvia.Sivlo.plist", fs::perms(0644));
        }
        CFPreferencesMBS prefs(made);
        prefs.SetSizeLimit(kSmallLimit);
        Globals::SetDefaultPreferences(Desktop());
        ASSERT_TRUE(Globals::SavePreferences(prefs, WithTexts({"zero", Text(40000, true)})).ok);
        if (!olderFileThere) {
            EXPECT_EQ(Mode(made.parent_path()), fs::perms(0700));
            EXPECT_EQ(Mode(made), fs::perms(0700));
        }
        EXPECT_EQ(Mode(made / "com.korvia.Sivlo.plist"), fs::perms(0600));
        std::size_t texts = 0;
        for (const auto& entry : fs::directory_iterator(made))
            if (entry.path().filename().string().starts_with("com.korvia.Sivlo.text-")) {
                ++texts;
                EXPECT_EQ(Mode(entry.path()), fs::perms(0600)) << entry.path();
            }
        EXPECT_EQ(texts, 1u);
    }
    ::umask(umaskBefore);
}

// A damaged file may name thousands of windows: the first 500 come back, and
// the user is told once.
TEST_F(Session, ASessionRestoresAtMostItsBoundOfWindowsWithOneWarning)
{
    EXPECT_EQ(SavedSession::kMaxWindows, 500u);
    EXPECT_EQ(SavedSession::maxWindows, SavedSession::kMaxWindows);
    Globals::SetDefaultPreferences(Desktop());
    SavedSession open;
    for (int i = 0; i < 1200; ++i) {
        const std::string title = i == 0 ? "Sivlo" : "Sivlo " + std::to_string(i);
        open.windows.push_back(Window(i, i, "text " + std::to_string(i), title));
        open.order.push_back(title);
    }
    const Globals::LoadReport report = SaveAndRestart(open, 0);
    const SavedSession& s = report.session;
    ASSERT_EQ(s.windows.size(), 500u);
    EXPECT_TRUE(s.windows[499].MainWDLastTextModified == "text 499");
    EXPECT_EQ(s.warning, "The last session has 1200 document windows: the first 500 are restored, the others left out.");
    EXPECT_EQ(s.order.size(), 1200u);
    const std::vector<std::size_t> shown = s.ShowOrder();
    ASSERT_EQ(shown.size(), 500u);
    EXPECT_EQ(shown.back(), 0u);
    EXPECT_EQ(shown.front(), 499u);
    EXPECT_TRUE(report.mends.empty());
}

// The order of a long session is worked out by title in one pass; it agrees
// with the plain reading of the rule (from the last title to the first, each
// window named moves to the front) on random sessions.
TEST(SessionShowOrder, AgreesWithThePlainRuleOnRandomSessions)
{
    auto plain = [](const SavedSession& s) {
        std::vector<std::size_t> shown;
        for (std::size_t i = s.order.size(); i-- > 0;)
            for (std::size_t j = 0; j < s.windows.size(); ++j)
                if (CaseFold::Equal(s.order[i], s.windows[j].MainWDTitle)) {
                    std::erase(shown, j);
                    shown.push_back(j);
                }
        if (shown.empty() && !s.windows.empty())
            shown.push_back(0);
        return shown;
    };
    static const std::string titles[] = {"Sivlo", "sivlo", "Sivlo 1", "SIVLO 1", "\xC3\x89t\xC3\xA9",
                                         "\xC3\xA9T\xC3\x89", "Other", "Sivlo 2"};
    std::mt19937 rng(20261215);
    for (int round = 0; round < 500; ++round) {
        SavedSession s;
        for (int k = std::uniform_int_distribution<>(0, 8)(rng); k > 0; --k)
            s.windows.emplace_back().MainWDTitle = titles[rng() % std::size(titles)];
        for (int k = std::uniform_int_distribution<>(0, 10)(rng); k > 0; --k)
            s.order.push_back(titles[rng() % std::size(titles)]);
        EXPECT_EQ(s.ShowOrder(), plain(s)) << "round " << round;
    }
}
