#include "platform/BusGate.h"

#include "errors/GuardedHandler.h"
#include "errors/core/ExceptionHandler.h"
#include "platform/Lifecycle.h"
#include "platform/core/HeapPolicy.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QSemaphore>
#include <QTimer>

#include <dbus/dbus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr const char* kAccessDenied = DBUS_ERROR_ACCESS_DENIED;
constexpr const char* kFailed = DBUS_ERROR_FAILED;
constexpr const char* kUnknownMethod = DBUS_ERROR_UNKNOWN_METHOD;
constexpr const char* kLimitsExceeded = DBUS_ERROR_LIMITS_EXCEEDED;
constexpr const char* kNoMemory = DBUS_ERROR_NO_MEMORY;
const QString kOtherUser = QStringLiteral("Sivlo serves only its own user.");

// What a value takes on the wire besides its bytes (a length, alignment),
// and a message besides its arguments: a header of the bus's names (255
// bytes at most each), the program's path and a signature.
constexpr std::size_t kValueWireBytes = 8;
constexpr std::size_t kHeaderWireBytes = 2048;
// The largest message a bus carries; one larger makes the bus drop the
// connection that sent it.
constexpr std::size_t kBusMessageBytes = DBUS_MAXIMUM_MESSAGE_LENGTH;
// An error's text is read by a person: a few lines.
constexpr std::size_t kMaxErrorTextBytes = 4096;
// How many callers are remembered; past it the list starts again (the bus
// is asked once more per caller).
constexpr std::size_t kMaxKnownCallers = 1024;
// The waits before connecting again while there is no bus: short at first
// (a bus that restarts is back within a second), then no more than one try
// every few seconds.
constexpr int kFirstRetryMs = 250;
constexpr int kLastRetryMs = 4000;
// How long the end of the program waits for the bus's thread to send the
// last answers; a thread held by a bus that hangs is left behind.
constexpr int kShutdownWaitMs = 10000;
// A call to the bus that has not returned for this long is held by a bus
// that hangs: a healthy bus answers in milliseconds, also on a busy machine.
constexpr std::int64_t kHeldAfterMs = 2000;
// Where Qt's own users of the session bus are sent once the bus does not
// answer: an address libdbus refuses at once.
constexpr const char* kNoBusAddress = "disabled:";

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The bytes of one value of a fixed type.
std::size_t FixedSize(int type)
{
    switch (type) {
    case DBUS_TYPE_BYTE:
        return 1;
    case DBUS_TYPE_INT16:
    case DBUS_TYPE_UINT16:
        return 2;
    case DBUS_TYPE_INT64:
    case DBUS_TYPE_UINT64:
    case DBUS_TYPE_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

void Measure(DBusMessageIter* arguments, BusGate::Size& size, std::size_t maxItems)
{
    for (int type; (type = dbus_message_iter_get_arg_type(arguments)) != DBUS_TYPE_INVALID;
         dbus_message_iter_next(arguments)) {
        if (++size.items > maxItems) return;
        if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH || type == DBUS_TYPE_SIGNATURE) {
            const char* text = nullptr;
            dbus_message_iter_get_basic(arguments, &text);
            size.bytes += text ? std::strlen(text) : 0;
        } else if (type == DBUS_TYPE_ARRAY && dbus_type_is_fixed(dbus_message_iter_get_element_type(arguments)) &&
                   dbus_message_iter_get_element_type(arguments) != DBUS_TYPE_UNIX_FD) {
            DBusMessageIter items;
            dbus_message_iter_recurse(arguments, &items);
            const void* data = nullptr;
            int count = 0;
            dbus_message_iter_get_fixed_array(&items, &data, &count);
            size.bytes += static_cast<std::size_t>(count) * FixedSize(dbus_message_iter_get_element_type(arguments));
        } else if (dbus_type_is_container(type)) {
            DBusMessageIter inner;
            dbus_message_iter_recurse(arguments, &inner);
            Measure(&inner, size, maxItems);
            if (size.items > maxItems) return;
        } else {
            size.bytes += FixedSize(type);
        }
    }
}

// The arguments of a call whose signature has been checked, read where
// libdbus holds them.
DBusMessageIter ArgumentAt(DBusMessage* message, int index)
{
    DBusMessageIter argument;
    dbus_message_iter_init(message, &argument);
    while (index-- > 0)
        dbus_message_iter_next(&argument);
    return argument;
}

// A string libdbus takes: valid UTF-8 without NUL (it ends the program over
// anything else), at most `maxBytes` long (cut at a character's start, with
// an ellipsis).
QByteArray BusString(const QString& text, std::size_t maxBytes)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\0', "\xEF\xBF\xBD");
    if (!dbus_validate_utf8(bytes.constData(), nullptr)) return QByteArrayLiteral("(not valid UTF-8)");
    if (static_cast<std::size_t>(bytes.size()) > maxBytes) {
        qsizetype end = static_cast<qsizetype>(maxBytes);
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
        bytes.append("\xE2\x80\xA6");
    }
    return bytes;
}

