// Replace All (from the Find & Replace panel) and quick replace's Apply in a
// real document window, with work long enough to bring up the progress
// window: it comes with its Cancel, Cancel leaves the text byte for byte as
// it was, a run that ends is one undo step, and a pattern that runs out of
// its budget is told as too complex, never as a syntax error.

#include "DocumentWindowFixture.h"

#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "controls/ProgressWork.h"
#include "controls/SelectAllTextArea.h"
#include "document/QuickReplacePanel.h"
#include "panels/FindWindow.h"
#include "texts/Locales.h"
#include "WaitLimits.h"

#include <QCheckBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

// What the progress window showed while it was up.
struct ProgressSeen
{
    bool shown = false;
    bool modalToAll = false;
    QString title;
    QString cancel;
};

// Runs `start`, which returns once the replace has ended; meanwhile waits
// for the progress window and, with `cancel`, clicks its Cancel button;
// `meanwhile` runs while the window is up, before any click.
ProgressSeen RunWatching(const std::function<void()>& start, bool cancel,
                         const std::function<void()>& meanwhile = {})
{
    ProgressSeen seen;
    // Its own timer, gone with this call: when no window came, nothing
    // looks for one later.
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QProgressDialog* window = nullptr;
        if (!QTest::qWaitFor([&] {
                window = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                return window && window->isVisible();
            }, kSettleTimeoutMs))
            return;
        seen.shown = true;
        seen.modalToAll = window->windowModality() == Qt::ApplicationModal;
        seen.title = window->windowTitle();
        QPushButton* button = window->findChild<QPushButton*>();
        if (button)
            seen.cancel = button->text();
        if (meanwhile)
            meanwhile();
        if (cancel && button)
            QTest::mouseClick(button, Qt::LeftButton);
    });
    look.start(0);
    start();
    return seen;
}

// Lines of a hundred "a" and "bc": the pattern (a|aa)*c tries every way to
// split each run before it fails at the "b", far more than any budget
// allows. (Without a "c" in the text the matcher would know at once that
// nothing matches.)
std::string RunsOfA(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 103);
    while (text.size() < bytes)
        text.append(100, 'a').append("bc\n");
    return text;
}

constexpr const char* kCostly = "(a|aa)*c";

// Lines of seven "a" and "bc": kCostly takes about half its budget over
// them, and replaces every "c".
std::string RunsOfSeven(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 10);
    while (text.size() < bytes)
        text.append(7, 'a').append("bc\n");
    return text;
}

class ReplaceProgress : public DocumentWindowFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        savedFindHooks = FindWindow::hooks();
        FindWindow::hooks().alert = [this](QWidget*, const std::string& message, const std::string&) {
            findAlerts.push_back(message);
        };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        ProgressWork::quietWait = ProgressWork::kQuietWait;
        if (FindWindow* find = FindWindow::Existing())
            find->close();
        FindWindow::hooks() = savedFindHooks;
        DocumentWindowFixture::TearDown();
    }

    void SetText(const std::string& text)
    {
        field->SetText(text);
        field->resetUndoActions();
    }

    // Replace All of the Find & Replace panel over the whole text.
    void ReplaceAll(const char* find, const char* replacement, bool regEx)
    {
        FindWindow* panel = FindWindow::Shared();
        panel->FindFLD->SetText(find);
        panel->ReplaceWithFLD->SetText(replacement);
        panel->RegularExpressionsCHK->setChecked(regEx);
        panel->IgnoreCaseCHK->setChecked(true);
        panel->EntireTextRADIO->setChecked(true);
        panel->ReplaceAllBTN->click();
    }

    // The first quick replace group's Apply.
    void Apply(const char* find, const char* replacement, bool regEx)
    {
        QuickReplacePanel& quick = window->QuickReplace();
        quick.ChangeFromFLD(0)->SetText(find);
        quick.ChangeToFLD(0)->SetText(replacement);
        quick.RegExpCHECK(0)->setChecked(regEx);
        quick.MatchCaseCHECK(0)->setChecked(true);  // captioned "Ignore case"
        quick.ChangeApplyBTN_Action(0);
    }

    // Both ways in, by name.
    struct Way
    {
        const char* name;
        void (ReplaceProgress::*run)(const char*, const char*, bool);
    };
    static constexpr Way kWays[] = {{"replace_all", &ReplaceProgress::ReplaceAll},
                                    {"quick_replace", &ReplaceProgress::Apply}};

    // Every alert of both kinds, in order.
    std::vector<std::string> AllAlerts() const
    {
        std::vector<std::string> all = findAlerts;
        all.insert(all.end(), alerts.begin(), alerts.end());
        return all;
    }

    FindWindow::Hooks savedFindHooks;
    std::vector<std::string> findAlerts;
};

