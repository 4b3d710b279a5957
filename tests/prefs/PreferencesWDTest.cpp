// The Preferences window: its layout against its table, the commit
// of every control on close (clamping, a size or font the lists lack), the
// boxes that act at once, the status line, one write per close, the quit's
// commit, and the Edit menu's item that opens it.

#include "app/MainApp.h"
#include "controls/AccKeyActionStaticText.h"
#include "controls/AppearanceModule.h"
#include "controls/OnlyNum.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "menus/Menu.h"
#include "menus/ToolItem.h"
#include "panels/ProgressWheel.h"
#include "platform/WindowControls.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/PreferencesWD.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTime>
#include <QToolBar>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The settings each test starts from; a test changes the members it cares about and hands the
// whole to Apply. The defaults matter to the expectations: 12 is a size the pop-up already lists,
// so no row is added for it, and panel 3 keeps the Text page, with its font list, unbuilt until a
// test shows it.
struct SettingsState
{
    std::string font = "DejaVu Sans";
    std::int32_t size = 12;
    std::int32_t undo = 40, shift = 4, tabs = 4;
    // These are the indexes the controls use: date 2 checks DateFormatRADIO(2), time 1 checks
    // TimeFormatRADIO(1), newSession 0 checks NewSessionRADIO(0), and panel 3 is a page of the
    // panel, not a place in the toolbar.
    std::int32_t newSession = 0, panel = 3, date = 2, time = 1;
    bool checkAtStartup = true, sound = true, iconize = false;
    // Zero stands for no check so far and gives the line "Status: never run."
    double lastCheck = 0;
};

// Writes straight into the process-wide Globals without saving them. Call it before Open(): the
// window takes its page and its controls' first states from these values. A loop that opens
// several windows calls it again in each round, since every close commits into the same Globals.
void Apply(const SettingsState& s)
{
    Globals::MainWDTextFont = s.font;
    Globals::MainWDTextSize = s.size;
    Globals::MainWDUndoLevels = s.undo;
    Globals::MainWDShiftSpaces = s.shift;
    Globals::MainWDReplaceTabSpaces = s.tabs;
    Globals::NewSessionsOpenWindowWith = s.newSession;
    Globals::PrefWDSelectedPanel = s.panel;
    Globals::DateFormat = s.date;
    Globals::TimeFormat = s.time;
    Globals::SUCheckAtStartup = s.checkAtStartup;
    Globals::SoundEffects = s.sound;
    Globals::IconizeAtStartup = s.iconize;
    Globals::LastUpdateCheck = s.lastCheck;
}

// Runs each test against the one shared window, the one shared settings store and the static
// Globals. Since all of these outlive a test, SetUp puts its own hooks, writer and values in
// place, and TearDown closes what is left open and puts the hooks back.
class PreferencesWDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hooks the application bound at start-up, before any test
        // changed them: the window reaches the document windows through them.
        static const PreferencesWD::Hooks bound = PreferencesWD::hooks();
        // The static copy is taken once per process, at the first SetUp, so it cannot pick up
        // hooks that an earlier test replaced. The member copy is for tests that want the
        // application's own save back.
        appHooks = bound;
        PreferencesWD::hooks() = appHooks;
        // Counts the window's requests to save and still carries them out. The lambda holds this
        // fixture, so it must be gone from the static hooks before the fixture is destroyed;
        // TearDown sees to that.
        PreferencesWD::hooks().savePreferences = [this] {
            ++saves;
            return Globals::SaveSettings(CFPreferencesMBS::Shared());
        };
        // Sits one layer below the save hook and counts the files really written, so a test can
        // tell a save that was asked for from bytes that reached the disk. It keeps the bytes for
        // comparison and then writes the file as usual.
        CFPreferencesMBS::Shared().SetWriter(
            [this](const std::filesystem::path& file, std::string_view bytes, std::string& error) {
                ++writes;
                lastBytes = std::string(bytes);
                return AtomicFile::Write(file, bytes, error);
            });
        Apply(SettingsState{});
    }
    // The order counts: closing commits and saves, which calls the hook and the writer that point
    // into this fixture, so the window goes first and only then are both replaced.
    void TearDown() override
    {
        if (PreferencesWD* w = PreferencesWD::Existing()) {
            w->close();
            // No event loop runs between the steps of a test, so a deletion put off with
            // deleteLater would stay pending. Sending the DeferredDelete events by hand destroys
            // the window here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        CFPreferencesMBS::Shared().SetWriter(nullptr);
        PreferencesWD::hooks() = appHooks;
    }

    // Gives the window that already exists or a new one. The check does not end the test, so a
    // null result would still reach the caller.
    PreferencesWD* Open()
    {
        PreferencesWD* w = PreferencesWD::Shared();
        EXPECT_TRUE(w);
        return w;
    }
    // Closes the way a user's close does, with commit and save, and then makes sure the object is
    // gone. Without that last step the next Open() could return the old window, with its old
    // control states, instead of one built from the current Globals.
    void Close(PreferencesWD* w)
    {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(PreferencesWD::Existing(), nullptr);
    }
    // Triggers the toolbar button of that name, as a click would, rather than setting the panel's
    // index, so the button states and the building of the font list are exercised too. Button
    // order is not page order: "General" is button 0 but shows page 3, and "Update" is button 3
    // but shows page 0. A name that no button has changes nothing.
    static void ShowPage(PreferencesWD* w, const char* buttonName)
    {
        for (int i = 0; i < 4; ++i) {
            if (w->PageButton(i)->Name() == QLatin1String(buttonName))
                w->PageButton(i)->trigger();
        }
    }

    PreferencesWD::Hooks appHooks;
    // Calls of the savePreferences hook; stays 0 in a test that puts back the application's own
    // hook.
    int saves = 0;
    // Calls of the writer set in SetUp. A test that sets another writer must count for itself.
    int writes = 0;
    std::string lastBytes;
};