void AppendString(const BusMessage& message, const char* text)
{
    if (!dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) throw std::bad_alloc();
}

// "64 MiB", "130.5 MiB".
QString Mebibytes(std::size_t bytes)
{
    const int decimals = bytes % (std::size_t(1) << 20) == 0 ? 0 : 1;
    return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', decimals) + QStringLiteral(" MiB");
}

// Whether `error` is memory running out, as it comes or as the guard names it.
bool IsOutOfMemory(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    } catch (const std::exception& named) {
        static const std::string outOfMemory =
            ExceptionHandler::ConversionMessage(std::make_exception_ptr(std::bad_alloc()));
        return named.what() == outOfMemory;
    } catch (...) {
        return false;
    }
}

} // namespace

BusGate::Size BusGate::Measure(DBusMessage* message, std::size_t maxItems)
{
    Size size;
    DBusMessageIter arguments;
    if (dbus_message_iter_init(message, &arguments)) ::Measure(&arguments, size, maxItems);
    return size;
}

std::size_t BusGate::WireBytes(Size size)
{
    return size.bytes + kValueWireBytes * size.items + kHeaderWireBytes;
}

// --- The call being served -------------------------------------------------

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

BusGate::Call::Later BusGate::Call::AnswerLater()
{
    answered_ = true;
    auto once = std::make_shared<bool>(false);
    return [gate = &gate_, caller = caller_, done = Defer(), once](const char* errorName, const QString& text) {
        if (std::exchange(*once, true)) return;
        if (errorName)
            gate->Refuse(caller, errorName, text);
        else
            gate->Send(caller, NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN));
        done();
    };
}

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
    return data ? std::string(data, static_cast<std::size_t>(count)) : std::string();
}

