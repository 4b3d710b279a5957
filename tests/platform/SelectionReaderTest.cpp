// Reading another program's selection whole: the real reader against a
// holder of the selection on an Xvfb display of the test's own. The holder
// (tests/support/SelectionHolder.h) stands in for the other program: it
// offers the forms and gives the bytes as a row says, at once or in pieces
// (INCR), slowly, and can stop giving them.

#include "platform/SelectionReader.h"

#include "SelectionHolder.h"
#include "WaitLimits.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Outcome = SelectionReader::Outcome;
using Which = SelectionReader::Which;

// An Xvfb display for the whole suite.
class Display
{
public:
    Display()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        const std::string fd = std::to_string(ready[1]);
        // -noreset: the display stays as it is between the rows, when no
        // client is connected.
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            close(ready[0]);
            close(ready[1]);
            pid_ = 0;
            return;
        }
        close(ready[1]);
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(ready[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~Display()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

Display& TheDisplay()
{
    static Display display;
    return display;
}

// The other program: holds the selection as `holding` says, until it goes.
class Holder : public SelectionHolder
{
public:
    Holder(const std::string& display, Which which, Holding holding)
        : SelectionHolder(display, which == Which::Primary ? "PRIMARY" : "CLIPBOARD", std::move(holding))
    {
    }
};

// A text of `size` bytes with accents, emoji and line ends of each kind.
std::string Varied(std::size_t size)
{
    static const std::string kLine = "line \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD\r\n tab\there\rthen\n";
    std::string text;
    text.reserve(size + kLine.size());
    while (text.size() + kLine.size() <= size)
        text += kLine;
    text.append(size - text.size(), 'x');
    return text;
}

// Whether nobody holds the clipboard, asked until it is so: the X server
// takes a moment to see that a holder has gone.
bool NobodyHoldsTheClipboard(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleTimeoutMs);
    bool nobody = false;
    while (atom && !nobody && std::chrono::steady_clock::now() < deadline) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        nobody = owner && owner->owner == XCB_NONE;
        std::free(owner);
        if (!nobody)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::free(atom);
    xcb_disconnect(connection);
    return nobody;
}

class SelectionReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (TheDisplay().Name().empty())
            GTEST_SKIP() << "Xvfb is not there";
    }
    static const std::string& DisplayName() { return TheDisplay().Name(); }
};

struct Row
{
    const char* name;
    Holding holding;
    std::size_t maxBytes;
    Outcome outcome;
    std::string text;
};

TEST_F(SelectionReaderTest, ReadsTheWholeTextOrSaysWhyNot)
{
    const std::string large = Varied(3'000'000);
    const Row rows[] = {
        {"utf8_at_once", {{"UTF8_STRING"}, "h\xC3\xA9llo \xF0\x9F\x98\x80"}, SelectionReader::kMaxBytes, Outcome::Text,
         "h\xC3\xA9llo \xF0\x9F\x98\x80"},
        {"utf8_in_pieces", {{"UTF8_STRING"}, large, 65536}, SelectionReader::kMaxBytes, Outcome::Text, large},
        {"one_byte_pieces", {{"UTF8_STRING"}, "a\xC3\xA9z", 1}, SelectionReader::kMaxBytes, Outcome::Text,
         "a\xC3\xA9z"},
        {"mime_utf8_form", {{"text/plain;charset=utf-8"}, "\xC3\xBC"}, SelectionReader::kMaxBytes, Outcome::Text,
         "\xC3\xBC"},
        {"utf8_preferred_to_string", {{"STRING", "UTF8_STRING"}, "\xC3\xA9"}, SelectionReader::kMaxBytes,
         Outcome::Text, "\xC3\xA9"},
        {"invalid_bytes_become_replacement", {{"UTF8_STRING"}, "a\xFF" "b\xC3"}, SelectionReader::kMaxBytes,
         Outcome::Text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"string_in_latin_1", {{"STRING"}, "caf\xE9"}, SelectionReader::kMaxBytes, Outcome::Text, "caf\xC3\xA9"},
        {"string_holding_utf8", {{"STRING"}, "caf\xC3\xA9"}, SelectionReader::kMaxBytes, Outcome::Text,
         "caf\xC3\xA9"},
        {"empty_text", {{"UTF8_STRING"}, ""}, SelectionReader::kMaxBytes, Outcome::Text, ""},
        {"no_text_form", {{"image/png"}, "\x89PNG"}, SelectionReader::kMaxBytes, Outcome::NoText, ""},
        {"too_large_at_once", {{"UTF8_STRING"}, std::string(5000, 'x')}, 4999, Outcome::TooLarge, ""},
        {"too_large_announced", {{"UTF8_STRING"}, std::string(5000, 'x'), 1000}, 4999, Outcome::TooLarge, ""},
        {"too_large_in_pieces", {{"UTF8_STRING"}, std::string(5000, 'x'), 1000, 100}, 4999, Outcome::TooLarge,
         ""},
        {"at_the_limit", {{"UTF8_STRING"}, std::string(5000, 'x'), 1000}, 5000, Outcome::Text,
         std::string(5000, 'x')},
        // A gigabyte announced, a line given: the line, whole.
        {"announced_past_the_text", {{"UTF8_STRING"}, "a short line", 4, std::uint32_t(1) << 30},
         SelectionReader::kMaxBytes, Outcome::Text, "a short line"},
        {"repeated_in_pieces", {{"UTF8_STRING"}, "ab\xC3\xA9", 1000, 0, kNeverStalls, 1000}, SelectionReader::kMaxBytes,
         Outcome::Text, [] {
             std::string text;
             for (int k = 0; k < 1000; ++k)
                 text += "ab\xC3\xA9";
             return text;
         }()},
    };
    for (const Row& row : rows) {
        Holder holder(DisplayName(), Which::Clipboard, row.holding);
        ASSERT_TRUE(holder.Held()) << row.name;
        SelectionReader::Options options;
        options.maxBytes = row.maxBytes;
        const SelectionReader::Result read = SelectionReader::Read(DisplayName(), Which::Clipboard, options);
        EXPECT_EQ(read.outcome, row.outcome) << row.name;
        if (read.text != row.text) {
            const auto differ = std::mismatch(read.text.begin(), read.text.end(), row.text.begin(), row.text.end());
            ADD_FAILURE() << row.name << ": " << read.text.size() << " bytes read, " << row.text.size()
                          << " expected; first difference at byte " << (differ.first - read.text.begin());
        }
    }
}

