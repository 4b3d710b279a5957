#include "platform/DBusEntryPoints.h"

#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char* kAccessDenied = DBUS_ERROR_ACCESS_DENIED;
constexpr const char* kInvalidArgs = DBUS_ERROR_INVALID_ARGS;
constexpr const char* kFailed = DBUS_ERROR_FAILED;
constexpr const char* kUnknownMethod = DBUS_ERROR_UNKNOWN_METHOD;
constexpr const char* kLimitsExceeded = DBUS_ERROR_LIMITS_EXCEEDED;
const QString kTooLarge = QStringLiteral("The text is larger than Sivlo takes over the bus (64 MiB of UTF-8); "
                                         "save it to a file and open that instead.");
const QString kBusy = QStringLiteral("Sivlo is still taking in other large texts; send this one again once "
                                     "they are answered.");
const QString kOtherUser = QStringLiteral("Sivlo serves only its own user.");
// How many callers are remembered; past it the list starts again (the bus
// is asked once more per caller).
constexpr std::size_t kMaxKnownCallers = 1024;
// The answer to a call that carries a text waits for the text to arrive:
// the bus carries a large one slowly.
constexpr int kCallTimeoutMs = 25000;
constexpr int kCallTimeoutPerMiBMs = 1000;

// The bytes of one element of an array of a fixed type.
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

// The bytes that the arguments from `arguments` on carry, measured where
// libdbus holds them, without copying or decoding any: strings by their
// length, arrays of a fixed type by their count.
std::size_t ArgumentBytes(DBusMessageIter* arguments)
{
    std::size_t total = 0;
    for (int type; (type = dbus_message_iter_get_arg_type(arguments)) != DBUS_TYPE_INVALID;
         dbus_message_iter_next(arguments)) {
        if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH || type == DBUS_TYPE_SIGNATURE) {
            const char* text = nullptr;
            dbus_message_iter_get_basic(arguments, &text);
            total += text ? std::strlen(text) : 0;
        } else if (type == DBUS_TYPE_ARRAY && dbus_type_is_fixed(dbus_message_iter_get_element_type(arguments)) &&
                   dbus_message_iter_get_element_type(arguments) != DBUS_TYPE_UNIX_FD) {
            DBusMessageIter items;
            dbus_message_iter_recurse(arguments, &items);
            const void* data = nullptr;
            int count = 0;
            dbus_message_iter_get_fixed_array(&items, &data, &count);
            total += static_cast<std::size_t>(count) * FixedSize(dbus_message_iter_get_element_type(arguments));
        } else if (dbus_type_is_container(type)) {
            DBusMessageIter inner;
            dbus_message_iter_recurse(arguments, &inner);
            total += ArgumentBytes(&inner);
        } else {
            total += 8;
        }
    }
    return total;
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

std::string StringArgument(DBusMessage* message, int index)
{
    DBusMessageIter argument = ArgumentAt(message, index);
    const char* text = nullptr;
    dbus_message_iter_get_basic(&argument, &text);
    return text ? std::string(text) : std::string();
}

std::string BytesArgument(DBusMessage* message, int index)
{
    DBusMessageIter argument = ArgumentAt(message, index);
    DBusMessageIter items;
    dbus_message_iter_recurse(&argument, &items);
    const char* data = nullptr;
    int count = 0;
    dbus_message_iter_get_fixed_array(&items, &data, &count);
    return data ? std::string(data, static_cast<std::size_t>(count)) : std::string();
}

std::vector<std::string> StringsArgument(DBusMessage* message, int index)
{
    DBusMessageIter argument = ArgumentAt(message, index);
    DBusMessageIter items;
    dbus_message_iter_recurse(&argument, &items);
    std::vector<std::string> strings;
    for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING; dbus_message_iter_next(&items)) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&items, &text);
        strings.emplace_back(text ? text : "");
    }
    return strings;
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// A string libdbus takes: valid UTF-8 without NUL (it ends the program
// over anything else).
QByteArray BusString(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\0', "\xEF\xBF\xBD");
    if (!dbus_validate_utf8(bytes.constData(), nullptr)) return QByteArrayLiteral("(not valid UTF-8)");
    return bytes;
}

