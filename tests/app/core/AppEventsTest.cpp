// The Services, the text-carrying event and the tray's collecting, run over
// an in-memory pasteboard and recording windows, with no display.

#include "app/core/AppEvents.h"

#include "app/core/SparkleModule.h"
#include "engine/Globals.h"
#include "errors/core/ErrorException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A window that records what it was asked to do; `refuse` makes it fail.
class RecordingDocument : public ServiceDocument
{
public:
    // Handed out by SelText. It starts empty, so a window with nothing set stands for a window
    // without a selection.
    std::string selection;
    bool refuse = false;
    // Texts in the order they were accepted. A refused call leaves no entry, so an empty list
    // means that nothing was replaced, whether or not the window was asked.
    std::vector<std::string> replaced;
    // Each text with the append flag it came with: false for the new window service and the text
    // event, true for collected text. Keeping the pair lets a test catch the right text placed in
    // the wrong way.
    std::vector<std::pair<std::string, bool>> placed;

    std::string SelText() const override { return selection; }
    bool ReplaceSelection(const std::string& text) override
    {
        if (refuse) return false;
        replaced.push_back(text);
        return true;
    }
    bool placeText(const std::string& text, bool append) override
    {
        if (refuse) return false;
        placed.emplace_back(text, append);
        return true;
    }
};

// Plays the application for AppEvents. The active and the front window are separate pointers, so a
// test notices when the wrong one is used: copy, paste and collecting go to the active window, the
// text event to the front one.
class RecordingHost : public ServiceHost
{
public:
    // Not owned. Tests point it at a local document, and null stands for having no such window.
    RecordingDocument* active = nullptr;
    RecordingDocument* front = nullptr;
    // Owns the windows made on request. Holding them by pointer keeps the address given out by
    // CreateNewDocument valid when the vector grows.
    std::vector<std::unique_ptr<RecordingDocument>> created;
    bool canCreate = true;
    // Whether a new window would take the text (its memory can be had).
    bool takesNew = true;
    bool iconized = false;
    // A counter and not a flag, as is the next one, so that a call made twice fails the test as
    // surely as one left out.
    int deIconized = 0;
    int notified = 0;

    ServiceDocument* ActiveDocument() override { return active; }
    ServiceDocument* FrontDocument() override { return front; }
    ServiceDocument* CreateNewDocument() override
    {
        // A refused window is reported as null and leaves no entry in the list, so the list's size
        // is the number of windows really made.
        if (!canCreate) return nullptr;
        created.push_back(std::make_unique<RecordingDocument>());
        return created.back().get();
    }
    bool NewDocumentTakes(std::string_view) override { return takesNew; }
    bool IsIconized() const override { return iconized; }
    void DeIconize() override { ++deIconized; }
    void Notify() override { ++notified; }
};

// A pasteboard that can refuse to take a text back, as a full pasteboard server would.
class FlakyPasteboard : public StringPasteboard
{
public:
    // Number of coming adds to refuse. Each refusal uses one up, so with 1 the first add fails and
    // the second is stored as usual.
    int refuseAdds = 0;
    bool AddUnicodeText(const std::string& text) override
    {
        if (refuseAdds > 0) {
            --refuseAdds;
            return false;
        }
        return StringPasteboard::AddUnicodeText(text);
    }
};

// The host is declared before the events object because members are built in that order and events
// is given a reference to it. The test framework builds a new fixture for each test, so counters
// and window lists start blank there, but not between the rows of one table.
class AppEventsTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. Cleaning needs this registry and throws
    // without it, and no test fills it again, so a test that takes it away must put it back.
    static void SetUpTestSuite() { Globals::InitTextFilterMap(); }
    RecordingHost host;
    AppEvents events{host};
};