// The page of the panel on which a control lies.
int PageOf(PreferencesWD* w, const QWidget* control)
{
    // Climbs from the control through its parents until one of them is a page of the panel. A
    // radio button in a group takes more than one step: DateFormatRADIO(0), then JustToGroup(0),
    // then upward to page 2. The cast is there because indexOf takes a non-const pointer; nothing
    // is changed through it.
    for (const QWidget* p = control; p; p = p->parentWidget()) {
        const int page = w->Panel()->indexOf(const_cast<QWidget*>(p));
        if (page >= 0)
            return page;
    }
    // Reached for a control outside the panel, such as the toolbar, and for a null control.
    return -1;
}

// One expected control. An index of -1 marks a control that belongs to no numbered family. The
// bounds are not relative to the direct parent: DateFormatRADIO(0) is a child of JustToGroup(0),
// yet its row says 239, 43 beside the group's 234, 34.
struct LayoutRow
{
    const char* name;
    int index;
    int page;
    QRect bounds;
};

// Turns a table name into a call of the window's accessor, passing the index on only for families.
// A new table row with a new name needs a line here as well.
QWidget* ControlNamed(PreferencesWD* w, const std::string& name, int index)
{
    if (name == "LastCheckTEXT") return w->LastCheckTEXT();
    if (name == "ChasingArrows1") return w->ChasingArrows1();
    if (name == "AllowCHK") return w->AllowCHK();
    if (name == "text") return w->text(index);
    if (name == "CheckBTN") return w->CheckBTN();
    if (name == "AccKeyTEXT") return w->AccKeyTEXT(index);
    if (name == "FontsPOPUP") return w->FontsPOPUP();
    if (name == "SizePOPUP") return w->SizePOPUP();
    if (name == "PreviewRECT") return w->PreviewRECT(index);
    if (name == "PreviewTEXT") return w->PreviewTEXT(index);
    if (name == "JustToGroup") return w->JustToGroup(index);
    if (name == "DateFormatRADIO") return w->DateFormatRADIO(index);
    if (name == "TimeFormatRADIO") return w->TimeFormatRADIO(index);
    if (name == "NewSessionRADIO") return w->NewSessionRADIO(index);
    if (name == "UndoLevelsFLD") return w->UndoLevelsFLD();
    if (name == "ShiftSpacesFLD") return w->ShiftSpacesFLD();
    if (name == "ReplaceTabSpacesFLD") return w->ReplaceTabSpacesFLD();
    if (name == "SoundEffectsCHK") return w->SoundEffectsCHK();
    if (name == "IconizeAtStartupCHK") return w->IconizeAtStartupCHK();
    // A name not listed above ends in null, which stops the layout test with the row's name in its
    // message.
    return nullptr;
}

// A preview's rectangle and its text share the same bounds, so they appear as pairs. The order of
// the rows plays no part in the comparison; each row is looked up by name and index.
const LayoutRow kLayout[] = {
    {"LastCheckTEXT", -1, 0, {220, 144, 210, 51}},
    {"ChasingArrows1", -1, 0, {177, 196, 16, 16}},
    {"AllowCHK", -1, 0, {56, 31, 304, 20}},
    {"text", 2, 0, {77, 59, 356, 73}},
    {"CheckBTN", -1, 0, {56, 150, 152, 20}},
    {"AccKeyTEXT", 0, 1, {106, 33, 149, 21}},
    {"AccKeyTEXT", 1, 1, {106, 65, 149, 20}},
    {"FontsPOPUP", -1, 1, {268, 33, 131, 19}},
    {"SizePOPUP", -1, 1, {268, 65, 76, 20}},
    {"PreviewRECT", 0, 1, {166, 99, 239, 31}},
    {"PreviewTEXT", 0, 1, {166, 99, 239, 31}},
    {"text", 3, 2, {49, 43, 178, 20}},
    {"JustToGroup", 0, 2, {234, 34, 222, 100}},
    {"DateFormatRADIO", 0, 2, {239, 43, 189, 20}},
    {"DateFormatRADIO", 1, 2, {239, 75, 189, 20}},
    {"DateFormatRADIO", 2, 2, {239, 107, 189, 20}},
    {"JustToGroup", 1, 2, {234, 181, 222, 63}},
    {"TimeFormatRADIO", 1, 2, {239, 216, 189, 20}},
    {"TimeFormatRADIO", 0, 2, {239, 184, 189, 20}},
    {"text", 4, 2, {49, 184, 178, 20}},
    {"PreviewRECT", 1, 2, {160, 139, 239, 30}},
    {"PreviewTEXT", 1, 2, {160, 139, 239, 30}},
    {"PreviewRECT", 2, 2, {160, 251, 239, 30}},
    {"PreviewTEXT", 2, 2, {160, 251, 239, 30}},
    {"text", 6, 3, {20, 31, 230, 20}},
    {"NewSessionRADIO", 0, 3, {259, 31, 258, 20}},
    {"NewSessionRADIO", 2, 3, {259, 87, 258, 20}},
    {"NewSessionRADIO", 1, 3, {259, 59, 258, 20}},
    {"AccKeyTEXT", 2, 3, {20, 152, 230, 20}},
    {"AccKeyTEXT", 3, 3, {20, 197, 230, 20}},
    {"AccKeyTEXT", 4, 3, {20, 242, 230, 20}},
    {"UndoLevelsFLD", -1, 3, {263, 150, 80, 22}},
    {"ShiftSpacesFLD", -1, 3, {263, 197, 80, 22}},
    {"ReplaceTabSpacesFLD", -1, 3, {263, 242, 80, 22}},
    {"SoundEffectsCHK", -1, 3, {53, 310, 457, 20}},
    {"IconizeAtStartupCHK", -1, 3, {53, 280, 457, 20}},
};

