/*
 * Drives a shown document window with clicks, key presses, emitted signals and menu or toolbar
 * actions, then checks the text area, its undo records, the filter marks and the usage counts.
 * Most tests follow one path: set the text, act on a control, compare the text and the history,
 * then undo and often redo. Text area, window, beep counter and alert list come from the fixture,
 * so a test that needs an exact number of undo records empties the history first, and others
 * compare with a count taken beforehand. Positions in the text area count an emoji as one
 * character, which the expected selection starts rely on.
 */
#include "DocumentWindowFixture.h"

#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/VirtualTabs.h"
#include "controls/core/UndoChange.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "presets/CommandTextAction.h"
#include "presets/PresetsFile.h"
#include "menus/MainToolbar.h"
#include "menus/SearchFieldToolbarItem.h"
#include "menus/ToolItem.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A document window as the program makes it, shown, with the window's beep
// and alert counted instead of heard.
class WindowText : public DocumentWindowFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // asked for here before the window pointer is used.
        if (HasFatalFailure())
            return;
        window->show();
        // Clicks and scroll positions need a window that is really on screen. When it is not
        // exposed in time, this fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Walks the sections in order and returns the first element whose text equals the name
    // exactly, or null when none does. The match is on the text shown in the list, so changing a
    // filter's label means changing the name here too.
    std::shared_ptr<FilterSelectorElement> Element(FilterSelector* list, const QString& name)
    {
        for (const auto& section : list->getSections())
            for (const auto& element : section->getElements())
                if (element->getText() == name)
                    return element;
        return nullptr;
    }

    // A real click on the element, as the user makes it.
    void Click(FilterSelector* list, const std::shared_ptr<FilterSelectorElement>& element)
    {
        // Turns a name that Element did not find into a failure before the pointer is used. An
        // assertion in this helper leaves the helper only, and the calling test goes on with its
        // next line.
        ASSERT_TRUE(element);
        // update() only schedules a paint and processEvents() runs it, so the element's position
        // is read after the list has been drawn in its current state.
        list->update();
        QApplication::processEvents();
        // The point lies at the vertical middle of the element: a top of 40 and a height of 18
        // give y = 49.
        const QPoint at(20, element->getLastY() + element->getHeight() / 2);
        // The list's own hit test must name the same element, or the click would run another
        // filter and the test would fail later for a misleading reason. The sizes in the message
        // help to tell a hidden list from a wrong position.
        ASSERT_EQ(list->overElement(at.x(), at.y()), element)
            << "list " << list->width() << "x" << list->height() << " visible " << list->isVisible() << " y "
            << element->getLastY() << " h " << element->getHeight();
        QTest::mouseClick(list, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    // Undo and Redo go through the text area's menu handler by the name of the menu item, the
    // route of the menu command, and not through the history directly.
    void Undo() { field->MenuHandler(QStringLiteral("MenuEditUndo")); }
    void Redo() { field->MenuHandler(QStringLiteral("MenuEditRedo")); }
};

TEST_F(WindowText, FilterClickThenUndoAndRedo)
{
    field->SetText("hello world\nsecond line\n");
    const auto upper = Element(window->CommandsFilterSelector(), QStringLiteral("UPPERCASE"));
    // Counted after SetText, so that the difference below is the click's own record whatever the
    // history held before.
    const std::size_t before = field->History().Actions().size();
    Click(window->CommandsFilterSelector(), upper);
    EXPECT_EQ(field->Text(), "HELLO WORLD\nSECOND LINE\n");
    EXPECT_EQ(field->History().Actions().size(), before + 1);
    EXPECT_TRUE(upper->selected);
    // The mark and the count are separate: the mark says that the filter is applied, the count
    // says how many of its changes are. Undo has to take both back and Redo has to restore both.
    EXPECT_EQ(window->FilterUsageCount(upper.get()), 1);

    Undo();
    EXPECT_EQ(field->Text(), "hello world\nsecond line\n");
    EXPECT_FALSE(upper->selected);
    EXPECT_EQ(window->FilterUsageCount(upper.get()), 0);

    Redo();
    EXPECT_EQ(field->Text(), "HELLO WORLD\nSECOND LINE\n");
    EXPECT_TRUE(upper->selected);
    EXPECT_EQ(window->FilterUsageCount(upper.get()), 1);
}

// UPPERCASE clicked on a large text (CR LF line ends, which the filters
// keep), undone and redone: one step, the text byte for byte each time, and no copy of either text. The record holds the
// text area's UTF-8 of the text before, the text area keeps the filter's
// result as its UTF-8, the undo shows the document that still holds its
// text again (the changed one goes), and the redo fills a document from the
// record's own string. The text starts and ends with characters
// UPPERCASE leaves alone, so the record keeps only the middle: its undo
// replaces most of the text, not all of it.
TEST_F(WindowText, FilterOnALargeTextKeepsNoCopyOfEitherText)
{
    std::string original = "1 ";
    // The size is tested before each piece is added, and the longest piece has 18 bytes, so the
    // loop ends at fewer than 200018 bytes. The three kinds of line mix two-byte and four-byte
    // characters with plain ASCII.
    for (int i = 0; original.size() < 200000; ++i)
        original += i % 3 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 words\r\n" : i % 3 == 1 ? "quick fox\r\n" : "line\r\n";
    original += " 2";
    std::string upper = original;
    // Going byte by byte is enough for ASCII: every byte of a longer UTF-8 character is outside a
    // to z and stays as it is. That leaves the é in lower case, which the next loop handles.
    for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    // É takes two bytes as é does, so the five bytes are replaced by five and no offset moves. The
    // search can resume at the same place because the replaced word no longer matches.
    for (std::size_t at = upper.find("CAF\xC3\xA9"); at != std::string::npos; at = upper.find("CAF\xC3\xA9", at))
        upper.replace(at, 5, "CAF\xC3\x89");
    field->SetText(original);
    field->resetUndoActions();
    // The test compares addresses, not contents, to prove that nothing was copied. Holding this
    // pointer, and the one named after, keeps both strings alive, so a new string cannot turn up
    // at an old address and pass by chance.
    const std::shared_ptr<const std::string> before = field->SharedText();
    QTextDocument* first = field->document();
    const auto element = Element(window->CommandsFilterSelector(), QStringLiteral("UPPERCASE"));

    Click(window->CommandsFilterSelector(), element);
    // Compared inside ASSERT_TRUE, since an equality macro would print both large texts on
    // failure.
    ASSERT_TRUE(field->Text() == upper) << "not the text UPPERCASE makes";
    ASSERT_EQ(field->History().Actions().size(), 1u);
    // The history keeps the ownership. The plain pointer is used only until the Undo below changes
    // the list, and the cast gives null if the last record is of another kind.
    const auto* record = dynamic_cast<const UndoChange*>(field->History().Actions().back().get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->TextHolder().get(), before.get()) << "the record shares the text before, it does not copy it";
    // The text begins with "1 c", so the first character that changes is at position 2.
    EXPECT_LT(record->Start(), 3) << "only the unchanged ends are left out";
    const std::shared_ptr<const std::string> after = field->SharedText();
    EXPECT_NE(after.get(), before.get());
    QTextDocument* second = field->document();
    EXPECT_NE(second, first);
    EXPECT_TRUE(element->selected);

    Undo();
    EXPECT_TRUE(field->Text() == original);
    EXPECT_EQ(field->document(), first);
    EXPECT_EQ(field->SharedText().get(), before.get()) << "the undo brings the text's own UTF-8 back";
    EXPECT_EQ(field->SelLength(), 0);
    EXPECT_FALSE(element->selected);
    ASSERT_EQ(field->History().RedoActions().size(), 1u);
    const auto* redo = dynamic_cast<const UndoChange*>(field->History().RedoActions().back().get());
    ASSERT_TRUE(redo);
    EXPECT_EQ(redo->TextHolder().get(), after.get()) << "the redo record shares the filter's result";

    Redo();
    EXPECT_TRUE(field->Text() == upper);
    // Compared with the first document and not with the second: the second one went away at the
    // undo, so its address says nothing any more.
    EXPECT_NE(field->document(), first);
    EXPECT_EQ(field->SharedText().get(), after.get()) << "the redo record's string is the text's UTF-8 again";
    EXPECT_TRUE(element->selected);
    EXPECT_EQ(field->History().Actions().size(), 1u);

    // A second undo checks that the first document and its text survive a whole round of undo and
    // redo.
    Undo();
    EXPECT_TRUE(field->Text() == original);
    EXPECT_EQ(field->document(), first);
}

TEST_F(WindowText, FilterOnSelectionSelectsTheResultAndKeepsLineEnds)
{
    field->SetText("b\r\na\r\nzz 😀 tail");
    field->SetSelStart(0);
    // The selected part and its sorted form have the same length, so a selection of 4 is expected
    // again afterwards. The tail with the emoji is outside the selection and has to stay
    // untouched.
    field->SetSelLength(4);
    Click(window->CommandsFilterSelector(), Element(window->CommandsFilterSelector(), QStringLiteral("Sort lines ascending")));
    EXPECT_EQ(field->Text(), "a\r\nb\r\nzz 😀 tail");
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelLength(), 4);
}

