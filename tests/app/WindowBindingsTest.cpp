#include "AppWindows.h"
#include "app/MainApp.h"
#include "about/AboutBox.h"
#include "about/AcknowledgementsWindow.h"
#include "about/LicenseWindow.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "editors/EditPresetsWD.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/QtTextConversion.h"
#include "menus/MainToolbar.h"
#include "menus/Menu.h"
#include "menus/MenuItem.h"
#include "menus/WindowMenu.h"
#include "panels/FindWindow.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "panels/core/StatsComputation.h"
#include "panels/core/StatsFormat.h"
#include "panels/core/WholeTextCount.h"
#include "prefs/PreferencesWD.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using AppWindows::Settle;

void CloseEverything()
{
    AppWindows::CloseAll();
}

// The figures the statistics window shows once its computations have
// reached it.
bool StatsShow(const char* words, const char* chars)
{
    return QTest::qWaitFor([&] {
        StatWD* stats = StatWD::Existing();
        if (!stats)
            return false;
        stats->WaitForComputations();
        QCoreApplication::processEvents();
        return stats->WordsCountTEXT->text() == QLatin1String(words) &&
               stats->CharsCountTEXT->text() == QLatin1String(chars);
    }, 20000);
}

class WindowBindings : public ::testing::Test
{
protected:
    void SetUp() override { CloseEverything(); }
    void TearDown() override { CloseEverything(); }

    MainWindow* New(const std::string& text = {})
    {
        App()->CreateNewDocument();
        MainWindow* window = App()->vettoreFinestre.back();
        // On the screen, as the user sees it before turning to another
        // window: its activation, asked for once it is there, is over.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        if (!text.empty()) {
            UndoableTextArea::WorkingUnderTheHood quiet(*window->MainFLD());
            window->MainFLD()->SetText(text);
        }
        return window;
    }
    static void Click(MainWindow* window, ToolButton* button)
    {
        emit window->Toolbar()->Action(window->Toolbar(), button);
    }
};

} // namespace

TEST_F(WindowBindings, StatisticsItemShowsTheFrontWindowsFiguresAndFollowsTyping)
{
    New("alpha beta");
    MainWindow* front = New("one two three");
    ASSERT_EQ(StatWD::Existing(), nullptr);
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    StatWD* stats = StatWD::Existing();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isVisible());
    EXPECT_TRUE(Globals::isStatVisible);
    EXPECT_EQ(stats->theMainField(), front->MainFLD());
    EXPECT_TRUE(StatsShow("3", "13"));

    // Typing restarts the window's 400 ms timer; the figures follow once it
    // has run.
    UndoableTextArea* field = front->MainFLD();
    field->SetSelStart(field->TextLength());
    field->setFocus();
    QTest::keyClicks(field, " four");
    EXPECT_TRUE(front->UpdateStatsTimer()->isActive());
    EXPECT_TRUE(StatsShow("4", "18"));

    // Closing the measured document clears the figures.
    front->close();
    Settle();
    ASSERT_EQ(StatWD::Existing(), stats);
    EXPECT_EQ(stats->theMainField(), nullptr);
    EXPECT_EQ(stats->WordsCountTEXT->text(), QStringLiteral("0"));
    EXPECT_EQ(stats->CharsCountTEXT->text(), QStringLiteral("0"));

    // The item again closes the window.
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    Settle();
    EXPECT_EQ(StatWD::Existing(), nullptr);
    EXPECT_FALSE(Globals::isStatVisible);
}

