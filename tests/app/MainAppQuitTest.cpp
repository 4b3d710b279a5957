#include "app/EntryPoints.h"
#include "app/HandledFileTypes.h"
#include "app/MainApp.h"
#include "app/SessionWindows.h"
#include "controls/AutoSaveCloser.h"
#include "controls/AutoSaveEditField.h"
#include "controls/UndoableTextArea.h"
#include "errors/QtTextConversion.h"
#include "errors/core/ExceptionHandler.h"
#include "document/MainWindow.h"
#include "engine/TextFilter.h"
#include "menus/WindowMenu.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsSettings.h"
#include "splitter/SmartSplitter.h"

#include <string_view>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

// Each test begins with no window, and no close of the user's noted.
void CloseEverything()
{
    for (const QPointer<MainWindow>& w : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
        if (w)
            w->close();
    Globals::IsHidden = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The restore makes its windows one per turn of the event loop.
bool RestoreEnds()
{
    return QTest::qWaitFor([] { return !SessionWindows::Restoring(*App()); }, 60000);
}

bool FailingWriter(const std::filesystem::path&, std::string_view, std::string& error)
{
    error = "Permission denied";
    return false;
}

// A quit that goes through ends the application object for good, as it ends
// the program: the tests share one application, so each such quit runs in a
// process of its own, a copy of this one made at that moment (its windows
// included). The copy's failed expectations come back as its error output
// and its exit status; no clean-up runs in it.
template <class Steps>
void InAProcessOfItsOwn(Steps&& steps)
{
    EXPECT_EXIT(
        {
            ::testing::TestPartResultArray failures;
            {
                const ::testing::ScopedFakeTestPartResultReporter intercept(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
                steps();
            }
            for (int i = 0; i < failures.size(); ++i) {
                const ::testing::TestPartResult& failure = failures.GetTestPartResult(i);
                std::fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?",
                             failure.line_number(), failure.message());
            }
            std::fflush(nullptr);
            std::_Exit(failures.size() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class Quit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloseEverything();
        // No settings file from an earlier test: each starts as a first run.
        const std::filesystem::path file = CFPreferencesMBS().DomainFile(CFPreferencesMBS::kCurrentApplication);
        std::filesystem::remove(file);
        CFPreferencesMBS::ResetShared();
        App()->prefSV = &CFPreferencesMBS::Shared();
        Globals::NewSessionsOpenWindowWith = 0;
    }
    void TearDown() override
    {
        App()->AskQuitWithoutSaving = nullptr;
        App()->CommitOpenPreferences = nullptr;
        CloseEverything();
    }
    MainWindow* New(const std::string& text)
    {
        App()->CreateNewDocument();
        MainWindow* w = App()->vettoreFinestre.back();
        w->MainFLD()->SetText(text);
        return w;
    }
};

} // namespace

// The SIGTERM handler leaves errno as it found it, also once its byte can no
// longer be written (the socket full of signals not answered yet): the code
// it interrupted may be about to read errno.
TEST_F(Quit, TheTerminationSignalLeavesErrnoAsItWas)
{
    InAProcessOfItsOwn([] {
        App()->InstallQuitPaths();
        for (int n = 0; n < 100000; ++n) {
            errno = 0;
            std::raise(SIGTERM);
            ASSERT_EQ(errno, 0) << "after " << n << " signals";
        }
    });
}

TEST_F(Quit, SavesEveryOpenWindowOnceBeforeAnyCloses)
{
    New("one\rtwo");
    New("second \xF0\x9F\x98\x80 window");
    int commits = 0;
    std::size_t openAtCommit = 0;
    App()->CommitOpenPreferences = [&] {
        ++commits;
        openAtCommit = App()->vettoreFinestre.size();
    };
    InAProcessOfItsOwn([&] {
        EXPECT_TRUE(App()->DoQuit(MainApp::QuitCause::User));
        EXPECT_TRUE(App()->DoQuit(MainApp::QuitCause::Environment));  // a second path does nothing
        EXPECT_EQ(App()->QuitSaves(), 1);
        EXPECT_EQ(commits, 1);
        EXPECT_EQ(openAtCommit, 2u);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(App()->vettoreFinestre.empty());
        // The quit's closes are no closes of the user's.
        EXPECT_FALSE(Globals::IsHidden);

        // What the file holds, read by a fresh handle.
        CFPreferencesMBS reader;
        const SavedSession back = SavedSession::Read(reader, 0);
        ASSERT_EQ(back.windows.size(), 2u);
        EXPECT_EQ(back.windows[0].MainWDLastTextModified, "one\rtwo");
        EXPECT_EQ(back.windows[1].MainWDLastTextModified, "second \xF0\x9F\x98\x80 window");
        EXPECT_EQ(back.windows[1].MainWDTitle, "Sivlo 1");
        EXPECT_EQ(back.order.size(), 2u);
    });
}

// Quit in the error report is the program's one quit: the session is saved
// while the windows are there and the quit goes ahead at once, as at every
// other quit, not only once the event loop has ended.
TEST_F(Quit, TheErrorReportsQuitSavesAndGoesAheadAsEveryQuit)
{
    New("text at the error");
    InAProcessOfItsOwn([&] {
        ExceptionHandler::quitRequested = true;
        ExceptionHandler::HandlePostException();
        EXPECT_EQ(App()->QuitSaves(), 1);
        EXPECT_TRUE(App()->QuitGoesAhead());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(App()->vettoreFinestre.empty());
        CFPreferencesMBS reader;
        const SavedSession back = SavedSession::Read(reader, 0);
        ASSERT_EQ(back.windows.size(), 1u);
        EXPECT_EQ(back.windows[0].MainWDLastTextModified, "text at the error");
    });
}

TEST_F(Quit, OneQuitWritesTheSettingsFileOnceWithTheQuickReplaceFields)
{
    New("one");
    MainWindow* second = New("two");
    const QList<AutoSaveEditField*> fields = second->findChildren<AutoSaveEditField*>(QStringLiteral("ChangeFromFLD"));
    ASSERT_FALSE(fields.isEmpty());
    fields.front()->SetText("typed \xF0\x9F\x98\x80 in quick replace");
    const std::string key = AutoSaveCloser::Key(QStringLiteral("ChangeFromFLD"), fields.front()->Index());
    int writes = 0;
    App()->prefSV->SetWriter([&](const std::filesystem::path& file, std::string_view bytes, std::string& error) {
        ++writes;
        return AtomicFile::Write(file, bytes, error);
    });
    InAProcessOfItsOwn([&] {
        EXPECT_TRUE(App()->DoQuit(MainApp::QuitCause::User));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(App()->vettoreFinestre.empty());
        EXPECT_EQ(writes, 1) << "one quit, one write";
        // The one write holds the window's quick-replace text and the session.
        CFPreferencesMBS reader;
        const PrefRef stored = reader.CopyAppValue(key, CFPreferencesMBS::kCurrentApplication);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->stringValue(), "typed \xF0\x9F\x98\x80 in quick replace");
        EXPECT_EQ(SavedSession::Read(reader, 0).windows.size(), 2u);
    });
    App()->prefSV->SetWriter(nullptr);
}

struct FailedSaveRow
{
    const char* name;
    MainApp::QuitCause cause;
    bool answerQuit;
    int expectedQuestions;
    bool expectedQuit;
};

TEST_F(Quit, AFailedSaveAsksOnlyTheUserAndStayingKeepsEverything)
{
    const FailedSaveRow rows[] = {
        {"user_stays", MainApp::QuitCause::User, false, 1, false},
        {"user_quits_without_saving", MainApp::QuitCause::User, true, 1, true},
        {"sigterm_or_session_end_is_logged", MainApp::QuitCause::Environment, false, 0, true},
    };
    for (const FailedSaveRow& row : rows) {
        SCOPED_TRACE(row.name);
        CloseEverything();
        // A fresh quit state for each row.
        CFPreferencesMBS::ResetShared();
        App()->prefSV = &CFPreferencesMBS::Shared();
        App()->prefSV->SetWriter(FailingWriter);
        New("kept text");
        int questions = 0;
        QString shownError;
        App()->AskQuitWithoutSaving = [&](const QString& error) {
            ++questions;
            shownError = error;
            return row.answerQuit;
        };
        const auto quitOnce = [&] {
            const bool quit = App()->DoQuit(row.cause);
            EXPECT_EQ(quit, row.expectedQuit);
            EXPECT_EQ(questions, row.expectedQuestions);
            if (questions) {
                EXPECT_TRUE(shownError.contains(QStringLiteral("Permission denied"))) << shownError.toStdString();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!row.expectedQuit) {
                EXPECT_FALSE(App()->IsQuitting());
                ASSERT_EQ(App()->vettoreFinestre.size(), 1u);
                EXPECT_EQ(App()->vettoreFinestre[0]->MainFLD()->Text(), "kept text");
            } else {
                EXPECT_TRUE(App()->vettoreFinestre.empty());
            }
            EXPECT_FALSE(QFile::exists(QString::fromStdString(App()->prefSV->DomainFile(
                CFPreferencesMBS::kCurrentApplication).string())));
        };
        // Staying keeps the program running here; a quit that goes through
        // ends it, in a process of its own.
        if (row.expectedQuit)
            InAProcessOfItsOwn(quitOnce);
        else
            quitOnce();
    }
}

TEST(VersionGate, OnlyAnOldOrUnknownVersionIsRefusedAndLinuxPasses)
{
    EXPECT_TRUE(MainApp::VersionGateRefuses(0));
    EXPECT_TRUE(MainApp::VersionGateRefuses(0x105F));
    EXPECT_FALSE(MainApp::VersionGateRefuses(0x1060));
    EXPECT_FALSE(MainApp::VersionGateRefuses(0x1070));
    EXPECT_FALSE(MainApp::VersionGateRefuses(App()->OSVersion()));
    MainApp::OSVersionSource = [] { return 0x1050; };
    EXPECT_EQ(App()->OSVersion(), 0x1050);
    MainApp::OSVersionSource = nullptr;
    EXPECT_FALSE(App()->RefusedToStart());
}

TEST(FileTypes, TheTwoTypesWithTheirExactExtensionsAndTheTextContentTypes)
{
    HandledFileTypes::_Initialize();
    const FileType& text = HandledFileTypes::TextPlain();
    EXPECT_EQ(&text, &HandledFileTypes::TextPlain());
    EXPECT_EQ(text.Name, QStringLiteral("Plain Text"));
    EXPECT_EQ(text.Extensions, QStringLiteral(".asc;.ascii;.asp;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.htm;.html;"
                                              ".i3;.j;.java;.jsp;.m2;.m3;.mak;.php;.php3;.phps;.text;.txt;.xml;.xsl"));
    EXPECT_EQ(text.Extensions.split(QLatin1Char(';')).size(), 27);
    EXPECT_EQ(text.MacType, QStringLiteral("TEXT"));
    EXPECT_EQ(text.MacCreator, QStringLiteral("????"));
    const FileType& prefs = HandledFileTypes::ApplicationPrefs();
    EXPECT_EQ(prefs.Name, QStringLiteral("Sivlo Preferences"));
    EXPECT_EQ(prefs.Extensions, QStringLiteral(".prefs;.pref;.inf"));
    EXPECT_EQ(prefs.MacType, QStringLiteral("pref"));
    EXPECT_EQ(prefs.MacCreator, QStringLiteral("Sv1o"));

    QTemporaryDir dir;
    const struct
    {
        const char* file;
        std::string_view content; // whole, embedded NUL bytes included
        bool opened;
    } rows[] = {
        {"notes.txt", "text", true},
        {"page.HTML", "<p>x</p>", true},
        {"old.php3", "<?php ?>", true},
        {"story.text", "text", true},
        {"README", "plain words\n", true},
        {"notes.md", "# title\n", true},
        {"run.log", "line\n", true},
        {"table.csv", "a,b\n", true},
        {"picture.png", std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"archive.zip", std::string_view("PK\x03\x04\x14\0\0\0", 8), false},
        // The preferences type opens nothing, whatever its content.
        {"settings.pref", "plain words\n", false},
        {"old.PREFS", "plain words\n", false},
        {"setup.inf", "[section]\nkey=value\n", false},
        {"picture.png.txt", std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true},
    };
    for (const auto& row : rows) {
        const QString path = dir.filePath(QString::fromLatin1(row.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(row.content.data(), static_cast<qint64>(row.content.size()));
        f.close();
        EXPECT_EQ(HandledFileTypes::IsPlainText(path), row.opened) << row.file;
    }
    const QStringList filters = HandledFileTypes::OpenDialogFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Plain Text (*.asc *.ascii ")));
    EXPECT_TRUE(filters[0].endsWith(QStringLiteral("*.xml *.xsl)")));
    EXPECT_TRUE(filters[1].startsWith(QStringLiteral("All text files (")));
    EXPECT_TRUE(filters[1].contains(QStringLiteral("*.txt")));
}

TEST_F(Quit, TheOpenCommandCancelledDoesNothingAndAFileGetsANewWindow)
{
    App()->ChooseFileToOpen = [] { return QString(); };
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileOpen")));
    EXPECT_TRUE(App()->vettoreFinestre.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("opened\r\ntext");
    f.close();
    New("");
    App()->ChooseFileToOpen = [path] { return path; };
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileOpen")));
    App()->ChooseFileToOpen = nullptr;
    ASSERT_EQ(App()->vettoreFinestre.size(), 2u);  // never the empty window
    EXPECT_EQ(App()->vettoreFinestre.back()->MainFLD()->Text(), "opened\r\ntext");
}

TEST_F(Quit, TheRestoreMakesEveryWindowAndShowsThoseInTheOrderBackToFront)
{
    SavedSession s;
    SessionWindow w0;
    w0.MainWDLastTextModified = "zero \xF0\x9F\x98\x80 text";
    w0.MainWDFieldSelStart = 5;
    w0.MainWDFieldSelLength = 1;
    w0.MainWDSplitter = 650;
    w0.MainWDTitle = "Sivlo";
    SessionWindow w1;
    w1.MainWDLastTextModified = std::string("one\0nul\x0c", 9);
    w1.MainWDTitle = "Sivlo 1";
    w1.MainWDLeft = -30000;  // on no screen
    w1.MainWDTop = -30000;
    SessionWindow w2;
    w2.MainWDLastTextModified = "hidden";
    w2.MainWDTitle = "Sivlo 2";
    s.windows = {w0, w1, w2};
    s.order = {"sivlo 1", "Sivlo"};  // case does not matter; window 2 is named by none
    SessionWindows::Restore(*App(), s);
    ASSERT_TRUE(RestoreEnds());
    ASSERT_EQ(App()->vettoreFinestre.size(), 3u);
    MainWindow* m0 = App()->vettoreFinestre[0];
    MainWindow* m1 = App()->vettoreFinestre[1];
    MainWindow* m2 = App()->vettoreFinestre[2];
    EXPECT_EQ(m0->numeroFinestra, 0);
    EXPECT_EQ(m2->numeroFinestra, 2);
    EXPECT_EQ(App()->nrFinestra, 2);
    EXPECT_EQ(m0->windowTitle(), QStringLiteral("Sivlo"));
    EXPECT_EQ(m2->windowTitle(), QStringLiteral("Sivlo 2"));
    ASSERT_TRUE(m2->myMenu);
    EXPECT_EQ(m2->myMenu->Text(), QStringLiteral("Sivlo 2"));
    EXPECT_EQ(m0->MainFLD()->Text(), w0.MainWDLastTextModified);
    EXPECT_EQ(m1->MainFLD()->Text(), w1.MainWDLastTextModified);
    EXPECT_EQ(m0->MainFLD()->SelStart(), 5);
    EXPECT_EQ(m0->MainFLD()->SelLength(), 1);
    EXPECT_EQ(m0->theSplitter()->position(), 650);
    EXPECT_TRUE(m0->isVisible());
    EXPECT_TRUE(m1->isVisible());
    EXPECT_FALSE(m2->isVisible());
    EXPECT_EQ(m1->titoloPrecedenteFinestra, QStringLiteral("Sivlo 1"));
    // The window saved on no screen comes back on the primary one.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(m1->frameGeometry())) << m1->x() << "," << m1->y();
    // The first title names the front window.
    ASSERT_FALSE(App()->StackingOrder().empty());
    EXPECT_EQ(App()->StackingOrder().front(), m1);
    EXPECT_EQ(App()->StackingOrder().size(), 3u);
}

TEST_F(Quit, TheRestoreAlwaysShowsAWindowAndTheClipboardModeFillsTheFirst)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
    SavedSession s;
    SessionWindow w0;
    w0.MainWDTitle = "Nothing matches";
    s.windows = {w0};
    s.order = {"Other"};
    s.firstWindowTakesClipboard = true;
    SessionWindows::Restore(*App(), s);
    ASSERT_TRUE(RestoreEnds());
    ASSERT_EQ(App()->vettoreFinestre.size(), 1u);
    EXPECT_TRUE(App()->vettoreFinestre[0]->isVisible());
    EXPECT_EQ(App()->vettoreFinestre[0]->MainFLD()->Text(), "from the clipboard");
}

namespace {

// Windows saved as "Sivlo", "Sivlo 3", "Sivlo 7", "Sivlo 8", "Sivlo 9", front
// first "Sivlo 8", "Sivlo", "Sivlo 3", "Sivlo 9" ("Sivlo 7" hidden): restored
// as Sivlo, Sivlo 1 ... Sivlo 4.
SavedSession FiveWindows()
{
    SavedSession s;
    const char* saved[] = {"Sivlo", "Sivlo 3", "Sivlo 7", "Sivlo 8", "Sivlo 9"};
    for (int i = 0; i < 5; ++i) {
        SessionWindow w;
        w.MainWDTitle = saved[i];
        w.MainWDLastTextModified = "text of " + std::string(saved[i]);
        w.MainWDLeft = 40 + 10 * i;
        s.windows.push_back(w);
    }
    s.order = {"Sivlo 8", "Sivlo", "Sivlo 3", "Sivlo 9"};
    return s;
}

const std::vector<std::string> kFiveWindowsFrontFirst = {"Sivlo 3", "Sivlo", "Sivlo 1", "Sivlo 4", "Sivlo 2"};

} // namespace

TEST_F(Quit, TheRestoreMakesOneWindowATurnAndTheProgramAnswersMeanwhile)
{
    std::vector<std::size_t> windowsAtEachTurn;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] { windowsAtEachTurn.push_back(App()->vettoreFinestre.size()); });
    turns.start(0);
    bool restored = false;
    SessionWindows::Restore(*App(), FiveWindows(), [&] { restored = true; });
    // Window 0 at once, the others later.
    EXPECT_EQ(App()->vettoreFinestre.size(), 1u);
    EXPECT_TRUE(SessionWindows::Restoring(*App()));
    EXPECT_FALSE(restored);
    ASSERT_TRUE(RestoreEnds());
    turns.stop();
    EXPECT_TRUE(restored);
    ASSERT_EQ(App()->vettoreFinestre.size(), 5u);
    // Other work ran between the windows, turn after turn.
    for (std::size_t n = 2; n < 5; ++n)
        EXPECT_NE(std::find(windowsAtEachTurn.begin(), windowsAtEachTurn.end(), n), windowsAtEachTurn.end()) << n;
    // Numbered, titled and stacked as one pass would: "Sivlo 2" (the former
    // "Sivlo 7") hidden, "Sivlo 3" (the former "Sivlo 8") in front.
    for (int i = 0; i < 5; ++i) {
        MainWindow* w = App()->vettoreFinestre[std::size_t(i)];
        EXPECT_EQ(w->numeroFinestra, i);
        EXPECT_EQ(w->windowTitle(), i == 0 ? QStringLiteral("Sivlo") : QStringLiteral("Sivlo %1").arg(i));
        EXPECT_EQ(w->myMenu ? w->myMenu->Text() : QString(), w->windowTitle());
        EXPECT_EQ(w->isVisible(), i != 2) << i;
    }
    EXPECT_EQ(App()->nrFinestra, 4);
    EXPECT_EQ(App()->vettoreFinestre[1]->MainFLD()->Text(), "text of Sivlo 3");
    std::vector<std::string> front;
    for (MainWindow* w : App()->StackingOrder())
        front.push_back(QStringToUtf8(w->windowTitle()));
    EXPECT_EQ(front, kFiveWindowsFrontFirst);
    ASSERT_TRUE(App()->MenuWDChecked);
    EXPECT_EQ(App()->MenuWDChecked->Tag(), App()->vettoreFinestre[3].data());
}

// A window the user closes while the restore goes on is left out of the
// session a quit saves then, also before it is deleted.
TEST_F(Quit, AWindowClosedDuringTheRestoreIsNotSaved)
{
    SessionWindows::SetPauseBetweenWindows(300);
    SessionWindows::Restore(*App(), FiveWindows());
    ASSERT_TRUE(QTest::qWaitFor([] { return App()->vettoreFinestre.size() >= 2; }, 10000));
    InAProcessOfItsOwn([&] {
        ASSERT_TRUE(SessionWindows::Restoring(*App()));
        // Window 1 holds the text saved as "Sivlo 3"'s.
        App()->vettoreFinestre[1]->close();
        EXPECT_TRUE(App()->DoQuit(MainApp::QuitCause::Environment));
        CFPreferencesMBS reader;
        const SavedSession back = SavedSession::Read(reader, 0);
        ASSERT_EQ(back.windows.size(), 4u);
        for (const SessionWindow& w : back.windows)
            EXPECT_FALSE(w.MainWDLastTextModified == "text of Sivlo 3") << w.MainWDTitle;
    });
    SessionWindows::SetPauseBetweenWindows(0);
    ASSERT_TRUE(RestoreEnds());
}

// A quit whose save fails asks the user first, the event loop running under
// its question: the restore waits for the answer, and after "Don't Quit"
// makes the rest of its windows and hands the start back.
TEST_F(Quit, AfterDontQuitTheRestoreGoesOnToItsEnd)
{
    SessionWindows::SetPauseBetweenWindows(50);
    bool restored = false;
    SessionWindows::Restore(*App(), FiveWindows(), [&] { restored = true; });
    ASSERT_TRUE(QTest::qWaitFor([] { return App()->vettoreFinestre.size() >= 2; }, 10000));
    App()->prefSV->SetWriter(FailingWriter);
    std::size_t madeWhileAsked = 0;
    App()->AskQuitWithoutSaving = [&](const QString&) {
        const std::size_t before = App()->vettoreFinestre.size();
        QTest::qWait(500);
        madeWhileAsked = App()->vettoreFinestre.size() - before;
        return false;
    };
    EXPECT_FALSE(App()->DoQuit(MainApp::QuitCause::User));
    EXPECT_EQ(madeWhileAsked, 0u);
    EXPECT_TRUE(RestoreEnds());
    SessionWindows::SetPauseBetweenWindows(0);
    EXPECT_TRUE(restored);
    EXPECT_EQ(App()->vettoreFinestre.size(), 5u);
}

TEST_F(Quit, AQuitDuringTheRestoreSavesTheWindowsNotMadeYet)
{
    SessionWindows::SetPauseBetweenWindows(300);
    SessionWindows::Restore(*App(), FiveWindows());
    ASSERT_TRUE(QTest::qWaitFor([] { return App()->vettoreFinestre.size() >= 2; }, 10000));
    InAProcessOfItsOwn([&] {
        ASSERT_TRUE(SessionWindows::Restoring(*App()));
        const std::size_t made = App()->vettoreFinestre.size();
        EXPECT_LT(made, 5u);
        EXPECT_TRUE(App()->DoQuit(MainApp::QuitCause::Environment));
        // The restore ends with the quit: no window comes after it.
        QTest::qWait(700);
        EXPECT_FALSE(SessionWindows::Restoring(*App()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(App()->vettoreFinestre.empty());

        // Every window of the session is in the file, as the full restore
        // would have left it.
        CFPreferencesMBS reader;
        const SavedSession back = SavedSession::Read(reader, 0);
        ASSERT_EQ(back.windows.size(), 5u);
        const char* saved[] = {"Sivlo", "Sivlo 3", "Sivlo 7", "Sivlo 8", "Sivlo 9"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(back.windows[std::size_t(i)].MainWDLastTextModified, "text of " + std::string(saved[i])) << i;
            EXPECT_EQ(back.windows[std::size_t(i)].MainWDTitle, i == 0 ? "Sivlo" : "Sivlo " + std::to_string(i));
        }
        EXPECT_EQ(back.order, kFiveWindowsFrontFirst);
    });
    SessionWindows::SetPauseBetweenWindows(0);
    ASSERT_TRUE(RestoreEnds());
}

// The desktop's quit (SIGTERM, SIGINT, SIGHUP, the session's end) ends the
// program in every case: coming while the user is asked about a failed save,
// it answers for him (the save tried once more), and a failure on its way
// does not stop it. A save that runs out of memory is a failed save: the
// user is asked about it. The user's own quit that fails on its way (before
// its save) leaves the program running.
TEST_F(Quit, TheDesktopsQuitEndsTheProgramWhatever)
{
    enum class Failure { Save, SaveOutOfMemory, OnItsWay };
    struct Row
    {
        const char* name;
        Failure failure;
        bool desktopWhileAsked;   // the desktop's quit comes while the user is asked
        MainApp::QuitCause cause;
        bool expectedQuit;
        int expectedSaves;
        int expectedQuestions;
    };
    const Row rows[] = {
        {"desktop_while_the_user_is_asked", Failure::Save, true, MainApp::QuitCause::User, true, 2, 1},
        {"desktop_quit_out_of_memory", Failure::SaveOutOfMemory, false, MainApp::QuitCause::Environment, true, 1, 0},
        {"user_quit_out_of_memory_asks", Failure::SaveOutOfMemory, false, MainApp::QuitCause::User, false, 1, 1},
        {"desktop_quit_failing_on_its_way", Failure::OnItsWay, false, MainApp::QuitCause::Environment, true, 0, 0},
        {"user_quit_failing_on_its_way", Failure::OnItsWay, false, MainApp::QuitCause::User, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CloseEverything();
        CFPreferencesMBS::ResetShared();
        App()->prefSV = &CFPreferencesMBS::Shared();
        if (row.failure == Failure::SaveOutOfMemory)
            App()->prefSV->SetWriter(
                [](const std::filesystem::path&, std::string_view, std::string&) -> bool { throw std::bad_alloc(); });
        else
            App()->prefSV->SetWriter(FailingWriter);
        if (row.failure == Failure::OnItsWay)
            App()->CommitOpenPreferences = [] { throw std::bad_alloc(); };
        New("kept text");
        int questions = 0;
        QString asked;
        App()->AskQuitWithoutSaving = [&](const QString& error) {
            ++questions;
            asked = error;
            if (row.desktopWhileAsked) {
                EXPECT_TRUE(App()->DoQuit(MainApp::QuitCause::Environment));
            }
            return false;  // "Don't Quit"
        };
        const auto quitOnce = [&] {
            const int savesBefore = App()->QuitSaves();
            EXPECT_EQ(App()->DoQuit(row.cause), row.expectedQuit);
            EXPECT_EQ(App()->QuitSaves() - savesBefore, row.expectedSaves);
            EXPECT_EQ(questions, row.expectedQuestions);
            if (row.failure == Failure::SaveOutOfMemory && questions) {
                EXPECT_EQ(asked.toStdString(), "Out of memory");
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(App()->IsQuitting(), row.expectedQuit);
            if (row.expectedQuit) {
                EXPECT_TRUE(App()->QuitGoesAhead());
            } else {
                ASSERT_EQ(App()->vettoreFinestre.size(), 1u);
                EXPECT_EQ(App()->vettoreFinestre[0]->MainFLD()->Text(), "kept text");
            }
        };
        if (row.expectedQuit)
            InAProcessOfItsOwn(quitOnce);
        else
            quitOnce();
        App()->prefSV->SetWriter(nullptr);
        App()->CommitOpenPreferences = nullptr;
    }
}

// A window the restore makes without showing it holds its text in the
// session only: nothing of it is laid out (one long line's layout alone
// takes hundreds of megabytes) until something shows the window, which then
// has its text, selection and all. Saved meanwhile, the session has it.
TEST_F(Quit, AWindowTheRestoreDoesNotShowLaysNothingOutUntilItIsShown)
{
    SavedSession s;
    SessionWindow w0;
    w0.MainWDLastTextModified = "shown";
    w0.MainWDTitle = "Sivlo";
    SessionWindow w1;
    w1.MainWDLastTextModified = std::string(200000, 'x') + " one long line";
    w1.MainWDTitle = "Sivlo 1";
    w1.MainWDFieldSelStart = 7;
    w1.MainWDFieldSelLength = 3;
    s.windows = {w0, w1};
    s.order = {"Sivlo"};
    SessionWindows::Restore(*App(), s);
    ASSERT_TRUE(RestoreEnds());
    ASSERT_EQ(App()->vettoreFinestre.size(), 2u);
    MainWindow* hidden = App()->vettoreFinestre[1];
    ASSERT_FALSE(hidden->isVisible());
    EXPECT_EQ(hidden->MainFLD()->TextLength(), 0);
    EXPECT_EQ(hidden->MainFLD()->document()->characterCount(), 1);
    const SessionWindow captured = SessionWindows::Capture(*hidden);
    EXPECT_TRUE(captured.MainWDLastTextModified == w1.MainWDLastTextModified);
    EXPECT_EQ(captured.MainWDFieldSelStart, 7);
    EXPECT_EQ(captured.MainWDFieldSelLength, 3);
    const SavedSession collected = SessionWindows::Collect(*App());
    ASSERT_EQ(collected.windows.size(), 2u);
    EXPECT_TRUE(collected.windows[1].MainWDLastTextModified == w1.MainWDLastTextModified);

    hidden->show();
    EXPECT_EQ(hidden->MainFLD()->Text(), w1.MainWDLastTextModified.str());
    EXPECT_EQ(hidden->MainFLD()->SelStart(), 7);
    EXPECT_EQ(hidden->MainFLD()->SelLength(), 3);
    // Its own text from now on: a change is the window's.
    hidden->MainFLD()->ReplaceAsOneStep(0, 0, "typed ");
    EXPECT_TRUE(SessionWindows::Capture(*hidden).MainWDLastTextModified == "typed " + w1.MainWDLastTextModified.str());
}

// A text from outside that lands in a window the restore did not show (the
// only window left once the shown ones are closed) comes after the window's
// own text: that text goes in first, and the change is one undo step on it.
TEST_F(Quit, OutsideTextForAWindowNotShownYetKeepsItsText)
{
    const int levels = std::exchange(Globals::MainWDUndoLevels, 40);
    const auto restoreLevels = qScopeGuard([levels] { Globals::MainWDUndoLevels = levels; });
    SavedSession s;
    SessionWindow w0;
    w0.MainWDLastTextModified = "shown";
    w0.MainWDTitle = "Sivlo";
    SessionWindow w1;
    w1.MainWDLastTextModified = "the hidden window's own text";
    w1.MainWDTitle = "Sivlo 1";
    s.windows = {w0, w1};
    s.order = {"Sivlo"};
    SessionWindows::Restore(*App(), s);
    ASSERT_TRUE(RestoreEnds());
    ASSERT_EQ(App()->vettoreFinestre.size(), 2u);
    QPointer<MainWindow> hidden = App()->vettoreFinestre[1];
    ASSERT_FALSE(hidden->isVisible());
    App()->vettoreFinestre[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(EntryPoints::FrontWindow(*App()), hidden.data());

    EntryPoints entry(*App());
    ASSERT_TRUE(entry.handlers().placeText("placed"));
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(SessionWindows::Capture(*hidden).MainWDLastTextModified == "placed");
    ASSERT_TRUE(hidden->MainFLD()->MenuHandler(QStringLiteral("MenuEditUndo")));
    EXPECT_EQ(hidden->MainFLD()->Text(), "the hidden window's own text");
    EXPECT_TRUE(SessionWindows::Capture(*hidden).MainWDLastTextModified == "the hidden window's own text");
}

// A window whose text stays in its own file (past what a session restores)
// opens empty; the session names the file until the user gives the window a
// text of its own, and again once Undo takes that text out.
TEST_F(Quit, AWindowWhoseTextStaysInItsFileKeepsNamingItUntilItsTextChanges)
{
    const int levels = std::exchange(Globals::MainWDUndoLevels, 40);
    const auto restoreLevels = qScopeGuard([levels] { Globals::MainWDUndoLevels = levels; });
    SavedSession s;
    SessionWindow w0;
    w0.MainWDTitle = "Sivlo";
    w0.MainWDLastTextModified = SessionText::InFile({"com.korvia.Sivlo.text-abcd1234.txt", 40000, "0123"});
    s.windows = {w0};
    s.order = {"Sivlo"};
    SessionWindows::Restore(*App(), s);
    ASSERT_TRUE(RestoreEnds());
    MainWindow* window = App()->vettoreFinestre[0];
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->MainFLD()->TextLength(), 0);
    const SessionText kept = SessionWindows::Capture(*window).MainWDLastTextModified;
    ASSERT_TRUE(kept.File());
    EXPECT_EQ(kept.File()->name, "com.korvia.Sivlo.text-abcd1234.txt");
    window->MainFLD()->ReplaceAsOneStep(0, 0, "typed");
    const SessionText now = SessionWindows::Capture(*window).MainWDLastTextModified;
    EXPECT_FALSE(now.File());
    EXPECT_TRUE(now == "typed");
    ASSERT_TRUE(window->MainFLD()->MenuHandler(QStringLiteral("MenuEditUndo")));
    EXPECT_TRUE(SessionWindows::Capture(*window).MainWDLastTextModified == kept);
}

// A text that a window keeps without showing it (a line too long to show, a
// text that stays in its own file) is the window's text: nothing but the
// user's own text takes its place. A text from outside (the text event, the
// Services' paste, the tray's Collect Selected Text) comes in a window of its
// own; a filter or a preset run on the empty text, and Undo, change nothing
// of it; the save keeps it. The user's typing does take its place, and Undo
// brings it back.
TEST_F(Quit, ATextTheWindowKeepsUnshownGivesWayOnlyToTheUsersOwnText)
{
    const int levels = std::exchange(Globals::MainWDUndoLevels, 40);
    std::vector<std::string> alerts;
    const auto alert = std::exchange(MainWindow::hooks().alert,
                                     [&](QWidget*, const std::string& message, const std::string&) {
                                         alerts.push_back(message);
                                     });
    const auto restore = qScopeGuard([&] {
        Globals::MainWDUndoLevels = levels;
        MainWindow::hooks().alert = alert;
    });
    // One character more than the text area lays out in one line.
    const auto longLine = std::make_shared<const std::string>(SelectAllTextArea::kLongestLine + 1, 'x');
    const struct
    {
        const char* name;
        SessionText text;
    } kinds[] = {
        {"line_too_long", SessionText(longLine)},
        {"in_its_own_file", SessionText::InFile({"com.korvia.Sivlo.text-abcd1234.txt", 40000, "0123"})},
    };
    using Step = std::function<bool(EntryPoints& entry, MainWindow& window)>;
    const struct
    {
        const char* name;
        Step step;
        bool windowOfItsOwn;
    } steps[] = {
        {"text_event", [](EntryPoints& entry, MainWindow&) { return entry.handlers().placeText("from outside"); },
         true},
        {"service_paste",
         [](EntryPoints& entry, MainWindow&) { return entry.handlers().servicePaste("from outside"); }, true},
        {"collect_selected_text",
         [](EntryPoints& entry, MainWindow&) {
             return entry.events().CollectSelectedText(std::string("from outside"));
         },
         true},
        {"filter_on_the_empty_text",
         [](EntryPoints&, MainWindow& window) {
             return window.Lists().CleanWith([](const std::string& t) { return FilterOutput{t + "!"}; }, {}, nullptr,
                                             false);
         },
         false},
        {"preset_on_the_empty_text",
         [](EntryPoints&, MainWindow& window) {
             return window.Lists().CleanWith([](const std::string& t) { return FilterOutput{t}; }, {}, nullptr, true);
         },
         false},
        {"undo", [](EntryPoints&, MainWindow& window) { return window.MainFLD()->MenuHandler(QStringLiteral("MenuEditUndo")); },
         false},
    };
    for (const auto& kind : kinds) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(kind.name) + " / " + step.name);
            CloseEverything();
            SavedSession s;
            SessionWindow w0;
            w0.MainWDTitle = "Sivlo";
            w0.MainWDLastTextModified = kind.text;
            s.windows = {w0};
            s.order = {"Sivlo"};
            SessionWindows::Restore(*App(), s);
            ASSERT_TRUE(RestoreEnds());
            ASSERT_EQ(App()->vettoreFinestre.size(), 1u);
            QPointer<MainWindow> window = App()->vettoreFinestre[0];
            EntryPoints entry(*App());
            step.step(entry, *window);
            ASSERT_TRUE(window);
            EXPECT_EQ(window->MainFLD()->TextLength(), 0);
            EXPECT_TRUE(SessionWindows::Capture(*window).MainWDLastTextModified == kind.text);
            ASSERT_EQ(App()->vettoreFinestre.size(), step.windowOfItsOwn ? 2u : 1u);
            if (step.windowOfItsOwn) {
                EXPECT_NE(App()->vettoreFinestre[1]->MainFLD()->Text().find("from outside"), std::string::npos);
            }
            const SavedSession saved = SessionWindows::Collect(*App());
            ASSERT_FALSE(saved.windows.empty());
            EXPECT_TRUE(saved.windows[0].MainWDLastTextModified == kind.text);
        }
        // The window with the long line says why it shows nothing.
        if (!kind.text.File()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 10000));
        }
        // The user's own text takes its place; Undo brings it back, Redo the
        // user's text again.
        MainWindow* window = App()->vettoreFinestre[0];
        UndoableTextArea* field = window->MainFLD();
        QTest::keyClicks(field, QStringLiteral("typed"));
        EXPECT_TRUE(SessionWindows::Capture(*window).MainWDLastTextModified == "typed");
        ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
        EXPECT_EQ(field->TextLength(), 0);
        EXPECT_TRUE(SessionWindows::Capture(*window).MainWDLastTextModified == kind.text);
        ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditRedo")));
        EXPECT_TRUE(SessionWindows::Capture(*window).MainWDLastTextModified == "typed");
        ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
        EXPECT_TRUE(SessionWindows::Capture(*window).MainWDLastTextModified == kind.text);
    }
}

// A window still to be shown that something else brings up first (its
// Window-menu entry, the end of the iconized mode) has its text and its
// splitter when it shows, and keeps both: nothing typed there can take the
// place of its text.
TEST_F(Quit, AWindowBroughtUpBeforeItsTurnHasItsTextAtOnce)
{
    SavedSession s = FiveWindows();
    for (std::size_t i = 0; i < s.windows.size(); ++i)
        s.windows[i].MainWDSplitter = 640 + static_cast<std::int32_t>(i);
    SessionWindows::SetPauseBetweenWindows(300);
    SessionWindows::Restore(*App(), s);
    // Window 1 ("Sivlo 3" saved) is shown third, back to front.
    ASSERT_TRUE(QTest::qWaitFor([] { return App()->vettoreFinestre.size() >= 2; }, 10000));
    MainWindow* early = App()->vettoreFinestre[1];
    ASSERT_TRUE(SessionWindows::Restoring(*App()));
    ASSERT_FALSE(early->isVisible());
    EXPECT_EQ(early->MainFLD()->TextLength(), 0);
    early->show();
    EXPECT_EQ(early->MainFLD()->Text(), "text of Sivlo 3");
    EXPECT_EQ(early->theSplitter()->position(), 641);
    early->MainFLD()->ReplaceAsOneStep(0, 0, "typed ");
    SessionWindows::SetPauseBetweenWindows(0);
    ASSERT_TRUE(RestoreEnds());
    EXPECT_EQ(early->MainFLD()->Text(), "typed text of Sivlo 3");
    EXPECT_EQ(early->theSplitter()->position(), 641);
    EXPECT_TRUE(early->isVisible());
}
