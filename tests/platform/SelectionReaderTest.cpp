// Reading another program's selection whole: the real reader against a
// holder of the selection on an Xvfb display of the test's own. The holder
// stands in for the other program: it offers the forms and gives the bytes
// as a row says, at once or in pieces (INCR), and can stop giving them.

#include "platform/SelectionReader.h"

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
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Outcome = SelectionReader::Outcome;
using Which = SelectionReader::Which;

constexpr std::size_t kNoStall = std::numeric_limits<std::size_t>::max();

// How the holder holds the selection.
struct Holding
{
    // The forms it offers; it refuses every other.
    std::vector<std::string> forms = {"UTF8_STRING"};
    std::string bytes;
    // 0: the bytes at once; else pieces of this size, once they are more.
    std::size_t piece = 0;
    // The size announced before the pieces; 0: the bytes' own.
    std::uint32_t announced = 0;
    // Pieces given before it stops answering.
    std::size_t stallAfter = kNoStall;
};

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

// The other program: owns the selection on a connection of its own and
// answers requests for it on a thread, as `holding` says, until it goes.
class Holder
{
public:
    Holder(const std::string& display, Which which, Holding holding) : holding_(std::move(holding))
    {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        selection_ = which == Which::Primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : Atom("CLIPBOARD");
        targets_ = Atom("TARGETS");
        incr_ = Atom("INCR");
        for (const std::string& form : holding_.forms)
            offered_.push_back(form == "STRING" ? xcb_atom_t(XCB_ATOM_STRING) : Atom(form.c_str()));
        xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr),
            &std::free);
        held_ = owner && owner->owner == window_;
        serving_ = std::thread([this] { serve(); });
    }
    ~Holder()
    {
        stop_ = true;
        if (serving_.joinable())
            serving_.join();
        xcb_disconnect(connection_);
    }
    bool Held() const { return held_; }

private:
    // One transfer in pieces under way: the requestor's property and what
    // is still to give.
    struct Transfer
    {
        xcb_atom_t type;
        std::size_t next = 0;
        std::size_t given = 0;
        bool ended = false;
    };

    xcb_atom_t Atom(const char* name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void serve()
    {
        while (!stop_) {
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&ready, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const int type = event->response_type & 0x7F;
                if (type == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                else if (type == XCB_PROPERTY_NOTIFY)
                    taken(*reinterpret_cast<xcb_property_notify_event_t*>(event));
                std::free(event);
            }
            xcb_flush(connection_);
        }
    }

    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t notify = {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        if (request.target == targets_) {
            std::vector<xcb_atom_t> list = offered_;
            list.push_back(targets_);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(list.size()), list.data());
            notify(request, request.property);
            return;
        }
        if (std::find(offered_.begin(), offered_.end(), request.target) == offered_.end()) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        const std::string& bytes = holding_.bytes;
        if (holding_.piece == 0 || bytes.size() <= holding_.piece) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                request.target, 8, static_cast<std::uint32_t>(bytes.size()), bytes.data());
            notify(request, request.property);
            return;
        }
        // In pieces: each once the requestor has deleted the one before.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
        const std::uint32_t size = holding_.announced ? holding_.announced : std::uint32_t(bytes.size());
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr_, 32, 1,
                            &size);
        transfers_[{request.requestor, request.property}] = Transfer{request.target};
        notify(request, request.property);
    }

    void taken(const xcb_property_notify_event_t& event)
    {
        if (event.state != XCB_PROPERTY_DELETE)
            return;
        const auto found = transfers_.find({event.window, event.atom});
        if (found == transfers_.end())
            return;
        Transfer& transfer = found->second;
        if (transfer.ended || transfer.given >= holding_.stallAfter)
            return;
        const std::string& bytes = holding_.bytes;
        const std::size_t size = std::min(holding_.piece, bytes.size() - transfer.next);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, event.window, event.atom, transfer.type, 8,
                            static_cast<std::uint32_t>(size), bytes.data() + transfer.next);
        transfer.next += size;
        ++transfer.given;
        transfer.ended = size == 0;
    }

    Holding holding_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_ = 0, targets_ = 0, incr_ = 0;
    std::vector<xcb_atom_t> offered_;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
    bool held_ = false;
    std::atomic<bool> stop_{false};
    std::thread serving_;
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