// Typing with the statistics open: the window hands the statistics an
// earlier UTF-8 of the text and the edits since, never a copy of the
// document's text, and the figures follow every edit (line ends, letters of
// every width, deletions at both ends), the words counted on the text the
// document reads back.
TEST_F(WindowBindings, StatisticsFollowEveryEditWithoutCopyingTheText)
{
    MainWindow* window = New("one two\r\nthree");
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    StatWD* stats = StatWD::Existing();
    ASSERT_NE(stats, nullptr);
    UndoableTextArea* field = window->MainFLD();
    ASSERT_EQ(stats->theMainField(), field);
    field->setFocus();
    const auto key = [field](int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
        QApplication::sendEvent(field, &release);
    };
    const auto type = [&](const QString& text) {
        for (const QChar c : text)
            key(Qt::Key_unknown, QString(c));
    };
    struct Step
    {
        const char* name;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"letters_at_the_end",
         [&] {
             field->SetSelStart(field->TextLength());
             type(QStringLiteral(" four"));
         }},
        {"return_puts_the_texts_own_crlf", [&] { key(Qt::Key_Return, QStringLiteral("\r")); }},
        {"accented_and_cjk_letters", [&] { type(QStringLiteral("caf\u00E9 \u65E5\u672C")); }},
        {"emoji_pasted", [&] { field->SetSelText("\xF0\x9F\x98\x80 five"); }},
        {"backspace_at_the_end", [&] { key(Qt::Key_Backspace); }},
        {"delete_at_the_start",
         [&] {
             field->SetSelStart(0);
             key(Qt::Key_Delete);
             key(Qt::Key_Delete);
         }},
        {"backspace_over_a_line_end",
         [&] {
             field->SetSelStart(9);
             key(Qt::Key_Backspace);
         }},
        {"letters_at_the_start", [&] { type(QStringLiteral("A ")); }},
        {"selection_typed_over",
         [&] {
             field->SetSelStart(2);
             field->SetSelLength(4);
             type(QStringLiteral("x"));
         }},
    };
    quint64 measured = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        const ExactTextDocument& exact = field->ExactText();
        const ExactTextDocument::Utf8Source source = exact.WholeTextSource();
        EXPECT_TRUE(source.raw.isEmpty()) << "no copy of the document's text";
        ASSERT_TRUE(source.edits.HasBase() || source.shared);
        // The text the last run made is where this one starts.
        if (source.edits.HasBase() && measured != 0) {
            EXPECT_EQ(source.edits.baseRevision, measured);
        }

        const std::string text = QStringToUtf8(exact.Text());
        const StatsComputation::TextFigures figures = *StatsComputation::Figures(text);
        const std::string words = StatsFormat::Count(figures.words);
        const std::string chars = StatsFormat::Count(figures.characters);
        const std::string lines = StatsFormat::Count(figures.lines);
        stats->UpdateStatsThreaded();
        EXPECT_TRUE(StatsShow(words.c_str(), chars.c_str()));
        EXPECT_EQ(stats->LinesCountTEXT->text().toStdString(), lines);
        measured = exact.Revision();
    }
}

// An undo that brings back the text before a whole-text change shows that
// text's figures with it: the statistics kept its count, so the window does
// not wait its 400 ms for them, and they are the figures of the text.
TEST_F(WindowBindings, AWholeTextChangeAndItsUndoAreCountedAtOnce)
{
    std::string prose, changed;
    for (int k = 0; prose.size() < WholeTextCount::kRecountFrom + 40000; ++k) {
        prose += "The cat and the dog " + std::to_string(k % 40) + ".\n";
        changed += "The big cat and the dog " + std::to_string(k % 40) + ".\n";
    }
    const std::int32_t levels = std::exchange(Globals::MainWDUndoLevels, 10);
    const auto restore = qScopeGuard([levels] { Globals::MainWDUndoLevels = levels; });
    MainWindow* window = New(prose);
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    StatWD* stats = StatWD::Existing();
    ASSERT_NE(stats, nullptr);
    const auto shows = [](const std::string& text) {
        const StatsComputation::TextFigures f = *StatsComputation::Figures(text);
        return StatsShow(StatsFormat::Count(f.words).c_str(), StatsFormat::Count(f.characters).c_str());
    };
    ASSERT_TRUE(shows(prose));
    UndoableTextArea* field = window->MainFLD();
    // As a filter puts its result in: one command, whose new text is
    // counted at once, not after the pause that typing waits for.
    std::uint64_t run = stats->Runner().CurrentRun(StatsRunner::Kind::WholeText);
    field->ReplaceAsOneStep(0, field->TextLength(), changed, nullptr, SelectAfter::TextStart);
    EXPECT_FALSE(window->UpdateStatsTimer()->isActive()) << "the count waits as for typing";
    EXPECT_GT(stats->Runner().CurrentRun(StatsRunner::Kind::WholeText), run);
    ASSERT_TRUE(shows(changed));
    run = stats->Runner().CurrentRun(StatsRunner::Kind::WholeText);

    ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
    ASSERT_EQ(field->Text(), prose);
    EXPECT_FALSE(window->UpdateStatsTimer()->isActive()) << "the figures are not waited for";
    EXPECT_GT(stats->Runner().CurrentRun(StatsRunner::Kind::WholeText), run);
    EXPECT_TRUE(shows(prose));

    // The redo too; typing afterwards waits for the pause as ever.
    ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditRedo")));
    EXPECT_FALSE(window->UpdateStatsTimer()->isActive());
    EXPECT_TRUE(shows(changed));
    field->SetSelStart(0);
    field->setFocus();
    QTest::keyClicks(field, "x");
    EXPECT_TRUE(window->UpdateStatsTimer()->isActive());
    EXPECT_TRUE(shows("x" + changed));
}

