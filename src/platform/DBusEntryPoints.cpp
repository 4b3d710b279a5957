#include "platform/DBusEntryPoints.h"

#include "errors/GuardedHandler.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <unistd.h>

namespace {

const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");

std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

// A path from outside: a local file URI, or an absolute path. A URI's path
// is taken byte for byte from its percent-encoding, so that a file name that
// is not valid UTF-8 names the same file here.
std::optional<std::string> LocalPath(const QString& uri)
{
    if (uri.startsWith(QLatin1Char('/'))) return ToUtf8(uri);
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
    : QDBusVirtualObject(parent), handlers_(std::move(handlers)), bus_(std::move(bus))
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
            if (handlers_.activateAction) handlers_.activateAction(QString::fromStdString(request.action));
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
        errors.push_back("no session bus: " + ToUtf8(bus.lastError().message()));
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
        call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kInterface), QStringLiteral("placeText"));
        call << FromUtf8(request.text);
        break;
    case CommandLine::Kind::Action:
        call = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(kApplicationInterface),
                                              QStringLiteral("ActivateAction"));
        call << QString::fromStdString(request.action) << QVariant::fromValue(QVariantList()) << QVariantMap();
        break;
    case CommandLine::Kind::Refused:
        return 2;
    }
    // BlockWithGui keeps this thread's events going while the answer comes,
    // so that the instance may even live in this process.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        errors.push_back(ToUtf8(reply.errorMessage()));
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
        "<method name=\"reopen\"/>"
        "<method name=\"serviceCopy\"><arg type=\"s\" name=\"text\" direction=\"out\"/></method>"
        "<method name=\"servicePaste\"><arg type=\"s\" name=\"text\" direction=\"in\"/>"
        "<arg type=\"b\" name=\"ok\" direction=\"out\"/></method>"
        "<method name=\"serviceGetTypes\"><arg type=\"as\" name=\"types\" direction=\"out\"/></method>"
        "</interface>");
}

bool DBusEntryPoints::callerIsOwnUser(const QDBusMessage& message, const QDBusConnection& connection) const
{
    if (connection.interface() == nullptr) return false;
    const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
    return uid.isValid() && uid.value() == static_cast<uint>(::getuid());
}

bool DBusEntryPoints::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    answered = false;
    GuardedHandler("DBusEntryPoints.handleMessage", [&] {
        if (!callerIsOwnUser(message, connection)) {
            ReplyError(connection, message, kAccessDenied, QStringLiteral("Sivlo serves only its own user."));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
            message.member() == QLatin1String("Introspect")) {
            // Callers such as gdbus learn the argument types from this.
            Reply(connection, message,
                  {QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>"
                                  "<interface name=\"org.freedesktop.DBus.Introspectable\">"
                                  "<method name=\"Introspect\"><arg type=\"s\" name=\"xml\" direction=\"out\"/>"
                                  "</method></interface>") +
                   introspect(message.path()) + QStringLiteral("</node>\n")});
            return true;
        }
        if (message.interface() == QLatin1String(kApplicationInterface)) return handleApplication(message, connection);
        if (message.interface() == QLatin1String(kInterface)) return handleSivlo(message, connection);
        ReplyError(connection, message, kUnknownMethod, QStringLiteral("No such interface."));
        return true;
    });
    // The handler failed (and the error report is on its way): the caller
    // learns that nothing was done.
    if (!answered) ReplyError(connection, message, kFailed, QStringLiteral("The request failed."));
    return true;
}

bool DBusEntryPoints::handleApplication(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QString signature = message.signature();
    if (member == QLatin1String("Activate") && signature == QLatin1String("a{sv}")) {
        if (handlers_.activate) handlers_.activate();
        Reply(connection, message);
        return true;
    }
    if (member == QLatin1String("Open") && signature == QLatin1String("asa{sv}")) {
        std::vector<std::string> accepted;
        QStringList refused;
        for (const QString& uri : message.arguments().at(0).toStringList()) {
            const std::optional<std::string> path = LocalPath(uri);
            const std::optional<std::string> refusal =
                path ? CommandLine::CheckReadableRegularFile(*path) : std::optional<std::string>("not a local file");
            if (refusal)
                refused << uri + QStringLiteral(": ") + FromUtf8(*refusal);
            else
                accepted.push_back(*path);
        }
        if (!accepted.empty() && handlers_.openFiles) handlers_.openFiles(accepted);
        if (refused.isEmpty())
            Reply(connection, message);
        else
            ReplyError(connection, message, kInvalidArgs, QStringLiteral("Cannot open ") + refused.join(QStringLiteral("; ")));
        return true;
    }
    if (member == QLatin1String("ActivateAction") && signature == QLatin1String("sava{sv}")) {
        const QString action = message.arguments().at(0).toString();
        if (handlers_.activateAction && handlers_.activateAction(action))
            Reply(connection, message);
        else
            ReplyError(connection, message, kInvalidArgs, QStringLiteral("No action ") + action);
        return true;
    }
    ReplyError(connection, message, kUnknownMethod, QStringLiteral("No method ") + member + QStringLiteral(" (") + signature + QStringLiteral(")"));
    return true;
}

bool DBusEntryPoints::handleSivlo(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QString signature = message.signature();
    const bool oneText = signature == QLatin1String("s");
    const bool none = signature.isEmpty();
    const std::string text = oneText ? ToUtf8(message.arguments().at(0).toString()) : std::string();
    auto replyBool = [&](const std::function<bool(const std::string&)>& handler) {
        Reply(connection, message, {QVariant(handler && handler(text))});
    };

    if (member == QLatin1String("cleanSelectionService") && oneText) {
        const std::optional<std::string> cleaned = handlers_.cleanText ? handlers_.cleanText(text) : std::nullopt;
        if (cleaned)
            Reply(connection, message, {FromUtf8(*cleaned)});
        else
            ReplyError(connection, message, kFailed, QStringLiteral("The text could not be cleaned."));
        return true;
    }
    if (member == QLatin1String("newWindowWithSelectionService") && oneText) {
        replyBool(handlers_.newWindowWithText);
        return true;
    }
    if (member == QLatin1String("placeText") && oneText) {
        replyBool(handlers_.placeText);
        return true;
    }
    if (member == QLatin1String("servicePaste") && oneText) {
        replyBool(handlers_.servicePaste);
        return true;
    }
    if (member == QLatin1String("reopen") && none) {
        if (handlers_.reopen) handlers_.reopen();
        Reply(connection, message);
        return true;
    }
    if (member == QLatin1String("serviceCopy") && none) {
        const std::optional<std::string> selection = handlers_.serviceCopy ? handlers_.serviceCopy() : std::nullopt;
        if (selection)
            Reply(connection, message, {FromUtf8(*selection)});
        else
            ReplyError(connection, message, kFailed, QStringLiteral("No document window is open."));
        return true;
    }
    if (member == QLatin1String("serviceGetTypes") && none) {
        QStringList types;
        if (handlers_.serviceGetTypes)
            for (const std::string& type : handlers_.serviceGetTypes()) types << FromUtf8(type);
        Reply(connection, message, {types});
        return true;
    }
    ReplyError(connection, message, kUnknownMethod, QStringLiteral("No method ") + member + QStringLiteral(" (") + signature + QStringLiteral(")"));
    return true;
}
