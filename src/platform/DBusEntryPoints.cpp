#include "platform/DBusEntryPoints.h"

#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <dlfcn.h>
#include <unistd.h>

#include <limits>
#include <utility>

namespace {

const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kLimitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");
const QString kTooLarge = QStringLiteral("The text is larger than Sivlo takes over the bus (64 MiB of UTF-8); "
                                         "save it to a file and open that instead.");
// How many callers are remembered; past it the list starts again (the bus
// is asked once more per caller).
constexpr std::size_t kMaxKnownCallers = 1024;
// The answer to a call that carries a text waits for the text to arrive:
// the bus carries a large one slowly.
constexpr int kCallTimeoutMs = 25000;
constexpr int kCallTimeoutPerMiBMs = 1000;

// Set by every reply, so that a request whose handler failed still gets an
// answer (the bus calls us on the main thread only).
bool answered = false;

void Reply(const QDBusConnection& connection, const QDBusMessage& message, const QList<QVariant>& values = {})
{
    answered = true;
    connection.send(message.createReply(values));
}

void ReplyError(const QDBusConnection& connection, const QDBusMessage& message, const QString& name,
                const QString& text)
{
    answered = true;
    connection.send(message.createErrorReply(name, text));
}

// A text argument as UTF-8: a string, or the bytes of placeTextBytes. Nullopt
// when it is larger than the program takes.
std::optional<std::string> TextArgument(const QVariant& argument)
{
    if (argument.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = argument.toByteArray();
        if (static_cast<std::size_t>(bytes.size()) > DBusEntryPoints::kMaxTextBytes) return std::nullopt;
        return bytes.toStdString();
    }
    const QString text = argument.toString();
    // Every UTF-16 unit is one byte of UTF-8 at least.
    if (static_cast<std::size_t>(text.size()) > DBusEntryPoints::kMaxTextBytes) return std::nullopt;
    std::string utf8 = QStringToUtf8(text);
    if (utf8.size() > DBusEntryPoints::kMaxTextBytes) return std::nullopt;
    return utf8;
}

// A text answered as a D-Bus string, which ends at a NUL character: one that
// holds a NUL is refused rather than cut.
void ReplyText(const QDBusConnection& connection, const QDBusMessage& message, const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        ReplyError(connection, message, kFailed,
                   QStringLiteral("The text holds a NUL character, which a D-Bus string cannot carry."));
    else
        Reply(connection, message, {Utf8ToQString(text)});
}

// Qt's D-Bus layer turns a connection's reading back on from whichever thread
// drops the last of the messages that held libdbus over its limit of received
// bytes (63 MB by default); from the GUI thread that fails ("Socket notifiers
// cannot be enabled or disabled from another thread") and the connection
// never reads again: two calls of 35 MB at once left the program deaf for
// good. So the limit is lifted, and the calls are bounded by the bus's own
// limits and by kMaxTextBytes. The function is libdbus's own, found in the
// copy that Qt has loaded.
void LiftReceiveLimit(const QDBusConnection& bus)
{
    void* connection = bus.internalPointer();
    void* library = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!connection || !library) {
        qWarning("Sivlo: the bus connection keeps its limit of received bytes");
        return;
    }
    using SetMaxReceivedSize = void (*)(void*, long);
    if (auto set = reinterpret_cast<SetMaxReceivedSize>(::dlsym(library, "dbus_connection_set_max_received_size")))
        set(connection, std::numeric_limits<long>::max());
    else
        qWarning("Sivlo: the bus connection keeps its limit of received bytes");
    ::dlclose(library);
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

DBusEntryPoints::DBusEntryPoints(Handlers handlers, QDBusConnection bus, QObject* parent)
    : QDBusVirtualObject(parent), handlers_(std::move(handlers)), bus_(std::move(bus)),
      // The bus names itself to a program it starts for a call.
      startedForACall_(qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE"))
{
}

DBusEntryPoints::~DBusEntryPoints()
{
    if (objectRegistered_) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        bus_.unregisterService(QString::fromLatin1(kServiceName));
    }
}

DBusEntryPoints::Registration DBusEntryPoints::Register()
{
    if (!bus_.isConnected() || bus_.interface() == nullptr) return Registration::NoBus;
    if (!bus_.registerVirtualObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::SingleNode))
        return Registration::NoBus;
    objectRegistered_ = true;
    LiftReceiveLimit(bus_);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        QString::fromLatin1(kServiceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Registration::Registered;
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    objectRegistered_ = false;
    return reply.isValid() ? Registration::AlreadyRunning : Registration::NoBus;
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

QString DBusEntryPoints::introspect(const QString&) const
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

bool DBusEntryPoints::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString sender = message.service();
    // A call from this process itself (a start handled in the same process).
    if (!sender.isEmpty() && sender == bus_.baseService()) {
        Serve(message);
        return true;
    }
    if (const auto known = callers_.find(sender); known != callers_.end()) {
        if (known->second)
            Serve(message);
        else
            ReplyError(bus_, message, kAccessDenied, QStringLiteral("Sivlo serves only its own user."));
        return true;
    }
    // The caller's calls wait, in order, for the bus to say who it is; the
    // answer is not waited for here, so that the connection goes on reading
    // (the answer may come behind large calls).
    std::vector<QDBusMessage>& calls = waiting_[sender];
    calls.push_back(message);
    if (calls.size() == 1) LookUpCaller(sender);
    return true;
}

void DBusEntryPoints::LookUpCaller(const QString& sender)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, sender](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> uid = *call;
        GuardedHandler("DBusEntryPoints.LookUpCaller", [&] {
            if (uid.isError())
                CallerKnown(sender, false, uid.error().message());
            else
                CallerKnown(sender, uid.value() == static_cast<uint>(::getuid()), QString());
        });
    });
}