// The label for failure messages: {"text", 2} gives "text(2)", and {"AllowCHK", -1} gives plain
// "AllowCHK".
std::string RowName(const LayoutRow& row)
{
    return row.index < 0 ? row.name : std::string(row.name) + "(" + std::to_string(row.index) + ")";
}

TEST_F(PreferencesWDTest, EveryControlHasItsPlaceSizeAndPage)
{
    // The window opens on page 3, yet the rows of all four pages are checked: controls exist and
    // have their bounds whether or not their page has been shown.
    PreferencesWD* w = Open();
    // The panel is 353 high in a content area of 350, so its last three pixels lie below the
    // visible edge. The two heights are meant to differ in this test.
    ASSERT_EQ(w->centralWidget()->size(), QSize(562, 350));
    EXPECT_EQ(w->Controls()->Bounds(w->Panel()), QRect(0, 0, 562, 353));
    EXPECT_EQ(w->Panel()->count(), 4);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Preferences"));
    // 36 rows, the toolbar and the panel: the 38 controls.
    EXPECT_EQ(std::size(kLayout) + 2, 38u);
    for (const LayoutRow& row : kLayout) {
        QWidget* control = ControlNamed(w, row.name, row.index);
        // Must stop the test on null, since the next checks use the pointer.
        ASSERT_TRUE(control) << RowName(row);
        EXPECT_EQ(w->Controls()->Bounds(control), row.bounds) << RowName(row);
        EXPECT_EQ(PageOf(w, control), row.page) << RowName(row);
    }
    // Members missing from their families.
    EXPECT_EQ(w->text(0), nullptr);
    // The table has text(2), text(3), text(4) and text(6). A gap such as 5, like an index past the
    // end of a family, gives null, so callers can ask for any of these without a range check
    // first.
    EXPECT_EQ(w->text(5), nullptr);
    EXPECT_EQ(w->DateFormatRADIO(3), nullptr);
}

TEST_F(PreferencesWDTest, TextsFontsAndStatesAsBuilt)
{
    PreferencesWD* w = Open();
    EXPECT_EQ(w->AllowCHK()->text(), QString::fromStdString(Locales::kPrefWDAllowCHK()));
    EXPECT_EQ(w->CheckBTN()->text(), QStringLiteral("Check Now"));
    EXPECT_FALSE(w->CheckBTN()->isDefault());
    EXPECT_FALSE(w->ChasingArrows1()->isVisibleTo(w));
    EXPECT_TRUE(w->text(2)->wordWrap());
    EXPECT_TRUE(w->LastCheckTEXT()->wordWrap());
    // Says that the explanatory text is no larger than the check box's; the 0.01 lets equal sizes
    // pass despite rounding in the floating-point values.
    EXPECT_LT(w->text(2)->font().pointSizeF(), w->AllowCHK()->font().pointSizeF() + 0.01);
    // The preview already has the stored size of 12 although the Text page has not been shown.
    EXPECT_EQ(w->PreviewTEXT(0)->font().pointSize(), 12);
    EXPECT_TRUE(w->AccKeyTEXT(0)->alignment() & Qt::AlignRight);
    EXPECT_TRUE(w->text(6)->alignment() & Qt::AlignRight);
    EXPECT_EQ(w->NewSessionRADIO(2)->text(), QStringLiteral("Window with Clipboard content"));
    EXPECT_EQ(w->FontsPOPUP()->count(), 0) << "the font list waits for the Text page";
    QStringList sizes;
    // Reads the rows back in order. Exactly these ten are expected because the stored size, 12, is
    // one of them; a stored 11 would make eleven.
    for (int i = 0; i < w->SizePOPUP()->count(); ++i)
        sizes << w->SizePOPUP()->itemText(i);
    EXPECT_EQ(sizes, QStringList({"8", "9", "10", "12", "13", "14", "16", "18", "24", "36"}));
    // The toolbar: four toggle buttons in order, by name.
    ASSERT_TRUE(w->PageButton(3));
    // The names identify the buttons in code and are what ShowPage compares; the captions are what
    // the user reads. The two differ, so neither can be used for the other.
    const char* names[] = {"General", "Testo", "DataeOra", "Update"};
    const char* captions[] = {"General", "Text", "Time and Date", "Updates"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w->PageButton(i)->Name(), QLatin1String(names[i]));
        EXPECT_EQ(w->PageButton(i)->Caption(), QLatin1String(captions[i]));
        EXPECT_TRUE(w->PageButton(i)->isCheckable());
        EXPECT_FALSE(w->PageButton(i)->Icon().isNull()) << names[i];
    }
}

// The keyboard order of each page: the focus chain, restricted to the page's
// controls that take the focus by Tab.
std::vector<QWidget*> TabChain(PreferencesWD* w, int page)
{
    // Follows Qt's focus chain, a ring through all widgets of the window, from the toolbar until
    // it comes round again. Widgets on hidden pages stay in the ring, so a page need not be shown
    // to have its order read.
    std::vector<QWidget*> chain;
    QWidget* start = w->PrefToolbar();
    QWidget* at = start->nextInFocusChain();
    // The ring normally ends the loop by returning to the toolbar; the limit of 1000 steps ends it
    // if the toolbar is never met again, so the test fails rather than hangs.
    for (int guard = 0; at != start && guard < 1000; ++guard, at = at->nextInFocusChain()) {
        // The bit test accepts every focus policy that includes Tab, not just the plain one, and
        // the search keeps a widget from being listed twice.
        if ((at->focusPolicy() & Qt::TabFocus) && PageOf(w, at) == page &&
            std::find(chain.begin(), chain.end(), at) == chain.end())
            chain.push_back(at);
    }
    return chain;
}