// A costly pattern over 4 MB: each way in shows the progress window, modal
// to the whole program, with a Cancel button; Cancel ends the run at once
// and leaves the text byte for byte as it was, with nothing to undo and no
// alert.
TEST_F(ReplaceProgress, CancelLeavesTheTextAsItWas)
{
    const std::string text = RunsOfA(4'000'000);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        SetText(text);
        findAlerts.clear();
        alerts.clear();
        const ProgressSeen seen = RunWatching([&] { (this->*way.run)(kCostly, "x", true); }, true);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.modalToAll);
        EXPECT_EQ(seen.title, QString::fromStdString(Locales::kMainWDReplaceProgressTITLE()));
        EXPECT_EQ(seen.cancel, QString::fromStdString(Locales::kMainWDReplaceProgressCancelBTN()));
        EXPECT_TRUE(*field->SharedText() == text) << "the text changed";
        EXPECT_TRUE(field->History().Actions().empty());
        EXPECT_TRUE(AllAlerts().empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A run that ends goes in as one undo step, which an undo takes back whole.
// With no quiet wait the progress window comes up for it, unless the run
// was over before the window could (the window itself is
// ProgressWorkTest's).
TEST_F(ReplaceProgress, ARunThatEndsIsOneUndoStep)
{
    ProgressWork::quietWait = std::chrono::milliseconds(0);
    std::string text;
    for (int i = 0; i < 20'000; ++i)
        text += "One line, \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.\r\n";
    std::string expected = text;
    for (std::size_t at = expected.find("One"); at != std::string::npos; at = expected.find("One", at))
        expected.replace(at, 3, "1");
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        SetText(text);
        RunWatching([&] { (this->*way.run)("one", "1", false); }, false);
        EXPECT_TRUE(*field->SharedText() == expected) << "not replaced";
        EXPECT_EQ(field->History().Actions().size(), 1u);
        field->MenuHandler(QStringLiteral("MenuEditUndo"));
        EXPECT_TRUE(*field->SharedText() == text) << "the undo did not bring the text back";
        EXPECT_TRUE(AllAlerts().empty());
    }
}

// A text put in from outside while the progress window is up (the text
// event, as the bus brings it) stays, and the result, made from the text
// before it, is left out with an alert that says so: one undo step, the
// outside text's, takes the text back to what it was.
TEST_F(ReplaceProgress, AnOutsideTextMeanwhileIsKeptAndTold)
{
    ProgressWork::quietWait = std::chrono::milliseconds(0);
    const std::string text = RunsOfSeven(1'000'000);
    const std::string outside = "From outside \xC3\xA9 \xF0\x9F\x98\x80\n";
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        SetText(text);
        findAlerts.clear();
        alerts.clear();
        const ProgressSeen seen = RunWatching([&] { (this->*way.run)(kCostly, "", true); }, false,
                                              [&] { EXPECT_TRUE(window->placeText(outside, false)); });
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(*field->SharedText() == outside) << "the outside text was not kept";
        EXPECT_EQ(AllAlerts(), std::vector<std::string>{Locales::kMainWDReplaceTextChangedMESSAGE()});
        EXPECT_EQ(field->History().Actions().size(), 1u);
        field->MenuHandler(QStringLiteral("MenuEditUndo"));
        EXPECT_TRUE(*field->SharedText() == text) << "the undo did not bring the text back";
    }
}

// A valid pattern that runs out of its budget gets the alert that it is too
// complex for this text; one that does not compile, and one with \C, the
// invalid-pattern alert. The text stays as it was every time.
TEST_F(ReplaceProgress, TooComplexIsNotInvalid)
{
    struct Row
    {
        const char* name;
        std::string text;
        const char* find;
        std::string alert;
    };
    const Row rows[] = {
        {"costly_pattern", RunsOfA(200'000), kCostly, Locales::kMainWDRegExTooComplexMESSAGE()},
        {"syntax_error", "abc", "(", Locales::kMainWDInvalidRegExPatternMESSAGE()},
        {"byte_escape", "\xC3\xA9 caf\xC3\xA9", "\\C", Locales::kMainWDInvalidRegExPatternMESSAGE()},
    };
    for (const Way& way : kWays) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(way.name) + " " + row.name);
            SetText(row.text);
            findAlerts.clear();
            alerts.clear();
            (this->*way.run)(row.find, "X", true);
            EXPECT_EQ(AllAlerts(), std::vector<std::string>{row.alert});
            EXPECT_TRUE(*field->SharedText() == row.text) << "the text changed";
            EXPECT_TRUE(field->History().Actions().empty());
        }
    }
}

} // namespace