std::vector<std::string> BusGate::Call::Strings(int index) const
{
    std::vector<std::string> strings;
    if (!message_) return strings;
    DBusMessageIter argument = ArgumentAt(message_.get(), index);
    DBusMessageIter items;
    dbus_message_iter_recurse(&argument, &items);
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

// --- A call waiting in the inbox --------------------------------------------

class BusGate::CallRequest : public Inbox::Request
{
public:
    CallRequest(BusGate& gate, BusMessage message, std::uint64_t connection)
        : gate_(gate), message_(std::move(message)), connection_(connection)
    {
    }

    void Serve(std::function<void()> done) override
    {
        Call call(gate_, std::move(message_), connection_, done);
        bool outOfMemory = false;
        GuardedHandler("DBusEntryPoints.handleMessage", [&] {
            try {
                gate_.Dispatch(call);
            } catch (...) {
                // Memory ran out while the call was decoded or carried out:
                // the call is refused, and the program goes on serving. Any
                // other failure goes to the error report.
                if (!IsOutOfMemory(std::current_exception())) throw;
                outOfMemory = true;
            }
        });
        if (outOfMemory) {
            // What the call itself holds goes first: its text may be tens of
            // MB, room enough for the refusal.
            call.Release();
            HeapPolicy::ReturnFreeMemory();
            qWarning("Sivlo: not enough memory to carry out %s.%s from %s; it was refused",
                     call.Interface().c_str(), call.Member().c_str(), call.From().sender.c_str());
            GuardedHandler("DBusEntryPoints.handleMessage", [&] {
                call.Refuse(kNoMemory, QStringLiteral("Sivlo has not enough memory for this request: it was not "
                                                      "carried out. Close some windows or programs and send it "
                                                      "again."));
            });
        }
        // The method failed (and the error report is on its way): the caller
        // learns that nothing was done.
        if (!call.Answered())
            GuardedHandler("DBusEntryPoints.handleMessage",
                           [&] { call.Refuse(kFailed, QStringLiteral("The request failed.")); });
        if (!call.Deferred()) done();
    }

    void Refuse(const QString& why) override { RefuseWith(kFailed, why); }

    void RefuseWith(const char* errorName, const QString& why)
    {
        const Caller caller = CallerOf(message_.get(), connection_);
        message_.reset();
        gate_.Refuse(caller, errorName, why);
    }

private:
    BusGate& gate_;
    BusMessage message_;
    std::uint64_t connection_;
};

// --- The bus's thread -------------------------------------------------------

// What runs on the bus's thread: the connection, the name, the look-up of
// callers, the calls taken in or refused, and the answers sent.
class BusGate::Door : public QObject
{
public:
    explicit Door(BusGate& gate) : gate_(gate) {}

    Registration Register(const char* name, const char* path)
    {
        name_ = name;
        path_ = path;
        const Registration registration = Connect(false);
        if (registration == Registration::Registered) state_ = State::On;
        return registration;
    }

    // The registration that the start stopped waiting for has ended: the
    // program runs as the one instance by now, and takes its name as soon
    // as it can.
    void RegisteredLate(Registration registration)
    {
        GuardedHandler("DBusEntryPoints.RegisteredLate", [&] {
            wasOffTheBus_ = true;
            if (registration == Registration::Registered) {
                qWarning("Sivlo: the session bus answers at last: %s is this Sivlo's, it takes calls from outside",
                         name_.c_str());
                return;
            }
            state_ = State::On;
            retryMs_ = kFirstRetryMs;
            Reconnect();
        });
    }

    // Sends the answers made meanwhile.
    void Flush()
    {
        gate_.flushScheduled_ = false;
        std::vector<std::pair<Caller, BusMessage>> answers;
        {
            const std::lock_guard lock(gate_.outMutex_);
            answers.swap(gate_.outbox_);
        }
        for (auto& [caller, answer] : answers)
            SendNow(caller, answer);
    }

    // The last answers go, then the connection (which gives the name back).
    void Shutdown()
    {
        state_ = State::Off;
        Flush();
        if (connection_) {
            connection_->SetHandler(nullptr);
            connection_->SetSignalHandler(nullptr);
            disconnect(connection_.get(), nullptr, this, nullptr);
            connection_.reset();
        }
        lookUp_.reset();
    }

private:
    enum class State
    {
        Off,        // not registered
        On,         // the name is the program's, or is being taken back
        Queued,     // another program owns the name: the program waits for it
    };

    void OpenLookUp()
    {
        lookUp_.reset();
        std::string error;
        lookUp_ = BusConnection::OpenSessionBus(gate_.address_, error, &gate_.waits_);
    }

    // `queue`: a name owned by another waits for it in the bus's queue.
    Registration Connect(bool queue)
    {
        // The end of the program is under way: no new wait for the bus.
        if (gate_.stopping_) return Registration::NoBus;
        OpenLookUp();
        if (!lookUp_ || !lookUp_->IsConnected()) return Registration::NoBus;
        std::string error;
        std::unique_ptr<BusConnection> connection = BusConnection::OpenSessionBus(gate_.address_, error, &gate_.waits_);
        if (!connection) return Registration::NoBus;
        BusConnection* opened = connection.get();
        // Every connection made has a number of its own, a failed one too.
        const std::uint64_t generation = ++generation_;
        // Queued: the connection goes in the slot, and libdbus is still
        // dispatching when it tells.
        connect(opened, &BusConnection::Disconnected, this, [this, generation] { ConnectionLost(generation); },
                Qt::QueuedConnection);
        opened->SetHandler([this, generation](DBusMessage* message) {
            // A call on a connection that has been let go is the bus's to answer.
            return generation == generation_ && Receive(message);
        });
        opened->SetSignalHandler([this, generation](DBusMessage* message) {
            if (generation == generation_) NameSignal(message);
        });
        const bool ownBus = opened->PeerUser() == std::optional<uid_t>(::getuid());
        switch (opened->RequestName(name_.c_str(), queue)) {
        case BusConnection::NameRequest::Owned:
            // Whatever came meanwhile is dispatched from the event loop, by now
            // on the connection in place.
            connection_ = std::move(connection);
            ownBus_ = ownBus;
            return Registration::Registered;
        case BusConnection::NameRequest::Queued:
            connection_ = std::move(connection);
            ownBus_ = ownBus;
            return Registration::AlreadyRunning;
        case BusConnection::NameRequest::Taken:
            return Registration::AlreadyRunning;
        case BusConnection::NameRequest::Failed:
            break;
        }
        return Registration::NoBus;
    }

    void DropConnection()
    {
        if (connection_) {
            connection_->SetHandler(nullptr);
            connection_->SetSignalHandler(nullptr);
            disconnect(connection_.get(), nullptr, this, nullptr);
            // Not here: the connection may be the one whose signal is being
            // answered.
            connection_.release()->deleteLater();
        }
        // The calls that came on it are the bus's to answer now (it told their
        // callers when the connection ended); unique names are a bus's own, and
        // a bus that restarts gives them out again.
        const std::uint64_t lost = generation_++;
        callers_.clear();
        waiting_.clear();
        gate_.inbox_.WithdrawGroup(lost);
    }

    void ConnectionLost(std::uint64_t lost)
    {
        if (lost != generation_ || !connection_ || state_ == State::Off) return;
        GuardedHandler("DBusEntryPoints.ConnectionLost", [this] {
            DropConnection();
            retryMs_ = kFirstRetryMs;
            if (!std::exchange(wasOffTheBus_, true)) gate_.WentOffTheBus();
            state_ = State::On;
            Reconnect();
        });
    }

    void Reconnect()
    {
        if (state_ == State::Off || connection_ || gate_.stopping_) return;
        switch (Connect(true)) {
        case Registration::Registered:
            qWarning(toldGone_ ? "Sivlo: back on the session bus as %s"
                               : "Sivlo: the session bus dropped the connection; connected again as %s",
                     name_.c_str());
            toldGone_ = false;
            state_ = State::On;
            return;
        case Registration::AlreadyRunning:
            // Another program answers as the program's name meanwhile (another
            // start of the program, or any other): this one waits in the bus's
            // queue and takes the name as soon as the other leaves.
            state_ = State::Queued;
            if (!std::exchange(toldTaken_, true))
                qWarning("Sivlo: another program answers as %s while this one was off the session bus: this one "
                         "keeps its windows, takes the name as soon as the other leaves, and at its quit saves "
                         "nothing over a session that another Sivlo has saved",
                         name_.c_str());
            return;
        case Registration::NoBus:
        case Registration::NotAnswering:
            break;
        }
        if (!std::exchange(toldGone_, true))
            qWarning("Sivlo: the session bus is gone; Sivlo keeps working, and takes calls from outside again once "
                     "the bus is back");
        QTimer::singleShot(retryMs_, this, [this] {
            GuardedHandler("DBusEntryPoints.Reconnect", [this] { Reconnect(); });
        });
        retryMs_ = std::min(2 * retryMs_, kLastRetryMs);
    }

    // The bus's word about the name: it is this connection's now.
    void NameSignal(DBusMessage* message)
    {
        if (!dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameAcquired")) return;
        const char* name = nullptr;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) || !name ||
            name_ != name)
            return;
        if (state_ == State::Queued) {
            state_ = State::On;
            qWarning("Sivlo: %s is this Sivlo's again: it takes calls from outside", name_.c_str());
        }
    }

    // Each method call as it comes, undecoded: measured, then refused, or
    // taken into the inbox, where it waits for its turn and, the first time
    // its caller calls, for the bus to say who that is.
    bool Receive(DBusMessage* message)
    {
        return GuardedHandler(
            "DBusEntryPoints.Receive",
            [&] {
                if (Text(dbus_message_get_path(message)) != path_) return false;
                const Caller caller = CallerOf(message, generation_);
                const Limits& limits = gate_.limits_;
                // Measured before anything is decoded: a call over a limit costs
                // no more than its bytes as they came.
                const Size size = Measure(message, limits.maxCallItems);
                if (size.items > limits.maxCallItems) {
                    Refuse(caller, kLimitsExceeded,
                           QStringLiteral("The call carries more than %1 values (texts, names, list entries), "
                                          "more than Sivlo takes in one call.")
                               .arg(limits.maxCallItems));
                    return true;
                }
                if (size.bytes > limits.maxCallBytes) {
                    Refuse(caller, kLimitsExceeded,
                           QStringLiteral("The text is larger than Sivlo takes over the bus (%1 of UTF-8); save "
                                          "it to a file and open that instead.")
                               .arg(Mebibytes(limits.maxCallBytes)));
                    return true;
                }
                const std::string interface = Text(dbus_message_get_interface(message));
                const std::string member = Text(dbus_message_get_member(message));
                const std::string signature = Text(dbus_message_get_signature(message));
                const Entry* entry = gate_.Find(interface, member, signature);
                if (!entry) {
                    Refuse(caller, kUnknownMethod, gate_.Unknown(interface, member, signature));
                    return true;
                }
                const auto known = callers_.find(caller.sender);
                if (known != callers_.end() && !known->second) {
                    Refuse(caller, kAccessDenied, kOtherUser);
                    return true;
                }
                const bool ready = known != callers_.end();
                std::unique_ptr<Inbox::Request> request =
                    std::make_unique<CallRequest>(gate_, BusMessage::Share(message), generation_);
                Inbox::Ticket ticket = 0;
                switch (gate_.inbox_.Put(request, entry->kind, WireBytes(size), ready, generation_, &ticket)) {
                case Inbox::Admission::Taken:
                    break;
                case Inbox::Admission::Full:
                    Refuse(caller, kLimitsExceeded,
                           QStringLiteral("Sivlo is still taking in other requests; send this one again once "
                                          "they are answered."));
                    return true;
                case Inbox::Admission::Closed:
                    Refuse(caller, kFailed, QStringLiteral("Sivlo is quitting: nothing of this request was done."));
                    return true;
                }
                // The caller's calls wait, in order, for the bus to say who it
                // is; the connection goes on reading meanwhile.
                if (!ready) {
                    std::vector<Inbox::Ticket>& calls = waiting_[caller.sender];
                    calls.push_back(ticket);
                    if (calls.size() == 1) LookUpCaller(caller.sender);
                }
                return true;
            },
            false);
    }

    void LookUpCaller(const std::string& sender)
    {
        if (!lookUp_ || !lookUp_->IsConnected()) OpenLookUp();
        BusMessage ask = BusMessage::Adopt(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                                        DBUS_INTERFACE_DBUS, "GetConnectionUnixUser"));
        if (!ask) throw std::bad_alloc();
        AppendString(ask, sender.c_str());
        const std::uint64_t generation = generation_;
        const auto answered = [this, sender, generation](DBusMessage* answer) {
            // The calls it was asked for went with their connection.
            if (generation != generation_) return;
            GuardedHandler("DBusEntryPoints.LookUpCaller", [&] { CallerAnswered(sender, answer); });
        };
        if (!lookUp_ || !lookUp_->Call(ask, DBUS_TIMEOUT_USE_DEFAULT, answered))
            CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: the session bus is gone."));
    }

    // The bus's answer about who `sender` is.
    void CallerAnswered(const std::string& sender, DBusMessage* answer)
    {
        dbus_uint32_t uid = 0;
        if (answer && dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            dbus_message_get_args(answer, nullptr, DBUS_TYPE_UINT32, &uid, DBUS_TYPE_INVALID)) {
            const bool ownUser = uid == static_cast<dbus_uint32_t>(::getuid());
            if (callers_.size() >= kMaxKnownCallers) callers_.clear();
            callers_[sender] = ownUser;
            CallerKnown(sender, ownUser, kOtherUser);
            return;
        }
        // A failed look-up is not remembered: the next call asks again.
        if (!answer || !dbus_message_is_error(answer, DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            QString why = QStringLiteral("no answer");
            DBusError error;
            dbus_error_init(&error);
            if (answer && dbus_set_error_from_message(&error, answer))
                why = QString::fromUtf8(error.message ? error.message : error.name);
            dbus_error_free(&error);
            CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: ") + why);
            return;
        }
        // The caller left right after sending (a script's fire-and-forget
        // call). Where the bus's end of the connection runs as this user (the
        // user's own session bus, which admits only its user as it comes) its
        // calls count as the user's; on another bus it could have been anyone.
        if (ownBus_) {
            CallerKnown(sender, true, QString());
            return;
        }
        qWarning("Sivlo: the calls of %s were refused: it left before the bus could say who it was", sender.c_str());
        CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: the caller has left."));
    }

    void CallerKnown(const std::string& sender, bool serve, const QString& refusal)
    {
        auto calls = waiting_.extract(sender);
        if (calls.empty()) return;
        for (const Inbox::Ticket ticket : calls.mapped()) {
            if (serve) {
                gate_.inbox_.Ready(ticket);
                continue;
            }
            std::unique_ptr<Inbox::Request> request = gate_.inbox_.Withdraw(ticket);
            if (auto* held = dynamic_cast<CallRequest*>(request.get())) held->RefuseWith(kAccessDenied, refusal);
        }
    }

    // On the bus's thread: `answer` goes where `caller` waits for it. A caller
    // that asked for no answer (dbus-send without --print-reply) gets none:
    // the bus would refuse it. Nor does one whose call came on a connection
    // that has ended: the bus answered it then.
    void SendNow(const Caller& caller, const BusMessage& answer)
    {
        if (!caller.wantsReply || caller.connection != generation_ || !connection_) return;
        connection_->Send(answer);
    }

    void Refuse(const Caller& caller, const char* name, const QString& text)
    {
        if (!caller.wantsReply) return;
        SendNow(caller, ErrorAnswer(caller, name, text));
    }

    BusGate& gate_;
    std::string name_;
    std::string path_;
    State state_ = State::Off;

    std::unique_ptr<BusConnection> connection_;
    // Counts the connections made: a call is answered only on its own.
    std::uint64_t generation_ = 0;
    // The connection on which the bus is asked who a caller is (another than
    // the one the calls come on, so that the answer never waits behind large
    // calls).
    std::unique_ptr<BusConnection> lookUp_;
    // The bus's end of the connection runs as this user.
    bool ownBus_ = false;

    // Whether each caller (by its unique name, never reused on one bus) runs
    // as this user, and the calls of the callers still being looked up.
    std::map<std::string, bool> callers_;
    std::map<std::string, std::vector<Inbox::Ticket>> waiting_;

    // The next wait before connecting again while there is no bus; whether
    // the user has been told that the bus is gone, or that another program
    // has the name; whether the connection has ever been lost.
    int retryMs_ = 0;
    bool toldGone_ = false;
    bool toldTaken_ = false;
    bool wasOffTheBus_ = false;
};