TEST_F(PreferencesWDTest, EachPageHasItsKeyboardOrder)
{
    PreferencesWD* w = Open();
    // Two pages depart from the order of the indexes: the time buttons go 1 then 0, and the
    // session buttons 0, 2, 1. On the last page the iconize box also comes before the sound box.
    const std::vector<std::vector<QWidget*>> expected = {
        {w->AllowCHK(), w->CheckBTN()},
        {w->FontsPOPUP(), w->SizePOPUP()},
        {w->DateFormatRADIO(0), w->DateFormatRADIO(1), w->DateFormatRADIO(2), w->TimeFormatRADIO(1),
         w->TimeFormatRADIO(0)},
        {w->NewSessionRADIO(0), w->NewSessionRADIO(2), w->NewSessionRADIO(1), w->UndoLevelsFLD(),
         w->ShiftSpacesFLD(), w->ReplaceTabSpacesFLD(), w->IconizeAtStartupCHK(), w->SoundEffectsCHK()},
    };
    for (int page = 0; page < 4; ++page) {
        const std::vector<QWidget*> chain = TabChain(w, page);
        // Names are compared instead of pointers so that a failure prints something readable. A
        // widget without an index property shows empty brackets.
        std::vector<std::string> got, want;
        for (QWidget* x : chain)
            got.push_back(x->objectName().toStdString() + "(" + x->property("index").toString().toStdString() + ")");
        for (QWidget* x : expected[page])
            want.push_back(x->objectName().toStdString() + "(" + x->property("index").toString().toStdString() + ")");
        EXPECT_EQ(got, want) << "page " << page;
    }
}

TEST_F(PreferencesWDTest, RadioButtonsGroupByParent)
{
    PreferencesWD* w = Open();
    // Qt makes radio buttons exclude one another among the children of one parent. The parents
    // checked here are therefore what keeps the date, time and session choices apart; moving a
    // button to another parent would change which buttons it switches off.
    EXPECT_EQ(w->DateFormatRADIO(0)->parentWidget(), w->JustToGroup(0));
    EXPECT_EQ(w->TimeFormatRADIO(0)->parentWidget(), w->JustToGroup(1));
    EXPECT_EQ(w->NewSessionRADIO(0)->parentWidget(), w->Panel()->widget(3));
    // Brings the date buttons into view, so the mouse click below lands on a visible widget.
    w->Panel()->setCurrentIndex(2);
    // Stored: date 2, time 1, new session 0.
    ASSERT_TRUE(w->DateFormatRADIO(2)->isChecked());
    ASSERT_TRUE(w->TimeFormatRADIO(1)->isChecked());
    ASSERT_TRUE(w->NewSessionRADIO(0)->isChecked());
    QTest::mouseClick(w->DateFormatRADIO(1), Qt::LeftButton);
    EXPECT_TRUE(w->DateFormatRADIO(1)->isChecked());
    EXPECT_FALSE(w->DateFormatRADIO(0)->isChecked());
    EXPECT_FALSE(w->DateFormatRADIO(2)->isChecked());
    EXPECT_TRUE(w->TimeFormatRADIO(1)->isChecked()) << "the time group keeps its choice";
    EXPECT_TRUE(w->NewSessionRADIO(0)->isChecked()) << "the session group keeps its choice";
    // The window's own record of the choice follows the click from 2 to 1, without waiting for the
    // close.
    EXPECT_EQ(w->DateFormatRADIOvalue, 1);
    EXPECT_FALSE(w->PreviewTEXT(1)->text().isEmpty());
}

TEST_F(PreferencesWDTest, OpensOnTheStoredPageWithItsButtonPushed)
{
    // Pairs the stored panel number with the page and the button it should lead to. The stored
    // number is the page index; only the button differs from it, at both ends: page 3 has button
    // 0, and page 0 has button 3.
    struct Row
    {
        int stored;
        int page;
        int pushed;  // toolbar index, -1 for none
    } rows[] = {{3, 3, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 3}};
    for (const Row& row : rows) {
        SettingsState s;
        s.panel = row.stored;
        Apply(s);
        PreferencesWD* w = Open();
        EXPECT_EQ(w->Panel()->currentIndex(), row.page) << row.stored;
        // Looks at all four buttons, so a second one left pushed fails as surely as the right one
        // not pushed.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w->PageButton(i)->isChecked(), i == row.pushed) << row.stored << " button " << i;
        EXPECT_EQ(w->FontsPOPUP()->count() > 0, row.page == 1) << "the font list is built with the Text page";
        // Each round needs a window of its own, since the stored page is what is tested and an
        // open window would simply be returned again by Open().
        Close(w);
    }
}

TEST_F(PreferencesWDTest, TheFontListIsBuiltOnceAtTheFirstShowingOfTheTextPage)
{
    PreferencesWD* w = Open();
    EXPECT_EQ(w->FontsPOPUP()->count(), 0);
    ShowPage(w, "DataeOra");
    EXPECT_EQ(w->Panel()->currentIndex(), 2);
    EXPECT_EQ(w->FontsPOPUP()->count(), 0);
    ShowPage(w, "Testo");
    EXPECT_EQ(w->Panel()->currentIndex(), 1);
    const int rows = w->FontsPOPUP()->count();
    EXPECT_GT(rows, 0);
    // A row that no real list would contain. If showing the page again rebuilt the list, the
    // marker would vanish and the count would fall back from rows + 1 to rows.
    w->FontsPOPUP()->addItem(QStringLiteral("zzz marker"));
    ShowPage(w, "General");
    ShowPage(w, "Testo");
    EXPECT_EQ(w->FontsPOPUP()->count(), rows + 1) << "not built again";
    // A click on the page already shown keeps it.
    ShowPage(w, "Testo");
    EXPECT_EQ(w->Panel()->currentIndex(), 1);
    // A checkable button flips when triggered, so triggering the pushed one could leave it up; it
    // has to stay down with its page.
    EXPECT_TRUE(w->PageButton(1)->isChecked());
}

