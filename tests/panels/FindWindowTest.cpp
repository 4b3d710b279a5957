/*
 * Drives the find and replace panel's own widgets against a fake target that logs each request
 * made of it. The fixture points the panel's target provider and its beep and alert hooks at its
 * own members, so a test presses a control and then compares the log, the beep count or the alert
 * texts. What the target holds is read when the panel opens, so a test fills in the target, the
 * outcome or the saved place before it calls Shared(). There is one panel at a time, kept in
 * static state, and each test must leave it closed and the provider and hooks reset for the next.
 */
#include "panels/FindWindow.h"

#include "controls/AccKeyActionStaticText.h"
#include "controls/CmdEnterAwareDefaultPushButton.h"
#include "controls/EditMenuSupport.h"
#include "controls/SelectAllTextArea.h"
#include "prefs/core/GlobalsSettings.h"
#include "WaitLimits.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Stands in for the document window: records what the panel asks of it.
class RecordingTarget : public FindWindow::Target
{
public:
    // With no search set, the panel opens with empty fields and its default options.
    std::optional<FindFields> CurrentSearch() const override { return search; }
    void checkInitedSearch(const FindFields& fields) override
    {
        calls.push_back("check");
        // "init" is logged only when the fields differ from the search held, so the log tells a
        // new search from a repeated one. Pressing Replace twice on the same fields gives check,
        // init, replace and then check, replace.
        if (!search || *search != fields) {
            search = fields;
            calls.push_back("init");
        }
    }
    void findNext(bool forward) override { calls.push_back(forward ? "next" : "previous"); }
    void replaceOne() override { calls.push_back("replace"); }
    QuickReplace::Outcome ReplaceAll(bool selectionOnly) override
    {
        calls.push_back(selectionOnly ? "all:selection" : "all:text");
        return outcome;
    }

    // Works both ways: set before opening, it is what the panel shows; after a press, it is what
    // the panel handed over.
    std::optional<FindFields> search;
    std::vector<std::string> calls;
    // What the next Replace All reports back; tests set it to choose the alert.
    QuickReplace::Outcome outcome = QuickReplace::Outcome::Replaced;
};

class FindWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static values that outlive a test. Moving the panel writes to them, so each test starts
        // again from a known place.
        Globals::FindWDLeft = 50;
        Globals::FindWDTop = 100;
        // hasTarget is read at each call, so a test can take the target away while the panel is
        // open.
        FindWindow::TargetProvider() = [this] { return hasTarget ? &target : nullptr; };
        FindWindow::hooks().beep = [this] { ++beeps; };
        // Message and explanation are joined by " / ", so one string comparison covers both.
        FindWindow::hooks().alert = [this](QWidget*, const std::string& message, const std::string& explanation) {
            alerts.push_back(message + " / " + explanation);
        };
    }
    void TearDown() override
    {
        // A test may have closed the panel already, in which case there is nothing to close here.
        if (FindWindow* w = FindWindow::Existing()) w->close();
        // A deferred delete normally waits for an event loop, and none runs here. Sending these
        // events by hand destroys the closed panel before its target and hooks go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The provider and hooks capture this fixture and would point at a dead object in the next
        // test.
        FindWindow::TargetProvider() = nullptr;
        FindWindow::hooks() = FindWindow::DefaultHooks();
    }

    RecordingTarget target;
    bool hasTarget = true;
    int beeps = 0;
    std::vector<std::string> alerts;
};

