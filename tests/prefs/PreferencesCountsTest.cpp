// The three counts of the Preferences window (undo levels, spaces for
// indent, spaces for tabs) as a document window then uses them: a field left
// without a number keeps the count it had, 0 typed is 0, and Edit > Undo is
// enabled only while there is a step to undo. Typed into the real window,
// used through the real document window's filter list, its Edit menu and
// Ctrl+Z.

#include "app/MainApp.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/OnlyNum.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "menus/Menu.h"
#include "menus/MenuItem.h"
#include "prefs/PreferencesWD.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class PreferencesCounts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Globals::MainWDUndoLevels = 40;
        Globals::MainWDShiftSpaces = 4;
        Globals::MainWDReplaceTabSpaces = 4;
        App()->CreateNewDocument();
        ASSERT_FALSE(App()->vettoreFinestre.empty());
        window = App()->vettoreFinestre.back();
        ASSERT_TRUE(window);
        field = window->MainFLD();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        if (PreferencesWD* w = PreferencesWD::Existing())
            w->close();
        for (const QPointer<MainWindow>& w : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
            if (w)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Types `text` in place of what the field holds, as the user does.
    static void Retype(QLineEdit* field, const char* text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(text));
    }

    // The Preferences window opened from the Edit menu, the three fields
    // typed, and closed with File > Close Window.
    void SetCounts(const char* undo, const char* shift, const char* tabs)
    {
        ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuPreferences")));
        PreferencesWD* w = PreferencesWD::Existing();
        ASSERT_TRUE(w);
        Retype(w->UndoLevelsFLD(), undo);
        Retype(w->ShiftSpacesFLD(), shift);
        Retype(w->ReplaceTabSpacesFLD(), tabs);
        ASSERT_EQ(w->UndoLevelsFLD()->text(), QString::fromLatin1(undo));
        EXPECT_TRUE(w->MenuHandler(QStringLiteral("MenuFileClose")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(PreferencesWD::Existing(), nullptr);
    }

    // The document window in front, its text area taking the keys.
    void Front()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field->setFocus();
        QApplication::processEvents();
    }

    // A real click on the filter list's element of that caption.
    void Click(const QString& caption)
    {
        FilterSelector* list = window->CommandsFilterSelector();
        std::shared_ptr<FilterSelectorElement> element;
        for (const auto& section : list->getSections())
            for (const auto& each : section->getElements())
                if (each->getText() == caption)
                    element = each;
        ASSERT_TRUE(element) << caption.toStdString();
        list->update();
        QApplication::processEvents();
        const QPoint at(20, element->getLastY() + element->getHeight() / 2);
        ASSERT_EQ(list->overElement(at.x(), at.y()), element);
        QTest::mouseClick(list, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    // Edit > Undo as the menu bar shows it, enabled by its own pass.
    static bool UndoEnabled()
    {
        Menu::Shared()->UpdateEnabling();
        return Menu::Shared()->Lookup(QStringLiteral("MenuEditUndo"))->Enabled();
    }

    QPointer<MainWindow> window;
    UndoableTextArea* field = nullptr;
};

struct CountRow
{
    const char* name;
    const char* undo;
    const char* shift;
    const char* tabs;
    const char* filter;
    std::string text;
    std::string filtered;
    bool undoEnabled;
    std::string afterCtrlZ;
};

TEST_F(PreferencesCounts, AFieldWithoutANumberKeepsItsCountAndUndoIsEnabledOnlyWithAStepToUndo)
{
    const CountRow rows[] = {
        {"undo_levels_emptied", "", "4", "4", "UPPERCASE", "abc", "ABC", true, "abc"},
        {"undo_levels_letters", "abc", "4", "4", "UPPERCASE", "abc", "ABC", true, "abc"},
        {"indent_spaces_emptied", "40", "", "4", "Increase Indent", "line", "    line", true, "line"},
        {"tab_spaces_emptied", "40", "4", "", "Replace tabs with spaces", "a\tb", "a    b", true, "a\tb"},
        {"counts_typed_as_numbers", "40", "2", "1", "Replace tabs with spaces", "a\tb", "a b", true, "a\tb"},
        // 0 typed is taken: no steps are kept, so there is none to undo,
        // not even the one made before.
        {"undo_levels_zero", "0", "4", "4", "UPPERCASE", "abc", "ABC", false, "ABC"},
    };
    for (const CountRow& row : rows) {
        SCOPED_TRACE(row.name);
        Globals::MainWDUndoLevels = 40;
        Globals::MainWDShiftSpaces = 4;
        Globals::MainWDReplaceTabSpaces = 4;
        // One step to undo before the counts change: the text put in.
        field->resetUndoActions();
        field->SetText("");
        ASSERT_TRUE(field->ReplaceAsOneStep(0, 0, row.text));
        SetCounts(row.undo, row.shift, row.tabs);
        Front();
        Click(QString::fromUtf8(row.filter));
        EXPECT_EQ(field->Text(), row.filtered);
        EXPECT_EQ(UndoEnabled(), row.undoEnabled);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(field->Text(), row.afterCtrlZ);
    }
    EXPECT_EQ(Globals::MainWDUndoLevels, 0) << "the last row typed 0";
}

} // namespace