void AppendString(const BusMessage& message, const char* text)
{
    if (!dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) throw std::bad_alloc();
}

// A path from outside: a local file URI, or an absolute path. A URI's path
// is taken byte for byte from its percent-encoding, so that a file name that
// is not valid UTF-8 names the same file here.
std::optional<std::string> LocalPath(const QString& uri)
{
    if (uri.startsWith(QLatin1Char('/'))) return QStringToUtf8(uri);
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/')) return std::nullopt;
    return path.toStdString();
}

// The file URI of a local path, its bytes percent-encoded as they are.
QString FileUri(const std::string& path)
{
    return QStringLiteral("file://") + QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding("/"));
}


} // namespace

DBusEntryPoints::DBusEntryPoints(Handlers handlers, QDBusConnection lookUp, QObject* parent)
    : DBusEntryPoints(std::move(handlers), std::move(lookUp), Limits{}, parent)
{
}

DBusEntryPoints::DBusEntryPoints(Handlers handlers, QDBusConnection lookUp, Limits limits, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), lookUp_(std::move(lookUp)), limits_(limits),
      // The bus names itself to a program it starts for a call.
      startedForACall_(qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE"))
{
}

DBusEntryPoints::~DBusEntryPoints()
{
    // Closing the connection gives the name back.
    queued_.clear();
    waiting_.clear();
    connection_.reset();
}

DBusEntryPoints::Registration DBusEntryPoints::Register()
{
    if (!lookUp_.isConnected()) return Registration::NoBus;
    std::string error;
    connection_ = BusConnection::OpenSessionBus(error);
    if (!connection_) return Registration::NoBus;
    connection_->SetHandler([this](DBusMessage* message) { return Receive(message); });
    ownBus_ = connection_->PeerUser() == std::optional<uid_t>(::getuid());
    switch (connection_->RequestName(kServiceName)) {
    case BusConnection::NameRequest::Owned:
        return Registration::Registered;
    case BusConnection::NameRequest::Taken:
        connection_.reset();
        return Registration::AlreadyRunning;
    case BusConnection::NameRequest::Failed:
        break;
    }
    connection_.reset();
    return Registration::NoBus;
}

void DBusEntryPoints::HandleLocally(const CommandLine& request)
{
    GuardedHandler("DBusEntryPoints.HandleLocally", [&] {
        switch (request.kind) {
        case CommandLine::Kind::Reopen:
            if (handlers_.reopen) handlers_.reopen();
            break;
        case CommandLine::Kind::Open:
            if (handlers_.openFiles) handlers_.openFiles(request.files);
            break;
        case CommandLine::Kind::PlaceText:
            if (handlers_.placeText) handlers_.placeText(request.text);
            break;
        case CommandLine::Kind::Action:
            if (handlers_.activateAction) handlers_.activateAction(Utf8ToQString(request.action));
            break;
        case CommandLine::Kind::Refused:
            break;
        }
    });
}

int DBusEntryPoints::SendToRunning(const CommandLine& request, std::vector<std::string>& errors, QDBusConnection bus)
{
    if (request.kind == CommandLine::Kind::Refused) return 2;
    if (!bus.isConnected()) {
        errors.push_back("no session bus: " + QStringToUtf8(bus.lastError().message()));
        return 1;
    }
    const QString service = QString::fromLatin1(kServiceName);
    const QString path = QString::fromLatin1(kObjectPath);
    QDBusMessage call;
    switch (request.kind) {
    case CommandLine::Kind::Reopen:
        call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kInterface), QStringLiteral("reopen"));
        break;
    case CommandLine::Kind::Open: {
        QStringList uris;
        for (const std::string& file : request.files)
            uris << FileUri(file);
        call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kApplicationInterface),
                                              QStringLiteral("Open"));
        call << uris << QVariantMap();
        break;
    }
    case CommandLine::Kind::PlaceText:
        if (request.text.size() > kMaxTextBytes) {
            errors.push_back("the text is larger than the running program takes (64 MiB); save it to a file and "
                             "open that instead");
            return 2;
        }
        // A string would end at a NUL character: such a text goes as its bytes.
        if (request.text.find('\0') != std::string::npos) {
            call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kInterface),
                                                  QStringLiteral("placeTextBytes"));
            call << QByteArray::fromStdString(request.text);
        } else {
            call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kInterface),
                                                  QStringLiteral("placeText"));
            call << Utf8ToQString(request.text);
        }
        break;
    case CommandLine::Kind::Action:
        call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kApplicationInterface),
                                              QStringLiteral("ActivateAction"));
        call << Utf8ToQString(request.action) << QVariant::fromValue(QVariantList()) << QVariantMap();
        break;
    case CommandLine::Kind::Refused:
        return 2;
    }
    // BlockWithGui keeps this thread's events going while the answer comes,
    // so that the instance may even live in this process.
    const int timeout = kCallTimeoutMs + static_cast<int>(request.text.size() >> 20) * kCallTimeoutPerMiBMs;
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, timeout);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        errors.push_back(QStringToUtf8(reply.errorMessage()));
        return 1;
    }
    if (request.kind == CommandLine::Kind::PlaceText &&
        !(reply.arguments().size() == 1 && reply.arguments().at(0).toBool())) {
        errors.push_back("the running program did not take the text");
        return 1;
    }
    return 0;
}