void DBusEntryPoints::CallerKnown(const QString& sender, bool ownUser, const QString& failure)
{
    // Only an answer is kept: a failed look-up is tried again by the next call.
    if (failure.isEmpty()) {
        if (callers_.size() >= kMaxKnownCallers) callers_.clear();
        callers_[sender] = ownUser;
    }
    auto calls = waiting_.extract(sender);
    if (calls.empty()) return;
    for (const QDBusMessage& call : calls.mapped()) {
        if (ownUser)
            Serve(call);
        else if (failure.isEmpty())
            ReplyError(bus_, call, kAccessDenied, QStringLiteral("Sivlo serves only its own user."));
        else
            ReplyError(bus_, call, kAccessDenied, QStringLiteral("Sivlo could not tell who called: ") + failure);
    }
}

void DBusEntryPoints::Serve(const QDBusMessage& message)
{
    answered = false;
    GuardedHandler("DBusEntryPoints.handleMessage", [&] {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
            message.member() == QLatin1String("Introspect")) {
            // Callers such as gdbus learn the argument types from this.
            Reply(bus_, message,
                  {QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>"
                                  "<interface name=\"org.freedesktop.DBus.Introspectable\">"
                                  "<method name=\"Introspect\"><arg type=\"s\" name=\"xml\" direction=\"out\"/>"
                                  "</method></interface>") +
                   introspect(message.path()) + QStringLiteral("</node>\n")});
            return true;
        }
        // The first call to the program itself is the one the bus started
        // it for, if it did.
        if (message.interface() == QLatin1String(kApplicationInterface))
            return handleApplication(message, std::exchange(startedForACall_, false));
        if (message.interface() == QLatin1String(kInterface)) {
            startedForACall_ = false;
            return handleSivlo(message);
        }
        ReplyError(bus_, message, kUnknownMethod, QStringLiteral("No such interface."));
        return true;
    });
    // The handler failed (and the error report is on its way): the caller
    // learns that nothing was done.
    if (!answered) ReplyError(bus_, message, kFailed, QStringLiteral("The request failed."));
}