// --- The gate ----------------------------------------------------------------

BusGate::BusGate() : BusGate(Limits{}) {}

BusGate::BusGate(Limits limits)
    : limits_(limits), address_(BusConnection::SessionBusAddress()),
      inbox_(Inbox::Limits{limits.maxHeldCalls, limits.maxHeldBytes})
{
    // Messages pass between the bus's thread and the GUI thread.
    dbus_threads_init_default();
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("sivlo-bus"));
    door_ = new Door(*this);
    door_->moveToThread(thread_);
    thread_->start();
}

BusGate::~BusGate()
{
    Stop();
}

bool BusGate::Stop()
{
    if (stopped_) return true;
    stopping_ = true;
    // The bus's thread sends the last answers and closes the connection; a
    // thread held by a bus that hangs is left behind rather than holding up
    // the end of the program.
    auto closed = std::make_shared<QSemaphore>();
    Door* door = door_;
    QMetaObject::invokeMethod(
        door,
        [door, closed] {
            door->Shutdown();
            closed->release();
        },
        Qt::QueuedConnection);
    const QDeadlineTimer deadline(kShutdownWaitMs);
    while (!closed->tryAcquire(1, 50)) {
        if (waits_.Lasted() > kHeldAfterMs || deadline.hasExpired()) {
            qWarning("Sivlo: the session bus does not answer; the program ends without waiting for it");
            return false;
        }
    }
    thread_->quit();
    thread_->wait();
    delete door_;
    delete thread_;
    door_ = nullptr;
    thread_ = nullptr;
    stopped_ = true;
    return true;
}