TEST_F(WindowText, MarksAfterTwoClicksAndTwoUndos)
{
    field->SetText("beta\nalpha\n");
    const auto sort = Element(window->CommandsFilterSelector(), QStringLiteral("Sort lines ascending"));
    const auto upper = Element(window->CommandsFilterSelector(), QStringLiteral("UPPERCASE"));
    Click(window->CommandsFilterSelector(), sort);
    Click(window->CommandsFilterSelector(), upper);
    // The second UPPERCASE leaves the text as it is, yet it counts as a use and takes an undo step
    // of its own. Three clicks therefore need three undos: the count goes 2, 1, 0 and the mark
    // goes only at 0, then the last undo takes back the sort.
    Click(window->CommandsFilterSelector(), upper);
    EXPECT_EQ(field->Text(), "ALPHA\nBETA\n");
    EXPECT_TRUE(sort->selected);
    EXPECT_TRUE(upper->selected);
    EXPECT_EQ(window->FilterUsageCount(upper.get()), 2);
    Undo();
    EXPECT_TRUE(upper->selected) << "one change of UPPERCASE is still applied";
    Undo();
    EXPECT_FALSE(upper->selected);
    EXPECT_TRUE(sort->selected);
    Undo();
    EXPECT_FALSE(sort->selected);
    EXPECT_EQ(field->Text(), "beta\nalpha\n");
}

