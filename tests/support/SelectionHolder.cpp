/*
 * Plays the owner of an X11 selection on an xcb connection of its own. The constructor takes the
 * selection and starts a thread in serve(), which reads events, answers requests and sends what is
 * due. For a transfer in pieces, answer() announces it and records it in transfers_, taken() marks
 * the next piece as wanted when the requestor deletes the property, and giveDuePieces() writes
 * that piece. Once the thread runs, transfers_ and the connection belong to it until the
 * destructor has joined it; lost_ and stop_ cross between threads and are therefore atomic.
 */
#include "SelectionHolder.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

SelectionHolder::SelectionHolder(const std::string& display, const std::string& selection, Holding holding,
                                 std::function<void(const std::string& what)> told)
    : holding_(std::move(holding)), told_(std::move(told))
{
    connection_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect() returns an object even when it fails, so the destructor can still disconnect
    // it. held_ stays false and no thread is started.
    if (xcb_connection_has_error(connection_))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    selection_ = selection == "PRIMARY" ? xcb_atom_t(XCB_ATOM_PRIMARY) : Atom(selection.c_str());
    targets_ = Atom("TARGETS");
    incr_ = Atom("INCR");
    for (const std::string& form : holding_.forms)
        offered_.push_back(form == "STRING" ? xcb_atom_t(XCB_ATOM_STRING) : Atom(form.c_str()));
    xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
    // Setting the owner brings no reply of its own, so the owner is read back to learn whether the
    // selection was really taken.
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr),
        &std::free);
    held_ = owner && owner->owner == window_;
    // Started last, because the thread reads the atoms and offered_ filled above and uses the
    // connection from here on.
    serving_ = std::thread([this] { serve(); });
}

SelectionHolder::~SelectionHolder()
{
    stop_ = true;
    // The join must come before the disconnect, since serve() uses the connection until its loop
    // ends. There is nothing to join when the connection failed.
    if (serving_.joinable())
        serving_.join();
    xcb_disconnect(connection_);
}

xcb_atom_t SelectionHolder::Atom(const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_,
                              xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void SelectionHolder::tell(const std::string& what)
{
    if (told_)
        told_(what);
}

std::string SelectionHolder::Part(std::size_t from, std::size_t size) const
{
    const std::string& bytes = holding_.bytes;
    std::string part;
    part.reserve(size);
    while (part.size() < size) {
        // Treats the bytes as a ring: with 5 bytes, from 3 and size 4, it takes 2 from offset 3
        // and then 2 from offset 0. The bytes must not be empty unless size is 0, which skips the
        // loop.
        const std::size_t at = (from + part.size()) % bytes.size();
        part.append(bytes, at, std::min(bytes.size() - at, size - part.size()));
    }
    return part;
}

void SelectionHolder::serve()
{
    while (!stop_) {
        pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // Waits 20 ms at the longest, so that stop_ and the due times of paused pieces are looked
        // at even when no event arrives.
        poll(&ready, 1, 20);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit only marks an event that another client sent with SendEvent; the type is
            // in the other seven.
            const int type = event->response_type & 0x7F;
            if (type == XCB_SELECTION_REQUEST && !holding_.silent)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            else if (type == XCB_PROPERTY_NOTIFY)
                taken(*reinterpret_cast<xcb_property_notify_event_t*>(event));
            else if (type == XCB_SELECTION_CLEAR) {
                lost_ = true;
                tell("lost");
            }
            std::free(event);
        }
        giveDuePieces();
        // xcb buffers requests, so without the flush a requestor could go on waiting for an answer
        // that was already written.
        xcb_flush(connection_);
    }
}

// Tells the requestor how its request ended: the property that now holds the data, or
// XCB_ATOM_NONE for a refusal.
void SelectionHolder::notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
}

void SelectionHolder::answer(const xcb_selection_request_event_t& request)
{
    {
        const std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, request.target), nullptr), &std::free);
        tell("asked " + (name ? std::string(xcb_get_atom_name_name(name.get()),
                                            static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())))
                              : std::string("?")));
    }
    if (request.target == targets_) {
        std::vector<xcb_atom_t> list = offered_;
        list.push_back(targets_);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        notify(request, request.property);
        return;
    }
    if (std::find(offered_.begin(), offered_.end(), request.target) == offered_.end()) {
        notify(request, XCB_ATOM_NONE);
        return;
    }
    const std::size_t size = Size();
    // With a piece size of 4000, a text of 4000 bytes still goes in one property, while one of
    // 4001 goes in pieces.
    if (holding_.piece == 0 || size <= holding_.piece) {
        const std::string bytes = Part(0, size);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
        notify(request, request.property);
        tell("gave " + std::to_string(size));
        return;
    }
    // In pieces: each once the requestor has deleted the one before.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Must come before the INCR property is written: the requestor's deletion of that property
    // starts the first piece, and it is reported only to a client that has asked for property
    // changes.
    xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
    const std::uint32_t announced = holding_.announced ? holding_.announced : std::uint32_t(size);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr_, 32, 1,
                        &announced);
    Transfer transfer;
    transfer.type = request.target;
    // Overwrites an entry left by an earlier transfer to the same window and property, so a
    // repeated request starts from the first byte.
    transfers_[{request.requestor, request.property}] = transfer;
    notify(request, request.property);
}

void SelectionHolder::taken(const xcb_property_notify_event_t& event)
{
    // The holder's own writes to the property are reported here too, as new values; only a
    // deletion means that the requestor is ready for more.
    if (event.state != XCB_PROPERTY_DELETE)
        return;
    const auto found = transfers_.find({event.window, event.atom});
    if (found == transfers_.end())
        return;
    Transfer& transfer = found->second;
    // With stallAfter at 2, the deletion after the second piece is ignored, and the requestor is
    // left waiting. With 0, only the announcement is ever sent.
    if (transfer.ended || transfer.given >= holding_.stallAfter)
        return;
    transfer.wanted = true;
    // The first piece is due at once; each later one waits for the pause, counted from the
    // deletion.
    transfer.due = std::chrono::steady_clock::now() + (transfer.given == 0 ? std::chrono::milliseconds(0)
                                                                            : holding_.pause);
}

void SelectionHolder::giveDuePieces()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto& [where, transfer] : transfers_) {
        if (!transfer.wanted || now < transfer.due)
            continue;
        transfer.wanted = false;
        // Once the whole text is given this is 0, and the empty piece then written is what ends an
        // INCR transfer: 10 bytes in pieces of 4 go out as 4, 4, 2 and 0.
        const std::size_t size = std::min(holding_.piece, Size() - transfer.next);
        const std::string piece = Part(transfer.next, size);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, where.first, where.second, transfer.type, 8,
                            static_cast<std::uint32_t>(size), piece.data());
        transfer.next += size;
        ++transfer.given;
        transfer.ended = size == 0;
        tell("gave " + std::to_string(transfer.next));
    }
}