// "Fix all" through the line-end handling of outside texts.
TEST_F(AppEventsTest, CleanTextKeepsTheTextsOwnLineEnds)
{
    // Quote marks and surplus blanks go, and a single line end inside a paragraph becomes a space:
    // "> one  two\n>   three" gives "one two three". An empty line between paragraphs stays,
    // written with the line ends the input used. The literal in the last row is split because a
    // hex escape runs on over any hex digit, so the b would otherwise be read as part of it.
    struct Row
    {
        const char* name;
        std::string input;
        std::string expected;
    } rows[] = {
        {"double_spaces", "a  b", "a b"},
        {"quoted_lines_joined_lf", "> one  two\n>   three", "one two three"},
        {"paragraphs_lf_kept", "> one  two\n\n>   three", "one two\n\nthree"},
        {"paragraphs_crlf_kept", "> one\r\n\r\n> two", "one\r\n\r\ntwo"},
        {"paragraphs_cr_kept", "  one\r\r  two", "one\r\rtwo"},
        {"empty", "", ""},
        {"invalid_utf8_becomes_replacement", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& row : rows) {
        // Adds the row's name to any failure below, since the line number alone would not tell
        // which row broke.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AppEvents::CleanText(row.input), row.expected);
    }
}

// The cleaned text goes back in the flavour it was read from, and Unicode wins when both are
// there. In that case the plain text must be gone afterwards: leaving "x  y" beside the new "a b"
// would offer two different texts.
TEST_F(AppEventsTest, CleanSelectionServiceTable)
{
    struct Row
    {
        const char* name;
        std::string message;
        // An absent flavour and an empty one differ. With "" there is a text to clean and the
        // answer is true; with both flavours absent it is false.
        std::optional<std::string> unicode;
        std::optional<std::string> plain;
        bool answer;
        std::optional<std::string> unicodeAfter;
        std::optional<std::string> plainAfter;
    } rows[] = {
        {"unicode_in_unicode_out", "cleanSelectionService", "a  b", std::nullopt, true, "a b", std::nullopt},
        {"plain_in_plain_out", "cleanSelectionService", std::nullopt, "a  b", true, std::nullopt, "a b"},
        {"unicode_preferred_and_plain_cleared", "cleanSelectionService", "a  b", "x  y", true, "a b", std::nullopt},
        {"name_without_regard_to_case", "CLEANSELECTIONSERVICE", "a  b", std::nullopt, true, "a b", std::nullopt},
        {"no_text_changes_nothing", "cleanSelectionService", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"other_message_changes_nothing", "cleanSelection", "a  b", std::nullopt, false, "a  b", std::nullopt},
        {"empty_text", "cleanSelectionService", "", std::nullopt, true, "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StringPasteboard pasteboard;
        pasteboard.unicodeText = row.unicode;
        pasteboard.plainText = row.plain;
        EXPECT_EQ(events.ServicePerform(pasteboard, row.message), row.answer);
        EXPECT_EQ(pasteboard.unicodeText, row.unicodeAfter);
        EXPECT_EQ(pasteboard.plainText, row.plainAfter);
        // Cleaning works on the pasteboard alone. The fixture's host is shared by the rows, so a
        // window opened by any earlier row would show up here too.
        EXPECT_TRUE(host.created.empty());
    }
}

TEST_F(AppEventsTest, MissingMessageAnswersFalse)
{
    StringPasteboard pasteboard;
    pasteboard.unicodeText = "a  b";
    // A message that is absent altogether must be answered like an unknown one, with the
    // pasteboard left as it was.
    EXPECT_FALSE(events.ServicePerform(pasteboard, std::nullopt));
    EXPECT_EQ(pasteboard.unicodeText, "a  b");
}

// The cleaned text could not be handed back: the caller gets its own text again.
TEST_F(AppEventsTest, CleanSelectionFailureLeavesTheCallersText)
{
    FlakyPasteboard pasteboard;
    pasteboard.unicodeText = "a  b";
    // One refusal is enough to fail the handing back of "a b". A later add, such as one that puts
    // "a  b" back, goes through.
    pasteboard.refuseAdds = 1;
    EXPECT_FALSE(events.ServicePerform(pasteboard, "cleanSelectionService"));
    EXPECT_EQ(pasteboard.unicodeText, "a  b");
}

// The filter fails (its registry is gone): the error goes to the guard and the
// pasteboard has not been touched.
TEST_F(AppEventsTest, FilterFailureTouchesNoPasteboard)
{
    // The registry is global and shared by the suite, so a copy is kept to restore it. Without
    // that, later tests that clean text would throw.
    auto registry = Globals::TextFilterMap;
    Globals::TextFilterMap.reset();
    StringPasteboard pasteboard;
    pasteboard.unicodeText = "a  b";
    // This check records a failure without leaving the test, even when nothing or another type is
    // thrown, so the line that restores the registry is still reached.
    EXPECT_THROW(events.ServicePerform(pasteboard, "cleanSelectionService"), ErrorException);
    Globals::TextFilterMap = registry;
    EXPECT_EQ(pasteboard.unicodeText, "a  b");
}

TEST_F(AppEventsTest, NewWindowWithSelectionServiceTable)
{
    struct Row
    {
        const char* name;
        std::optional<std::string> unicode;
        std::optional<std::string> plain;
        bool canCreate;
        bool answer;
        std::size_t windows;
        std::string text;
        // Last and with a default, so that only the row that needs false has to name it.
        bool takesNew = true;
    } rows[] = {
        {"unicode_text", "hello\nworld", std::nullopt, true, true, 1, "hello\nworld"},
        {"plain_text", std::nullopt, "plain", true, true, 1, "plain"},
        {"invalid_utf8", "a\xC3", std::nullopt, true, true, 1, "a\xEF\xBF\xBD"},
        {"no_text_opens_no_window", std::nullopt, std::nullopt, true, false, 0, ""},
        {"window_not_made", "text", std::nullopt, false, false, 0, ""},
        {"text_a_window_cannot_take_opens_none", "text", std::nullopt, true, false, 0, "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Hides the fixture's host, so each row counts its own windows from zero.
        RecordingHost host;
        host.canCreate = row.canCreate;
        host.takesNew = row.takesNew;
        AppEvents events(host);
        StringPasteboard pasteboard;
        pasteboard.unicodeText = row.unicode;
        pasteboard.plainText = row.plain;
        EXPECT_EQ(events.ServicePerform(pasteboard, "newWindowWithSelectionService"), row.answer);
        // Ends the test on a wrong count, because the next step reads the first element and would
        // run past the end of an empty list.
        ASSERT_EQ(host.created.size(), row.windows);
        if (row.windows == 1) {
            // Exactly one entry, so the text was placed once and not appended. Broken UTF-8
            // arrives repaired: "a\xC3" is placed as "a\xEF\xBF\xBD".
            EXPECT_EQ(host.created[0]->placed, (std::vector<std::pair<std::string, bool>>{{row.text, false}}));
        }
        // The service only reads the pasteboard. Even the row with broken UTF-8 finds its own
        // bytes there afterwards, not the repaired text.
        EXPECT_EQ(pasteboard.unicodeText, row.unicode);
        EXPECT_EQ(pasteboard.plainText, row.plain);
    }
}

TEST_F(AppEventsTest, ServiceCopyAndGetTypes)
{
    StringPasteboard pasteboard;
    // No active window yet: the answer is false and nothing is written.
    EXPECT_FALSE(events.ServiceCopy(pasteboard));
    EXPECT_FALSE(pasteboard.unicodeText.has_value());

    RecordingDocument document;
    host.active = &document;
    EXPECT_TRUE(events.ServiceCopy(pasteboard));
    // A window without a selection still counts as a copy. The flavour is then present and empty,
    // unlike the absent one after the failed copy above.
    EXPECT_EQ(pasteboard.unicodeText, "");
    // Ends in a character of four UTF-8 bytes, which must reach the pasteboard whole.
    document.selection = "sel \xF0\x9F\x98\x80";
    EXPECT_TRUE(events.ServiceCopy(pasteboard));
    EXPECT_EQ(pasteboard.unicodeText, "sel \xF0\x9F\x98\x80");
    EXPECT_FALSE(pasteboard.plainText.has_value());

    std::vector<std::string> copyTypes, pasteTypes;
    EXPECT_TRUE(events.ServiceGetTypes(copyTypes, pasteTypes));
    EXPECT_EQ(copyTypes, std::vector<std::string>{"text/plain;charset=utf-8"});
    EXPECT_EQ(pasteTypes, std::vector<std::string>{"text/plain;charset=utf-8"});
}

TEST_F(AppEventsTest, ServicePasteTable)
{
    struct Row
    {
        const char* name;
        bool window;
        bool refuse;
        std::optional<std::string> unicode;
        std::optional<std::string> plain;
        bool answer;
        std::vector<std::string> replaced;
    } rows[] = {
        {"unicode_text", true, false, "new", "other", true, {"new"}},
        {"plain_text", true, false, std::nullopt, "plain", true, {"plain"}},
        {"empty_text_is_a_text", true, false, "", std::nullopt, true, {""}},
        {"invalid_utf8", true, false, "\xFF", std::nullopt, true, {"\xEF\xBF\xBD"}},
        {"nothing_to_paste_changes_nothing", true, false, std::nullopt, std::nullopt, false, {}},
        {"no_window", false, false, "new", std::nullopt, false, {}},
        {"window_refuses", true, true, "new", std::nullopt, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingDocument document;
        document.refuse = row.refuse;
        // In the row without a window the document exists but the host does not know it, so its
        // empty list shows that nothing reached it.
        host.active = row.window ? &document : nullptr;
        StringPasteboard pasteboard;
        pasteboard.unicodeText = row.unicode;
        pasteboard.plainText = row.plain;
        EXPECT_EQ(events.ServicePaste(pasteboard), row.answer);
        EXPECT_EQ(document.replaced, row.replaced);
        // Pasting needs an existing window. Unlike the text event, it must not make one when there
        // is none.
        EXPECT_TRUE(host.created.empty());
    }
}

// The front window is used if there is one; otherwise a new one is made, provided it would take
// the text. Showing iconized windows again and notifying belong to success: the rows that answer
// false expect both counts to be 0.
TEST_F(AppEventsTest, PlaceTextEventTable)
{
    struct Row
    {
        const char* name;
        bool front;
        bool iconized;
        bool canCreate;
        std::string text;
        bool answer;
        std::size_t created;
        int deIconized;
        int notified;
        // The second row sets this to false with a front window present and still succeeds, so the
        // question about a new window's room may not block text for an existing one.
        bool takesNew = true;
    } rows[] = {
        {"into_front_window", true, false, true, "text", true, 0, 0, 1},
        {"front_window_asked_nothing_of_a_new_one", true, false, true, "text", true, 0, 0, 1, false},
        {"empty_text_still_replaces", true, false, true, "", true, 0, 0, 1},
        {"no_window_makes_one", false, false, true, "text", true, 1, 0, 1},
        {"iconized_shows_the_windows_again", true, true, true, "text", true, 0, 1, 1},
        {"no_window_and_none_made", false, false, false, "text", false, 0, 0, 0},
        {"no_window_and_a_new_one_cannot_take_it", false, false, true, "text", false, 0, 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost host;
        RecordingDocument front;
        host.front = row.front ? &front : nullptr;
        host.iconized = row.iconized;
        host.canCreate = row.canCreate;
        host.takesNew = row.takesNew;
        AppEvents events(host);
        EXPECT_EQ(events.PlaceTextEvent(row.text), row.answer);
        EXPECT_EQ(host.created.size(), row.created);
        EXPECT_EQ(host.deIconized, row.deIconized);
        EXPECT_EQ(host.notified, row.notified);
        // Picks the window that should hold the text. The test for an empty list comes before the
        // indexing because the failing rows have no new window to read.
        const auto& placed = row.front ? front.placed : (host.created.empty() ? front.placed : host.created[0]->placed);
        if (row.answer) {
            EXPECT_EQ(placed, (std::vector<std::pair<std::string, bool>>{{row.text, false}}));
        }
    }
}

TEST_F(AppEventsTest, PlaceTextEventValidatesTheText)
{
    RecordingDocument front;
    host.front = &front;
    // The last two bytes begin a three-byte character whose end is cut off. Each of them becomes a
    // replacement character of its own, so two are expected, not one.
    EXPECT_TRUE(events.PlaceTextEvent("ok\xE2\x82"));
    EXPECT_EQ(front.placed, (std::vector<std::pair<std::string, bool>>{{"ok\xEF\xBF\xBD\xEF\xBF\xBD", false}}));
}

TEST_F(AppEventsTest, CollectSelectedTextTable)
{
    // The command that collects the selected text, as the number ProcessCommand compares.
    const std::uint32_t capa = SparkleModule::OSTypeToUInt32("capa");
    struct Row
    {
        const char* name;
        std::uint32_t command;
        bool active;
        bool iconized;
        // Without a selection an empty text is still appended to the window, so the expected list
        // holds one entry with "" and is not empty.
        std::optional<std::string> selection;
        std::size_t created;
        std::vector<std::pair<std::string, bool>> placed;
        int deIconized;
        bool takesNew = true;
    } rows[] = {
        {"appends_to_active_window", capa, true, false, "picked", 0, {{"picked", true}}, 0},
        {"nothing_selected_appends_the_line_ends_only", capa, true, false, std::nullopt, 0, {{"", true}}, 0},
        {"no_window_makes_one", capa, false, false, "picked", 1, {{"picked", true}}, 0},
        {"iconized", capa, true, true, "picked", 0, {{"picked", true}}, 1},
        {"other_command_does_nothing", SparkleModule::OSTypeToUInt32("sCUP"), true, false, "picked", 0, {}, 0},
        {"no_window_and_a_new_one_cannot_take_it", capa, false, false, "picked", 0, {}, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost host;
        RecordingDocument active;
        host.active = row.active ? &active : nullptr;
        host.iconized = row.iconized;
        host.takesNew = row.takesNew;
        AppEvents events(host);
        // The answer is false in each row, also where text was collected, so it says nothing about
        // success. Only the windows checked below do.
        EXPECT_FALSE(events.ProcessCommand(row.command, row.selection));
        ASSERT_EQ(host.created.size(), row.created);
        // Where a window was made the text must be in that one. In the other rows the active
        // document is read, which stays empty if it was not given to the host.
        EXPECT_EQ(row.created ? host.created[0]->placed : active.placed, row.placed);
        EXPECT_EQ(host.deIconized, row.deIconized);
    }
}

} // namespace