// On an empty text a click leaves no record, mark or count. This differs from a filter that runs
// on a text and finds nothing to change, which is recorded.
TEST_F(WindowText, ClickOnEmptyTextChangesNothing)
{
    const auto upper = Element(window->CommandsFilterSelector(), QStringLiteral("UPPERCASE"));
    Click(window->CommandsFilterSelector(), upper);
    EXPECT_TRUE(field->History().Actions().empty());
    EXPECT_FALSE(upper->selected);
    EXPECT_EQ(window->FilterUsageCount(upper.get()), 0);
}

TEST_F(WindowText, PasteClearsTheMarks)
{
    field->SetText("abc");
    const auto upper = Element(window->CommandsFilterSelector(), QStringLiteral("UPPERCASE"));
    Click(window->CommandsFilterSelector(), upper);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    field->doPaste();
    // The mark and the count drop to nothing although the UPPERCASE change is still in the history
    // below the paste. Undoing the paste makes that change the latest one again, and its mark
    // returns.
    EXPECT_FALSE(upper->selected);
    EXPECT_EQ(window->FilterUsageCount(upper.get()), 0);
    Undo();
    EXPECT_TRUE(upper->selected) << "undoing the paste marks again what is still applied";
}

TEST_F(WindowText, PresetClick)
{
    // A command preset of one action: UPPERCASE.
    PresetsFile& commands = PresetsFile::Shared(PresetsFile::Kind::Commands);
    const std::int32_t index = commands.createNewPreset("Shout");
    // A negative index means that no preset was made, and the calls below need a valid one.
    ASSERT_GE(index, 0);
    ASSERT_TRUE(commands.setActionsForPreset(
        index, {std::make_shared<CommandPresetTextAction>(Globals::TextFilterMap->Value("TFUppercase"), 0)}));
    FilterSelector* presets = window->PresetsFilterSelector();
    // The window was already open when the preset was made, so finding it here also shows that the
    // open list follows changes to the shared presets.
    const auto preset = Element(presets, QStringLiteral("Shout"));
    ASSERT_TRUE(preset);
    // The tab control and the stack of pages are set separately, and both have to show the presets
    // page: Click needs a list that is visible and drawn.
    window->OptionsTAB()->setValue(2);
    window->FakeTabPANEL()->setCurrentIndex(2);
    QApplication::processEvents();
    field->SetText("Some text\n");
    const std::size_t before = field->History().Actions().size();
    Click(presets, preset);
    EXPECT_EQ(field->Text(), "SOME TEXT\n");
    EXPECT_EQ(field->History().Actions().size(), before + 1);
    EXPECT_EQ(window->FilterUsageCount(preset.get()), 1);
    Undo();
    EXPECT_EQ(field->Text(), "Some text\n");
    EXPECT_EQ(window->FilterUsageCount(preset.get()), 0);
    Redo();
    EXPECT_EQ(field->Text(), "SOME TEXT\n");
    // The presets object is shared and not owned by this window, so the preset is taken out again
    // and does not stay in the list for whoever uses it next.
    commands.deletePreset(index);
}

