#include "platform/BusGate.h"

#include "errors/GuardedHandler.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QScopeGuard>
#include <QTimer>

#include <dbus/dbus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr const char* kAccessDenied = DBUS_ERROR_ACCESS_DENIED;
constexpr const char* kFailed = DBUS_ERROR_FAILED;
constexpr const char* kUnknownMethod = DBUS_ERROR_UNKNOWN_METHOD;
constexpr const char* kLimitsExceeded = DBUS_ERROR_LIMITS_EXCEEDED;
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

// Names the look-up connections of every gate of the process apart.
std::atomic<unsigned> g_lookUpConnections{0};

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

BusGate::Call::Call(BusGate& gate, BusMessage message, std::uint64_t connection)
    : gate_(gate), message_(std::move(message)), caller_(CallerOf(message_.get(), connection)),
      interface_(Text(dbus_message_get_interface(message_.get()))),
      member_(Text(dbus_message_get_member(message_.get()))),
      signature_(Text(dbus_message_get_signature(message_.get())))
{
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
    answered_ = true;
    gate_.Send(caller_, std::move(answer));
}

void BusGate::Call::Answer()
{
    Send(NewAnswer(caller_, DBUS_MESSAGE_TYPE_METHOD_RETURN));
}

void BusGate::Call::AnswerBool(bool value)
{
    BusMessage answer = NewAnswer(caller_, DBUS_MESSAGE_TYPE_METHOD_RETURN);
    const dbus_bool_t wire = value ? TRUE : FALSE;
    if (!dbus_message_append_args(answer.get(), DBUS_TYPE_BOOLEAN, &wire, DBUS_TYPE_INVALID)) throw std::bad_alloc();
    Send(std::move(answer));
}

void BusGate::Call::AnswerText(const std::string& text)
{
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
    Send(ErrorAnswer(caller_, errorName, text));
}

// --- The gate ----------------------------------------------------------------

BusGate::BusGate() : BusGate(Limits{}) {}

BusGate::BusGate(Limits limits) : limits_(limits) {}

BusGate::~BusGate()
{
    // Closing the connection gives the name back.
    queued_.clear();
    waiting_.clear();
    connection_.reset();
    if (!lookUpName_.isEmpty()) QDBusConnection::disconnectFromBus(lookUpName_);
}

void BusGate::AddMethod(const char* interface, const char* member, const char* signature, Method method)
{
    methods_[{interface, member, signature}] = std::move(method);
}

BusGate::Registration BusGate::Register(const char* name, const char* path)
{
    name_ = name;
    path_ = path;
    const Registration registration = Connect();
    if (registration == Registration::Registered) state_ = State::On;
    return registration;
}

void BusGate::OpenLookUp()
{
    if (!lookUpName_.isEmpty()) QDBusConnection::disconnectFromBus(lookUpName_);
    lookUpName_ = QStringLiteral("sivlo-caller-look-up-%1").arg(++g_lookUpConnections);
    lookUp_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, lookUpName_);
}

BusGate::Registration BusGate::Connect()
{
    OpenLookUp();
    if (!lookUp_.isConnected()) return Registration::NoBus;
    std::string error;
    std::unique_ptr<BusConnection> connection = BusConnection::OpenSessionBus(error);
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
    const bool ownBus = opened->PeerUser() == std::optional<uid_t>(::getuid());
    switch (opened->RequestName(name_.c_str())) {
    case BusConnection::NameRequest::Owned:
        // Whatever came meanwhile is dispatched from the event loop, by now
        // on the connection in place.
        connection_ = std::move(connection);
        ownBus_ = ownBus;
        return Registration::Registered;
    case BusConnection::NameRequest::Taken:
        return Registration::AlreadyRunning;
    case BusConnection::NameRequest::Failed:
        break;
    }
    return Registration::NoBus;
}

void BusGate::DropConnection()
{
    if (connection_) {
        connection_->SetHandler(nullptr);
        disconnect(connection_.get(), nullptr, this, nullptr);
        // Not here: the connection may be the one whose signal is being
        // answered.
        connection_.release()->deleteLater();
    }
    // The calls that came on it are the bus's to answer now (it told their
    // callers when the connection ended); unique names are a bus's own, and
    // a bus that restarts gives them out again.
    ++generation_;
    callers_.clear();
    waiting_.clear();
    queued_.clear();
    heldCalls_ = 0;
    heldBytes_ = 0;
}

