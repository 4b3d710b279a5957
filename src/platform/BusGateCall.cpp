/*
 * Reads the arguments of one D-Bus call and builds its reply, which goes out through the gate. The
 * readers walk the held message by argument index and give an empty value once that message is
 * gone. The answering methods share the flag answered_: the first answer sets it and later ones do
 * nothing. CallRequest::Serve reads that flag after dispatch to refuse a call left unanswered, and
 * deferred_ to decide whether to run done itself.
 */
#include "platform/BusGate.h"

#include "platform/BusGateWire.h"

#include <dbus/dbus.h>

#include <memory>
#include <new>
#include <utility>

// A call being served, as its method sees it: its arguments read where
// libdbus holds them, and its one answer.

using namespace BusGateWire;

// The other fields are read from message_, because the parameter is empty once moved from.
// Interface, member and signature are copied out by Text, so Serve can still log them after it
// releases the message.
BusGate::Call::Call(BusGate& gate, BusMessage message, std::uint64_t connection, std::function<void()> done)
    : gate_(gate), message_(std::move(message)), caller_(CallerOf(message_.get(), connection)),
      interface_(Text(dbus_message_get_interface(message_.get()))),
      member_(Text(dbus_message_get_member(message_.get()))),
      signature_(Text(dbus_message_get_signature(message_.get()))), done_(std::move(done))
{
}

std::function<void()> BusGate::Call::Defer()
{
    deferred_ = true;
    return done_ ? done_ : [] {};
}

// For a method that finishes after Serve has returned. Setting answered_ now keeps Serve from
// sending its "request failed" refusal, and Defer() keeps it from running done early.
BusGate::Call::Later BusGate::Call::AnswerLater()
{
    answered_ = true;
    auto once = std::make_shared<bool>(false);
    // Captures copies and the gate's address, not this: the Call is a local of Serve and is gone
    // by the time this runs. The flag is shared, so copies of the function still answer once
    // between them. A null errorName means success, with an empty reply.
    return [gate = &gate_, caller = caller_, done = Defer(), once](const char* errorName, const QString& text) {
        if (std::exchange(*once, true)) return;
        if (errorName)
            gate->Refuse(caller, errorName, text);
        else
            gate->Send(caller, NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN));
        done();
    };
}

// The argument at index must exist and be a string, since libdbus writes a pointer into text
// without converting. Receive admits only calls whose signature has an entry.
std::string BusGate::Call::String(int index) const
{
    if (!message_) return std::string();
    DBusMessageIter argument = ArgumentAt(message_.get(), index);
    const char* text = nullptr;
    dbus_message_iter_get_basic(&argument, &text);
    return Text(text);
}

std::string BusGate::Call::Bytes(int index) const
{
    if (!message_) return std::string();
    DBusMessageIter argument = ArgumentAt(message_.get(), index);
    DBusMessageIter items;
    dbus_message_iter_recurse(&argument, &items);
    const char* data = nullptr;
    int count = 0;
    dbus_message_iter_get_fixed_array(&items, &data, &count);
    // Built from pointer and count, so NUL bytes inside the array are kept.
    return data ? std::string(data, static_cast<std::size_t>(count)) : std::string();
}

std::vector<std::string> BusGate::Call::Strings(int index) const
{
    std::vector<std::string> strings;
    if (!message_) return strings;
    DBusMessageIter argument = ArgumentAt(message_.get(), index);
    DBusMessageIter items;
    dbus_message_iter_recurse(&argument, &items);
    // At the end of the array the type becomes DBUS_TYPE_INVALID, so an empty array gives an empty
    // vector.
    for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING; dbus_message_iter_next(&items)) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&items, &text);
        strings.push_back(Text(text));
    }
    return strings;
}

void BusGate::Call::Send(BusMessage answer)
{
    if (std::exchange(answered_, true)) return;
    gate_.Send(caller_, std::move(answer));
}

void BusGate::Call::Answer()
{
    if (answered_) return;
    Send(NewAnswer(caller_, DBUS_MESSAGE_TYPE_METHOD_RETURN));
}

void BusGate::Call::AnswerBool(bool value)
{
    if (answered_) return;
    BusMessage answer = NewAnswer(caller_, DBUS_MESSAGE_TYPE_METHOD_RETURN);
    // libdbus reads a boolean through a pointer to its 32-bit dbus_bool_t; the address of a
    // one-byte bool would not do. Running out of memory throws before Send sets answered_, so
    // Serve can still refuse the call.
    const dbus_bool_t wire = value ? TRUE : FALSE;
    if (!dbus_message_append_args(answer.get(), DBUS_TYPE_BOOLEAN, &wire, DBUS_TYPE_INVALID)) throw std::bad_alloc();
    Send(std::move(answer));
}

void BusGate::Call::AnswerText(const std::string& text)
{
    if (answered_) return;
    // Nothing is built for a caller that takes no answer.
    if (!caller_.wantsReply) {
        answered_ = true;
        return;
    }
    // Refused by its size before anything of it is copied.
    if (text.size() > gate_.limits_.maxAnswerBytes) {
        Refuse(kLimitsExceeded, QStringLiteral("The answer would carry %1 of text, more than Sivlo sends over the "
                                               "bus (%2); ask for a smaller part.")
                                    .arg(Mebibytes(text.size()), Mebibytes(gate_.limits_.maxAnswerBytes)));
        return;
    }
    // Must come before the UTF-8 check and the append, which both stop at the first NUL: "ab\0cd"
    // would pass and go out as "ab".
    if (text.find('\0') != std::string::npos) {
        Refuse(kFailed, QStringLiteral("The text holds a NUL character, which a D-Bus string cannot carry."));
        return;
    }
    if (!dbus_validate_utf8(text.c_str(), nullptr)) {
        Refuse(kFailed, QStringLiteral("The text is not valid UTF-8."));
        return;
    }
    BusMessage answer = NewAnswer(caller_, DBUS_MESSAGE_TYPE_METHOD_RETURN);
    AppendString(answer, text.c_str());
    Send(std::move(answer));
}

// Unlike AnswerText, unfit texts are mended, not refused: fromUtf8 replaces invalid bytes, and
// BusString replaces NULs and shortens any single text over the limit.
void BusGate::Call::AnswerTexts(const std::vector<std::string>& texts)
{
    if (answered_) return;
    BusMessage answer = NewAnswer(caller_, DBUS_MESSAGE_TYPE_METHOD_RETURN);
    DBusMessageIter arguments, items;
    dbus_message_iter_init_append(answer.get(), &arguments);
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &items))
        throw std::bad_alloc();
    for (const std::string& text : texts) {
        const QByteArray bytes = BusString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                           gate_.limits_.maxAnswerBytes);
        const char* data = bytes.constData();
        if (!dbus_message_iter_append_basic(&items, DBUS_TYPE_STRING, &data)) {
            // An open container has to be closed or abandoned before its message is let go, which
            // the throw brings about.
            dbus_message_iter_abandon_container(&arguments, &items);
            throw std::bad_alloc();
        }
    }
    if (!dbus_message_iter_close_container(&arguments, &items)) throw std::bad_alloc();
    Send(std::move(answer));
}

void BusGate::Call::Refuse(const char* errorName, const QString& text)
{
    if (answered_) return;
    Send(ErrorAnswer(caller_, errorName, text));
}
