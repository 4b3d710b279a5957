/*
 * Drives a complete menu bar and checks who answers a choice, who enables the items and when that
 * happens. The fixture gives the bar a window, a control with the focus inside it and an
 * application target. All three write into one shared log, so the order of its entries is the
 * order in which they were asked. Choices come in through Dispatch, triggered actions or key
 * presses and take the same path to these targets. Opening a menu or pressing a shortcut also
 * starts an enabling pass, which sets the items anew before they are used. The last test binds
 * functions to names in a MenuHandlerTable, with no bar at all.
 */
#include "menus/Menu.h"
#include "menus/MenuHandlerTable.h"
#include "menus/SparkleCheckForUpdatesMenuItem.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// An answering object that writes down what it is asked.
class Recorder : public MenuTarget
{
public:
    // The log is shared and not owned, so it has to outlive the recorder. The name becomes the
    // prefix of the entries, as in "window:MenuEditCopy".
    Recorder(std::string who, Log* log)
        : who_(std::move(who))
        , log_(log)
    {
    }

    // Names for which the two handlers return true. A name that is not in the set is still logged
    // but turned down, so the bar goes on to the next target.
    std::set<QString> answers;
    std::set<QString> enables;
    // Applied after enables, so a name in both sets ends up disabled.
    std::set<QString> disables;
    // Off at first, because shortcuts and opening menus run passes too, and their entries would
    // get between the ones a test compares.
    bool logPasses = false;

    void EnableMenuItems(MenuEnabling& menu) override
    {
        if (logPasses)
            log_->push_back("enable:" + who_);
        for (const QString& name : enables)
            menu.SetEnabled(name, true);
        for (const QString& name : disables)
            menu.SetEnabled(name, false);
    }
    bool MenuHandler(const QString& itemName) override
    {
        log_->push_back(who_ + ":" + itemName.toStdString());
        return answers.count(itemName) > 0;
    }
    // Items that belong to a numbered family arrive here instead of in MenuHandler; the entry then
    // ends in the index, as in "app:MenuWindowSV#0".
    bool MenuIndexHandler(const QString& itemName, int index) override
    {
        log_->push_back(who_ + ":" + itemName.toStdString() + "#" + std::to_string(index));
        return answers.count(itemName) > 0;
    }

private:
    std::string who_;
    Log* log_;
};

// A widget and a menu target in one, so that the bar can reach it from the widget that has the
// focus.
class ControlWidget : public QWidget, public Recorder
{
public:
    ControlWidget(QWidget* parent, Log* log)
        : QWidget(parent)
        , Recorder("control", log)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(50, 20);
    }
};

// Stands for a program window that answers after its control. The inner widget is a plain QWidget
// and no target, so an answer from the control shows that the bar looked beyond the focus widget
// itself.
class TargetWindow : public QMainWindow, public Recorder
{
public:
    explicit TargetWindow(Log* log)
        : Recorder("window", log)
    {
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        // The focus sits in a child of the control: the control still answers.
        control = new ControlWidget(central, log);
        inner = new QWidget(control);
        inner->setFocusPolicy(Qt::StrongFocus);
        inner->resize(10, 10);
        layout->addWidget(control);
        setCentralWidget(central);
        resize(300, 200);
    }
    ControlWidget* control;
    QWidget* inner;
};

// A window of the bar with the focus in its control, and an application.
class MenuDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar.SetApplicationTarget(&app);
        bar.SetMenuBarOf(&window);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() reports a widget of the active window, so the focus is set
        // and checked after this wait. A failed ASSERT in SetUp also keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.inner->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), window.inner);
    }
    // The poster is set through a static call and lives on after the fixture. One test stores a
    // lambda there that holds this, which must not be called once the log is gone.
    void TearDown() override { SparkleModule::SparkleCheckForUpdatesMenuItem::SetCheckCommandPoster({}); }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // log outlives the window and the application that write to it, and the window goes before the
    // bar it shows.
    Log log;
    Menu bar;
    TargetWindow window{&log};
    Recorder app{"app", &log};
};

} // namespace

