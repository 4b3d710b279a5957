#include "platform/SelectionReader.h"

#include "engine/strings/Utf8.h"
#include "platform/core/HeapPolicy.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = SelectionReader::Outcome;

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t Intern(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Latin 1, as STRING holds it, in UTF-8.
std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char byte : bytes)
        Utf8::Append(text, static_cast<unsigned char>(byte));
    return text;
}

// One request to the selection's holder after another, each answered in a
// property of the reader's own window.
class Conversation
{
public:
    // `holder`: the window that holds the selection, whose end the reader
    // is told of (Requestor watches it).
    Conversation(xcb_connection_t* connection, xcb_window_t window, xcb_window_t holder, xcb_atom_t selection,
                 xcb_atom_t property, xcb_atom_t incr, const SelectionReader::Options& options, Clock::time_point end)
        : connection_(connection), window_(window), holder_(holder), selection_(selection), property_(property),
          incr_(incr), options_(options), end_(end)
    {
    }

    // The holder's answer for `target`, whole: NoText when it refuses it.
    Outcome Convert(xcb_atom_t target, std::string& bytes)
    {
        bytes.clear();
        xcb_delete_property(connection_, window_, property_);
        xcb_convert_selection(connection_, window_, selection_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        Outcome why = Outcome::Failed;
        const Reply<xcb_generic_event_t> event = wait(
            [this](const xcb_generic_event_t* e) {
                return (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY
                       && reinterpret_cast<const xcb_selection_notify_event_t*>(e)->requestor == window_;
            },
            why);
        if (!event)
            return why;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_ATOM_NONE)
            return Outcome::NoText;
        // Its size first, without its bytes.
        const Reply<xcb_get_property_reply_t> head(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr));
        if (!head)
            return Outcome::Failed;
        if (head->type == incr_)
            return readInPieces(*head, bytes);
        const std::size_t size = std::size_t(xcb_get_property_value_length(head.get())) + head->bytes_after;
        if (size > options_.maxBytes) {
            xcb_delete_property(connection_, window_, property_);
            xcb_flush(connection_);
            return Outcome::TooLarge;
        }
        if (!take(bytes, size))
            return Outcome::Failed;
        return Outcome::Text;
    }

private:
    // The INCR protocol: the holder announces a size (a lower bound) and
    // puts each piece in the property once the one before has been taken
    // (deleted); an empty piece ends the text.
    Outcome readInPieces(const xcb_get_property_reply_t& head, std::string& bytes)
    {
        std::size_t announced = 0;
        if (xcb_get_property_value_length(&head) >= 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(&head), sizeof value);
            announced = value;
        }
        xcb_delete_property(connection_, window_, property_);
        xcb_flush(connection_);
        if (announced > options_.maxBytes)
            return Outcome::TooLarge;
        report(0, announced);
        for (;;) {
            Outcome why = Outcome::Failed;
            const Reply<xcb_generic_event_t> event = wait(
                [this](const xcb_generic_event_t* e) {
                    if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                    return notify->window == window_ && notify->atom == property_
                           && notify->state == XCB_PROPERTY_NEW_VALUE;
                },
                why);
            if (!event)
                return why;
            const std::size_t before = bytes.size();
            if (!take(bytes, announced))
                return Outcome::Failed;
            if (bytes.size() == before)
                return Outcome::Text;
            if (bytes.size() > options_.maxBytes)
                return Outcome::TooLarge;
            report(bytes.size(), std::max(announced, bytes.size()));
        }
    }

    // Appends the property's bytes to `bytes` and deletes it, which asks
    // the holder for its next piece. `announced`: the size the holder says
    // the whole text has.
    bool take(std::string& bytes, std::size_t announced)
    {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             std::numeric_limits<std::uint32_t>::max() / 4),
            nullptr));
        if (!reply)
            return false;
        const auto size = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        MakeRoom(bytes, size, announced);
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), size);
        // The server deletes it with the read only when it was read whole.
        if (reply->bytes_after != 0) {
            xcb_delete_property(connection_, window_, property_);
            xcb_flush(connection_);
        }
        return true;
    }

    void report(std::size_t received, std::size_t announced)
    {
        if (options_.progress)
            options_.progress(received, announced);
    }

    // Room for `more` bytes after those of `bytes`: twice the room each
    // time it runs out, but no more than the announced size once the text
    // has come that far. The announcement alone reserves nothing.
    static void MakeRoom(std::string& bytes, std::size_t more, std::size_t announced)
    {
        const std::size_t needed = bytes.size() + more;
        if (needed <= bytes.capacity())
            return;
        std::size_t room = std::max(needed, bytes.capacity() * 2);
        if (announced >= needed)
            room = std::min(room, announced);
        bytes.reserve(room);
    }

    // The first event that `match` takes; none, with the reason in `why`,
    // when the connection fails, the holder's window goes (its program ended
    // or was killed: nothing more can come, and the read ends at once
    // rather than after the stall time), the read is cancelled, nothing
    // comes for the stall time or the read's deadline passes.
    template <class Match>
    Reply<xcb_generic_event_t> wait(const Match& match, Outcome& why)
    {
        const Clock::time_point stalled = Clock::now() + options_.stall;
        const Clock::time_point deadline = std::min(stalled, end_);
        for (;;) {
            while (xcb_generic_event_t* next = xcb_poll_for_event(connection_)) {
                Reply<xcb_generic_event_t> event(next);
                if (match(event.get()))
                    return event;
                if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY
                    && reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == holder_) {
                    why = Outcome::Failed;
                    return nullptr;
                }
            }
            if (xcb_connection_has_error(connection_)) {
                why = Outcome::Failed;
                return nullptr;
            }
            if (options_.cancel && options_.cancel->load()) {
                why = Outcome::Cancelled;
                return nullptr;
            }
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                why = deadline == end_ ? Outcome::TooSlow : Outcome::Stalled;
                return nullptr;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 1, 100)));
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_window_t holder_;
    xcb_atom_t selection_;
    xcb_atom_t property_;
    xcb_atom_t incr_;
    const SelectionReader::Options& options_;
    const Clock::time_point end_;
};

} // namespace