TEST_F(WindowBindings, ToolbarStatisticsButtonTogglesTheWindowOverItsOwnText)
{
    MainWindow* window = New("a b");
    Click(window, window->Toolbar()->Stats);
    ASSERT_NE(StatWD::Existing(), nullptr);
    EXPECT_EQ(StatWD::Existing()->theMainField(), window->MainFLD());
    EXPECT_TRUE(StatsShow("2", "3"));
    // Activating another document window measures its text.
    MainWindow* other = New("x y z w");
    other->Event_Activate();
    EXPECT_EQ(StatWD::Existing()->theMainField(), other->MainFLD());
    EXPECT_TRUE(StatsShow("4", "7"));
    Click(window, window->Toolbar()->Stats);
    Settle();
    EXPECT_EQ(StatWD::Existing(), nullptr);
}

TEST_F(WindowBindings, StatisticsWithoutADocumentShowZerosAndTypingWithoutItStartsNothing)
{
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    ASSERT_NE(StatWD::Existing(), nullptr);
    EXPECT_EQ(StatWD::Existing()->WordsCountTEXT->text(), QStringLiteral("0"));
    StatWD::Existing()->close();
    Settle();
    MainWindow* window = New();
    QTest::keyClicks(window->MainFLD(), "abc");
    EXPECT_FALSE(window->UpdateStatsTimer()->isActive());
    window->close();
    Settle();
    EXPECT_EQ(StatWD::Existing(), nullptr);  // a closing document never opens it
}

TEST_F(WindowBindings, IconizeHidesTheWindowsAndDeIconizeShowsThemAgain)
{
    // Each way in: the Window menu's item and the toolbar's button.
    for (const bool fromMenu : {true, false}) {
        MainWindow* first = New("one");
        MainWindow* second = New("two");
        ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
        StatWD* stats = StatWD::Existing();
        ASSERT_NE(stats, nullptr);
        if (fromMenu)
            ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowIconize")));
        else
            Click(second, second->Toolbar()->Iconize);
        EXPECT_TRUE(IconizeWD::IsOpen()) << fromMenu;
        EXPECT_TRUE(Globals::isIconized);
        EXPECT_FALSE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        EXPECT_FALSE(stats->isVisible());
        EXPECT_TRUE(Globals::isStatVisible);

        IconizeWD::deIconizeIfOpen();
        Settle();
        EXPECT_FALSE(IconizeWD::IsOpen());
        EXPECT_FALSE(Globals::isIconized);
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(second->isVisible());
        EXPECT_TRUE(stats->isVisible());
        CloseEverything();
    }
}

TEST_F(WindowBindings, FindAndReplaceGoesWithTheDocumentsAndNeverChangesAHiddenOne)
{
    // Hidden by the iconized mode, or not shown (as a session window whose
    // title the saved order does not name): Find & Replace reaches neither
    // text, whatever button is pressed, and the user hears it.
    int beeps = 0;
    FindWindow::hooks().beep = [&] { ++beeps; };
    for (const bool iconized : {true, false}) {
        SCOPED_TRACE(iconized ? "iconized" : "hidden");
        beeps = 0;
        MainWindow* window = New("one two one");
        ASSERT_TRUE(window->MenuHandler(QStringLiteral("MenuEditFindPanel")));
        FindWindow* find = FindWindow::Existing();
        ASSERT_NE(find, nullptr);
        find->FindFLD->SetText("one");
        find->ReplaceWithFLD->SetText("1");
        if (iconized)
            ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowIconize")));
        else
            window->hide();
        Settle();
        ASSERT_FALSE(window->isVisible());
        EXPECT_EQ(find->isVisible(), !iconized) << "the panel hides with the documents in the iconized mode";
        for (QPushButton* button : {find->ReplaceAllBTN, find->ReplaceBTN, find->ReplaceFindBTN})
            button->click();
        EXPECT_EQ(window->MainFLD()->Text(), "one two one");
        EXPECT_EQ(beeps, 3);

        if (iconized)
            IconizeWD::deIconizeIfOpen();
        else
            window->show();
        Settle();
        EXPECT_TRUE(find->isVisible()) << "the panel is back with the documents";
        EXPECT_EQ(FindWindow::Existing(), find);
        find->ReplaceAllBTN->click();
        EXPECT_EQ(window->MainFLD()->Text(), "1 two 1");
        CloseEverything();
    }
    FindWindow::hooks() = FindWindow::DefaultHooks();
}