void BusGate::ConnectionLost(std::uint64_t lost)
{
    if (lost != generation_ || !connection_ || state_ != State::On) return;
    GuardedHandler("DBusEntryPoints.ConnectionLost", [this] {
        DropConnection();
        retryMs_ = kFirstRetryMs;
        if (!std::exchange(wasOffTheBus_, true) && offTheBus) offTheBus();
        Reconnect();
    });
}

void BusGate::Reconnect()
{
    if (state_ != State::On || connection_) return;
    switch (Connect()) {
    case Registration::Registered:
        qWarning(toldGone_ ? "Sivlo: back on the session bus as %s"
                           : "Sivlo: the session bus dropped the connection; connected again as %s",
                 name_.c_str());
        toldGone_ = false;
        return;
    case Registration::AlreadyRunning:
        // Another start of the program ran as its one instance meanwhile:
        // the calls from outside are that one's now.
        state_ = State::Superseded;
        qWarning("Sivlo: another Sivlo answers as %s since this one lost the session bus: this one keeps its "
                 "windows, takes no more calls from outside, and at its quit saves nothing over a session that the "
                 "other has saved",
                 name_.c_str());
        return;
    case Registration::NoBus:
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

bool BusGate::Receive(DBusMessage* message)
{
    return GuardedHandler(
        "DBusEntryPoints.Receive",
        [&] {
            if (Text(dbus_message_get_path(message)) != path_) return false;
            const Caller caller = CallerOf(message, generation_);
            // Measured before anything is decoded: a call over a limit costs
            // no more than its bytes as they came.
            const Size size = Measure(message, limits_.maxCallItems);
            if (size.items > limits_.maxCallItems) {
                Refuse(caller, kLimitsExceeded,
                       QStringLiteral("The call carries more than %1 values (texts, names, list entries), more "
                                      "than Sivlo takes in one call.")
                           .arg(limits_.maxCallItems));
                return true;
            }
            if (size.bytes > limits_.maxCallBytes) {
                Refuse(caller, kLimitsExceeded,
                       QStringLiteral("The text is larger than Sivlo takes over the bus (%1 of UTF-8); save it "
                                      "to a file and open that instead.")
                           .arg(Mebibytes(limits_.maxCallBytes)));
                return true;
            }
            Held held{BusMessage::Share(message), WireBytes(size), generation_};
            if (heldCalls_ >= limits_.maxHeldCalls || heldBytes_ + held.bytes > limits_.maxHeldBytes) {
                Refuse(caller, kLimitsExceeded,
                       QStringLiteral("Sivlo is still taking in other calls; send this one again once they are "
                                      "answered."));
                return true;
            }
            ++heldCalls_;
            heldBytes_ += held.bytes;
            if (const auto known = callers_.find(caller.sender); known != callers_.end()) {
                if (known->second) {
                    Queue(std::move(held));
                } else {
                    Unhold(held);
                    Refuse(caller, kAccessDenied, kOtherUser);
                }
                return true;
            }
            // The caller's calls wait, in order, for the bus to say who it is;
            // the connection goes on reading meanwhile.
            std::vector<Held>& calls = waiting_[caller.sender];
            calls.push_back(std::move(held));
            if (calls.size() == 1) LookUpCaller(caller.sender);
            return true;
        },
        false);
}

void BusGate::LookUpCaller(const std::string& sender)
{
    if (!lookUp_.isConnected()) OpenLookUp();
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << QString::fromStdString(sender);
    auto* watcher = new QDBusPendingCallWatcher(lookUp_.asyncCall(ask), this);
    const std::uint64_t generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sender, generation](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // The calls it was asked for went with their connection.
                if (generation != generation_) return;
                const QDBusPendingReply<uint> uid = *call;
                GuardedHandler("DBusEntryPoints.LookUpCaller", [&] {
                    if (!uid.isError()) {
                        const bool ownUser = uid.value() == static_cast<uint>(::getuid());
                        if (callers_.size() >= kMaxKnownCallers) callers_.clear();
                        callers_[sender] = ownUser;
                        CallerKnown(sender, ownUser, kOtherUser);
                        return;
                    }
                    // A failed look-up is not remembered: the next call asks again.
                    if (uid.error().name() != QLatin1String(DBUS_ERROR_NAME_HAS_NO_OWNER)) {
                        CallerKnown(sender, false,
                                    QStringLiteral("Sivlo could not tell who called: ") + uid.error().message());
                        return;
                    }
                    // The caller left right after sending (a script's
                    // fire-and-forget call). The user's own bus admits no one
                    // else, so its calls are the user's; on another bus it
                    // could have been anyone.
                    if (ownBus_) {
                        CallerKnown(sender, true, QString());
                        return;
                    }
                    qWarning("Sivlo: the calls of %s were refused: it left before the bus could say who it was",
                             sender.c_str());
                    CallerKnown(sender, false,
                                QStringLiteral("Sivlo could not tell who called: the caller has left."));
                });
            });
}