TEST_F(WindowText, QuickReplaceApplyThenUndo)
{
    struct Row
    {
        const char* name;
        const char* text;
        const char* find;
        const char* replace;
        bool ignoreCase, regEx, wholeWord;
        const char* expected;
    };
    // Each row has text that must change beside text that must not, where the option calls for it:
    // the dot of "a.b" is literal, so "axb" stays, and with whole words "concat" keeps its "cat".
    // In the regex row "22" is one match and becomes a single "#".
    const Row rows[] = {
        {"literal", "a.b a.b axb", "a.b", "-", false, false, false, "- - axb"},
        {"regex", "a1 b22 c", "\\d+", "#", false, true, false, "a# b# c"},
        {"whole_word", "cat concat cat", "cat", "dog", false, false, true, "dog concat dog"},
        {"ignore_case_checked", "Cat cat", "cat", "x", true, false, false, "x x"},
        {"case_kept_unchecked", "Cat cat", "cat", "x", false, false, false, "Cat x"},
        {"emoji_before", "😀 été été", "été", "E", false, false, false, "😀 E E"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field->SetText(row.text);
        field->resetUndoActions();
        window->QuickReplace().ChangeFromFLD(0)->SetText(row.find);
        window->QuickReplace().ChangeToFLD(0)->SetText(row.replace);
        // Ticking this box makes the search ignore case, whatever the accessor's name suggests:
        // ticked, "Cat cat" becomes "x x", and unticked it becomes "Cat x".
        window->QuickReplace().MatchCaseCHECK(0)->setChecked(row.ignoreCase);
        window->QuickReplace().RegExpCHECK(0)->setChecked(row.regEx);
        window->QuickReplace().WholeWordsOnlyCHECK(0)->setChecked(row.wholeWord);
        ASSERT_TRUE(window->QuickReplace().ChangeApplyBTN(0)->isEnabled());
        window->QuickReplace().ChangeApplyBTN(0)->click();
        EXPECT_EQ(field->Text(), row.expected);
        // Several matches are replaced in each row but "case_kept_unchecked", and they still make
        // one record, so a single Undo brings the whole text back.
        EXPECT_EQ(field->History().Actions().size(), 1u);
        Undo();
        EXPECT_EQ(field->Text(), row.text);
    }
    window->QuickReplace().ChangeFromFLD(0)->SetText("");
    EXPECT_FALSE(window->QuickReplace().ChangeApplyBTN(0)->isEnabled());
}

// Every group replaces with its own fields, the lower two as the first.
TEST_F(WindowText, EveryQuickReplaceGroupApplies)
{
    for (int group = 0; group < 3; ++group) {
        SCOPED_TRACE(group);
        field->SetText("one two one");
        field->resetUndoActions();
        window->QuickReplace().ChangeFromFLD(group)->SetText("one");
        // The replacement is the group's own number, so the result tells which group's fields were
        // read: group 1 has to give "1 two 1".
        window->QuickReplace().ChangeToFLD(group)->SetText(std::to_string(group));
        ASSERT_TRUE(window->QuickReplace().ChangeApplyBTN(group)->isEnabled());
        QTest::mouseClick(window->QuickReplace().ChangeApplyBTN(group), Qt::LeftButton);
        EXPECT_EQ(field->Text(), std::to_string(group) + " two " + std::to_string(group));
        EXPECT_EQ(field->History().Actions().size(), 1u);
        window->QuickReplace().ChangeFromFLD(group)->SetText("");
    }
}

// The Tab key walks each group as the first: Replace, With, Whole word,
// Match case, Regular expression, Apply, then the next group's Replace.
TEST_F(WindowText, TabWalksEachQuickReplaceGroupInOrder)
{
    window->OptionsTAB()->setValue(1);
    window->FakeTabPANEL()->setCurrentIndex(1);
    // Qt reports a focus widget only while one of the program's windows is active, so the walk
    // cannot start before that.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    std::vector<QWidget*> expected;
    for (int i = 0; i < 3; ++i) {
        // Tab skips disabled widgets. A ticked "Regular expression" would disable "Whole word" and
        // an empty find field would disable Apply, so both are set to keep all six stops of the
        // group in the walk.
        window->QuickReplace().RegExpCHECK(i)->setChecked(false);
        window->QuickReplace().ChangeFromFLD(i)->SetText("x");
        expected.insert(expected.end(), {window->QuickReplace().ChangeFromFLD(i), window->QuickReplace().ChangeToFLD(i),
                                         window->QuickReplace().WholeWordsOnlyCHECK(i), window->QuickReplace().MatchCaseCHECK(i),
                                         window->QuickReplace().RegExpCHECK(i), window->QuickReplace().ChangeApplyBTN(i)});
    }
    window->QuickReplace().ChangeFromFLD(0)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), window->QuickReplace().ChangeFromFLD(0));
    // Three groups of six stops give 18 widgets and 17 key presses. Press 6 is the first to cross
    // groups, from the Apply button of group 0 to the find field of group 1.
    for (std::size_t step = 1; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // A fatal check, because the next key goes to whatever has the focus: after a wrong step
        // all later ones would be off, and with no focus there would be no widget to send it to.
        ASSERT_EQ(now, expected[step]) << "Tab " << step << " went to "
                                       << (now ? now->objectName().toStdString() : std::string("nothing"));
    }
    for (int i = 0; i < 3; ++i)
        window->QuickReplace().ChangeFromFLD(i)->SetText("");
}