TEST_F(WindowBindings, TheDropWindowOpensTextsAndFilesInNewDocuments)
{
    New();
    const std::int32_t levels = Globals::MainWDUndoLevels;
    Globals::MainWDUndoLevels = 10;
    IconizeWD::hooks().openTextInNewDocument("dropped text");
    MainWindow* fromText = App()->vettoreFinestre.back();
    EXPECT_EQ(fromText->MainFLD()->Text(), "dropped text");
    EXPECT_TRUE(fromText->MainFLD()->History().CanUndo());  // one undoable insertion
    EXPECT_TRUE(fromText->MainFLD()->MenuHandler(QStringLiteral("MenuEditUndo")));
    EXPECT_EQ(fromText->MainFLD()->Text(), "");

    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        std::string text;
    } files[] = {
        {"utf8", QByteArray("caf\xC3\xA9\n"), "caf\xC3\xA9\n"},
        {"utf16_bom", QByteArray("\xFF\xFE" "h\0i\0", 6), "hi"},
        // A legacy file keeps its accented letters: not UTF-8, so Windows Latin 1.
        {"latin1_file_keeps_its_letters", QByteArray("caf\xE9"), "caf\xC3\xA9"},
        {"empty", QByteArray(), ""},
    };
    for (const auto& row : files) {
        const QString path = dir.filePath(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        const std::size_t before = App()->vettoreFinestre.size();
        IconizeWD::hooks().openFileInNewDocument(path);
        ASSERT_EQ(App()->vettoreFinestre.size(), before + 1) << row.name;
        MainWindow* opened = App()->vettoreFinestre.back();
        EXPECT_EQ(opened->MainFLD()->Text(), row.text) << row.name;
        EXPECT_FALSE(opened->MainFLD()->History().CanUndo()) << row.name;
    }
    Globals::MainWDUndoLevels = levels;
}

TEST_F(WindowBindings, FixClipboardCleansTheClipboardAndLeavesTheDocument)
{
    MainWindow* window = New("the  document  ");
    const std::string dirty = "  two  spaces\xC2\xA0here  ";
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(Utf8ToQString(dirty));
    SpecialTFFixAll fixAll;
    const std::string expected = IconizeWD::FixText(fixAll, dirty);
    ASSERT_NE(expected, dirty);
    Click(window, window->Toolbar()->CleanClipboard);
    EXPECT_EQ(QStringToUtf8(clipboard->text()), expected);
    EXPECT_EQ(window->MainFLD()->Text(), "the  document  ");
    // Without text on the clipboard: nothing.
    clipboard->clear();
    Click(window, window->Toolbar()->CleanClipboard);
    EXPECT_TRUE(clipboard->text().isEmpty());
}

TEST_F(WindowBindings, EachHelpItemOpensItsWindow)
{
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("AppleAboutSivlo")));
    AboutBox* about = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<AboutBox*>(w); box && box->isVisible())
            about = box;
    ASSERT_NE(about, nullptr);
    about->close();

    // The viewers are modal: the check runs inside their event loop.
    const struct {
        const char* item;
        std::function<bool(QWidget*)> isIt;
    } viewers[] = {
        {"MenuHelpLicense", [](QWidget* w) { return qobject_cast<LicenseWindow*>(w) != nullptr; }},
        {"MenuHelpAcknowledgements", [](QWidget* w) { return qobject_cast<AcknowledgementsWindow*>(w) != nullptr; }},
    };
    for (const auto& row : viewers) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            seen = modal && row.isIt(modal) && modal->isVisible();
            if (modal)
                modal->close();
        });
        ASSERT_TRUE(App()->MenuHandler(QString::fromLatin1(row.item)));
        EXPECT_TRUE(seen) << row.item;
    }
}

