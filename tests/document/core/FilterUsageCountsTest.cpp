// The use counts and used marks of the list elements through undo, redo,
// paste and an emptied text.

#include "document/core/FilterUsageCounts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Mark = FilterUsageCounts::Mark;

// The text area's undo and redo stacks as far as the counts see them: each
// record carries the element that made it (none for other edits) or is a paste.
// The marks are the list's: a click marks the element when the mouse is
// released over it, Fix All from the toolbar marks nothing.
class FakeWindow
{
public:
    explicit FakeWindow(bool undoLevelsZero) : noUndo(undoLevelsZero) {}

    void step(const std::string& s)
    {
        const char what = s[0];
        const void* element = s.size() > 2 ? &elements[s[2]] : nullptr;
        switch (what) {
        case 'A':  // a click on the element, released over it
        case 'T':  // the toolbar's Fix All: counted, not marked
            counts.increaseFilterUsageCount(element);
            record({element, false});
            if (what == 'A') marks[element] = true;
            break;
        case 'E':  // typing
            record({nullptr, false});
            break;
        case 'P':  // a paste
            record({nullptr, true});
            reset();
            break;
        case 'Z':  // the text became empty
            reset();
            break;
        case 'U':
            if (undo.empty()) break;
            redo.push_back(undo.back());
            undo.pop_back();
            if (redo.back().paste) {
                for (const auto& r : undo)
                    apply(r.element, counts.Redone(r.element));
            } else {
                apply(redo.back().element, counts.Undone(redo.back().element));
            }
            break;
        case 'R':
            if (redo.empty()) break;
            undo.push_back(redo.back());
            redo.pop_back();
            if (undo.back().paste)
                reset();
            else
                apply(undo.back().element, counts.Redone(undo.back().element));
            break;
        default:
            ADD_FAILURE() << "bad step " << s;
        }
    }

    // "x2+": element x counted twice and marked; "-" unmarked.
    std::string state(char name)
    {
        const void* element = &elements[name];
        return name + std::to_string(counts.count(element)) + (marks[element] ? "+" : "-");
    }

private:
    struct Record
    {
        const void* element;
        bool paste;
    };

    void record(Record r)
    {
        redo.clear();
        if (!noUndo) undo.push_back(r);
    }
    void reset()
    {
        marks.clear();
        counts.resetFilterUsageCount();
    }
    void apply(const void* element, Mark mark)
    {
        if (mark == Mark::Set) marks[element] = true;
        if (mark == Mark::Cleared) marks[element] = false;
    }

    bool noUndo;
    std::map<char, int> elements;  // stand-ins for list elements, by address
    FilterUsageCounts counts;
    std::vector<Record> undo, redo;
    std::map<const void*, bool> marks;
};

struct UsageCase
{
    const char* name;
    bool undoLevelsZero;
    std::vector<std::string> steps;
    std::string expected;  // the states of x and y after the steps
};

TEST(FilterUsageCounts, ThroughUndoAndRedo)
{
    const std::vector<UsageCase> rows = {
        {"one_click", false, {"A:x"}, "x1+ y0-"},
        {"same_filter_twice_counts_two", false, {"A:x", "A:x"}, "x2+ y0-"},
        {"first_undo_keeps_the_mark", false, {"A:x", "A:x", "U"}, "x1+ y0-"},
        {"second_undo_removes_it", false, {"A:x", "A:x", "U", "U"}, "x0- y0-"},
        {"redo_puts_it_back", false, {"A:x", "A:x", "U", "U", "R"}, "x1+ y0-"},
        {"undo_of_typing_leaves_marks", false, {"A:x", "E", "U"}, "x1+ y0-"},
        {"undo_goes_to_its_own_element", false, {"A:x", "A:y", "U"}, "x1+ y0-"},
        {"paste_clears_every_count_and_mark", false, {"A:x", "A:y", "A:x", "P"}, "x0- y0-"},
        {"undoing_the_paste_marks_again", false, {"A:x", "A:y", "A:x", "P", "U"}, "x2+ y1+"},
        {"redoing_the_paste_clears_again", false, {"A:x", "A:y", "A:x", "P", "U", "R"}, "x0- y0-"},
        {"undo_after_the_text_was_emptied", false, {"A:x", "Z", "U"}, "x0- y0-"},
        {"toolbar_fix_all_counts_without_a_mark", false, {"T:x"}, "x1- y0-"},
        {"redo_of_toolbar_fix_all_marks", false, {"T:x", "U", "R"}, "x1+ y0-"},
        {"undo_past_the_first_change_changes_nothing", false, {"A:x", "A:x", "U", "U", "U"}, "x0- y0-"},
        {"undo_levels_zero", true, {"A:x", "A:x", "U", "U"}, "x2+ y0-"},
        {"undo_levels_zero_reset_lowers", true, {"A:x", "A:x", "Z"}, "x0- y0-"},
    };
    for (const auto& row : rows) {
        FakeWindow window(row.undoLevelsZero);
        for (const auto& s : row.steps)
            window.step(s);
        EXPECT_EQ(window.state('x') + " " + window.state('y'), row.expected) << row.name;
    }
}

TEST(FilterUsageCounts, DecreasingAnUncountedElementChangesNothing)
{
    FilterUsageCounts counts;
    int a = 0;
    EXPECT_EQ(counts.decreaseFilterUsageCount(&a), 0);
    EXPECT_EQ(counts.count(&a), 0);
    EXPECT_EQ(counts.Undone(nullptr), Mark::Unchanged);
    EXPECT_EQ(counts.Redone(nullptr), Mark::Unchanged);
    EXPECT_EQ(counts.count(nullptr), 0);
    EXPECT_EQ(counts.increaseFilterUsageCount(&a), 1);
    EXPECT_EQ(counts.increaseFilterUsageCount(&a), 2);
    EXPECT_EQ(counts.decreaseFilterUsageCount(&a), 1);
}

} // namespace
