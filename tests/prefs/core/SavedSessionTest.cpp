// The session's windows through a save and the next start's load: texts byte
// for byte, negative positions, several windows with their stacking order, in
// the three session modes; and what a damaged session gives.

#include "PrefsTestSupport.h"

#include "engine/strings/Utf8.h"
#include "engine/strings/WesternCharsets.h"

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
        open.windows = {Window(-1200, -40, row.text, "Sivlo"), Window(30, 60, row.text, "Sivlo 1")};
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
        Window(-1200, -40, "first\r\n", "Sivlo"),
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
        before.windows = {Window(-300, 15, "kept\rtext", "Sivlo"), Window(1, 2, "two", "Sivlo 1")};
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