// The saved values come back in a new window as the user left them, and the
// rule of each group's boxes holds for them: with "Regular expression"
// ticked, "Whole word" is disabled; with a find text, Apply is enabled.
TEST_F(WindowText, SavedQuickReplaceValuesComeBackWithTheirRules)
{
    // The three groups cover different cases: group 0 has a find text without a regular
    // expression, group 1 a regular expression without a find text, and group 2 has both.
    for (int i = 0; i < 3; ++i) {
        window->QuickReplace().ChangeFromFLD(i)->SetText(i == 1 ? "" : "find");
        window->QuickReplace().RegExpCHECK(i)->setChecked(i != 0);
        window->QuickReplace().WholeWordsOnlyCHECK(i)->setChecked(false);
    }
    window->close();
    // The closed window is deleted by a deferred event, which is not delivered by itself while the
    // test body runs. Sending it here finishes the deletion, and the check below relies on the
    // pointer turning null with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window);
    App()->CreateNewDocument();
    ASSERT_FALSE(App()->vettoreFinestre.empty());
    // From here on the window pointer means the new window. The text area's pointer is not set
    // again in this test, and nothing below uses it.
    window = App()->vettoreFinestre.back();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window->QuickReplace().RegExpCHECK(i)->isChecked(), i != 0);
        EXPECT_EQ(window->QuickReplace().WholeWordsOnlyCHECK(i)->isEnabled(), i == 0);
        EXPECT_EQ(window->QuickReplace().ChangeApplyBTN(i)->isEnabled(), i != 1);
        // These values are kept from one window to the next, so they are put back to empty and
        // unticked.
        window->QuickReplace().ChangeFromFLD(i)->SetText("");
        window->QuickReplace().RegExpCHECK(i)->setChecked(false);
    }
}