void BusGate::CallerKnown(const std::string& sender, bool serve, const QString& refusal)
{
    auto calls = waiting_.extract(sender);
    if (calls.empty()) return;
    for (Held& held : calls.mapped()) {
        if (serve) {
            Queue(std::move(held));
        } else {
            Unhold(held);
            Refuse(CallerOf(held.message.get(), held.connection), kAccessDenied, refusal);
        }
    }
}

void BusGate::Unhold(const Held& held)
{
    --heldCalls_;
    heldBytes_ -= held.bytes;
}

void BusGate::Queue(Held held)
{
    queued_.push_back(std::move(held));
    ScheduleServe();
}

void BusGate::ScheduleServe()
{
    if (serveScheduled_) return;
    serveScheduled_ = true;
    QMetaObject::invokeMethod(this, &BusGate::ServeQueued, Qt::QueuedConnection);
}

void BusGate::ServeQueued()
{
    serveScheduled_ = false;
    // One call at a time: while the one being served waits for something
    // (an event loop of its own), the next ones wait for it.
    if (serving_) return;
    serving_ = true;
    // However serving ends, an error that leaves a call among the ways, the
    // calls after it are served.
    const auto served = qScopeGuard([this] {
        serving_ = false;
        if (!queued_.empty()) ScheduleServe();
    });
    GuardedHandler("DBusEntryPoints.ServeQueued", [this] {
        while (!queued_.empty()) {
            Held held = std::move(queued_.front());
            queued_.pop_front();
            Unhold(held);
            Serve(std::move(held));
        }
    });
}

void BusGate::Serve(Held held)
{
    Call call(*this, std::move(held.message), held.connection);
    GuardedHandler("DBusEntryPoints.handleMessage", [&] { Dispatch(call); });
    // The method failed (and the error report is on its way): the caller
    // learns that nothing was done.
    if (!call.Answered())
        GuardedHandler("DBusEntryPoints.handleMessage",
                       [&] { call.Refuse(kFailed, QStringLiteral("The request failed.")); });
}

void BusGate::Dispatch(Call& call)
{
    const auto method = methods_.find({call.Interface(), call.Member(), call.Signature()});
    if (method != methods_.end()) {
        method->second(call);
        return;
    }
    const bool knownInterface = std::any_of(methods_.begin(), methods_.end(), [&](const auto& entry) {
        return std::get<0>(entry.first) == call.Interface();
    });
    if (!knownInterface) {
        call.Refuse(kUnknownMethod, QStringLiteral("No such interface."));
        return;
    }
    const QString member = QString::fromStdString(call.Member());
    const QString signature = QString::fromStdString(call.Signature());
    call.Refuse(kUnknownMethod, QStringLiteral("No method %1 (%2)").arg(member, signature));
}

BusGate::Caller BusGate::CallerOf(DBusMessage* call, std::uint64_t connection)
{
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
    // A caller that asked for no answer (dbus-send without --print-reply)
    // gets none: the bus would refuse it. Nor does one whose call came on a
    // connection that has ended: the bus answered it then.
    if (!caller.wantsReply || caller.connection != generation_ || !connection_) return;
    const Size size = Measure(answer.get(), std::numeric_limits<std::size_t>::max());
    if (size.bytes > limits_.maxAnswerBytes || WireBytes(size) > kBusMessageBytes)
        answer = ErrorAnswer(caller, kLimitsExceeded,
                             QStringLiteral("The answer would carry %1, more than Sivlo sends over the bus (%2).")
                                 .arg(Mebibytes(size.bytes), Mebibytes(limits_.maxAnswerBytes)));
    connection_->Send(answer);
}

void BusGate::Refuse(const Caller& caller, const char* name, const QString& text)
{
    Send(caller, ErrorAnswer(caller, name, text));
}