// The Help menu's web pages, each at its address in the browser, from the
// menu items as the user chooses them.
TEST_F(WindowBindings, TheHelpMenusWebPagesOpenInTheBrowser)
{
    New();
    std::vector<QString> opened;
    App()->OpenUrl = [&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    };
    for (const char* name : {"MenuHelpOnlineManual", "MenuHelpOnlineSupport", "MenuHelpVisitKorvia",
                             "MenuHelpVisitKorviaStore"}) {
        MenuItem* item = Menu::Shared()->Lookup(QString::fromLatin1(name));
        ASSERT_TRUE(item && item->SharedAction()) << name;
        Menu::Shared()->UpdateEnabling();
        item->SharedAction()->trigger();  // as a click does: nothing while disabled
    }
    App()->OpenUrl = nullptr;
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://www.korvia.com/help/sivlo/"),
                                            QStringLiteral("https://www.korvia.com/support/"),
                                            QStringLiteral("https://www.korvia.com/"),
                                            QStringLiteral("https://www.korvia.com/store/")}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Where no browser can be started, an alert says so and shows the address
// in a label from which it can be selected and copied.
TEST_F(WindowBindings, WithoutABrowserTheAlertShowsTheAddressToCopy)
{
    MainWindow* window = New();
    ASSERT_TRUE(AppWindows::Activate(window));
    App()->OpenUrl = [](const QUrl&) { return false; };
    struct
    {
        bool shown = false;
        bool overTheWindow = false;
        QString selected;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.shown = box->isVisible() && box->text().startsWith(Utf8ToQString(Locales::kNoWebBrowserMESSAGE()));
        seen.overTheWindow = box->parentWidget() == window;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().contains(QStringLiteral("https://www.korvia.com/support/")))
                continue;
            if (label->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) {
                label->setSelection(0, int(label->text().size()));
                seen.selected = label->selectedText();
            }
        }
        box->reject();
    });
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuHelpOnlineSupport")));
    App()->OpenUrl = nullptr;
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.overTheWindow);
    EXPECT_TRUE(seen.selected.endsWith(QStringLiteral("https://www.korvia.com/support/")))
        << seen.selected.toStdString();
}

TEST_F(WindowBindings, EditInTheDocumentsPresetsListOpensThePresetListWindow)
{
    MainWindow* window = New();
    std::vector<int> shown;
    const auto previous = EditPresetsWD::SetShowModal([&](QDialog& dialog) {
        if (auto* list = dynamic_cast<EditPresetsWD*>(&dialog)) {
            shown.push_back(list->PresetsLIST->count());
            list->DoneBTN->click();
        }
    });
    const QString edit = Utf8ToQString(Locales::kMainWDPresetsEditPresetsTEXT());
    int clicked = 0;
    // A copy: the list may be rebuilt by what a click opens.
    const auto sections = window->PresetsFilterSelector()->getSections();
    for (const auto& section : sections) {
        for (const auto& element : std::vector(section->getElements())) {
            if (element->getText() == edit) {
                element->clicked(1, 1, window->PresetsFilterSelector());
                ++clicked;
            }
        }
    }
    EditPresetsWD::SetShowModal(previous);
    EXPECT_EQ(clicked, 2);  // command presets and replace presets
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(WindowBindings, QuittingClosesTheStatisticsAndDropWindows)
{
    New("some words here");
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    QPointer<StatWD> stats = StatWD::Existing();
    ASSERT_TRUE(stats);
    stats->UpdateStatsThreaded();  // a run under way when the program quits
    IconizeWD::Iconize();
    ASSERT_TRUE(IconizeWD::IsOpen());
    App()->CloseSecondaryWindows();
    Settle();
    EXPECT_TRUE(stats.isNull());
    EXPECT_FALSE(IconizeWD::IsOpen());
    EXPECT_FALSE(Globals::isIconized);
    // With neither open it does nothing.
    App()->CloseSecondaryWindows();
}

TEST_F(WindowBindings, ChoosingADocumentInTheWindowMenuEndsTheIconizedMode)
{
    MainWindow* window = New();
    ASSERT_TRUE(window->myMenu);
    const int index = window->myMenu->Index();
    IconizeWD::Iconize();
    ASSERT_FALSE(window->isVisible());
    EXPECT_TRUE(App()->MenuIndexHandler(QStringLiteral("MenuWindowSV"), index));
    Settle();
    EXPECT_FALSE(IconizeWD::IsOpen());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowBindings, TheStatisticsWindowAndAboutBoxNeverKeepTheProgramRunning)
{
    // Closing the last document window quits (main binds the signal), also
    // while the statistics window and the About box are on screen.
    MainWindow* window = New("text");
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    ASSERT_TRUE(StatWD::Existing() && StatWD::Existing()->isVisible());
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("AppleAboutSivlo")));
    QPointer<AboutBox> about = AboutBox::Shared();
    ASSERT_TRUE(about->isVisible());
    int lastClosed = 0;
    const QMetaObject::Connection counting =
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastClosed; });
    // The signal comes only from inside the application's event loop.
    QTimer::singleShot(0, window, [window] { window->close(); });
    QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QObject::disconnect(counting);
    EXPECT_EQ(lastClosed, 1);
    if (about)
        about->close();
}