TEST_F(PreferencesWDTest, ThePreviewShowsTheChosenFontAndSize)
{
    PreferencesWD* w = Open();
    ShowPage(w, "Testo");
    const int row = w->SizePOPUP()->findText(QStringLiteral("18"));
    // Changing the row is enough to redraw the preview; nothing is committed or closed here. The
    // preview's text is the font's own name, set in that font.
    w->SizePOPUP()->setCurrentIndex(row);
    EXPECT_EQ(w->PreviewTEXT(0)->font().pointSize(), 18);
    EXPECT_EQ(w->PreviewTEXT(0)->text(), w->FontsPOPUP()->currentText());
    EXPECT_EQ(w->PreviewTEXT(0)->font().family(), w->FontsPOPUP()->currentText());
}

// ---- Commit on close ----------------------------------------------------------

struct FieldRow
{
    const char* name;
    // The texts put into the three fields, followed by the numbers that Globals must hold after
    // the close.
    const char* undo;
    const char* shift;
    const char* tabs;
    std::int32_t undoWant, shiftWant, tabsWant;
};

// The undo field runs from 0 to 10000 and the other two from 0 to 100. Leading digits count, so
// "12abc" gives 12, and a leading space is skipped. Without any digits the old 40, 4 and 4 stay.
// 4000000000 is more than a 32-bit integer holds; wrapped round it would be negative and end as 0,
// so the expected 100 shows that the limit is applied to the number as typed.
const FieldRow kFieldRows[] = {
    {"plain_numbers", "25", "2", "8", 25, 2, 8},
    {"leading_number_then_letters", "12abc", "3", "3", 12, 3, 3},
    {"empty_and_letters_keep_what_they_were", "", "", "x", 40, 4, 4},
    {"letters_or_a_lone_sign_keep_what_they_were", "abc", "-", "+", 40, 4, 4},
    {"zero_is_taken_as_typed", "0", "0", " 0", 0, 0, 0},
    {"negative_counts_clamped_to_zero", "-5", "-3", "-1", 0, 0, 0},
    {"large_counts_clamped_to_range", "999999", "150", "4000000000", 10000, 100, 100},
};

TEST_F(PreferencesWDTest, NumberFieldsCommitTheirNumberHeldToItsRange)
{
    for (const FieldRow& row : kFieldRows) {
        // Needed in every round: the rows that keep the old values expect 40, 4 and 4, which the
        // round before has overwritten.
        Apply(SettingsState{});
        PreferencesWD* w = Open();
        w->UndoLevelsFLD()->setText(QString::fromLatin1(row.undo));
        w->ShiftSpacesFLD()->SetText(row.shift);
        w->ReplaceTabSpacesFLD()->SetText(row.tabs);
        Close(w);
        EXPECT_EQ(Globals::MainWDUndoLevels, row.undoWant) << row.name;
        EXPECT_EQ(Globals::MainWDShiftSpaces, row.shiftWant) << row.name;
        EXPECT_EQ(Globals::MainWDReplaceTabSpaces, row.tabsWant) << row.name;
    }
}

TEST_F(PreferencesWDTest, EveryControlCommitsToItsSetting)
{
    PreferencesWD* w = Open();
    EXPECT_EQ(w->UndoLevelsFLD()->text(), QStringLiteral("40"));
    EXPECT_EQ(w->ShiftSpacesFLD()->Text(), "4");
    // The font pop-up is empty until this page is shown, so this must come before the first row's
    // name is read below.
    ShowPage(w, "Testo");
    w->SizePOPUP()->setCurrentIndex(w->SizePOPUP()->findText(QStringLiteral("36")));
    const QString font = w->FontsPOPUP()->itemText(0);
    w->FontsPOPUP()->setCurrentIndex(0);
    // Set from code, with no click, so the close has to pick up the state of the buttons
    // themselves. Each value differs from the one applied at the start: date 2 becomes 0, time 1
    // becomes 0, session 0 becomes 2.
    w->DateFormatRADIO(0)->setChecked(true);
    w->TimeFormatRADIO(0)->setChecked(true);
    w->NewSessionRADIO(2)->setChecked(true);
    w->AllowCHK()->setChecked(false);
    // Leaves the window on page 2, so the committed page can be told from the 3 it opened with.
    ShowPage(w, "DataeOra");
    Close(w);
    EXPECT_EQ(Globals::MainWDTextSize, 36);
    EXPECT_EQ(Globals::MainWDTextFont, font.toStdString());
    EXPECT_EQ(Globals::DateFormat, 0);
    EXPECT_EQ(Globals::TimeFormat, 0);
    EXPECT_EQ(Globals::NewSessionsOpenWindowWith, 2);
    EXPECT_FALSE(Globals::SUCheckAtStartup);
    EXPECT_EQ(Globals::PrefWDSelectedPanel, 2);
    // A field nobody touched commits the number it was filled with.
    EXPECT_EQ(Globals::MainWDUndoLevels, 40);
}

TEST_F(PreferencesWDTest, ClosingWithoutTheTextPageLeavesFontAndSize)
{
    // Neither value is in its list. Showing the Text page would replace the font, so the name can
    // survive only if a close without that page leaves the font setting untouched.
    SettingsState s;
    s.font = "No Such Font At All";
    s.size = 11;
    Apply(s);
    PreferencesWD* w = Open();
    Close(w);
    EXPECT_EQ(Globals::MainWDTextFont, "No Such Font At All");
    EXPECT_EQ(Globals::MainWDTextSize, 11);
}