void BusGate::AddMethod(const char* interface, const char* member, const char* signature, Inbox::Kind kind,
                        Method method)
{
    methods_[{interface, member, signature}] = Entry{kind, std::move(method)};
}

BusGate::Registration BusGate::Register(const char* name, const char* path, int patienceMs)
{
    // Who gives up first, the start or the bus's thread, is settled by one
    // exchange: a registration that ends after the start stopped waiting is
    // the bus's thread's to carry on.
    struct Waiting
    {
        QSemaphore done;
        std::atomic<bool> settled{false};
        Registration registration = Registration::NoBus;
    };
    auto waiting = std::make_shared<Waiting>();
    Door* door = door_;
    QMetaObject::invokeMethod(
        door,
        [door, waiting, ownName = std::string(name), ownPath = std::string(path)] {
            const Registration registration = door->Register(ownName.c_str(), ownPath.c_str());
            if (waiting->settled.exchange(true)) {
                door->RegisteredLate(registration);
                return;
            }
            waiting->registration = registration;
            waiting->done.release();
        },
        Qt::QueuedConnection);
    // A request to end the program (SIGTERM) ends the wait: the start goes
    // on to its quit.
    const QDeadlineTimer deadline(patienceMs);
    while (!deadline.hasExpired() && !Lifecycle::EndRequested()) {
        if (waiting->done.tryAcquire(1, 50)) return waiting->registration;
    }
    if (waiting->settled.exchange(true)) {
        // The bus's thread has just ended it.
        waiting->done.acquire();
        return waiting->registration;
    }
    if (!Lifecycle::EndRequested())
        qWarning("Sivlo: the session bus does not answer; Sivlo starts without it, and takes calls from outside "
                 "once it answers");
    // Qt's own users of the bus (the accessibility bridge, the tray, the
    // desktop's menu bar) ask it on the GUI thread and would wait for ever:
    // they are told that there is none. Nothing in the process has read the
    // address yet (the gate names its own to libdbus), so they all read this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress);
    WentOffTheBus();
    return Registration::NotAnswering;
}

