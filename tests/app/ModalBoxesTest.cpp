// The program's modal boxes, each shown on its own path in the running
// program: the box takes keys (it stands over a top-level window that stays
// enabled, or over none), and Return or Escape closes it. A box over a
// control would be disabled with that control: a document window disables
// its lists while it is inactive, which it is as soon as its box takes the
// focus, and the program would then wait on a box that nothing can close.
#include "AppWindows.h"
#include "WaitLimits.h"
#include "app/MainApp.h"
#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "controls/FilterSelector.h"
#include "controls/PlainMessage.h"
#include "controls/SelectAllTextArea.h"
#include "document/MainWindow.h"
#include "panels/FindWindow.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using AppWindows::Activate;
using AppWindows::Settle;

bool FailingWriter(const std::filesystem::path&, std::string_view, std::string& error)
{
    error = "Permission denied";
    return false;
}

// What the box looked like while it was up, and whether the key closed it.
struct Seen
{
    bool shown = false;
    bool enabled = false;
    bool parentHolds = false;
    bool closedByKey = false;
};

// Runs `show`, which puts up a modal box and returns once it is closed;
// meanwhile the box is looked at and sent `key`. A box that the key does not
// close is rejected after a while, so that the test goes on.
Seen ShowAndAnswer(const std::function<void()>& show, Qt::Key key)
{
    Seen seen;
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        if (!QTest::qWaitFor([&] {
                box = QApplication::activeModalWidget();
                return box && box->isVisible();
            }, kSettleTimeoutMs))
            return;
        seen.shown = true;
        // Active, so the window behind it no longer is, and its keys go to
        // one of its controls.
        (void)QTest::qWaitFor([&] {
            const QWidget* focus = QApplication::focusWidget();
            return box->isActiveWindow() && focus && focus->window() == box;
        }, kSettleTimeoutMs);
        seen.enabled = box->isEnabled();
        const QWidget* parent = box->parentWidget();
        seen.parentHolds = !parent || (parent->isWindow() && parent->isVisible() && parent->isEnabled());
        QPointer<QWidget> watched(box);
        QTest::keyClick(static_cast<QWidget*>(nullptr), key);
        seen.closedByKey = QTest::qWaitFor([&] { return !watched || !watched->isVisible(); }, kSettleTimeoutMs);
        if (watched && watched->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(watched.data()))
                dialog->reject();
            else
                watched->close();
        }
    });
    show();
    Settle();
    return seen;
}

// A modal window the program keeps and shows again (the licence window is
// one), with a count of what listens for its end.
class ReusedWindow : public QDialog
{
public:
    using QDialog::QDialog;
    int DestroyedListeners() const { return receivers(SIGNAL(destroyed(QObject*))); }
};

class ModalBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppWindows::CloseAll();
        App()->CreateNewDocument();
        window = App()->vettoreFinestre.back();
        ASSERT_TRUE(Activate(window));
    }
    void TearDown() override
    {
        App()->ChooseFileToOpen = nullptr;
        CFPreferencesMBS::ResetShared();
        App()->prefSV = &CFPreferencesMBS::Shared();
        AppWindows::CloseAll();
    }

    QPointer<MainWindow> window;
};

} // namespace

TEST_F(ModalBoxes, EachTakesKeysAndClosesWithReturnOrEscape)
{
    struct Row
    {
        const char* name;
        Qt::Key key;
        // The situation, then what puts the box up.
        std::function<void(MainWindow* window)> prepare;
        std::function<void(MainWindow* window)> show;
    };
    const auto nothing = [](MainWindow*) {};
    const Row rows[] = {
        // The presets' form of message, over a list of the document window.
        {"plain_message_over_a_document_list", Qt::Key_Return, nothing,
         [](MainWindow* window) { ShowPlainMessage(window->CommandsFilterSelector(), QStringLiteral("Note.")); }},
        {"plain_message_over_the_other_document_list", Qt::Key_Escape, nothing,
         [](MainWindow* window) { ShowPlainMessage(window->PresetsFilterSelector(), QStringLiteral("Note.")); }},
        // The application's alert, with the statistics window in front.
        {"updates_alert_over_the_statistics_window", Qt::Key_Return,
         [](MainWindow*) {
             ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
             ASSERT_TRUE(Activate(StatWD::Existing()));
         },
         [](MainWindow*) { App()->MenuHandler(QStringLiteral("MenuFileCheckUpdates")); }},
        {"invalid_pattern_of_the_find_panel", Qt::Key_Escape,
         [](MainWindow* window) {
             ASSERT_TRUE(window->MenuHandler(QStringLiteral("MenuEditFindPanel")));
             FindWindow* find = FindWindow::Existing();
             ASSERT_NE(find, nullptr);
             find->FindFLD->SetText("(");
             find->RegularExpressionsCHK->setChecked(true);
             ASSERT_TRUE(Activate(find));
         },
         [](MainWindow*) { FindWindow::Existing()->ReplaceAllBTN->click(); }},
        {"invalid_pattern_of_quick_replace", Qt::Key_Return,
         [](MainWindow* window) {
             window->QuickReplace().ChangeFromFLD(0)->SetText("(");
             window->QuickReplace().RegExpCHECK(0)->setChecked(true);
         },
         [](MainWindow* window) { window->QuickReplace().ChangeApplyBTN_Action(0); }},
        {"open_dialog", Qt::Key_Escape, nothing,
         [](MainWindow*) { App()->MenuHandler(QStringLiteral("MenuFileOpen")); }},
        {"quit_question_after_a_failed_save", Qt::Key_Escape,
         [](MainWindow*) { App()->prefSV->SetWriter(FailingWriter); },
         [](MainWindow*) { EXPECT_FALSE(App()->DoQuit(MainApp::QuitCause::User)) << "Escape stays"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!window) {
            App()->CreateNewDocument();
            window = App()->vettoreFinestre.back();
        }
        ASSERT_TRUE(Activate(window));
        row.prepare(window);
        const Seen seen = ShowAndAnswer([&] { row.show(window); }, row.key);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.enabled);
        EXPECT_TRUE(seen.parentHolds);
        EXPECT_TRUE(seen.closedByKey);
        // The document window answers again once the box has gone.
        ASSERT_TRUE(Activate(window));
        EXPECT_TRUE(window->CommandsFilterSelector()->isEnabled());
        CFPreferencesMBS::ResetShared();
        App()->prefSV = &CFPreferencesMBS::Shared();
        if (StatWD* stats = StatWD::Existing())
            stats->close();
        if (FindWindow* find = FindWindow::Existing())
            find->close();
        Settle();
    }
}

// Each showing of a modal window that is kept leaves nothing behind: the
// window is watched once, however often it opens.
TEST_F(ModalBoxes, AModalWindowShownAgainIsWatchedOnce)
{
    ReusedWindow reused(window);
    reused.setWindowModality(Qt::WindowModal);
    const auto openAndClose = [&] {
        ASSERT_TRUE(Activate(window));
        QTimer::singleShot(0, &reused, [&] { reused.accept(); });
        reused.exec();
        Settle();
    };
    openAndClose();
    const int once = reused.DestroyedListeners();
    for (int i = 0; i < 3; ++i)
        openAndClose();
    EXPECT_EQ(reused.DestroyedListeners(), once);
}