QString DBusEntryPoints::Introspection()
{
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Application\">"
        "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
        "<method name=\"Open\"><arg type=\"as\" name=\"uris\" direction=\"in\"/>"
        "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
        "<method name=\"ActivateAction\"><arg type=\"s\" name=\"action_name\" direction=\"in\"/>"
        "<arg type=\"av\" name=\"parameter\" direction=\"in\"/>"
        "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
        "</interface>"
        "<interface name=\"com.korvia.Sivlo\">"
        "<method name=\"cleanSelectionService\"><arg type=\"s\" name=\"text\" direction=\"in\"/>"
        "<arg type=\"s\" name=\"cleaned\" direction=\"out\"/></method>"
        "<method name=\"newWindowWithSelectionService\"><arg type=\"s\" name=\"text\" direction=\"in\"/>"
        "<arg type=\"b\" name=\"ok\" direction=\"out\"/></method>"
        "<method name=\"placeText\"><arg type=\"s\" name=\"text\" direction=\"in\"/>"
        "<arg type=\"b\" name=\"ok\" direction=\"out\"/></method>"
        "<method name=\"placeTextBytes\"><arg type=\"ay\" name=\"text\" direction=\"in\"/>"
        "<arg type=\"b\" name=\"ok\" direction=\"out\"/></method>"
        "<method name=\"reopen\"/>"
        "<method name=\"serviceCopy\"><arg type=\"s\" name=\"text\" direction=\"out\"/></method>"
        "<method name=\"servicePaste\"><arg type=\"s\" name=\"text\" direction=\"in\"/>"
        "<arg type=\"b\" name=\"ok\" direction=\"out\"/></method>"
        "<method name=\"serviceGetTypes\"><arg type=\"as\" name=\"types\" direction=\"out\"/></method>"
        "</interface>");
}

bool DBusEntryPoints::Receive(DBusMessage* message)
{
    return GuardedHandler(
        "DBusEntryPoints.Receive",
        [&] {
            if (Text(dbus_message_get_path(message)) != kObjectPath) return false;
            const Caller caller = CallerOf(message);
            // Measured before anything is decoded: a text over the limit
            // costs no more than its bytes as they came.
            DBusMessageIter arguments;
            dbus_message_iter_init(message, &arguments);
            const std::size_t bytes = ArgumentBytes(&arguments);
            if (bytes > limits_.maxCallBytes) {
                ReplyError(caller, kLimitsExceeded, kTooLarge);
                return true;
            }
            Call call{BusMessage::Share(message), bytes >= limits_.largeCallBytes ? bytes : 0};
            if (heldBytes_ + call.heldBytes > limits_.maxWaitingBytes) {
                ReplyError(caller, kLimitsExceeded, kBusy);
                return true;
            }
            heldBytes_ += call.heldBytes;
            if (const auto known = callers_.find(caller.sender); known != callers_.end()) {
                if (known->second) {
                    Queue(std::move(call));
                } else {
                    heldBytes_ -= call.heldBytes;
                    ReplyError(caller, kAccessDenied, kOtherUser);
                }
                return true;
            }
            // The caller's calls wait, in order, for the bus to say who it is;
            // the connection goes on reading meanwhile.
            std::vector<Call>& calls = waiting_[caller.sender];
            calls.push_back(std::move(call));
            if (calls.size() == 1) LookUpCaller(caller.sender);
            return true;
        },
        false);
}

