// The text history ring: storing, Back, Forward, duplicates and the ring's
// rotation, driven the way a document window drives it.

#include "document/core/RecentsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The window's side: one text area and the two toolbar buttons. Like the real
// window, putting a text in may make the text area hand its text back to the
// history (a large change); the history must not store what it puts in itself.
class FakeWindow : public RecentsManagerEvents
{
public:
    std::string text;
    bool back = false;
    bool forward = false;
    int setTextCalls = 0;
    RecentsManager* storeOnSet = nullptr;

    std::string getText() override { return text; }
    void setText(const std::string& t) override
    {
        ++setTextCalls;
        if (storeOnSet) storeOnSet->addText(t);
        text = t;
    }
    void navigationChanged(bool b, bool f) override
    {
        back = b;
        forward = f;
    }
};

// Steps: "T:x" the window's text becomes x (typing, a filter); "S" the window
// hands its text to the history; "B" Back and "F" Forward as the user reaches
// them, through buttons and menu items that act only while enabled. Each step
// leaves
// "text|back forward" in the trace, buttons as 1 (enabled) or 0.
std::vector<std::string> RunSteps(RecentsManager& history, FakeWindow& window, const std::vector<std::string>& steps)
{
    std::vector<std::string> trace;
    for (const auto& step : steps) {
        if (step.rfind("T:", 0) == 0)
            window.text = step.substr(2);
        else if (step == "S")
            history.addText(window.text);
        else if (step == "B") {
            if (window.back) history.goBack();
        } else if (step == "F") {
            if (window.forward) history.goFwd();
        } else
            ADD_FAILURE() << "bad step " << step;
        trace.push_back(window.text + "|" + (window.back ? "1" : "0") + (window.forward ? "1" : "0"));
    }
    return trace;
}