TEST_F(MenuDispatch, ChoicesGoToControlThenWindowThenApplication)
{
    struct Row
    {
        const char* name;
        const char* item;
        std::set<QString> controlAnswers;
        std::set<QString> windowAnswers;
        std::set<QString> appAnswers;
        Log expected;
        bool handled;
    };
    const QString copy = QStringLiteral("MenuEditCopy");
    const QString sv = QStringLiteral("MenuWindowSV");
    const QString upd = QStringLiteral("MenuFileCheckUpdates");
    // The first target that returns true ends the search, so with all three willing the log holds
    // one entry. When nobody answers, all three have been asked and Dispatch returns false. The
    // item's own action in the last row does not count as an answer: the targets are still asked
    // after it.
    const Row rows[] = {
        {"control_answers_first", "MenuEditCopy", {copy}, {copy}, {copy}, {"control:MenuEditCopy"}, true},
        {"window_after_control", "MenuEditCopy", {}, {copy}, {copy},
         {"control:MenuEditCopy", "window:MenuEditCopy"}, true},
        {"application_last", "MenuEditCopy", {}, {}, {copy},
         {"control:MenuEditCopy", "window:MenuEditCopy", "app:MenuEditCopy"}, true},
        {"nobody_answers", "MenuEditCopy", {}, {}, {},
         {"control:MenuEditCopy", "window:MenuEditCopy", "app:MenuEditCopy"}, false},
        {"family_member_gets_its_index", "MenuWindowSV", {}, {}, {sv},
         {"control:MenuWindowSV#0", "window:MenuWindowSV#0", "app:MenuWindowSV#0"}, true},
        {"check_for_updates_runs_its_own_action_first", "MenuFileCheckUpdates", {}, {}, {upd},
         {"item:post", "control:MenuFileCheckUpdates", "window:MenuFileCheckUpdates", "app:MenuFileCheckUpdates"}, true},
    };
    // Replacing the poster turns the item's own action into a log entry, whose place before the
    // targets can then be checked.
    SparkleModule::SparkleCheckForUpdatesMenuItem::SetCheckCommandPoster([this] { log.push_back("item:post"); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        window.control->answers = row.controlAnswers;
        window.answers = row.windowAnswers;
        app.answers = row.appAnswers;
        MenuItem* item = bar.Lookup(QString::fromLatin1(row.item));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(bar.Dispatch(item), row.handled);
        EXPECT_EQ(log, row.expected);

        // A click takes the same road.
        log.clear();
        // A disabled QAction ignores trigger(), and none of the targets enables anything in this
        // test.
        item->SetEnabled(true);
        item->SharedAction()->trigger();
        EXPECT_EQ(log, row.expected);
    }
}

TEST_F(MenuDispatch, EnablingPassAsksControlThenWindowThenApplication)
{
    window.control->logPasses = window.logPasses = app.logPasses = true;
    window.control->enables = {QStringLiteral("MenuEditCopy")};
    window.enables = {QStringLiteral("MenuHistoryBack")};
    app.enables = {QStringLiteral("MenuWindowZoom")};
    app.disables = {QStringLiteral("MenuFileOpen")};
    // State left from before is forgotten.
    bar.Lookup(QStringLiteral("MenuEditPaste"))->SetEnabled(true);
    // These two start out the wrong way round, so that a pass that merely added to the old state
    // would be noticed.
    bar.Lookup(QStringLiteral("MenuFileNewText"))->SetEnabled(false);

    bar.UpdateEnabling();
    EXPECT_EQ(log, Log({"enable:control", "enable:window", "enable:app"}));

    struct Row
    {
        const char* item;
        bool enabled;
    };
    // Three groups of results: names a target enabled are on, MenuFileOpen is off because the
    // application disabled it, and names nobody mentioned fall back to their automatic state. So
    // MenuEditPaste loses its old true and MenuFileNewText its old false.
    const Row rows[] = {
        {"MenuEditCopy", true},       {"MenuHistoryBack", true},  {"MenuWindowZoom", true},
        {"MenuFileOpen", false},      {"MenuEditPaste", false},   {"MenuFileNewText", true},
        {"MenuHistoryForward", false}, {"MenuEditUndo", false},   {"MenuEditFind", false},
        {"MenuWindowIconize", true},  {"MenuHelpVisitKorviaStore", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bar.Lookup(QString::fromLatin1(row.item))->Enabled(), row.enabled) << row.item;
    // The menu titles stay usable whatever their flag says.
    for (int i = 0; i < bar.Count(); ++i)
        EXPECT_TRUE(bar.Item(i)->Enabled()) << bar.Item(i)->Name().toStdString();
}

TEST_F(MenuDispatch, AMenuBarHoldingTheFocusAnswersForTheControlItTookItFrom)
{
    // The bar's keyboard navigation (after Escape out of one of its menus)
    // holds the focus; the keys are still meant for the control.
    const QString copy = QStringLiteral("MenuEditCopy");
    window.control->enables = {copy};
    window.control->answers = {copy};
    QMenuBar* menuBar = window.menuBar();
    menuBar->setFocus(Qt::MenuBarFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), menuBar);
    // The bar has the focus by now, but the keys still belong to the widget that had it before.
    EXPECT_EQ(bar.KeyReceiver(), window.inner);

    bar.UpdateEnabling();
    EXPECT_TRUE(bar.Lookup(copy)->Enabled());
    log.clear();
    // The control accepts the command, so neither the window nor the application gets asked.
    EXPECT_TRUE(bar.Dispatch(bar.Lookup(copy)));
    EXPECT_EQ(log, Log({"control:MenuEditCopy"}));
    EXPECT_EQ(QApplication::focusWidget(), window.inner) << "the command gives the keys back";
}

TEST_F(MenuDispatch, AnOpenMenuHoldingTheFocusAnswersForTheControlOfItsWindow)
{
    // A submenu opened from a menu takes the focus from it: the Edit items
    // are still the control's.
    const QString copy = QStringLiteral("MenuEditCopy");
    window.control->enables = {copy};
    QMenuBar* menuBar = window.menuBar();
    QAction* edit = bar.Child(Menu::kEditMenuName)->SharedAction();
    // Activating the title opens its menu as the keyboard would; the wait below makes sure the
    // popup is really up before the submenu is placed beside it.
    menuBar->setActiveAction(edit);
    QMenu* editMenu = edit->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == editMenu; }));
    QMenu* find = bar.Lookup(QStringLiteral("MenuEditFind"))->Submenu();
    find->popup(editMenu->mapToGlobal(QPoint(editMenu->width(), 0)));
    find->setFocus(Qt::PopupFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), find);
    EXPECT_EQ(bar.KeyReceiver(), window.inner);

    // Copy is switched off by hand so that the true read below must come from the new pass, which
    // has to find the control although a popup holds the focus.
    bar.Lookup(copy)->SetEnabled(false);
    emit find->aboutToShow();
    EXPECT_TRUE(bar.Lookup(copy)->Enabled());
    // Closed from the inside out, so that no popup stays active for the tests that follow.
    find->hide();
    editMenu->hide();
}