void DBusEntryPoints::LookUpCaller(const std::string& sender)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << QString::fromStdString(sender);
    auto* watcher = new QDBusPendingCallWatcher(lookUp_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, sender](QDBusPendingCallWatcher* call) {
        call->deleteLater();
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
                CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: ") + uid.error().message());
                return;
            }
            // The caller left right after sending (a script's fire-and-forget
            // call). The user's own bus admits no one else, so its calls are
            // the user's; on another bus it could have been anyone.
            if (ownBus_) {
                CallerKnown(sender, true, QString());
                return;
            }
            qWarning("Sivlo: the calls of %s were refused: it left before the bus could say who it was",
                     sender.c_str());
            CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: the caller has left."));
        });
    });
}

void DBusEntryPoints::CallerKnown(const std::string& sender, bool serve, const QString& refusal)
{
    auto calls = waiting_.extract(sender);
    if (calls.empty()) return;
    for (Call& call : calls.mapped()) {
        if (serve) {
            Queue(std::move(call));
        } else {
            heldBytes_ -= call.heldBytes;
            ReplyError(CallerOf(call.message.get()), kAccessDenied, refusal);
        }
    }
}

void DBusEntryPoints::Queue(Call call)
{
    queued_.push_back(std::move(call));
    if (serveScheduled_) return;
    serveScheduled_ = true;
    QMetaObject::invokeMethod(this, &DBusEntryPoints::ServeQueued, Qt::QueuedConnection);
}

void DBusEntryPoints::ServeQueued()
{
    serveScheduled_ = false;
    // One call at a time: while the one being served waits for something
    // (an event loop of its own), the next ones wait for it.
    if (serving_) return;
    serving_ = true;
    while (!queued_.empty()) {
        Call call = std::move(queued_.front());
        queued_.pop_front();
        heldBytes_ -= call.heldBytes;
        Serve(std::move(call));
    }
    serving_ = false;
}

void DBusEntryPoints::Serve(Call call)
{
    DBusMessage* message = call.message.get();
    const Caller caller = CallerOf(message);
    GuardedHandler("DBusEntryPoints.handleMessage", [&] {
        const std::string interface = Text(dbus_message_get_interface(message));
        if (interface == DBUS_INTERFACE_INTROSPECTABLE && Text(dbus_message_get_member(message)) == "Introspect") {
            // Callers such as gdbus learn the argument types from this.
            BusMessage reply = NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN);
            AppendString(reply, BusString(QStringLiteral(
                                              "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                                              "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>"
                                              "<interface name=\"org.freedesktop.DBus.Introspectable\">"
                                              "<method name=\"Introspect\"><arg type=\"s\" name=\"xml\" direction=\"out\"/>"
                                              "</method></interface>") +
                                          Introspection() + QStringLiteral("</node>\n"))
                                    .constData());
            Reply(caller, reply);
            return true;
        }
        // The first call to the program itself is the one the bus started
        // it for, if it did.
        if (interface == kApplicationInterface)
            return handleApplication(caller, call.message, std::exchange(startedForACall_, false));
        if (interface == kInterface) {
            startedForACall_ = false;
            return handleSivlo(caller, call.message);
        }
        ReplyError(caller, kUnknownMethod, QStringLiteral("No such interface."));
        return true;
    });
    // The handler failed (and the error report is on its way): the caller
    // learns that nothing was done.
    if (!caller.answered) ReplyError(caller, kFailed, QStringLiteral("The request failed."));
}