void BusGate::WentOffTheBus()
{
    if (toldOffTheBus_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (offTheBus) GuardedHandler("DBusEntryPoints.OffTheBus", [this] { offTheBus(); });
        },
        Qt::QueuedConnection);
}

const BusGate::Entry* BusGate::Find(const std::string& interface, const std::string& member,
                                    const std::string& signature) const
{
    const auto method = methods_.find({interface, member, signature});
    return method == methods_.end() ? nullptr : &method->second;
}

QString BusGate::Unknown(const std::string& interface, const std::string& member, const std::string& signature) const
{
    const bool knownInterface = std::any_of(methods_.begin(), methods_.end(), [&](const auto& entry) {
        return std::get<0>(entry.first) == interface;
    });
    if (!knownInterface) return QStringLiteral("No such interface.");
    return QStringLiteral("No method %1 (%2)").arg(QString::fromStdString(member), QString::fromStdString(signature));
}

void BusGate::Dispatch(Call& call)
{
    if (const Entry* entry = Find(call.Interface(), call.Member(), call.Signature())) {
        entry->method(call);
        return;
    }
    call.Refuse(kUnknownMethod, Unknown(call.Interface(), call.Member(), call.Signature()));
}

BusGate::Caller BusGate::CallerOf(DBusMessage* call, std::uint64_t connection)
{
    if (!call) return {};
    return {Text(dbus_message_get_sender(call)), dbus_message_get_serial(call), !dbus_message_get_no_reply(call),
            connection};
}