bool DBusEntryPoints::handleApplication(const QDBusMessage& message, bool startingCall)
{
    const QString member = message.member();
    const QString signature = message.signature();
    if (member == QLatin1String("Activate") && signature == QLatin1String("a{sv}")) {
        // The call that started the program finds it as its start left it
        // (iconized, when the settings say so).
        if (!startingCall && handlers_.activate) handlers_.activate();
        Reply(bus_, message);
        return true;
    }
    if (member == QLatin1String("Open") && signature == QLatin1String("asa{sv}")) {
        std::vector<std::string> accepted;
        QStringList refused;
        for (const QString& uri : message.arguments().at(0).toStringList()) {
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
            Reply(bus_, message);
        else
            ReplyError(bus_, message, kInvalidArgs, QStringLiteral("Cannot open ") + refused.join(QStringLiteral("; ")));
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
    if (member == QLatin1String("ActivateAction") && signature == QLatin1String("sava{sv}")) {
        const QString action = message.arguments().at(0).toString();
        if (handlers_.activateAction && handlers_.activateAction(action))
            Reply(bus_, message);
        else
            ReplyError(bus_, message, kInvalidArgs, QStringLiteral("No action ") + action);
        return true;
    }
    ReplyError(bus_, message, kUnknownMethod, QStringLiteral("No method ") + member + QStringLiteral(" (") + signature + QStringLiteral(")"));
    return true;
}

bool DBusEntryPoints::handleSivlo(const QDBusMessage& message)
{
    const QString member = message.member();
    const QString signature = message.signature();
    const bool oneText = signature == QLatin1String("s");
    const bool oneBytes = signature == QLatin1String("ay");
    const bool none = signature.isEmpty();
    std::string text;
    if (oneText || oneBytes) {
        std::optional<std::string> taken = TextArgument(message.arguments().at(0));
        if (!taken) {
            ReplyError(bus_, message, kLimitsExceeded, kTooLarge);
            return true;
        }
        text = std::move(*taken);
    }
    auto replyBool = [&](const std::function<bool(const std::string&)>& handler) {
        Reply(bus_, message, {QVariant(handler && handler(text))});
    };

    if (member == QLatin1String("cleanSelectionService") && oneText) {
        const std::optional<std::string> cleaned = handlers_.cleanText ? handlers_.cleanText(text) : std::nullopt;
        if (cleaned)
            ReplyText(bus_, message, *cleaned);
        else
            ReplyError(bus_, message, kFailed, QStringLiteral("The text could not be cleaned."));
        return true;
    }
    if (member == QLatin1String("newWindowWithSelectionService") && oneText) {
        replyBool(handlers_.newWindowWithText);
        return true;
    }
    if ((member == QLatin1String("placeText") && oneText) || (member == QLatin1String("placeTextBytes") && oneBytes)) {
        replyBool(handlers_.placeText);
        return true;
    }
    if (member == QLatin1String("servicePaste") && oneText) {
        replyBool(handlers_.servicePaste);
        return true;
    }
    if (member == QLatin1String("reopen") && none) {
        if (handlers_.reopen) handlers_.reopen();
        Reply(bus_, message);
        return true;
    }
    if (member == QLatin1String("serviceCopy") && none) {
        const std::optional<std::string> selection = handlers_.serviceCopy ? handlers_.serviceCopy() : std::nullopt;
        if (selection)
            ReplyText(bus_, message, *selection);
        else
            ReplyError(bus_, message, kFailed, QStringLiteral("No document window is open."));
        return true;
    }
    if (member == QLatin1String("serviceGetTypes") && none) {
        QStringList types;
        if (handlers_.serviceGetTypes)
            for (const std::string& type : handlers_.serviceGetTypes()) types << Utf8ToQString(type);
        Reply(bus_, message, {types});
        return true;
    }
    ReplyError(bus_, message, kUnknownMethod, QStringLiteral("No method ") + member + QStringLiteral(" (") + signature + QStringLiteral(")"));
    return true;
}