TEST_F(PreferencesWDTest, ASizeNotInTheListIsAddedAndSelected)
{
    SettingsState s;
    s.size = 11;
    Apply(s);
    PreferencesWD* w = Open();
    ShowPage(w, "Testo");
    EXPECT_EQ(w->SizePOPUP()->currentText(), QStringLiteral("11"));
    // Rows 0 to 2 hold 8, 9 and 10, so 11 goes in at row 3 and 12 moves to row 4: the list stays
    // in numeric order and grows from ten rows to eleven.
    EXPECT_EQ(w->SizePOPUP()->currentIndex(), 3) << "between 10 and 12";
    EXPECT_EQ(w->SizePOPUP()->count(), 11);
    Close(w);
    EXPECT_EQ(Globals::MainWDTextSize, 11);
}

TEST_F(PreferencesWDTest, AMissingFontGivesWayToTheThemeFontAtOnce)
{
    SettingsState s;
    s.font = "No Such Font At All";
    Apply(s);
    PreferencesWD* w = Open();
    ShowPage(w, "Testo");
    const std::string theme = AppearanceModule::ThemeSystemFont;
    // Checked while the window is still open: showing the page has already changed the setting,
    // before any commit.
    ASSERT_FALSE(Globals::MainWDTextFont.empty());
    EXPECT_NE(Globals::MainWDTextFont, "No Such Font At All");
    // The theme may name no font. Then the test asks only that some other, non-empty font took the
    // place of the missing one.
    if (!theme.empty()) {
        EXPECT_EQ(Globals::MainWDTextFont, theme);
    }
    EXPECT_EQ(w->FontsPOPUP()->currentText().toStdString(), Globals::MainWDTextFont)
        << "the fallback is listed and selected even when the list lacks it";
    Close(w);
    EXPECT_FALSE(Globals::MainWDTextFont.empty());
}

TEST_F(PreferencesWDTest, NoEmptyFontNorSizeBelowOneIsCommitted)
{
    PreferencesWD* w = Open();
    ShowPage(w, "Testo");
    // An index of -1 selects nothing and makes the current text empty, which is neither a font
    // name nor a size. The close must then leave both settings as they were.
    w->FontsPOPUP()->setCurrentIndex(-1);
    w->SizePOPUP()->setCurrentIndex(-1);
    Close(w);
    EXPECT_EQ(Globals::MainWDTextFont, "DejaVu Sans") << "or the fallback chosen when it is not installed";
    EXPECT_EQ(Globals::MainWDTextSize, 12);
}

// ---- Acting at once, the status line ------------------------------------------

