#include "app/EntryPoints.h"
#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The entry points bound to the program's own application object; the bus
// is not asked for its name here.
class AppEntryPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        App()->ShowUpdatesAlert = nullptr;
        for (const QPointer<MainWindow>& w : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
            if (w)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path.toStdString();
    }

    std::vector<MainWindow*> Windows() const
    {
        std::vector<MainWindow*> out;
        for (const QPointer<MainWindow>& w : App()->vettoreFinestre)
            if (w)
                out.push_back(w);
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(AppEntryPoints, OpenFilesMakesOneWindowPerFileWithItsText)
{
    EntryPoints entry(*App());
    ASSERT_TRUE(entry.handlers().openFiles);
    const std::size_t before = Windows().size();
    bool opened = false;
    entry.handlers().openFiles({Write("one.txt", "first"), Write("two.txt", "caf\xe9")}, [&] { opened = true; });
    // One file a turn of the event loop: the first at once, the next after.
    EXPECT_EQ(Windows().size(), before + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Windows().size() == before + 2; }, 10000));
    const std::vector<MainWindow*> windows = Windows();
    ASSERT_EQ(windows.size(), before + 2);
    EXPECT_EQ(windows[before]->MainFLD()->Text(), "first");
    EXPECT_EQ(windows[before + 1]->MainFLD()->Text(), "caf\xc3\xa9");
    // The request is carried out once the last file has opened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 10000));
}

// A quit whose save fails asks the user first, the event loop running under
// its question: the files handed over wait for the answer, and open after
// "Don't Quit".
TEST_F(AppEntryPoints, FilesStillToOpenWaitForTheQuitsQuestion)
{
    EntryPoints entry(*App());
    const std::size_t before = Windows().size();
    entry.handlers().openFiles({Write("one.txt", "first"), Write("two.txt", "second")}, [] {});
    ASSERT_EQ(Windows().size(), before + 1);
    CFPreferencesMBS::Shared().SetWriter([](const std::filesystem::path&, std::string_view, std::string& error) {
        error = "Permission denied";
        return false;
    });
    std::size_t openedWhileAsked = 0;
    App()->AskQuitWithoutSaving = [&](const QString&) {
        QTest::qWait(300);
        openedWhileAsked = Windows().size() - (before + 1);
        return false;
    };
    EXPECT_FALSE(App()->DoQuit(MainApp::QuitCause::User));
    App()->AskQuitWithoutSaving = nullptr;
    CFPreferencesMBS::Shared().SetWriter(nullptr);
    EXPECT_EQ(openedWhileAsked, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Windows().size() == before + 2; }, 10000));
    EXPECT_EQ(Windows()[before + 1]->MainFLD()->Text(), "second");
}

TEST_F(AppEntryPoints, TheLauncherActionsAndReopen)
{
    EntryPoints entry(*App());
    const std::size_t before = Windows().size();
    std::vector<QString> ends;
    const auto finished = [&ends](const QString& refusal) { ends.push_back(refusal); };
    EXPECT_TRUE(entry.handlers().activateAction(QString::fromLatin1(DBusEntryPoints::kActionNewWindow), finished));
    EXPECT_EQ(Windows().size(), before + 1);
    EXPECT_EQ(ends, std::vector<QString>{QString()}) << "carried out at once";
    EXPECT_FALSE(entry.handlers().activateAction(QStringLiteral("no-such-action"), finished));
    EXPECT_EQ(Windows().size(), before + 1);
    EXPECT_EQ(ends.size(), 1u);
    // Reopen brings a window forward and makes none while one is open.
    entry.handlers().reopen();
    EXPECT_EQ(Windows().size(), before + 1);
    // The Services reach the front window.
    ASSERT_TRUE(entry.handlers().placeText);
    EXPECT_TRUE(entry.handlers().placeText("placed"));
    ASSERT_NE(entry.FrontDocument(), nullptr);
    EXPECT_EQ(EntryPoints::FrontWindow(*App())->MainFLD()->Text(), "placed");
}

// A text from outside is one undo step of the window it lands in, whatever
// the user typed before it: one Undo brings back exactly the text before it.
TEST_F(AppEntryPoints, OutsideTextIsOneUndoStep)
{
    struct Row
    {
        const char* name;
        const char* typed;      // typed into the empty window, as keys
        std::int64_t caret;     // where the caret then stands
        bool paste;             // servicePaste; otherwise the text event (placeText)
        const char* incoming;
        const char* placed;     // the window's text after it
    };
    const Row rows[] = {
        {"text_event_after_typing", "abc", 3, false, "hello", "hello"},
        {"text_event_replaces_a_longer_text", "abcdefgh", 2, false, "xy", "xy"},
        {"service_paste_at_the_caret", "abcdef", 5, true, "XY", "abcdeXYf"},
        {"service_paste_at_the_start", "abc", 0, true, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" "abc"},
    };
    EntryPoints entry(*App());
    ASSERT_TRUE(entry.handlers().placeText);
    ASSERT_TRUE(entry.handlers().servicePaste);
    Globals::MainWDUndoLevels = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (MainWindow* w : Windows())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App()->CreateNewDocument();
        ASSERT_EQ(Windows().size(), 1u);
        MainWindow* window = Windows().front();
        UndoableTextArea* field = window->MainFLD();
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        field->SetSelStart(row.caret);
        const std::string typed = field->Text();
        ASSERT_TRUE(row.paste ? entry.handlers().servicePaste(row.incoming) : entry.handlers().placeText(row.incoming));
        EXPECT_EQ(field->Text(), row.placed);
        EXPECT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
        EXPECT_EQ(field->Text(), typed);
        EXPECT_TRUE(field->MenuHandler(QStringLiteral("MenuEditRedo")));
        EXPECT_EQ(field->Text(), row.placed);
    }
}

// The tray's Collect Selected Text, as the program binds it: each choice
// appends the PRIMARY selection (none on this platform: only the two line
// ends) to the front window, once, and never the clipboard's text, which
// it leaves as it was.
TEST_F(AppEntryPoints, TheTrayCollectsTheSelectionOncePerChoiceAndNeverTheClipboard)
{
    EntryPoints entry(*App());
    entry.Start();
    ASSERT_NE(entry.trayIcon(), nullptr);
    App()->CreateNewDocument();
    MainWindow* window = Windows().back();
    window->MainFLD()->SetText("before");
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("on the clipboard"));
    for (const char* expected : {"before\n\n", "before\n\n\n\n"}) {
        entry.trayIcon()->collectAction()->trigger();
        // The choice waits its turn in the inbox, and is carried out then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return entry.inbox().Waiting() == 0 && !entry.inbox().Busy(); }, 10000));
        EXPECT_EQ(window->MainFLD()->Text(), expected);
        EXPECT_EQ(clipboard->text(), QStringLiteral("on the clipboard"));
    }
}

TEST_F(AppEntryPoints, CheckForUpdatesSaysWhereUpdatesComeFromAndRecordsNoCheck)
{
    Globals::LastUpdateCheck = 1234;
    std::vector<QString> shown;
    App()->ShowUpdatesAlert = [&](const QString& message, const QString&) { shown.push_back(message); };
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileCheckUpdates")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].toStdString(), Locales::kUpdatesFromPackageManagerMESSAGE());
    EXPECT_EQ(Globals::LastUpdateCheck, 1234);
}

} // namespace