bool DBusEntryPoints::handleApplication(const Caller& caller, BusMessage& message, bool startingCall)
{
    const std::string member = Text(dbus_message_get_member(message.get()));
    const std::string signature = Text(dbus_message_get_signature(message.get()));
    if (member == "Activate" && signature == "a{sv}") {
        // The call that started the program finds it as its start left it
        // (iconized, when the settings say so).
        if (!startingCall && handlers_.activate) handlers_.activate();
        Reply(caller, NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN));
        return true;
    }
    if (member == "Open" && signature == "asa{sv}") {
        const std::vector<std::string> uris = StringsArgument(message.get(), 0);
        message.reset();
        std::vector<std::string> accepted;
        QStringList refused;
        for (const std::string& bytes : uris) {
            const QString uri = QString::fromStdString(bytes);
            const std::optional<std::string> path = LocalPath(uri);
            std::optional<std::string> refusal =
                path ? CommandLine::CheckReadableRegularFile(*path) : std::optional<std::string>("not a local file");
            if (!refusal && handlers_.refuseFile) refusal = handlers_.refuseFile(*path);
            if (refusal)
                refused << uri + QStringLiteral(": ") + Utf8ToQString(*refusal);
            else
                accepted.push_back(*path);
        }
        if (refused.isEmpty())
            Reply(caller, NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN));
        else
            ReplyError(caller, kInvalidArgs, QStringLiteral("Cannot open ") + refused.join(QStringLiteral("; ")));
        // Opened once the caller has its answer: the question before a very
        // large file, or the alert of a file that cannot be read, must not
        // keep a second start waiting.
        if (!accepted.empty() && handlers_.openFiles) {
            QTimer::singleShot(0, this, [this, accepted] {
                GuardedHandler("DBusEntryPoints.Open", [&] { handlers_.openFiles(accepted); });
            });
        }
        return true;
    }
    if (member == "ActivateAction" && signature == "sava{sv}") {
        const QString action = QString::fromStdString(StringArgument(message.get(), 0));
        if (handlers_.activateAction && handlers_.activateAction(action))
            Reply(caller, NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN));
        else
            ReplyError(caller, kInvalidArgs, QStringLiteral("No action ") + action);
        return true;
    }
    ReplyError(caller, kUnknownMethod,
               QStringLiteral("No method %1 (%2)").arg(QString::fromStdString(member), QString::fromStdString(signature)));
    return true;
}