TEST_F(FindWindowTest, OpensWithItsControls)
{
    FindWindow* w = FindWindow::Shared();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(FindWindow::Shared(), w);
    EXPECT_EQ(w->windowTitle(), "Find & Replace");
    EXPECT_EQ(w->size(), QSize(658, 248));
    EXPECT_EQ(w->StaticText1->text(), "Find:");
    EXPECT_EQ(w->text->text(), "Replace with:");
    EXPECT_EQ(w->EntireTextRADIO->text(), "Entire Text");
    EXPECT_EQ(w->SelectionRADIO->text(), "Selection");
    EXPECT_EQ(w->IgnoreCaseCHK->text(), "Ignore case");
    EXPECT_EQ(w->RegularExpressionsCHK->text(), "Regular expressions");
    EXPECT_EQ(w->WholeWordsOnlyCHECK->text(), "Find whole words only");
    EXPECT_EQ(w->ReplaceAllBTN->text(), "Replace All");
    EXPECT_EQ(w->ReplaceBTN->text(), "Replace");
    EXPECT_EQ(w->ReplaceFindBTN->text(), "Replace && Find");  // shown as one "&"
    // The index runs against the reading order: 1 is Previous and 0 is Next, here and in the tests
    // below.
    EXPECT_EQ(w->FindBTN(1)->text(), "Previous");
    EXPECT_EQ(w->FindBTN(0)->text(), "Next");
    EXPECT_TRUE(w->FindBTN(0)->isDefault());

    // The fields and the Next button share a right edge: 132 + 506 and 543 + 95 both give 638,
    // which leaves 20 of the 658 wide panel.
    EXPECT_EQ(w->FindFLD->geometry(), QRect(132, 13, 506, 46));
    EXPECT_EQ(w->ReplaceWithFLD->geometry(), QRect(132, 68, 506, 46));
    EXPECT_EQ(w->WholeWordsOnlyCHECK->geometry(), QRect(132, 130, 247, 20));
    EXPECT_EQ(w->FindBTN(0)->geometry(), QRect(543, 208, 95, 20));

    // A target without a search: empty fields and the first-run options.
    EXPECT_EQ(w->Fields(), FindFields{});
    EXPECT_TRUE(w->IgnoreCaseCHK->isChecked());
    EXPECT_TRUE(w->EntireTextRADIO->isChecked());
    EXPECT_FALSE(w->SelectionScope());
    EXPECT_TRUE(w->WholeWordsOnlyCHECK->isEnabled());
}

TEST_F(FindWindowTest, TabOrder)
{
    FindWindow* w = FindWindow::Shared();
    // As the panel reads: the fields, the options' column and the scope's,
    // top to bottom, the buttons from the left, and round to the find field.
    const std::vector<QWidget*> order = {w->FindFLD,         w->ReplaceWithFLD, w->WholeWordsOnlyCHECK,
                                         w->IgnoreCaseCHK,   w->RegularExpressionsCHK, w->EntireTextRADIO,
                                         w->SelectionRADIO,  w->ReplaceAllBTN,  w->ReplaceBTN,
                                         w->ReplaceFindBTN,  w->FindBTN(1),     w->FindBTN(0), w->FindFLD};
    // The focus chain also holds the fields' own parts (viewport, scroll
    // bars): the next of the listed controls is the one Tab reaches.
    auto nextListed = [&](QWidget* from) {
        // The focus chain is a ring, so the walk ends when it is back at its start. Returning the
        // start itself then makes the comparison below fail instead of looping forever.
        for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
            if (std::find(order.begin(), order.end(), w) != order.end()) return w;
        return from;
    };
    // The find field stands at both ends of the list, so the last of the 12 pairs checks the step
    // from Next back to the start.
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        EXPECT_EQ(nextListed(order[k]), order[k + 1]) << k;
}

TEST_F(FindWindowTest, OpensWithTheTargetsSearch)
{
    // Set before the panel opens, since that is when it is read. Regular expressions and whole
    // words are both on, so the whole words box must come up disabled yet still ticked.
    target.search = FindFields{"fo+", "bar", false, true, true};
    FindWindow* w = FindWindow::Shared();
    EXPECT_EQ(w->Fields(), *target.search);
    EXPECT_FALSE(w->WholeWordsOnlyCHECK->isEnabled());
    EXPECT_TRUE(w->WholeWordsOnlyCHECK->isChecked());
}

TEST_F(FindWindowTest, RegularExpressionsDisableWholeWordsKeepingTheTick)
{
    FindWindow* w = FindWindow::Shared();
    w->WholeWordsOnlyCHECK->setChecked(true);
    QTest::mouseClick(w->RegularExpressionsCHK, Qt::LeftButton);
    EXPECT_FALSE(w->WholeWordsOnlyCHECK->isEnabled());
    EXPECT_TRUE(w->WholeWordsOnlyCHECK->isChecked());
    QTest::mouseClick(w->RegularExpressionsCHK, Qt::LeftButton);
    EXPECT_TRUE(w->WholeWordsOnlyCHECK->isEnabled());

    w->RegularExpressionsCHK->setChecked(true);
    // Putting in a find text also switches regular expressions off, which makes whole words
    // available again.
    w->PutFindText("selected words");
    EXPECT_FALSE(w->RegularExpressionsCHK->isChecked());
    EXPECT_TRUE(w->WholeWordsOnlyCHECK->isEnabled());
    EXPECT_EQ(w->FindFLD->Text(), "selected words");
}

