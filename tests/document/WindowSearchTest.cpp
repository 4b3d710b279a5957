// A document window's search on its own: a real text area, the toolbar's
// search field and the timer that ends the read-only period.

#include "controls/UndoableTextArea.h"
#include "document/WindowHooks.h"
#include "document/WindowSearch.h"
#include "menus/SearchFieldToolbarItem.h"
#include "prefs/core/GlobalsSettings.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

class Searching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Globals::MainWDUndoLevels = 40;
        saved = WindowHooks::Current();
        WindowHooks::Current().beep = [this] { ++beeps; };
        searchField.Constructor();
    }
    void TearDown() override { WindowHooks::Current() = saved; }

    UndoableTextArea field;
    SearchFieldToolbarItem searchField;
    QTimer readOnlyTimer;
    WindowSearch search{field, searchField, readOnlyTimer};
    WindowHooks saved;
    int beeps = 0;
};

// Replace All changes the whole text, or only the selection, as one undo
// step; a pattern that does not compile changes nothing.
TEST_F(Searching, ReplaceAllIsOneStepOverTheTextOrTheSelection)
{
    struct Row
    {
        const char* name;
        const char* find;
        bool regEx;
        std::int64_t selStart, selLength;
        bool selectionOnly;
        bool valid;
        const char* expected;
        std::int64_t afterStart, afterLength;
    };
    // On "a.b axb a.b" (11 characters).
    const Row rows[] = {
        {"whole_text_literal", "a.b", false, 0, 0, false, true, "X axb X", 7, 0},
        {"whole_text_pattern", "a.b", true, 0, 0, false, true, "X X X", 5, 0},
        {"selection_only", "a.b", true, 4, 7, true, true, "a.b X X", 4, 3},
        {"invalid_pattern", "(", true, 0, 0, false, false, "a.b axb a.b", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field.SetText("a.b axb a.b");
        field.resetUndoActions();
        field.SetSelStart(row.selStart);
        field.SetSelLength(row.selLength);
        search.initSearch(row.find, "X", false, row.regEx, false);
        EXPECT_EQ(search.ReplaceAll(row.selectionOnly) == QuickReplace::Outcome::Replaced, row.valid);
        EXPECT_EQ(field.Text(), row.expected);
        EXPECT_EQ(field.History().Actions().size(), row.valid ? 1u : 0u);
        if (row.valid) {
            EXPECT_EQ(field.SelStart(), row.afterStart);
            EXPECT_EQ(field.SelLength(), row.afterLength);
        }
    }
}

// Replace replaces the match Find selected, as one step, and selects the
// replacement; the next Replace finds the next match first.
TEST_F(Searching, ReplaceOneStepByStep)
{
    field.SetText("one two one");
    field.resetUndoActions();
    search.initSearch("one", "1", false, false, false);
    search.findNext(true);
    EXPECT_EQ(field.SelText(), "one");
    search.replaceOne();
    EXPECT_EQ(field.Text(), "1 two one");
    EXPECT_EQ(field.SelText(), "1");
    search.replaceOne();
    EXPECT_EQ(field.Text(), "1 two 1");
    EXPECT_EQ(field.History().Actions().size(), 2u);
    search.findNext(true);
    EXPECT_EQ(beeps, 1);
}

} // namespace