namespace {

// The reader's side of the X server: a connection of its own, with a
// window that nobody sees, told of changes to its properties (the holder
// answers into one of them), and the names it uses.
class Requestor
{
public:
    Requestor(const std::string& display, SelectionReader::Which which)
        : connection_(xcb_connect(display.c_str(), &screenNumber_))
    {
        xcb_connection_t* connection = connection_.get();
        if (!connection || xcb_connection_has_error(connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int k = 0; k < screenNumber_ && screens.rem > 0; ++k)
            xcb_screen_next(&screens);
        if (screens.rem <= 0)
            return;
        selection = which == SelectionReader::Which::Primary ? xcb_atom_t(XCB_ATOM_PRIMARY)
                                                              : Intern(connection, "CLIPBOARD");
        targets = Intern(connection, "TARGETS");
        utf8 = Intern(connection, "UTF8_STRING");
        mimeUtf8 = Intern(connection, "text/plain;charset=utf-8");
        incr = Intern(connection, "INCR");
        property = Intern(connection, "SIVLO_SELECTION");
        if (selection == XCB_ATOM_NONE || targets == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE || incr == XCB_ATOM_NONE
            || property == XCB_ATOM_NONE)
            return;
        const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
        if (!owner)
            return;
        held_ = owner->owner != XCB_NONE;
        if (held_) {
            window = xcb_generate_id(connection);
            const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
            // Told when the holder's window goes. One gone already (its
            // program ended since it was named) cannot be watched: the read
            // fails at once, as it would on the news of its end.
            holder = owner->owner;
            const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            const Reply<xcb_generic_error_t> gone(xcb_request_check(
                connection, xcb_change_window_attributes_checked(connection, holder, XCB_CW_EVENT_MASK, &structure)));
            if (gone)
                return;
        }
        ready_ = true;
    }

    // Connected, with the names it needs; else the read has failed.
    bool Ready() const { return ready_; }
    // Somebody holds the selection.
    bool Held() const { return held_; }

    Conversation Talk(const SelectionReader::Options& options, Clock::time_point end) const
    {
        return Conversation(connection_.get(), window, holder, selection, property, incr, options, end);
    }

    // The text forms the holder offers, best first; all of them when it
    // does not name its forms. Failed, Stalled, TooSlow or Cancelled when
    // it could not be asked.
    Outcome TextForms(Conversation& conversation, std::vector<xcb_atom_t>& forms) const
    {
        forms = {utf8, mimeUtf8, XCB_ATOM_STRING};
        std::string bytes;
        const Outcome outcome = conversation.Convert(targets, bytes);
        if (outcome == Outcome::Text && bytes.size() >= sizeof(xcb_atom_t)) {
            std::vector<xcb_atom_t> offered(bytes.size() / sizeof(xcb_atom_t));
            std::memcpy(offered.data(), bytes.data(), offered.size() * sizeof(xcb_atom_t));
            std::erase_if(forms, [&](xcb_atom_t form) {
                return form == XCB_ATOM_NONE || std::find(offered.begin(), offered.end(), form) == offered.end();
            });
            return Outcome::Text;
        }
        if (outcome == Outcome::Text || outcome == Outcome::NoText || outcome == Outcome::TooLarge)
            return Outcome::Text;
        return outcome;
    }

    xcb_atom_t selection = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, utf8 = XCB_ATOM_NONE,
               mimeUtf8 = XCB_ATOM_NONE, incr = XCB_ATOM_NONE, property = XCB_ATOM_NONE;
    xcb_window_t window = XCB_NONE;
    // The window that holds the selection.
    xcb_window_t holder = XCB_NONE;

private:
    int screenNumber_ = 0;
    // The window goes with the connection.
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    bool ready_ = false;
    bool held_ = false;
};

// The read's end, counted from now.
Clock::time_point EndOf(const SelectionReader::Options& options)
{
    return Clock::now() + options.deadline;
}

SelectionReader::Result ReadWhole(const std::string& display, SelectionReader::Which which,
                                  const SelectionReader::Options& options)
{
    const Clock::time_point end = EndOf(options);
    const Requestor requestor(display, which);
    if (!requestor.Ready())
        return {Outcome::Failed, {}};
    if (!requestor.Held())
        return {Outcome::NoText, {}};
    Conversation conversation = requestor.Talk(options, end);
    std::vector<xcb_atom_t> wanted;
    Outcome outcome = requestor.TextForms(conversation, wanted);
    if (outcome != Outcome::Text)
        return {outcome, {}};
    std::string bytes;
    for (const xcb_atom_t form : wanted) {
        outcome = conversation.Convert(form, bytes);
        if (outcome == Outcome::NoText)
            continue;
        if (outcome != Outcome::Text)
            return {outcome, {}};
        SelectionReader::Result result{Outcome::Text, {}};
        if (Utf8::IsValid(bytes)) {
            // STRING included: it is Latin 1 by the rules, but programs
            // (xsel among them) put UTF-8 in it, which Latin 1 text all but
            // never is.
            result.text = std::move(bytes);
        } else if (form == XCB_ATOM_STRING) {
            result.text = Latin1ToUtf8(bytes);
        } else {
            result.text = Utf8::Sanitize(bytes);
        }
        return result;
    }
    return {Outcome::NoText, {}};
}

} // namespace

SelectionReader::Result SelectionReader::Read(const std::string& display, Which which, const Options& options)
{
    try {
        return ReadWhole(display, which, options);
    } catch (const std::bad_alloc&) {
        // What the text had taken went as the read unwound; the heap gives
        // it back, so that the windows have it again.
        HeapPolicy::ReturnFreeMemory();
        return {Outcome::NoMemory, {}};
    } catch (const std::length_error&) {
        return {Outcome::TooLarge, {}};
    }
}

SelectionReader::Outcome SelectionReader::OffersText(const std::string& display, Which which, const Options& options)
{
    try {
        const Requestor requestor(display, which);
        if (!requestor.Ready())
            return Outcome::Failed;
        if (!requestor.Held())
            return Outcome::NoText;
        Conversation conversation = requestor.Talk(options, EndOf(options));
        std::vector<xcb_atom_t> forms;
        const Outcome outcome = requestor.TextForms(conversation, forms);
        if (outcome != Outcome::Text)
            return outcome;
        return forms.empty() ? Outcome::NoText : Outcome::Text;
    } catch (const std::bad_alloc&) {
        return Outcome::NoMemory;
    }
}

std::optional<std::string> SelectionReader::ProgramDisplay()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    // Qt's xcb platform opens the display the environment names.
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return std::nullopt;
    return display.toStdString();
}

QThread* SelectionReader::OnThread(QObject* owner, std::function<void()> work, std::function<void()> then)
{
    QThread* thread = QThread::create([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            qWarning("Sivlo: reading another program's text failed on its thread");
        }
    });
    QObject::connect(thread, &QThread::finished, owner, std::move(then));
    thread->start();
    return thread;
}

void SelectionReader::EndThread(QThread*& thread, std::atomic<bool>& cancel)
{
    if (!thread)
        return;
    cancel = true;
    thread->wait();
    delete thread;
    thread = nullptr;
}