TEST_F(MenuDispatch, EscapeOutOfAMenuOfTheBarGivesTheKeysBack)
{
    QMenuBar* menuBar = window.menuBar();
    QAction* help = bar.Child(Menu::kHelpMenuName)->SharedAction();
    menuBar->setActiveAction(help);
    QMenu* helpMenu = help->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == helpMenu; }));
    // A single Escape has to do everything at once: close the menu, clear the highlighted title
    // and return the focus to the inner widget, instead of leaving the bar in its keyboard
    // navigation.
    QTest::keyClick(helpMenu, Qt::Key_Escape);
    EXPECT_FALSE(helpMenu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(menuBar->activeAction(), nullptr) << "no title left highlighted";
    EXPECT_EQ(QApplication::focusWidget(), window.inner);
}

TEST_F(MenuDispatch, OpeningAMenuRunsTheEnablingPass)
{
    window.control->enables = {QStringLiteral("MenuEditFindNext")};
    MenuItem* findNext = bar.Lookup(QStringLiteral("MenuEditFindNext"));
    findNext->SetEnabled(false);
    // Sending aboutToShow by hand runs the pass without opening a window. Find Next sits in the
    // Find submenu, so opening Edit has to update items below its own level as well.
    emit bar.Child(Menu::kEditMenuName)->Submenu()->aboutToShow();
    EXPECT_TRUE(findNext->Enabled());

    // With the control no longer enabling it, the next pass has to switch the item off, and
    // opening the submenu alone must be enough to start that pass.
    window.control->enables.clear();
    emit bar.Lookup(QStringLiteral("MenuEditFind"))->Submenu()->aboutToShow();
    EXPECT_FALSE(findNext->Enabled());
}