TEST_F(WindowText, QuickReplaceInvalidPatternAlerts)
{
    // The second pattern takes exponential time on this text: it runs over
    // the budget, and the user learns that it is too complex, not invalid.
    const std::pair<const char*, std::string> patterns[] = {
        {"(", Locales::kMainWDInvalidRegExPatternMESSAGE()},
        {"(a+)+$", Locales::kMainWDRegExTooComplexMESSAGE()},
    };
    window->QuickReplace().RegExpCHECK(0)->setChecked(true);
    EXPECT_FALSE(window->QuickReplace().WholeWordsOnlyCHECK(0)->isEnabled());
    for (const auto& [pattern, message] : patterns) {
        SCOPED_TRACE(pattern);
        // The b at the end makes "$" fail after the run of a's. A backtracking matcher then tries
        // every way to split the 40 letters into groups, 2 to the power of 39 of them.
        const std::string text = std::string(40, 'a') + "b";
        field->SetText(text);
        field->resetUndoActions();
        // Both rounds share the alert list, so it is emptied to let the check for exactly one
        // message hold in the second round.
        alerts.clear();
        window->QuickReplace().ChangeFromFLD(0)->SetText(pattern);
        window->QuickReplace().ChangeApplyBTN(0)->click();
        EXPECT_EQ(field->Text(), text);
        EXPECT_TRUE(field->History().Actions().empty());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], message);
    }
}

TEST_F(WindowText, FindNextAndPreviousWithAnEmojiBefore)
{
    field->SetText("😀 abc x😀abc");
    window->Searching().initSearch("abc", "", false, false, false);
    field->SetSelStart(0);
    struct Step
    {
        bool forward;
        std::int64_t start;
    };
    // The emoji is position 0 and the space 1, so the matches start at 2 and 8. The third step
    // goes past the last match and wraps to 2, and the fourth goes back past the first and wraps
    // to 8. Wrapping does not beep.
    const Step steps[] = {{true, 2}, {true, 8}, {true, 2}, {false, 8}, {false, 2}};
    for (const Step& step : steps) {
        window->Searching().findNext(step.forward);
        EXPECT_EQ(field->SelStart(), step.start);
        EXPECT_EQ(field->SelLength(), 3);
        EXPECT_EQ(field->SelText(), "abc");
    }
    EXPECT_EQ(beeps, 0);
    window->Searching().initSearch("zzz", "", false, false, false);
    window->Searching().findNext(true);
    window->Searching().findNext(false);
    EXPECT_EQ(beeps, 2);
    // A search that finds nothing beeps once in each direction and leaves the selection on the
    // last match.
    EXPECT_EQ(field->SelStart(), 2);
}

