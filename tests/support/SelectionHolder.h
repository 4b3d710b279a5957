#pragma once

// Another program that holds an X11 selection (the clipboard or PRIMARY), for
// tests of the program's reader: it owns the selection on a connection of
// its own and answers requests for it on a thread, as its `Holding` says:
// at once or in pieces (INCR), slowly, stopping half-way, announcing any
// size, or never answering at all. The unit test of the reader holds one in
// its own process; the process tests run one as a program of its own
// (sivlo_selection_holder).

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

inline constexpr std::size_t kNeverStalls = std::numeric_limits<std::size_t>::max();

// How the holder holds the selection.
struct Holding
{
    // The forms it offers; it refuses every other.
    std::vector<std::string> forms = {"UTF8_STRING"};
    std::string bytes;
    // 0: the bytes at once; else pieces of this size, once they are more.
    std::size_t piece = 0;
    // The size announced before the pieces; 0: the text's own.
    std::uint32_t announced = 0;
    // Pieces given before it stops answering.
    std::size_t stallAfter = kNeverStalls;
    // The text is `bytes` this many times over, made as it is given, so that
    // a text of gigabytes takes no memory of the holder's.
    std::size_t repeat = 1;
    // The least time between two pieces.
    std::chrono::milliseconds pause{0};
    // Answers no request at all, not even which forms it offers.
    bool silent = false;
};

class SelectionHolder
{
public:
    // Holds `selection` ("CLIPBOARD" or "PRIMARY") on `display`. `told`, when
    // given, hears each request ("asked FORM"), each piece ("gave BYTES",
    // the bytes given so far) and the loss of the selection ("lost"), on
    // the holder's thread.
    SelectionHolder(const std::string& display, const std::string& selection, Holding holding,
                    std::function<void(const std::string& what)> told = {});
    ~SelectionHolder();
    SelectionHolder(const SelectionHolder&) = delete;
    SelectionHolder& operator=(const SelectionHolder&) = delete;

    // Whether it took the selection.
    bool Held() const { return held_; }
    // Whether another program has taken the selection since.
    bool Lost() const { return lost_; }

private:
    // One transfer in pieces under way: the requestor's property and what
    // is still to give.
    struct Transfer
    {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::size_t next = 0;
        std::size_t given = 0;
        bool ended = false;
        // The requestor has taken the piece before, so the next is due
        // once `due` has come.
        bool wanted = false;
        std::chrono::steady_clock::time_point due;
    };

    xcb_atom_t Atom(const char* name);
    void serve();
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void answer(const xcb_selection_request_event_t& request);
    void taken(const xcb_property_notify_event_t& event);
    void giveDuePieces();
    std::size_t Size() const { return holding_.bytes.size() * holding_.repeat; }
    // `size` bytes of the text from `from` on.
    std::string Part(std::size_t from, std::size_t size) const;
    void tell(const std::string& what);

    Holding holding_;
    std::function<void(const std::string&)> told_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_ = 0, targets_ = 0, incr_ = 0;
    std::vector<xcb_atom_t> offered_;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
    bool held_ = false;
    std::atomic<bool> lost_{false};
    std::atomic<bool> stop_{false};
    std::thread serving_;
};