TEST_F(MenuDispatch, ShortcutFiresOnlyWhenItsItemIsEnabledAfterThePass)
{
    struct Row
    {
        const char* name;
        const char* item;
        QKeyCombination keys;
        bool enabledByControl;
        // Set on the item just before the key press. Where it contradicts the state after the
        // pass, the pass has to win.
        bool staleEnabled; // what the action said before the key
        bool fires;
    };
    // The second and third rows are the telling ones. Copy All looks enabled, but the control does
    // not enable it now, so the key does nothing; New Text looks disabled, but the pass enables it
    // again, so the key fires.
    const Row rows[] = {
        {"enabled_by_the_control", "MenuEditCopyAll", Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_C, true, false, true},
        {"stale_enabled_but_not_now", "MenuEditCopyAll", Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_C, false, true, false},
        {"auto_enabled_stale_disabled", "MenuFileNewText", Qt::ControlModifier | Qt::Key_N, false, false, true},
        {"option_is_alt", "MenuWindowIconize", Qt::ControlModifier | Qt::AltModifier | Qt::Key_M, false, false, true},
        {"control_is_meta", "MenuWindowZoom", Qt::ControlModifier | Qt::MetaModifier | Qt::Key_Z, true, false, true},
        {"zoom_not_enabled", "MenuWindowZoom", Qt::ControlModifier | Qt::MetaModifier | Qt::Key_Z, false, true, false},
        {"brackets", "MenuHistoryBack", Qt::ControlModifier | Qt::Key_BracketLeft, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.item);
        log.clear();
        app.answers = {name};
        window.control->enables.clear();
        if (row.enabledByControl)
            window.control->enables = {name};
        bar.Lookup(name)->SetEnabled(row.staleEnabled);
        QTest::keyClick(window.inner, row.keys.key(), row.keys.keyboardModifiers());
        // Control and window are asked first and leave entries of their own, so the test looks for
        // the application's entry instead of comparing the whole log.
        const bool fired = std::find(log.begin(), log.end(), "app:" + name.toStdString()) != log.end();
        EXPECT_EQ(fired, row.fires);
    }
}

TEST_F(MenuDispatch, ShortcutsWorkInAWindowWithoutTheBar)
{
    // Like the find window: no bar of its own, the program's still answers.
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    app.answers = {QStringLiteral("MenuFileNewText")};
    QTest::keyClick(&other, Qt::Key_N, Qt::ControlModifier);
    // With the focus in another window, neither the control nor the bar's window is asked; the
    // application is the one target left.
    EXPECT_EQ(log, Log({"app:MenuFileNewText"}));
}

TEST_F(MenuDispatch, ChoosingKeepsTheOwnersCheckMark)
{
    MenuItem* entry = bar.Lookup(QStringLiteral("MenuWindowSV"), 0);
    entry->SetChecked(true);
    // A checkable QAction flips its mark when triggered. The mark belongs to whoever called
    // SetChecked, so it has to be the same after the choice, both when set and when cleared.
    entry->SharedAction()->trigger();
    EXPECT_TRUE(entry->Checked());
    EXPECT_TRUE(entry->SharedAction()->isChecked());
    entry->SetChecked(false);
    entry->SharedAction()->trigger();
    EXPECT_FALSE(entry->SharedAction()->isChecked());
}

TEST(MenuHandlerTable, HandlersAreBoundByName)
{
    MenuHandlerTable table;
    std::vector<std::string> calls;
    table.AddMenuHandler(QStringLiteral("MenuFileOpen"), [&] {
        calls.push_back("open");
        return true;
    });
    // A handler that takes an index is bound apart from those without one, so the call below that
    // leaves the index out finds nothing under this name.
    table.AddMenuHandler(QStringLiteral("MenuWindowSV"), [&](int index) {
        calls.push_back("sv" + std::to_string(index));
        return true;
    });
    table.AddMenuHandler(QStringLiteral("MenuFileQuit"), [&] { return false; });
    EXPECT_TRUE(table.Handle(QStringLiteral("MenuFileOpen")));
    EXPECT_TRUE(table.Handle(QStringLiteral("MenuWindowSV"), 3));
    // Three ways to get false: a bound handler that declines, a name in other case, and a family
    // name without its index.
    EXPECT_FALSE(table.Handle(QStringLiteral("MenuFileQuit")));
    EXPECT_FALSE(table.Handle(QStringLiteral("menufileopen")));
    EXPECT_FALSE(table.Handle(QStringLiteral("MenuWindowSV")));
    EXPECT_EQ(calls, std::vector<std::string>({"open", "sv3"}));
}