BusMessage BusGate::NewAnswer(const Caller& caller, int type)
{
    BusMessage answer = BusMessage::Adopt(dbus_message_new(type));
    if (!answer) throw std::bad_alloc();
    dbus_message_set_no_reply(answer.get(), TRUE);
    if (!dbus_message_set_reply_serial(answer.get(), caller.serial)) throw std::bad_alloc();
    if (!caller.sender.empty() && !dbus_message_set_destination(answer.get(), caller.sender.c_str()))
        throw std::bad_alloc();
    return answer;
}

BusMessage BusGate::ErrorAnswer(const Caller& caller, const char* name, const QString& text)
{
    BusMessage answer = NewAnswer(caller, DBUS_MESSAGE_TYPE_ERROR);
    if (!dbus_message_set_error_name(answer.get(), name)) throw std::bad_alloc();
    AppendString(answer, BusString(text, kMaxErrorTextBytes).constData());
    return answer;
}

void BusGate::Send(const Caller& caller, BusMessage answer)
{
    // A caller that asked for no answer gets none.
    if (!caller.wantsReply) return;
    const Size size = Measure(answer.get(), std::numeric_limits<std::size_t>::max());
    if (size.bytes > limits_.maxAnswerBytes || WireBytes(size) > kBusMessageBytes)
        answer = ErrorAnswer(caller, kLimitsExceeded,
                             QStringLiteral("The answer would carry %1, more than Sivlo sends over the bus (%2).")
                                 .arg(Mebibytes(size.bytes), Mebibytes(limits_.maxAnswerBytes)));
    {
        const std::lock_guard lock(outMutex_);
        outbox_.emplace_back(caller, std::move(answer));
    }
    if (flushScheduled_.exchange(true)) return;
    Door* door = door_;
    QMetaObject::invokeMethod(door, [door] { door->Flush(); }, Qt::QueuedConnection);
}

void BusGate::Refuse(const Caller& caller, const char* name, const QString& text)
{
    if (!caller.wantsReply) return;
    Send(caller, ErrorAnswer(caller, name, text));
}