TEST_F(SelectionReaderTest, ThePrimarySelectionIsReadTheSameWay)
{
    const std::string text = Varied(200'000);
    Holder holder(DisplayName(), Which::Primary, {{"UTF8_STRING"}, text, 4096});
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(SelectionReader::Read(DisplayName(), Which::Clipboard, {}).outcome, Outcome::NoText)
        << "the clipboard is not the PRIMARY selection";
    const SelectionReader::Result read = SelectionReader::Read(DisplayName(), Which::Primary, {});
    EXPECT_EQ(read.outcome, Outcome::Text);
    EXPECT_TRUE(read.text == text) << read.text.size() << " bytes of " << text.size();
}

TEST_F(SelectionReaderTest, ProgressIsToldPieceByPiece)
{
    const std::string text = Varied(1'000'000);
    Holder holder(DisplayName(), Which::Clipboard, {{"UTF8_STRING"}, text, 100'000});
    ASSERT_TRUE(holder.Held());
    std::vector<std::pair<std::size_t, std::size_t>> told;
    SelectionReader::Options options;
    options.progress = [&](std::size_t received, std::size_t announced) { told.emplace_back(received, announced); };
    EXPECT_EQ(SelectionReader::Read(DisplayName(), Which::Clipboard, options).outcome, Outcome::Text);
    ASSERT_EQ(told.size(), 11u) << "the start, then each of ten pieces";
    for (std::size_t k = 0; k < told.size(); ++k) {
        EXPECT_EQ(told[k].first, k * 100'000) << k;
        EXPECT_EQ(told[k].second, text.size()) << k;
    }
}

TEST_F(SelectionReaderTest, AHolderThatStopsGivingIsGivenUpAfterTheStallTime)
{
    Holder holder(DisplayName(), Which::Clipboard, {{"UTF8_STRING"}, std::string(10'000, 'x'), 1000, 0, 3});
    ASSERT_TRUE(holder.Held());
    SelectionReader::Options options;
    options.stall = std::chrono::milliseconds(1500);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SelectionReader::Read(DisplayName(), Which::Clipboard, options).outcome, Outcome::Stalled);
    EXPECT_GE(std::chrono::steady_clock::now() - start, options.stall);
}

// One deadline for the whole read: a holder that gives a piece now and then
// is not waited for past it, however steadily it gives.
TEST_F(SelectionReaderTest, AHolderThatGivesSlowlyIsGivenUpAtTheDeadline)
{
    Holding slow{{"UTF8_STRING"}, std::string(100'000, 'x'), 1};
    slow.pause = std::chrono::milliseconds(100);
    Holder holder(DisplayName(), Which::Clipboard, slow);
    ASSERT_TRUE(holder.Held());
    SelectionReader::Options options;
    options.deadline = std::chrono::milliseconds(1500);
    std::size_t received = 0;
    options.progress = [&](std::size_t bytes, std::size_t) { received = bytes; };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SelectionReader::Read(DisplayName(), Which::Clipboard, options).outcome, Outcome::TooSlow);
    EXPECT_GE(std::chrono::steady_clock::now() - start, options.deadline);
    EXPECT_GT(received, 0u) << "it was giving";
    EXPECT_LT(received, 100'000u);
}

// Whether the holder offers text is told from the forms it names: the text
// itself is never asked for.
TEST_F(SelectionReaderTest, OffersTextAsksOnlyForTheForms)
{
    struct OfferRow
    {
        const char* name;
        Holding holding;
        Outcome outcome;
    };
    Holding silent{{"UTF8_STRING"}, "never given"};
    silent.silent = true;
    const OfferRow rows[] = {
        {"utf8", {{"UTF8_STRING"}, "text"}, Outcome::Text},
        {"string", {{"STRING"}, "text"}, Outcome::Text},
        {"mime_utf8", {{"text/plain;charset=utf-8"}, "text"}, Outcome::Text},
        {"a_picture_only", {{"image/png"}, "\x89PNG"}, Outcome::NoText},
        {"never_answers", silent, Outcome::TooSlow},
    };
    for (const OfferRow& row : rows) {
        std::vector<std::string> asked;
        std::mutex mutex;
        SelectionHolder holder(DisplayName(), "CLIPBOARD", row.holding, [&](const std::string& what) {
            const std::lock_guard lock(mutex);
            asked.push_back(what);
        });
        ASSERT_TRUE(holder.Held()) << row.name;
        SelectionReader::Options options;
        options.deadline = std::chrono::milliseconds(1000);
        EXPECT_EQ(SelectionReader::OffersText(DisplayName(), Which::Clipboard, options), row.outcome) << row.name;
        const std::lock_guard lock(mutex);
        for (const std::string& what : asked)
            EXPECT_EQ(what, "asked TARGETS") << row.name;
    }
    ASSERT_TRUE(NobodyHoldsTheClipboard(DisplayName()));
    EXPECT_EQ(SelectionReader::OffersText(DisplayName(), Which::Clipboard, {}), Outcome::NoText);
}

// A holder that goes in the middle of giving its text in pieces (its
// program ended, or was killed) can give nothing more: the read ends as
// failed once the X server says that its window has gone, not as stalled
// once the stall time has passed. Each row ends the holder at another step
// of the read: as it gives the first piece, and pieces later.
TEST_F(SelectionReaderTest, AHolderThatGoesMidReadFailsTheReadAtOnce)
{
    struct GoneRow
    {
        const char* name;
        std::size_t goneAfter;
    };
    const GoneRow rows[] = {{"after_the_announcement", 0}, {"after_three_pieces", 3000}};
    for (const GoneRow& row : rows) {
        std::optional<Holder> holder(std::in_place, DisplayName(), Which::Clipboard,
                                     Holding{{"UTF8_STRING"}, std::string(100'000, 'x'), 1000});
        ASSERT_TRUE(holder->Held()) << row.name;
        SelectionReader::Options options;
        // The program's own stall time: only the news of the holder's end
        // ends this read as failed.
        ASSERT_EQ(options.stall, SelectionReader::kStall);
        std::size_t received = 0;
        options.progress = [&](std::size_t bytes, std::size_t) {
            received = bytes;
            if (bytes >= row.goneAfter)
                holder.reset();
        };
        EXPECT_EQ(SelectionReader::Read(DisplayName(), Which::Clipboard, options).outcome, Outcome::Failed)
            << row.name;
        EXPECT_LT(received, 100'000u) << row.name;
    }
}

TEST_F(SelectionReaderTest, ACancelEndsTheReadWithoutWaitingForTheHolder)
{
    Holder holder(DisplayName(), Which::Clipboard, {{"UTF8_STRING"}, std::string(10'000, 'x'), 1000, 0, 3});
    ASSERT_TRUE(holder.Held());
    std::atomic<bool> cancel{false};
    SelectionReader::Options options;
    options.cancel = &cancel;
    // The stall time is far off: only the cancel ends this read.
    options.progress = [&](std::size_t received, std::size_t) {
        if (received >= 3000)
            cancel = true;
    };
    EXPECT_EQ(SelectionReader::Read(DisplayName(), Which::Clipboard, options).outcome, Outcome::Cancelled);
}

TEST_F(SelectionReaderTest, NobodyHoldingMeansNoTextAndNoDisplayMeansFailure)
{
    {
        // Held a moment, then the holder goes, and the selection with it.
        Holder holder(DisplayName(), Which::Clipboard, {{"UTF8_STRING"}, "gone"});
        ASSERT_TRUE(holder.Held());
    }
    ASSERT_TRUE(NobodyHoldsTheClipboard(DisplayName()));
    EXPECT_EQ(SelectionReader::Read(DisplayName(), Which::Clipboard, {}).outcome, Outcome::NoText);
    EXPECT_EQ(SelectionReader::Read(":4242", Which::Clipboard, {}).outcome, Outcome::Failed);
}

} // namespace