// Undo levels lowered in the Preferences window hold every open window's
// history from its next change on, whatever kind of step that is: a filter
// press (a change of the text) as much as typing.
TEST_F(WindowBindings, LoweredUndoLevelsHoldEveryOpenHistoryFromItsNextChange)
{
    const std::int32_t levels = std::exchange(Globals::MainWDUndoLevels, 40);
    const auto restore = qScopeGuard([levels] { Globals::MainWDUndoLevels = levels; });
    // A press on a filter of the window's list, as the user makes it.
    const auto press = [](MainWindow* window, const char* name) {
        FilterSelector* list = window->CommandsFilterSelector();
        for (const auto& section : list->getSections())
            for (const auto& element : section->getElements())
                if (element->getText() == QLatin1String(name)) {
                    const int y = element->getLastY() + element->getHeight() / 2;
                    list->MouseMove(12, y);
                    list->MouseDown(12, y);
                    list->MouseUp(12, y);
                    return;
                }
        ADD_FAILURE() << "no filter " << name;
    };
    // Each press sorts the other way, so that each changes the text.
    std::map<MainWindow*, int> pressed;
    // In the window in front, as the user clicks it before pressing.
    const auto steps = [&](MainWindow* window, int count) {
        ASSERT_TRUE(AppWindows::Activate(window));
        for (int i = 0; i < count; ++i)
            press(window, pressed[window]++ % 2 ? "Sort lines ascending" : "Sort lines descending");
    };
    // How many times Undo can be chosen, each one undoing.
    const auto undos = [](MainWindow* window) {
        int count = 0;
        while (window->MainFLD()->History().CanUndo() && count < 100) {
            const std::string before = window->MainFLD()->Text();
            window->MainFLD()->MenuHandler(QStringLiteral("MenuEditUndo"));
            if (window->MainFLD()->Text() == before)
                break;
            ++count;
        }
        return count;
    };
    MainWindow* first = New("b\na\nc\n");
    MainWindow* second = New("b\na\nc\n");
    first->MainFLD()->resetUndoActions();
    second->MainFLD()->resetUndoActions();
    steps(first, 11);
    steps(second, 11);
    ASSERT_EQ(first->MainFLD()->History().Actions().size(), 11u);
    ASSERT_EQ(second->MainFLD()->History().Actions().size(), 11u);

    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuPreferences")));
    PreferencesWD* preferences = PreferencesWD::Existing();
    ASSERT_NE(preferences, nullptr);
    preferences->UndoLevelsFLD()->setText(QStringLiteral("2"));
    preferences->close();
    Settle();
    ASSERT_EQ(PreferencesWD::Existing(), nullptr);
    EXPECT_EQ(Globals::MainWDUndoLevels, 2);

    steps(first, 3);
    steps(second, 1);
    EXPECT_EQ(undos(first), 2) << "three filter presses after the change";
    EXPECT_EQ(undos(second), 2) << "one filter press after the change";
}