TEST_F(PreferencesWDTest, SoundAndIconizeBoxesActAtOnce)
{
    PreferencesWD* w = Open();
    // Both boxes lie on page 3, which must be the one showing for the mouse clicks to reach them.
    ASSERT_EQ(w->Panel()->currentIndex(), 3);
    ASSERT_TRUE(w->SoundEffectsCHK()->isChecked());
    // Aims at the box near the left edge, halfway down its 20 pixels. By default QTest clicks the
    // centre, about 228 pixels into this 457-pixel-wide control, which can lie past the end of the
    // label, where a check box ignores the press.
    QTest::mouseClick(w->SoundEffectsCHK(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_FALSE(Globals::SoundEffects);
    QTest::mouseClick(w->IconizeAtStartupCHK(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(Globals::IconizeAtStartup);
    EXPECT_EQ(saves, 0) << "acting is not saving";
    // Another window changed them meanwhile: activation shows the settings.
    Globals::SoundEffects = true;
    // Called directly, so the result does not hang on the window system giving the window its
    // focus. The click had cleared the box; activation reads the setting again and checks it.
    w->Event_Activate();
    EXPECT_TRUE(w->SoundEffectsCHK()->isChecked());
}

TEST_F(PreferencesWDTest, StatusLine)
{
    EXPECT_EQ(PreferencesWD::StatusLine(0), QStringLiteral("Status: never run."));
    // Only the fixed words are compared, since the time and the date between them follow the
    // locale and the chosen forms.
    const QString line = PreferencesWD::StatusLine(3'800'000'000.0);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Status: version checking was last run at "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" on "))) << line.toStdString();
}

TEST_F(PreferencesWDTest, CheckNowRecordsATimeOnlyWhenACheckRan)
{
    PreferencesWD* w = Open();
    EXPECT_EQ(w->LastCheckTEXT()->text(), QStringLiteral("Status: never run."));
    // No update service.
    w->CheckBTN()->click();
    // With no check run, the recorded time stays 0 and the line gives the reason instead of a
    // time. The button and the box come back to life and the arrows are hidden, so the user can
    // try again.
    EXPECT_EQ(Globals::LastUpdateCheck, 0);
    EXPECT_EQ(w->LastCheckTEXT()->text(),
              QStringLiteral("Status: ") + QString::fromStdString(Locales::kPrefWDNoUpdateServiceTEXT()));
    EXPECT_TRUE(w->CheckBTN()->isEnabled());
    EXPECT_TRUE(w->AllowCHK()->isEnabled());
    EXPECT_FALSE(w->ChasingArrows1()->isVisible());
    // A service that runs its check.
    bool busyDuringCheck = false;
    // The controls are disabled only while the check runs, so their state has to be read from
    // inside the hook and kept for later. Returning true says that a check took place, which is
    // what lets the time be recorded.
    PreferencesWD::hooks().checkForUpdates = [&] {
        busyDuringCheck = !w->CheckBTN()->isEnabled() && !w->AllowCHK()->isEnabled();
        return true;
    };
    w->CheckBTN()->click();
    EXPECT_TRUE(busyDuringCheck);
    // A lower bound is enough to show that the present time was stored, as the exact moment cannot
    // be known here.
    EXPECT_GT(Globals::LastUpdateCheck, 3'000'000'000.0);
    EXPECT_EQ(w->LastCheckTEXT()->text(), PreferencesWD::StatusLine(Globals::LastUpdateCheck));
}

TEST_F(PreferencesWDTest, TheStatusLineShowsTheCheckInTheFormsOfThePreviews)
{
    // A check that ran just now, and the short forms chosen on the Time and
    // Date page, whose previews show the present moment: the status line
    // shows the same time and date, in the same locale's forms. (Not when a
    // minute ends while the window opens, which the previews would show and
    // the check's time not: on a busy machine opening can take seconds, and
    // the window is then opened again.)
    Globals::DateFormat = 0;
    Globals::TimeFormat = 0;
    Globals::PrefWDSelectedPanel = 0;
    // Ends at the first attempt that stays within one minute. The tenth is compared whatever the
    // clock did, so the loop cannot run for ever.
    for (int attempt = 1;; ++attempt) {
        // Taken before the check's time, so a change of minute anywhere between here and the
        // reading of the previews is noticed. Started at 10:14:59 and read at 10:15:01, the
        // minutes 14 and 15 differ and the window is opened anew.
        const QTime before = QTime::currentTime();
        Globals::LastUpdateCheck = PreferencesEnvironment{}.CurrentTime();
        PreferencesWD* w = Open();
        // Preview 2 belongs to the time buttons and preview 1 to the date buttons; the status line
        // puts the time first.
        const QString time = w->PreviewTEXT(2)->text();
        const QString date = w->PreviewTEXT(1)->text();
        if (QTime::currentTime().minute() != before.minute() && attempt < 10) {
            Close(w);
            continue;
        }
        // Two empty previews must not pass as a match with an empty time and date.
        ASSERT_FALSE(time.isEmpty());
        ASSERT_FALSE(date.isEmpty());
        EXPECT_EQ(w->LastCheckTEXT()->text(),
                  QStringLiteral("Status: version checking was last run at ") + time + QStringLiteral(" on ") + date);
        break;
    }
}

// ---- Saving -------------------------------------------------------------------

TEST_F(PreferencesWDTest, ACloseWritesTheSettingsFileOnceWithTheTwoSavesContent)
{
    PreferencesWD* w = Open();
    ShowPage(w, "DataeOra");
    w->UndoLevelsFLD()->setText(QStringLiteral("7"));
    Close(w);
    // Changing the page and the field has written nothing so far; both the file write and the save
    // request come from the close alone.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(saves, 1);
    // What the two saves of old would leave: the page and the committed
    // values, written again over the first.
    const std::filesystem::path file = CFPreferencesMBS::Shared().DomainFile(CFPreferencesMBS::kCurrentApplication);
    // Read before the second save below replaces the file, and in binary mode so the bytes compare
    // exactly.
    std::ifstream in(file, std::ios::binary);
    const std::string onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Goes round the hook, so saves stays at 1, but through the counting writer, which raises
    // writes to 2 and puts the new bytes into lastBytes.
    ASSERT_TRUE(Globals::SaveSettings(CFPreferencesMBS::Shared()));
    EXPECT_EQ(writes, 2);
    // Compared inside EXPECT_TRUE so that a difference does not print two whole settings files.
    EXPECT_TRUE(onDisk == lastBytes) << "the one write holds what a second save writes";
    const auto stored = [](const char* key) {
        return CFPreferencesMBS::Shared().CopyAppValue(key, CFPreferencesMBS::kCurrentApplication);
    };
    // The -1 stands for a stored value that is not an integer; neither setting is expected to hold
    // it.
    EXPECT_EQ(stored("PrefWDSelectedPanel")->toInteger().value_or(-1), 2);
    EXPECT_EQ(stored("MainWDUndoLevels")->toInteger().value_or(-1), 7);
}

TEST_F(PreferencesWDTest, AFailedSaveAtCloseIsReportedAndTheChosenValuesStay)
{
    // The application's own save, onto a disk that refuses the file.
    PreferencesWD::hooks() = appHooks;
    ASSERT_TRUE(PreferencesWD::hooks().savePreferences);
    // Refuses every file and gives a reason, which must travel from the writer through the save to
    // the text the user sees.
    CFPreferencesMBS::Shared().SetWriter([](const std::filesystem::path&, std::string_view, std::string& error) {
        error = "No space left on device";
        return false;
    });
    // Looks for the report among the visible top-level widgets, matched by its message so that
    // other boxes do not count. It is a function because the test asks twice: after the failed
    // save and after the good one.
    const auto reports = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->text() == PreferencesWD::SaveFailedMessage())
                boxes.push_back(box);
        }
        return boxes;
    };
    PreferencesWD* w = Open();
    w->UndoLevelsFLD()->setText(QStringLiteral("7"));
    // File > Close Window.
    EXPECT_TRUE(w->MenuHandler(QStringLiteral("MenuFileClose")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PreferencesWD::Existing(), nullptr) << "the close goes on";
    // The menu call has returned and the box is still on the screen, so the report does not hold
    // up the close while it waits for an answer.
    const std::vector<QMessageBox*> shown = reports();
    ASSERT_EQ(shown.size(), 1u) << "one report of the failed save";
    EXPECT_TRUE(shown[0]->informativeText().contains(QStringLiteral("No space left on device")))
        << shown[0]->informativeText().toStdString();
    // The box must have no parent: as a child of the Preferences window it would be destroyed
    // along with it, before anyone could read it.
    EXPECT_EQ(shown[0]->parentWidget(), nullptr);
    EXPECT_EQ(Globals::MainWDUndoLevels, 7) << "the chosen value stays for the next save";
    shown[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A save that succeeds reports nothing.
    CFPreferencesMBS::Shared().SetWriter(nullptr);
    Close(Open());
    EXPECT_TRUE(reports().empty());
}

// The application's quit commits the open window first; while the quit goes
// on (here: its save failed, and the user is asked), a close of the window
// writes nothing, since the quit saves once for everyone. After "Don't Quit"
// the window, and every one opened later, commits and saves again.
TEST_F(PreferencesWDTest, AQuitCommitsTheOpenWindowAndDontQuitLetsItSaveAgain)
{
    // The result tells the caller whether there was a window to commit.
    EXPECT_FALSE(PreferencesWD::CommitIfOpen()) << "no window";
    ASSERT_TRUE(App());
    App()->CreateNewDocument();
    PreferencesWD* w = Open();
    ShowPage(w, "DataeOra");
    w->UndoLevelsFLD()->setText(QStringLiteral("9"));
    w->DateFormatRADIO(1)->setChecked(true);
    // Switches the writer below from refusing to writing, which lets one writer serve for the
    // quit's failed save and for the later close.
    bool failing = true;
    CFPreferencesMBS::Shared().SetWriter(
        [&](const std::filesystem::path& file, std::string_view bytes, std::string& error) {
            if (failing) {
                error = "Permission denied";
                return false;
            }
            ++writes;
            return AtomicFile::Write(file, bytes, error);
        });
    int asked = 0;
    // Answers the question the quit puts when its save fails. The values are checked in here
    // because this is the moment that shows the window was committed before the save was tried,
    // while the window is still open.
    App()->AskQuitWithoutSaving = [&](const QString&) {
        ++asked;
        EXPECT_EQ(Globals::MainWDUndoLevels, 9);
        EXPECT_EQ(Globals::DateFormat, 1);
        EXPECT_EQ(Globals::PrefWDSelectedPanel, 2);
        // Closed while the quit asks: nothing of its own is written.
        failing = false;
        Close(w);
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(saves, 0);
        return false;  // "Don't Quit"
    };
    EXPECT_FALSE(App()->DoQuit(MainApp::QuitCause::User));
    // The function refers to local variables of this test and must not stay behind in the
    // application object.
    App()->AskQuitWithoutSaving = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(App()->IsQuitting());

    // The program runs on as before the quit: a window opened now commits
    // and saves at its close.
    w = Open();
    ShowPage(w, "General");
    w->UndoLevelsFLD()->setText(QStringLiteral("12"));
    Close(w);
    EXPECT_EQ(Globals::MainWDUndoLevels, 12);
    // One save in the whole test: the close during the quit asked for none, and this one did, so
    // the quit no longer holds saves back.
    EXPECT_EQ(saves, 1);
    EXPECT_GE(writes, 1);
    // Walks over a copy, because closing a window may change the application's own list during the
    // loop. The QPointer turns null if a window is destroyed meanwhile, and such an entry is
    // passed over.
    for (const QPointer<MainWindow>& window : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
        if (window)
            window->close();
    Globals::IsHidden = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- With document windows and the menu ---------------------------------------

TEST_F(PreferencesWDTest, ClosingGivesEveryDocumentWindowTheNewSize)
{
    ASSERT_TRUE(App());
    App()->CreateNewDocument();
    App()->CreateNewDocument();
    ASSERT_GE(App()->vettoreFinestre.size(), 2u);
    // Kept as QPointers so that a window destroyed by the close of Preferences shows up as null
    // instead of as a dangling pointer.
    std::vector<QPointer<MainWindow>> windows = App()->vettoreFinestre;
    PreferencesWD* w = Open();
    ShowPage(w, "Testo");
    QComboBox* sizes = w->SizePOPUP();
    const int row = sizes->findText(QStringLiteral("24"));
    // Stops here if 24 is not listed; selecting row -1 would clear the choice and the test would
    // measure something else.
    ASSERT_GE(row, 0);
    // Chosen as the user chooses: open the pop-up and pick the row.
    sizes->setFocus();
    sizes->setCurrentIndex(row);
    // Ctrl+W should close the window. If the key did not reach it, the lines below close it
    // directly, so the check of the size holds either way.
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (PreferencesWD::Existing())
        Close(PreferencesWD::Existing());
    EXPECT_EQ(Globals::MainWDTextSize, 24);
    for (const QPointer<MainWindow>& window : windows) {
        ASSERT_TRUE(window);
        // The new size must be on every document that was already open, not only in the setting
        // that later windows read.
        EXPECT_EQ(window->MainFLD()->font().pointSize(), 24);
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PreferencesWDTest, ThePreferencesItemEndsTheEditMenuAndOpensTheWindow)
{
    Menu* menu = Menu::Shared();
    MenuItem* item = menu->Lookup(QStringLiteral("MenuPreferences"));
    ASSERT_TRUE(item);
    MenuItem* edit = menu->ShownInMenu(item);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Name(), Menu::kEditMenuName);
    // Compares places as shown, not indexes in the menu: every other item of the Edit menu must
    // stand above this one, so an item added after it makes the test fail.
    for (int row = 0; row < edit->Count(); ++row) {
        if (edit->Item(row) != item) {
            EXPECT_LT(menu->ShownAtRow(edit->Item(row)), menu->ShownAtRow(item)) << row;
        }
    }
    // The item can be seen to create the window only if none is open beforehand.
    ASSERT_EQ(PreferencesWD::Existing(), nullptr);
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuPreferences")));
    PreferencesWD* first = PreferencesWD::Existing();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Choosing the item again must bring back the same object; a second window would commit its
    // own, possibly older, values at its close.
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuPreferences")));
    EXPECT_EQ(PreferencesWD::Existing(), first) << "one window";
    // File > Close Window closes it.
    EXPECT_TRUE(first->MenuHandler(QStringLiteral("MenuFileClose")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PreferencesWD::Existing(), nullptr);
}

} // namespace