bool DBusEntryPoints::handleSivlo(const Caller& caller, BusMessage& message)
{
    const std::string member = Text(dbus_message_get_member(message.get()));
    const std::string signature = Text(dbus_message_get_signature(message.get()));
    const bool oneText = signature == "s";
    const bool oneBytes = signature == "ay";
    const bool none = signature.empty();
    std::string text;
    if (oneText) text = StringArgument(message.get(), 0);
    if (oneBytes) text = BytesArgument(message.get(), 0);
    // The text is the program's now: the call as it came goes.
    message.reset();
    auto replyBool = [&](const std::function<bool(const std::string&)>& handler) {
        const dbus_bool_t ok = handler && handler(text) ? TRUE : FALSE;
        BusMessage reply = NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN);
        if (!dbus_message_append_args(reply.get(), DBUS_TYPE_BOOLEAN, &ok, DBUS_TYPE_INVALID)) throw std::bad_alloc();
        Reply(caller, reply);
    };

    if (member == "cleanSelectionService" && oneText) {
        const std::optional<std::string> cleaned = handlers_.cleanText ? handlers_.cleanText(text) : std::nullopt;
        if (cleaned)
            ReplyText(caller, *cleaned);
        else
            ReplyError(caller, kFailed, QStringLiteral("The text could not be cleaned."));
        return true;
    }
    if (member == "newWindowWithSelectionService" && oneText) {
        replyBool(handlers_.newWindowWithText);
        return true;
    }
    if ((member == "placeText" && oneText) || (member == "placeTextBytes" && oneBytes)) {
        replyBool(handlers_.placeText);
        return true;
    }
    if (member == "servicePaste" && oneText) {
        replyBool(handlers_.servicePaste);
        return true;
    }
    if (member == "reopen" && none) {
        if (handlers_.reopen) handlers_.reopen();
        Reply(caller, NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN));
        return true;
    }
    if (member == "serviceCopy" && none) {
        const std::optional<std::string> selection = handlers_.serviceCopy ? handlers_.serviceCopy() : std::nullopt;
        if (selection)
            ReplyText(caller, *selection);
        else
            ReplyError(caller, kFailed, QStringLiteral("No document window is open."));
        return true;
    }
    if (member == "serviceGetTypes" && none) {
        BusMessage reply = NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN);
        DBusMessageIter arguments, types;
        dbus_message_iter_init_append(reply.get(), &arguments);
        if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &types))
            throw std::bad_alloc();
        if (handlers_.serviceGetTypes) {
            for (const std::string& type : handlers_.serviceGetTypes()) {
                const QByteArray bytes = BusString(Utf8ToQString(type));
                const char* data = bytes.constData();
                if (!dbus_message_iter_append_basic(&types, DBUS_TYPE_STRING, &data)) {
                    dbus_message_iter_abandon_container(&arguments, &types);
                    throw std::bad_alloc();
                }
            }
        }
        if (!dbus_message_iter_close_container(&arguments, &types)) throw std::bad_alloc();
        Reply(caller, reply);
        return true;
    }
    ReplyError(caller, kUnknownMethod,
               QStringLiteral("No method %1 (%2)").arg(QString::fromStdString(member), QString::fromStdString(signature)));
    return true;
}

DBusEntryPoints::Caller DBusEntryPoints::CallerOf(DBusMessage* call)
{
    return {Text(dbus_message_get_sender(call)), dbus_message_get_serial(call), !dbus_message_get_no_reply(call)};
}

BusMessage DBusEntryPoints::NewAnswer(const Caller& caller, int type)
{
    BusMessage answer = BusMessage::Adopt(dbus_message_new(type));
    if (!answer) throw std::bad_alloc();
    dbus_message_set_no_reply(answer.get(), TRUE);
    if (!dbus_message_set_reply_serial(answer.get(), caller.serial)) throw std::bad_alloc();
    if (!caller.sender.empty() && !dbus_message_set_destination(answer.get(), caller.sender.c_str()))
        throw std::bad_alloc();
    return answer;
}

void DBusEntryPoints::Reply(const Caller& caller, const BusMessage& reply)
{
    caller.answered = true;
    // A caller that asked for no answer (dbus-send without --print-reply)
    // gets none: the bus would refuse it.
    if (caller.wantsReply && connection_) connection_->Send(reply);
}

void DBusEntryPoints::ReplyError(const Caller& caller, const char* name, const QString& text)
{
    BusMessage reply = NewAnswer(caller, DBUS_MESSAGE_TYPE_ERROR);
    if (!dbus_message_set_error_name(reply.get(), name)) throw std::bad_alloc();
    AppendString(reply, BusString(text).constData());
    Reply(caller, reply);
}

// A text answered as a D-Bus string, which ends at a NUL character: one that
// holds a NUL is refused rather than cut.
void DBusEntryPoints::ReplyText(const Caller& caller, const std::string& text)
{
    if (text.find('\0') != std::string::npos) {
        ReplyError(caller, kFailed, QStringLiteral("The text holds a NUL character, which a D-Bus string cannot carry."));
        return;
    }
    if (!dbus_validate_utf8(text.c_str(), nullptr)) {
        ReplyError(caller, kFailed, QStringLiteral("The text is not valid UTF-8."));
        return;
    }
    BusMessage reply = NewAnswer(caller, DBUS_MESSAGE_TYPE_METHOD_RETURN);
    AppendString(reply, text.c_str());
    Reply(caller, reply);
}