// Store each text in turn: type it, then hand it to the history.
std::vector<std::string> StoreAll(const std::vector<std::string>& texts)
{
    std::vector<std::string> steps;
    for (const auto& t : texts) {
        steps.push_back("T:" + t);
        steps.push_back("S");
    }
    return steps;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> Repeat(const std::string& step, int n) { return std::vector<std::string>(n, step); }

struct SequenceCase
{
    const char* name;
    std::vector<std::string> steps;
    // The trace of the last steps only (as many as given).
    std::vector<std::string> tail;
};

TEST(RecentsManager, Sequences)
{
    const std::vector<SequenceCase> rows = {
        {"new_window_both_disabled", {"T:x"}, {"x|00"}},
        {"first_store_enables_back", {"T:A", "S", "T:B"}, {"A|10", "B|10"}},
        {"back_shows_first_text_once_then_stops", {"T:A", "S", "T:B", "B", "B"}, {"A|01", "A|01"}},
        {"forward_returns_the_live_text", {"T:A", "S", "T:B", "B", "F", "F"}, {"A|01", "B|10", "B|10"}},
        {"back_walks_newest_first",
         Concat(StoreAll({"A", "B", "C"}), {"T:live", "B", "B", "B", "B"}),
         {"C|11", "B|11", "A|01", "A|01"}},
        {"live_text_comes_back_as_it_was_when_back_was_first_pressed",
         Concat(StoreAll({"A", "B"}), {"T:typed", "B", "B", "F", "F"}),
         {"B|11", "A|01", "B|11", "typed|10"}},
        {"storing_a_stored_text_changes_nothing",
         Concat(StoreAll({"A", "B"}), {"T:live", "B", "T:A", "S"}),
         {"B|11", "A|11", "A|11"}},
        {"storing_while_back_makes_the_shown_text_live",
         Concat(StoreAll({"A", "B"}), {"T:C", "B", "T:B2", "S", "B", "F"}),
         {"B|11", "B2|11", "B2|10", "B2|11", "B2|10"}},
        // Nine texts fill the ring; the first store used two slots, so the
        // tenth and later texts each drop the oldest. Back shows at most eight.
        {"rotation_back_shows_at_most_eight_newest_first",
         Concat(StoreAll({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
                Concat({"T:live"}, Repeat("B", 9))),
         {"12|11", "11|11", "10|11", "9|11", "8|11", "7|11", "6|11", "5|01", "5|01"}},
        {"rotation_forward_walks_back_to_the_live_text",
         Concat(StoreAll({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
                Concat(Concat({"T:live"}, Repeat("B", 8)), Repeat("F", 9))),
         {"6|11", "7|11", "8|11", "9|11", "10|11", "11|11", "12|11", "live|10", "live|10"}},
        {"dropped_text_can_be_stored_again",
         Concat(StoreAll({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "1"}), {"T:live", "B", "B"}),
         {"1|11", "10|11"}},
    };
    for (const auto& row : rows) {
        FakeWindow window;
        RecentsManager history(window);
        history.Open(false);
        const auto trace = RunSteps(history, window, row.steps);
        ASSERT_GE(trace.size(), row.tail.size()) << row.name;
        const std::vector<std::string> last(trace.end() - static_cast<std::ptrdiff_t>(row.tail.size()), trace.end());
        EXPECT_EQ(last, row.tail) << row.name;
    }
}

TEST(RecentsManager, NewHistoryHasOneCountedSlotAndBothButtonsOff)
{
    FakeWindow window;
    RecentsManager history(window);
    history.Open(false);
    EXPECT_EQ(history.Head(), 0);
    EXPECT_EQ(history.Tail(), 1);
    EXPECT_EQ(history.Position(), 1);
    EXPECT_FALSE(history.BackEnabled());
    EXPECT_FALSE(history.ForwardEnabled());
    EXPECT_FALSE(history.isEmpty());
    EXPECT_EQ(history.SlotCount(), 0u);
}

TEST(RecentsManager, FirstTextIsHeldInSlotsZeroAndOne)
{
    FakeWindow window;
    RecentsManager history(window);
    history.Open(false);
    history.addText("first");
    ASSERT_EQ(history.SlotCount(), 2u);
    EXPECT_EQ(history.SlotText(0), "first");
    EXPECT_EQ(history.SlotText(1), "first");
    EXPECT_EQ(history.getMD5For(0), history.getMD5For(1));
    EXPECT_EQ(history.getMD5For(0).size(), 16u);
    EXPECT_EQ(history.Tail(), 2);
    EXPECT_EQ(history.Position(), 2);
}

// The first text sits in slots 0 and 1. When the ring turns, slot 0 goes; the
// text is still held in slot 1 and must still be known, so storing it again
// does not put a second copy into the ring.
TEST(RecentsManager, RotationKeepsTheKeyOfATextStillHeldElsewhere)
{
    FakeWindow window;
    RecentsManager history(window);
    history.Open(false);
    for (const char* t : {"A", "B", "C", "D", "E", "F", "G", "H"})
        history.addText(t);
    ASSERT_EQ(history.Head(), 0);
    ASSERT_EQ(history.Tail(), 9);  // full: A, A, B ... H
    history.addText("I");          // drops slot 0, the first copy of A
    ASSERT_EQ(history.Head(), 1);
    ASSERT_EQ(history.SlotText(1), "A");

    const auto tail = history.Tail();
    history.addText("A");
    EXPECT_EQ(history.Tail(), tail) << "A is still in slot 1 and must not be stored again";
    EXPECT_EQ(history.Head(), 1);

    // Each stored text shows once, newest first, down to the one after the
    // oldest slot.
    window.text = "live";
    std::vector<std::string> shown;
    while (history.BackEnabled()) {
        history.goBack();
        shown.push_back(window.text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"I", "H", "G", "F", "E", "D", "C", "B"}));
}

TEST(RecentsManager, WhenTheRingRunsPastSlotNineBackStillStopsBeforeTheOldest)
{
    FakeWindow window;
    RecentsManager history(window);
    history.Open(false);
    // 1 takes slots 0 and 1; 2..17 follow: head ends at 9 and tail at 8.
    for (int i = 1; i <= 17; ++i)
        history.addText(std::to_string(i));
    ASSERT_EQ(history.Head(), 9);
    ASSERT_EQ(history.Tail(), 8);
    window.text = "live";
    std::vector<std::string> shown;
    while (history.BackEnabled()) {
        history.goBack();
        shown.push_back(window.text);
    }
    // Slot 9 holds 9, the oldest: it is not offered, as everywhere else.
    EXPECT_EQ(shown, (std::vector<std::string>{"17", "16", "15", "14", "13", "12", "11", "10"}));
    EXPECT_EQ(history.Position(), 0);
    EXPECT_TRUE(history.ForwardEnabled());
    std::vector<std::string> back;
    while (history.ForwardEnabled()) {
        history.goFwd();
        back.push_back(window.text);
    }
    EXPECT_EQ(back, (std::vector<std::string>{"11", "12", "13", "14", "15", "16", "17", "live"}));
}

TEST(RecentsManager, TextsTheHistoryPutsInAreNotStoredAgain)
{
    FakeWindow window;
    RecentsManager history(window);
    history.Open(false);
    history.addText("A");
    history.addText("B");
    window.text = "live";
    window.storeOnSet = &history;  // the text area hands every new text back
    const auto tail = history.Tail();
    history.goBack();
    EXPECT_EQ(window.text, "B");
    EXPECT_EQ(history.Tail(), tail);
    history.goBack();
    EXPECT_EQ(window.text, "A");
    EXPECT_EQ(history.Tail(), tail);
}

TEST(RecentsManager, OpeningAfterOtherWindowsKeepsTheWindowsTextInSlotZero)
{
    FakeWindow window;
    window.text = "initial";
    RecentsManager history(window);
    history.Open(true);
    ASSERT_EQ(history.SlotCount(), 1u);
    EXPECT_EQ(history.SlotText(0), "initial");
    EXPECT_FALSE(history.BackEnabled());
    // Slot 0 is never shown and its text is not known as stored.
    history.addText("initial");
    EXPECT_EQ(history.Tail(), 2);
    EXPECT_EQ(history.SlotText(1), "initial");
}

TEST(RecentsManager, OpeningAsTheFirstWindowIgnoresItsText)
{
    FakeWindow window;
    window.text = "initial";
    RecentsManager history(window);
    history.Open(false);
    EXPECT_EQ(history.SlotCount(), 0u);
}

// Back from the live text of a new history reaches slot 0, which holds no
// text: Back is switched off and Forward still brings the live text back.
TEST(RecentsManager, BackOntoAnEmptySlotDisablesBack)
{
    FakeWindow window;
    window.text = "live";
    RecentsManager history(window);
    history.Open(false);
    history.goBack();
    EXPECT_EQ(window.setTextCalls, 0);
    EXPECT_FALSE(history.BackEnabled());
    EXPECT_EQ(history.Position(), 0);
    window.text = "changed meanwhile";
    history.goFwd();
    EXPECT_EQ(window.text, "live");
    EXPECT_EQ(history.Position(), history.Tail());
}

TEST(RecentsManager, LargeTextsAreRecognisedByDigest)
{
    FakeWindow window;
    RecentsManager history(window);
    history.Open(false);
    const std::string big(1 << 20, 'x');
    std::string other = big;
    other.back() = 'y';
    history.addText(big);
    history.addText(other);
    const auto tail = history.Tail();
    history.addText(std::string(big));
    EXPECT_EQ(history.Tail(), tail);
    EXPECT_NE(history.getMD5For(1), history.getMD5For(2));
}

// A text handed over shared is kept as it is, not copied: both slots of the
// first text, and later texts, hold the caller's own string, and going back
// puts that text into the window.
TEST(RecentsManager, SharedTextsAreKeptNotCopied)
{
    FakeWindow window;
    RecentsManager history(window);
    history.Open(false);
    const auto first = std::make_shared<const std::string>(std::string(1 << 16, 'a'));
    const auto second = std::make_shared<const std::string>(std::string(1 << 16, 'b'));
    history.addText(first);
    history.addText(second);
    EXPECT_EQ(&history.SlotText(0), first.get());
    EXPECT_EQ(&history.SlotText(1), first.get());
    EXPECT_EQ(&history.SlotText(2), second.get());
    EXPECT_EQ(history.getMD5For(1), history.getMD5For(0));
    history.addText(std::make_shared<const std::string>(*first));
    EXPECT_EQ(history.Tail(), 3) << "the same text is not stored again";
    history.goBack();
    EXPECT_EQ(window.text, *second);
}

} // namespace