TEST_F(FindWindowTest, EachButtonCarriesTheFieldsIntoTheTargetFirst)
{
    // One press and the full log it must leave. The log is compared whole, so an extra or
    // misplaced call fails as well.
    struct Row
    {
        const char* name;
        std::function<void(FindWindow&)> press;
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {"replace_all_text", [](FindWindow& w) { w.ReplaceAllBTN->click(); }, {"check", "init", "all:text"}},
        {"replace_all_selection",
         [](FindWindow& w) {
             w.SelectionRADIO->setChecked(true);
             w.ReplaceAllBTN->click();
         },
         {"check", "init", "all:selection"}},
        {"replace", [](FindWindow& w) { w.ReplaceBTN->click(); }, {"check", "init", "replace"}},
        {"replace_and_find", [](FindWindow& w) { w.ReplaceFindBTN->click(); }, {"check", "init", "replace", "next"}},
        {"previous_clicked",
         [](FindWindow& w) { QTest::mouseClick(w.FindBTN(1), Qt::LeftButton); },
         {"check", "init", "previous"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigned in place, so the address given out by the provider stays valid. The emptied
        // search is what makes "init" appear again in each row.
        target = RecordingTarget{};
        FindWindow* w = FindWindow::Shared();
        w->FindFLD->SetText("Needle");
        w->ReplaceWithFLD->SetText("pin");
        row.press(*w);
        EXPECT_EQ(target.calls, row.calls);
        // The same for all rows, the one with Selection too: the scope is not a part of the fields
        // but travels as the argument of ReplaceAll.
        EXPECT_EQ(target.search, (FindFields{"Needle", "pin", true, false, false}));
        // Pressed again with nothing changed, the search stays.
        target.calls.clear();
        // Replace is used whatever the row pressed first, because only the absence of "init"
        // matters here.
        w->ReplaceBTN->click();
        EXPECT_EQ(target.calls, (std::vector<std::string>{"check", "replace"}));
        // The next row then gets a new panel, so a Selection scope chosen in this one is not
        // carried over.
        w->close();
    }
}

TEST_F(FindWindowTest, NextClickedStaysAndSelectsTheFindText)
{
    FindWindow* w = FindWindow::Shared();
    w->FindFLD->SetText("needle");
    // A real mouse press, unlike click(): the panel tells the two apart and stays open only for
    // the mouse.
    QTest::mouseClick(w->FindBTN(0), Qt::LeftButton);
    EXPECT_EQ(target.calls.back(), "next");
    EXPECT_EQ(FindWindow::Existing(), w);
    EXPECT_EQ(w->FindFLD->SelStart(), 0);
    // All six letters of "needle", so that typing replaces them.
    EXPECT_EQ(w->FindFLD->SelLength(), 6);
}

TEST_F(FindWindowTest, NextFromTheKeyboardFindsAndCloses)
{
    FindWindow* w = FindWindow::Shared();
    w->FindFLD->SetText("needle");
    w->FindBTN(0)->click();  // fired without a mouse press, as the default button
    EXPECT_EQ(target.calls.back(), "next");
    // Asked through Existing() and not through w, which may no longer be used once the panel has
    // closed.
    EXPECT_EQ(FindWindow::Existing(), nullptr);
}

TEST_F(FindWindowTest, InvalidPatternAlertOnReplaceAll)
{
    // The fake never looks at the pattern; the outcome set here plays the part of the refusal.
    target.outcome = QuickReplace::Outcome::InvalidPattern;
    FindWindow* w = FindWindow::Shared();
    w->RegularExpressionsCHK->setChecked(true);
    w->FindFLD->SetText("(unbalanced");
    w->ReplaceAllBTN->click();
    // Must stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Invalid syntax on regular expression / Please verify the search pattern syntax");
}

// Each way a Replace All can be refused has its own words; a stopped one
// (cancelled, or its text changed meanwhile) and a done one have none.
TEST_F(FindWindowTest, EachRefusalOfReplaceAllHasItsOwnAlert)
{
    using Outcome = QuickReplace::Outcome;
    // A row without a text expects that no alert is raised.
    const std::vector<std::pair<Outcome, std::string>> rows = {
        {Outcome::Replaced, ""},
        {Outcome::Stopped, ""},
        {Outcome::ByteEscape, "Invalid syntax on regular expression / The search pattern uses \\C, which is not "
                              "allowed: it matches a single byte, which can be a part of a character."},
        {Outcome::TooComplex, "Regular expression too complex for this text / The search pattern is valid, but "
                              "matching it on this text takes more work than allowed. Please simplify it and try "
                              "again."},
    };
    // One panel serves all rows, as Replace All does not close it; only the alerts and the outcome
    // change between rounds.
    FindWindow* w = FindWindow::Shared();
    for (const auto& [outcome, expected] : rows) {
        SCOPED_TRACE(expected);
        alerts.clear();
        target.outcome = outcome;
        w->ReplaceAllBTN->click();
        if (expected.empty()) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], expected);
        }
    }
}

