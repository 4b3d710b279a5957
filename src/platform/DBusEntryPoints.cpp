#include "platform/DBusEntryPoints.h"

#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <dbus/dbus.h>

#include <iostream>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr const char* kInvalidArgs = DBUS_ERROR_INVALID_ARGS;
constexpr const char* kFailed = DBUS_ERROR_FAILED;
// A second start waits for the running instance's answer as long as the
// instance shows that it runs: it is asked this often, and counts as not
// running after this long without a sign of life (more for a large text,
// which the bus carries slowly before the instance can answer anything).
constexpr int kPingEveryMs = 1000;
constexpr int kSilentAfterMs = 6000;
constexpr int kSilentPerMiBMs = 1000;
// A wait this long is told to the user: the instance is busy.
constexpr int kSayBusyAfterMs = 4000;
// What an answer repeats of a caller's own text (a name, an action).
constexpr qsizetype kQuotedChars = 200;

QString Quoted(const QString& text)
{
    return text.size() <= kQuotedChars ? text : text.left(kQuotedChars) + QChar(0x2026);
}

// `finish` for an action carried out later, run once: when the action ends,
// or, should it be dropped on its way (its window gone, a failure), when the
// last copy goes, so that its caller is answered and the next request is
// served all the same.
DBusEntryPoints::Finished FinishOnce(std::function<void(const QString& refusal)> finish)
{
    struct Once
    {
        std::function<void(const QString&)> finish;
        ~Once()
        {
            if (finish) GuardedHandler("DBusEntryPoints.ActivateAction", [&] { finish(QStringLiteral("The request failed.")); });
        }
    };
    auto once = std::make_shared<Once>();
    once->finish = std::move(finish);
    return [once](const QString& refusal) {
        if (std::function<void(const QString&)> finish = std::exchange(once->finish, {})) finish(refusal);
    };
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

DBusEntryPoints::DBusEntryPoints(Handlers handlers, Limits limits, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), gate_(std::make_unique<BusGate>(limits)),
      // The bus names itself to a program it starts for a call.
      startedForACall_(qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE"))
{
    gate_->offTheBus = [this] {
        if (handlers_.offTheBus) handlers_.offTheBus();
    };
    // Which methods reach the document windows (they wait for the start to
    // end and go one at a time), and which only compute their answer.
    constexpr Inbox::Kind kWindow = Inbox::Kind::Window;
    constexpr Inbox::Kind kPure = Inbox::Kind::Pure;
    struct Entry
    {
        const char* interface;
        const char* member;
        const char* signature;
        Inbox::Kind kind;
        void (DBusEntryPoints::*method)(Call&);
    };
    static constexpr Entry kMethods[] = {
        {kApplicationInterface, "Activate", "a{sv}", kWindow, &DBusEntryPoints::Activate},
        {kApplicationInterface, "Open", "asa{sv}", kWindow, &DBusEntryPoints::Open},
        {kApplicationInterface, "ActivateAction", "sava{sv}", kWindow, &DBusEntryPoints::ActivateAction},
        {kInterface, "cleanSelectionService", "s", kPure, &DBusEntryPoints::CleanSelection},
        {kInterface, "newWindowWithSelectionService", "s", kWindow, &DBusEntryPoints::NewWindowWithSelection},
        {kInterface, "placeText", "s", kWindow, &DBusEntryPoints::PlaceText},
        {kInterface, "placeTextBytes", "ay", kWindow, &DBusEntryPoints::PlaceTextBytes},
        {kInterface, "reopen", "", kWindow, &DBusEntryPoints::Reopen},
        {kInterface, "serviceCopy", "", kWindow, &DBusEntryPoints::ServiceCopy},
        {kInterface, "servicePaste", "s", kWindow, &DBusEntryPoints::ServicePaste},
        {kInterface, "serviceGetTypes", "", kPure, &DBusEntryPoints::ServiceGetTypes},
    };
    for (const Entry& entry : kMethods)
        gate_->AddMethod(entry.interface, entry.member, entry.signature, entry.kind,
                        [this, method = entry.method](Call& call) { (this->*method)(call); });
    // Callers such as gdbus learn the argument types from this; it is no call
    // to the program itself.
    gate_->AddMethod(DBUS_INTERFACE_INTROSPECTABLE, "Introspect", "", kPure, [this](Call& call) { Introspect(call); });
}

DBusEntryPoints::~DBusEntryPoints()
{
    // A gate whose bus thread is still held by a bus that hangs is left
    // behind, as that thread still uses it; the requests waiting in it are
    // refused first.
    if (!gate_->Stop()) {
        gate_->inbox().Close(Inbox::QuitRefusal());
        static_cast<void>(gate_.release());
    }
}

DBusEntryPoints::Registration DBusEntryPoints::Register(int patienceMs)
{
    return gate_->Register(kServiceName, kObjectPath, patienceMs);
}

void DBusEntryPoints::HandleLocally(const CommandLine& request, std::function<void()> done)
{
    if (!done) done = [] {};
    bool deferred = false;
    GuardedHandler("DBusEntryPoints.HandleLocally", [&] {
        switch (request.kind) {
        case CommandLine::Kind::Reopen:
            if (handlers_.reopen) handlers_.reopen();
            break;
        case CommandLine::Kind::Open:
            if (handlers_.openFiles) {
                deferred = true;
                handlers_.openFiles(request.files, done);
            }
            break;
        case CommandLine::Kind::PlaceText:
            if (handlers_.placeText) handlers_.placeText(request.text);
            break;
        case CommandLine::Kind::Action:
            if (handlers_.activateAction) {
                const QString action = Utf8ToQString(request.action);
                const Finished finished = FinishOnce([done, action](const QString& refusal) {
                    if (!refusal.isEmpty())
                        qWarning("Sivlo: %s was not carried out: %s", qPrintable(action), qPrintable(refusal));
                    done();
                });
                deferred = true;
                if (!handlers_.activateAction(action, finished)) finished(QStringLiteral("No action ") + Quoted(action));
            }
            break;
        case CommandLine::Kind::Refused:
            break;
        }
    });
    if (!deferred) done();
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
        // A start reads no larger text (CommandLine).
        static_assert(CommandLine::kMaxTextBytes == kMaxTextBytes);
        if (request.text.size() > kMaxTextBytes) {
            errors.push_back(CommandLine::kTextTooLarge);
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
    // This thread's events go on while the answer comes, so that the
    // instance may even live in this process.
    QEventLoop loop;
    QDBusPendingCallWatcher answer(bus.asyncCall(call, std::numeric_limits<int>::max()));
    QObject::connect(&answer, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // The instance answers a ping from its bus's thread, busy or not, once it
    // has read what came before it: the request itself.
    const qint64 silentAfter = kSilentAfterMs + static_cast<qint64>(request.text.size() >> 20) * kSilentPerMiBMs;
    QElapsedTimer waited, sinceSign;
    waited.start();
    sinceSign.start();
    bool silent = false, alive = false, toldBusy = false;
    QDBusPendingCallWatcher* ping = nullptr;
    QTimer ticker;
    const auto tick = [&] {
        if (sinceSign.elapsed() > silentAfter) {
            silent = true;
            loop.quit();
            return;
        }
        if (alive && !toldBusy && waited.elapsed() >= kSayBusyAfterMs) {
            toldBusy = true;
            std::cerr << "sivlo: the running Sivlo is starting or busy; the request waits there for its turn\n";
        }
        if (ping) return;
        ping = new QDBusPendingCallWatcher(
            bus.asyncCall(QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Peer"),
                                                         QStringLiteral("Ping")),
                          static_cast<int>(silentAfter)),
            &loop);
        QObject::connect(ping, &QDBusPendingCallWatcher::finished, &loop, [&](QDBusPendingCallWatcher* done) {
            if (!done->isError()) {
                alive = true;
                sinceSign.restart();
            }
            done->deleteLater();
            ping = nullptr;
        });
    };
    QObject::connect(&ticker, &QTimer::timeout, &loop, tick);
    ticker.start(kPingEveryMs);
    tick();
    if (!answer.isFinished()) loop.exec();
    ticker.stop();
    if (silent && !answer.isFinished()) {
        errors.push_back("the running Sivlo does not answer (it may be stopped or hung): the request was handed "
                         "over, and is carried out only if that Sivlo runs again");
        return 1;
    }
    const QDBusMessage reply = answer.reply();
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

void DBusEntryPoints::Introspect(Call& call)
{
    call.AnswerText(QStringToUtf8(
        QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>"
                       "<interface name=\"org.freedesktop.DBus.Introspectable\">"
                       "<method name=\"Introspect\"><arg type=\"s\" name=\"xml\" direction=\"out\"/>"
                       "</method></interface>") +
        Introspection() + QStringLiteral("</node>\n")));
}

void DBusEntryPoints::Activate(Call& call)
{
    // The call that started the program finds it as its start left it
    // (iconized, when the settings say so).
    if (!StartingCall() && handlers_.activate) handlers_.activate();
    call.Answer();
}

bool DBusEntryPoints::StartingCall()
{
    return std::exchange(startedForACall_, false);
}

void DBusEntryPoints::Open(Call& call)
{
    StartingCall();
    const std::vector<std::string> uris = call.Strings(0);
    call.Release();
    std::vector<std::string> accepted;
    // The answer names the first few refused files and counts the others: a
    // refusal of a million names is not a message of a million lines.
    QStringList named;
    std::size_t refused = 0;
    for (const std::string& bytes : uris) {
        const QString uri = QString::fromStdString(bytes);
        const std::optional<std::string> path = LocalPath(uri);
        std::optional<std::string> refusal =
            path ? CommandLine::CheckReadableRegularFile(*path) : std::optional<std::string>("not a local file");
        if (!refusal && handlers_.refuseFile) refusal = handlers_.refuseFile(*path);
        if (!refusal) {
            accepted.push_back(*path);
            continue;
        }
        if (++refused <= kNamedRefusals) named << Quoted(uri) + QStringLiteral(": ") + Utf8ToQString(*refusal);
    }
    if (refused == 0) {
        call.Answer();
    } else {
        QString text = QStringLiteral("Cannot open ") + named.join(QStringLiteral("; "));
        if (refused > static_cast<std::size_t>(named.size()))
            text += QStringLiteral("; and %1 more").arg(refused - static_cast<std::size_t>(named.size()));
        call.Refuse(kInvalidArgs, text);
    }
    // Opened once the caller has its answer: the question before a very
    // large file, or the alert of a file that cannot be read, must not keep
    // a second start waiting. The next request waits for the last window.
    if (!accepted.empty() && handlers_.openFiles) handlers_.openFiles(accepted, call.Defer());
}

void DBusEntryPoints::ActivateAction(Call& call)
{
    StartingCall();
    const QString action = QString::fromStdString(call.String(0));
    call.Release();
    // Answered once the action has been carried out, or refused: Clean
    // Clipboard Text waits for another program's text.
    const BusGate::Call::Later answer = call.AnswerLater();
    const Finished finished = FinishOnce([answer](const QString& refusal) {
        if (refusal.isEmpty())
            answer(nullptr, {});
        else
            answer(kFailed, refusal);
    });
    if (!handlers_.activateAction || !handlers_.activateAction(action, finished))
        answer(kInvalidArgs, QStringLiteral("No action ") + Quoted(action));
}

void DBusEntryPoints::CleanSelection(Call& call)
{
    StartingCall();
    const std::string text = call.String(0);
    call.Release();
    const std::optional<std::string> cleaned = handlers_.cleanText ? handlers_.cleanText(text) : std::nullopt;
    if (cleaned)
        call.AnswerText(*cleaned);
    else
        call.Refuse(kFailed, QStringLiteral("The text could not be cleaned."));
}

void DBusEntryPoints::NewWindowWithSelection(Call& call)
{
    TakeText(call, handlers_.newWindowWithText, false);
}

void DBusEntryPoints::PlaceText(Call& call)
{
    TakeText(call, handlers_.placeText, false);
}

void DBusEntryPoints::PlaceTextBytes(Call& call)
{
    TakeText(call, handlers_.placeText, true);
}

void DBusEntryPoints::ServicePaste(Call& call)
{
    TakeText(call, handlers_.servicePaste, false);
}

void DBusEntryPoints::TakeText(Call& call, const std::function<bool(const std::string&)>& handler, bool asBytes)
{
    StartingCall();
    const std::string text = asBytes ? call.Bytes(0) : call.String(0);
    // The text is the program's now: the call as it came goes.
    call.Release();
    call.AnswerBool(handler && handler(text));
}

void DBusEntryPoints::Reopen(Call& call)
{
    StartingCall();
    if (handlers_.reopen) handlers_.reopen();
    call.Answer();
}

void DBusEntryPoints::ServiceCopy(Call& call)
{
    StartingCall();
    const std::optional<std::string> selection = handlers_.serviceCopy ? handlers_.serviceCopy() : std::nullopt;
    if (selection)
        call.AnswerText(*selection);
    else
        call.Refuse(kFailed, QStringLiteral("No document window is open."));
}

void DBusEntryPoints::ServiceGetTypes(Call& call)
{
    StartingCall();
    call.AnswerTexts(handlers_.serviceGetTypes ? handlers_.serviceGetTypes() : std::vector<std::string>());
}
