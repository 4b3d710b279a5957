#include "platform/SelectionReader.h"

#include "engine/strings/Utf8.h"

#include "errors/QtTextConversion.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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
    Conversation(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t selection, xcb_atom_t property,
                 xcb_atom_t incr, const SelectionReader::Options& options)
        : connection_(connection), window_(window), selection_(selection), property_(property), incr_(incr),
          options_(options)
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
        if (!take(bytes))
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
        bytes.reserve(announced);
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
            if (!take(bytes))
                return Outcome::Failed;
            if (bytes.size() == before)
                return Outcome::Text;
            if (bytes.size() > options_.maxBytes)
                return Outcome::TooLarge;
            report(bytes.size(), std::max(announced, bytes.size()));
        }
    }

    // Appends the property's bytes to `bytes` and deletes it, which asks
    // the holder for its next piece.
    bool take(std::string& bytes)
    {
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             std::numeric_limits<std::uint32_t>::max() / 4),
            nullptr));
        if (!reply)
            return false;
        const int size = xcb_get_property_value_length(reply.get());
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(size));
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

    // The first event that `match` takes; none, with the reason in `why`,
    // when the connection fails, the read is cancelled or nothing comes
    // for the stall time.
    template <class Match>
    Reply<xcb_generic_event_t> wait(const Match& match, Outcome& why)
    {
        const Clock::time_point deadline = Clock::now() + options_.stall;
        for (;;) {
            while (xcb_generic_event_t* next = xcb_poll_for_event(connection_)) {
                Reply<xcb_generic_event_t> event(next);
                if (match(event.get()))
                    return event;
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
                why = Outcome::Stalled;
                return nullptr;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 1, 100)));
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t selection_;
    xcb_atom_t property_;
    xcb_atom_t incr_;
    const SelectionReader::Options& options_;
};

} // namespace

SelectionReader::Result SelectionReader::Read(const std::string& display, Which which, const Options& options)
{
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> owned(xcb_connect(display.c_str(), &screenNumber));
    xcb_connection_t* connection = owned.get();
    if (!connection || xcb_connection_has_error(connection))
        return {Outcome::Failed, {}};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int k = 0; k < screenNumber && screens.rem > 0; ++k)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return {Outcome::Failed, {}};
    const xcb_window_t root = screens.data->root;

    const xcb_atom_t selection = which == Which::Primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : Intern(connection, "CLIPBOARD");
    const xcb_atom_t targets = Intern(connection, "TARGETS");
    const xcb_atom_t utf8 = Intern(connection, "UTF8_STRING");
    const xcb_atom_t mimeUtf8 = Intern(connection, "text/plain;charset=utf-8");
    const xcb_atom_t incr = Intern(connection, "INCR");
    const xcb_atom_t property = Intern(connection, "SIVLO_SELECTION");
    if (selection == XCB_ATOM_NONE || targets == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE || incr == XCB_ATOM_NONE
        || property == XCB_ATOM_NONE)
        return {Outcome::Failed, {}};

    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner)
        return {Outcome::Failed, {}};
    if (owner->owner == XCB_NONE)
        return {Outcome::NoText, {}};

    // A window of its own that nobody sees, told of changes to its
    // properties: the holder answers into one of them.
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    Conversation conversation(connection, window, selection, property, incr, options);

    // The forms the holder offers; when it does not say, each is asked for.
    std::vector<xcb_atom_t> wanted = {utf8, mimeUtf8, XCB_ATOM_STRING};
    std::string bytes;
    Outcome outcome = conversation.Convert(targets, bytes);
    if (outcome == Outcome::Cancelled || outcome == Outcome::Failed || outcome == Outcome::Stalled)
        return {outcome, {}};
    if (outcome == Outcome::Text && bytes.size() >= sizeof(xcb_atom_t)) {
        std::vector<xcb_atom_t> offered(bytes.size() / sizeof(xcb_atom_t));
        std::memcpy(offered.data(), bytes.data(), offered.size() * sizeof(xcb_atom_t));
        std::erase_if(wanted, [&](xcb_atom_t form) {
            return form == XCB_ATOM_NONE || std::find(offered.begin(), offered.end(), form) == offered.end();
        });
    }
    for (const xcb_atom_t form : wanted) {
        outcome = conversation.Convert(form, bytes);
        if (outcome == Outcome::NoText)
            continue;
        if (outcome != Outcome::Text)
            return {outcome, {}};
        Result result{Outcome::Text, {}};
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
    // The window goes with the connection.
    return {Outcome::NoText, {}};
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

std::optional<std::string> SelectionReader::ReadNow(Which which, std::chrono::milliseconds patience)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    const QClipboard::Mode mode = which == Which::Primary ? QClipboard::Selection : QClipboard::Clipboard;
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return std::nullopt;
    const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    const std::optional<std::string> display = ProgramDisplay();
    if (!display || ours) {
        const QMimeData* data = clipboard->mimeData(mode);
        if (!data || !data->hasText())
            return std::nullopt;
        // Valid UTF-8 whatever it holds: a lone surrogate comes out as '?'.
        return QStringToUtf8(data->text());
    }
    Options options;
    options.stall = patience;
    Result read = Read(*display, which, options);
    if (read.outcome == Outcome::Text)
        return std::move(read.text);
    if (read.outcome != Outcome::NoText)
        qWarning("Sivlo: the %s could not be read whole", which == Which::Primary ? "selected text" : "clipboard's text");
    return std::nullopt;
}