TEST_F(FindWindowTest, WithoutADocumentWindowItBeepsAndDoesNothing)
{
    hasTarget = false;
    FindWindow* w = FindWindow::Shared();
    w->ReplaceAllBTN->click();
    w->ReplaceBTN->click();
    w->ReplaceFindBTN->click();
    w->FindBTN(0)->click();
    // One beep for each press. Next, fired here without the mouse, would close the panel if there
    // were a target, but without one it stays.
    EXPECT_EQ(beeps, 4);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(FindWindow::Existing(), w);
}

TEST_F(FindWindowTest, PlaceIsKept)
{
    FindWindow* w = FindWindow::Shared();
    // A window system may place the window late, so its position is read only after it is on the
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->geometry().topLeft(), QPoint(50, 100));
    w->move(70, 90);
    QCoreApplication::processEvents();
    // Compared with where the window really is and not with 70, 90, because a window manager may
    // adjust the move.
    EXPECT_EQ(Globals::FindWDLeft, w->geometry().left());
    EXPECT_EQ(Globals::FindWDTop, w->geometry().top());
}

TEST_F(FindWindowTest, APlaceNearTheEdgeOrOnNoScreenComesWhollyOntoTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Far off every screen, a corner where only some 10 pixels would show, and the area's own
    // corner, where the content fits but a title bar above it would not.
    const QPoint rows[] = {{-9000, -9000}, {area.right() - 10, area.bottom() - 10}, {area.left(), area.top()}};
    for (const QPoint& saved : rows) {
        SCOPED_TRACE(testing::Message() << saved.x() << "," << saved.y());
        Globals::FindWDLeft = saved.x();
        Globals::FindWDTop = saved.y();
        FindWindow* w = FindWindow::Shared();
        // The whole frame, title bar included, once the frame is known.
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(w->frameGeometry()); }, kSettleTimeoutMs));
        EXPECT_GT(w->geometry().top(), area.top()) << "room for the title bar above the content";
        // The saved place is used when a panel is built, so each row needs a new one.
        w->close();
    }
}

// Find Next and Previous of the Edit menu (Ctrl+G, Ctrl+Shift+G) typed in
// the panel: enabled while there is a find text and a target, and answered
// as the buttons are, the panel staying as it is.
TEST_F(FindWindowTest, FindNextAndPreviousOfTheMenuSearchTheTarget)
{
    FindWindow* w = FindWindow::Shared();
    LocalMenuEnabling enabling;
    w->EnableMenuItems(enabling);
    EXPECT_FALSE(enabling.IsEnabled("MenuEditFindNext")) << "no find text";
    w->FindFLD->SetText("needle");
    w->EnableMenuItems(enabling);
    EXPECT_TRUE(enabling.IsEnabled("MenuEditFindNext"));
    EXPECT_TRUE(enabling.IsEnabled("MenuEditFindPrevious"));
    EXPECT_TRUE(w->MenuHandler("MenuEditFindNext"));
    EXPECT_TRUE(w->MenuHandler("MenuEditFindPrevious"));
    // The second command finds the fields unchanged, hence one "init" for two searches.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"check", "init", "next", "check", "previous"}));
    EXPECT_EQ(target.search, (FindFields{"needle", "", true, false, false}));
    EXPECT_EQ(FindWindow::Existing(), w);
    hasTarget = false;
    // The same object is filled again, so an item enabled earlier has to be switched off and not
    // merely left out.
    w->EnableMenuItems(enabling);
    EXPECT_FALSE(enabling.IsEnabled("MenuEditFindNext")) << "no document window";
}

TEST_F(FindWindowTest, EscapeClosesThePanel)
{
    FindWindow* w = FindWindow::Shared();
    w->FindFLD->setFocus();
    // The key goes to the text field, which has the focus, so the field must let Escape through to
    // the panel.
    QTest::keyClick(w->FindFLD, Qt::Key_Escape);
    EXPECT_EQ(FindWindow::Existing(), nullptr);
}

TEST_F(FindWindowTest, FileCloseClosesThePanel)
{
    FindWindow* w = FindWindow::Shared();
    EXPECT_TRUE(w->MenuHandler("MenuFileClose"));
    EXPECT_EQ(FindWindow::Existing(), nullptr);
    // The next request builds a new panel with Entire Text again.
    EXPECT_TRUE(FindWindow::Shared()->EntireTextRADIO->isChecked());
}

} // namespace