// Find reads a copy of the text made once per change: every kind of change
// must be seen by the next search, and a search must not change the text.
TEST_F(WindowText, FindSeesTheTextAfterEveryChange)
{
    field->SetText("alpha beta");
    field->resetUndoActions();
    window->Searching().initSearch("alpha", "", false, false, false);
    // This search comes before any change, so the text has already been read once when the first
    // row alters it.
    window->Searching().findNext(true);
    ASSERT_EQ(field->SelStart(), 0);
    struct Row
    {
        const char* name;
        std::function<void()> change;
        const char* find;
        std::int64_t found; // -1: a beep
    };
    // The rows depend on their order, each starting from the text the one before left: "gamma
    // alpha beta", then "gamma delta beta", back to alpha by the undo, to delta by the redo, then
    // "x epsilon" and at last "x ". The empty change looks for the old word in the text the undo
    // restored.
    const Row rows[] = {
        {"typed", [&] { field->SetSelStart(0); QTest::keyClicks(field, QStringLiteral("gamma ")); }, "gamma", 0},
        {"quick_replace",
         [&] {
             window->QuickReplace().ChangeFromFLD(0)->SetText("alpha");
             window->QuickReplace().ChangeToFLD(0)->SetText("delta");
             window->QuickReplace().ChangeApplyBTN(0)->click();
         },
         "delta", 6},
        {"undo", [&] { Undo(); }, "delta", -1},
        {"undo_then_old_word", [] {}, "alpha", 6},
        {"redo", [&] { Redo(); }, "delta", 6},
        {"set_text", [&] { field->SetText("x epsilon"); }, "epsilon", 2},
        {"deleted", [&] { field->SetSelStart(2); field->SetSelLength(7); field->MenuHandler("MenuEditClear"); },
         "epsilon", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        const std::string text = field->Text();
        // Typing and replacing leave the caret somewhere in the text, so it goes back to the start
        // to make the first match the expected one.
        field->SetSelStart(0);
        const int beepsBefore = beeps;
        window->Searching().initSearch(row.find, "", false, false, false);
        window->Searching().findNext(true);
        EXPECT_EQ(field->Text(), text);
        if (row.found < 0) {
            EXPECT_EQ(beeps, beepsBefore + 1);
        } else {
            EXPECT_EQ(beeps, beepsBefore);
            EXPECT_EQ(field->SelStart(), row.found);
            EXPECT_EQ(field->SelText(), row.find);
        }
    }
}

TEST_F(WindowText, ReplaceOneIsOneUndoStep)
{
    field->SetText("😀 one one");
    field->resetUndoActions();
    window->Searching().initSearch("one", "two", false, false, false);
    field->SetSelStart(0);
    window->Searching().replaceOne();
    EXPECT_EQ(field->Text(), "😀 two one");
    // After the replacement the new word is selected: it starts at 2, after the emoji and the
    // space.
    EXPECT_EQ(field->SelStart(), 2);
    EXPECT_EQ(field->SelLength(), 3);
    EXPECT_EQ(field->History().Actions().size(), 1u);
    Undo();
    EXPECT_EQ(field->Text(), "😀 one one");
}

TEST_F(WindowText, QuickSearchReadOnlyPeriod)
{
    field->SetText("first Word, then word");
    field->SetSelStart(0);
    SearchFieldToolbarItem* search = window->SearchTB();
    // The focus signals are emitted directly, so the test does not depend on which widget really
    // has the focus.
    emit search->GotFocus();
    EXPECT_TRUE(field->isReadOnly());
    search->SetText(QStringLiteral("WORD"));
    emit search->TextAccepted();
    // "WORD" finds "Word" at 6, so the quick search ignores case. Accepting again at the end goes
    // on from that match to "word" at 17.
    EXPECT_EQ(field->SelStart(), 6);
    EXPECT_EQ(field->SelLength(), 4);
    emit search->LostFocus();
    EXPECT_TRUE(field->isReadOnly()) << "the text area stays read-only for a moment";
    EXPECT_TRUE(window->ReadOnlyOffFieldTimer()->isActive());
    // The timer is stopped and its action called by hand, so the test need not wait and the action
    // cannot run a second time later.
    window->ReadOnlyOffFieldTimer()->stop();
    window->ReadOnlyOffFieldTimer_Action();
    EXPECT_FALSE(field->isReadOnly());
    emit search->TextAccepted();
    EXPECT_EQ(field->SelStart(), 17);
}

// The quick-search field shows its cancel button exactly while it holds
// text; the button empties it.
TEST_F(WindowText, QuickSearchCancelButton)
{
    SearchFieldToolbarItem* search = window->SearchTB();
    QLineEdit* typed = search->SearchField();
    ASSERT_TRUE(typed);
    EXPECT_FALSE(search->CancelButton());
    QTest::keyClicks(typed, QStringLiteral("ab"));
    EXPECT_TRUE(search->CancelButton());
    // One of the two letters is still there, so the button has to stay until the second Backspace.
    QTest::keyClick(typed, Qt::Key_Backspace);
    EXPECT_TRUE(search->CancelButton());
    QTest::keyClick(typed, Qt::Key_Backspace);
    EXPECT_FALSE(search->CancelButton());
    QTest::keyClicks(typed, QStringLiteral("word"));
    ASSERT_TRUE(search->CancelAction());
    search->CancelAction()->trigger();
    EXPECT_EQ(search->Text(), QString());
    EXPECT_FALSE(search->CancelButton());
}

// A match out of view comes to the top line; one in view leaves the text
// where it is.
TEST_F(WindowText, AQuickSearchMatchComesToTheTopLine)
{
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += line == 150 ? "the needle\n" : line == 3 ? "a pin\n" : "hay\n";
    field->SetText(text);
    field->SetSelStart(0);
    QScrollBar* bar = field->verticalScrollBar();
    bar->setValue(0);
    SearchFieldToolbarItem* search = window->SearchTB();
    search->SetText(QStringLiteral("needle"));
    emit search->TextAccepted();
    EXPECT_EQ(field->SelText(), "needle");
    EXPECT_EQ(bar->value(), 150);
    bar->setValue(0);
    field->SetSelStart(0);
    search->SetText(QStringLiteral("pin"));
    emit search->TextAccepted();
    EXPECT_EQ(field->SelText(), "pin");
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(WindowText, ActionMenuInsertionsAreOneStepEach)
{
    const struct
    {
        const char* name;
        std::string entry;
    } rows[] = {
        {"date", Locales::kMENUSpecialInsertDate()},
        {"time", Locales::kMENUSpecialInsertTime()},
        {"date_and_time", Locales::kMENUSpecialInsertDateAndTime()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        field->SetText("x😀y");
        field->resetUndoActions();
        // With the emoji counted as one character, position 2 is the "y", which the insertion
        // replaces.
        field->SetSelStart(2);
        field->SetSelLength(1);
        window->Toolbar_DropDownMenuAction(QString::fromStdString(row.entry));
        // The inserted text depends on the clock, so the test checks only that something changed,
        // and then that one undo restores it exactly.
        EXPECT_NE(field->Text(), "x😀y");
        EXPECT_EQ(field->History().Actions().size(), 1u);
        Undo();
        EXPECT_EQ(field->Text(), "x😀y");
    }
}

TEST_F(WindowText, FixAllFromTheActionMenuCountsWithoutMarking)
{
    field->SetText("two  spaces");
    window->Toolbar_DropDownMenuAction(QString::fromStdString(Locales::kMENUEditFixAll()));
    EXPECT_EQ(field->Text(), "two spaces");
    const auto fixAll = Element(window->CommandsFilterSelector(), QStringLiteral("Fix all"));
    ASSERT_TRUE(fixAll);
    EXPECT_EQ(window->FilterUsageCount(fixAll.get()), 1);
    EXPECT_FALSE(fixAll->selected);
    Undo();
    // Running the command from the menu counts the use but sets no mark. Redoing the same change
    // does set it, so the mark after a redo does not depend on where the change came from.
    Redo();
    EXPECT_TRUE(fixAll->selected);
}

TEST_F(WindowText, HistoryBackAndForward)
{
    EXPECT_FALSE(window->Toolbar()->Item(0)->Enabled());
    field->SetText("a  b");
    Click(window->CommandsFilterSelector(), Element(window->CommandsFilterSelector(), QStringLiteral("Fix spaces")));
    EXPECT_EQ(field->Text(), "a b");
    ASSERT_TRUE(window->Toolbar()->Item(0)->Enabled());
    window->Toolbar_Action(QStringLiteral("Back"));
    EXPECT_EQ(field->Text(), "a  b");
    // One step back empties the history, so SetText left no record of its own and the filter's was
    // the only one.
    EXPECT_TRUE(field->History().Actions().empty());
    EXPECT_TRUE(window->Toolbar()->Item(1)->Enabled());
    window->Toolbar_Action(QStringLiteral("Forward"));
    EXPECT_EQ(field->Text(), "a b");
}

TEST_F(WindowText, CopyAllOnEmptyTextBeeps)
{
    // With nothing to copy, the action answers with a beep. With text it puts the whole of it on
    // the clipboard, without a selection being made first.
    window->Toolbar_Action(QStringLiteral("CopyAll"));
    EXPECT_EQ(beeps, 1);
    field->SetText("all of it");
    window->Toolbar_Action(QStringLiteral("CopyAll"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("all of it"));
}

} // namespace
