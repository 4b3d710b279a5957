// The ways in from the desktop on a private session bus: the one-instance
// name, a second start handing over its command line, the Services and the
// application interface, called from this process and from gdbus.

#include "platform/DBusEntryPoints.h"

#include "../errors/ErrorTestSupport.h"
#include "app/EntryPoints.h"
#include "app/core/AppEvents.h"
#include "engine/Globals.h"
#include "errors/core/Guarded.h"
#include "platform/Lifecycle.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

namespace fs = std::filesystem;

// libdbus's own allocation of a new message, failing as memory runs out for
// the next so many error answers.
namespace {
// The replaced dbus_message_new below takes one off for each error message it refuses to make. A
// test sets 1 and later reads 0, which shows that the failure was really used up. Atomic, because
// Qt's D-Bus layer also works on a thread of its own.
std::atomic<int> g_failingErrorAnswers{0};
}

// Stands in front of libdbus's function of the same name: the dynamic linker finds the program's
// own symbol first. C linkage is needed for the names to match; with a C++ name the library would
// go on using its own function and no failure would be seen.
extern "C" DBusMessage* dbus_message_new(int type)
{
    using New = DBusMessage* (*)(int);
    // RTLD_NEXT looks for the symbol after this object, so it finds libdbus's function; calling
    // dbus_message_new by name would come straight back here without end. The lookup is done once,
    // at the first message.
    static const New real = reinterpret_cast<New>(::dlsym(RTLD_NEXT, "dbus_message_new"));
    // Only messages of the error type are counted, so method calls and ordinary replies are still
    // made while a failure is pending.
    if (type == DBUS_MESSAGE_TYPE_ERROR && g_failingErrorAnswers.load() > 0) {
        --g_failingErrorAnswers;
        // A null message is how libdbus itself reports that memory ran out, so the caller takes
        // the path it would take then.
        return nullptr;
    }
    return real(type);
}

namespace {

// The program's side, recorded.
struct Calls
{
    // One inner list for each openFiles call, so a test can tell one request with two files from
    // two requests with one file each.
    std::vector<std::vector<std::string>> opened;
    std::vector<std::string> placed;
    int reopened = 0;
    int activated = 0;
    // Holds every action asked for, the unknown ones too, since the handler records the name
    // before it judges it.
    std::vector<QString> actions;
};

// Keeps what the Services do to a document instead of doing it. Pastes go to `replaced` and placed
// texts to `placed`, so a test sees which of the two ways a text took; both report success, and
// that true is what the caller gets back as the answer.
class RecordingDocument : public ServiceDocument
{
public:
    std::string selection;
    std::vector<std::string> replaced;
    // The second half of a pair is the `append` flag; the tests expect false, a text placed
    // without asking to append.
    std::vector<std::pair<std::string, bool>> placed;
    std::string SelText() const override { return selection; }
    bool ReplaceSelection(const std::string& text) override
    {
        replaced.push_back(text);
        return true;
    }
    bool placeText(const std::string& text, bool append) override
    {
        placed.emplace_back(text, append);
        return true;
    }
};

// The windows as the Services see them, reduced to one pointer: null `active` means that no window
// is open, for the active and the front document alike. New documents are made on request and kept
// for the test to look at.
class RecordingHost : public ServiceHost
{
public:
    // Not owned: it points at a document on the stack of the running test, or is null.
    RecordingDocument* active = nullptr;
    // Held by pointer, so that the address CreateNewDocument returned stays valid when the vector
    // grows and moves its elements.
    std::vector<std::unique_ptr<RecordingDocument>> created;
    ServiceDocument* ActiveDocument() override { return active; }
    ServiceDocument* FrontDocument() override { return active; }
    ServiceDocument* CreateNewDocument() override
    {
        created.push_back(std::make_unique<RecordingDocument>());
        return created.back().get();
    }
    bool NewDocumentTakes(std::string_view) override { return true; }
    bool IsIconized() const override { return false; }
    void DeIconize() override {}
    void Notify() override {}
};

// Plays both sides in one process. `server` holds the service name and calls `handlers`, which
// record into `calls` or, for the Services, reach `host` through `events`; requests come from a
// second connection or from gdbus. The server's work runs on the test's own thread, so whoever
// waits for an answer must keep events running. A test that changes a handler or the limits drops
// the server and builds and registers a new one.
class DBusEntryPointsTest : public ::testing::Test
{
protected:
    // Runs once for all the tests of the fixture: the filter map and the program's Lifecycle are
    // shared by the process and are not set up anew for each test.
    static void SetUpTestSuite()
    {
        Globals::InitTextFilterMap();
        // A program whose start is over: every request is served.
        Lifecycle::Program().Started();
    }

    void SetUp() override
    {
        // A fatal failure here skips the test's body, but TearDown still runs; `server` is null
        // then and its reset does nothing.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the test needs dbus-run-session";
        // mkdtemp writes the folder's final name over the X's, so the pattern must be an array
        // that can be changed, not a pointer to a literal.
        char pattern[] = "/tmp/sivlo-dbus-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::ofstream(folder / "a.txt") << "a";
        std::ofstream(folder / "b.txt") << "b";
        // The byte E9 alone is not valid UTF-8. The name therefore cannot travel as plain D-Bus
        // text and shows whether file names are kept byte for byte.
        std::ofstream(folder / "caf\xE9.txt") << "latin 1 name";
        // A readable regular file that only refuseFile below turns down, by its ending; nothing
        // about the file itself would stop it.
        std::ofstream(folder / "settings.pref") << "text";
        ::mkfifo((folder / "pipe").c_str(), 0600);

        // Reports the files as opened before it returns, so no request behind an Open is held up.
        // The test of the order replaces this with a handler that keeps `done` for later.
        handlers.openFiles = [this](const std::vector<std::string>& files, std::function<void()> done) {
            calls.opened.push_back(files);
            done();
        };
        // A text is the reason for a refusal; nullopt lets the file through.
        handlers.refuseFile = [](const std::string& path) -> std::optional<std::string> {
            if (path.ends_with(".pref")) return "not a plain text file";
            return std::nullopt;
        };
        handlers.reopen = [this] { ++calls.reopened; };
        handlers.activate = [this] { ++calls.activated; };
        // The return value says whether the action is known at all, `finished` how it ended: an
        // empty text for carried out, any other for why it was refused. For an unknown action
        // `finished` is not called; false alone is the answer.
        handlers.activateAction = [this](const QString& action, DBusEntryPoints::Finished finished) {
            calls.actions.push_back(action);
            const bool known = action == QLatin1String(DBusEntryPoints::kActionNewWindow) ||
                               action == QLatin1String(DBusEntryPoints::kActionCleanClipboard) ||
                               action == QLatin1String(DBusEntryPoints::kActionCollectSelection);
            // The action is accepted but its end is put off: the test calls the kept callback when
            // it wants the caller answered.
            if (known && laterActions) {
                later.push_back(std::move(finished));
                return true;
            }
            if (known) finished({});
            return known;
        };
        // Connects the Services in `handlers` to `events`, and so to `host`: that is how a
        // servicePaste or placeText from the bus ends in a RecordingDocument. It comes before the
        // server is made from the same handlers.
        EntryPoints::BindServices(handlers, events);
        server = std::make_unique<DBusEntryPoints>(handlers);
        // The name can have one owner on the bus, so each test needs the server of the one before
        // it to be gone by now.
        ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);
    }
    void TearDown() override
    {
        // Goes first: the handlers refer to this fixture and must not be called once it is being
        // taken down, and the name must be free for the next test.
        server.reset();
        // Qt keeps a named connection until it is told to drop it; without this the next test
        // would go on with the same one, and with whatever was still under way on it.
        QDBusConnection::disconnectFromBus(QStringLiteral("sivlo-test-client"));
        fs::remove_all(folder);
    }

    // Asking again for the same name gives the connection already open, so all the calls of a test
    // leave over one connection and reach the server in the order they were sent. It is not the
    // shared session connection, so its calls travel over the bus as another program's would.
    static QDBusConnection Client()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sivlo-test-client"));
    }

    // The files of an Open are opened once the caller has its answer.
    static void OpenDeferredFiles() { QCoreApplication::processEvents(); }

    // A call from a second connection, answered while this thread waits.
    static QDBusMessage Call(const QString& interface, const QString& method, const QList<QVariant>& args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(DBusEntryPoints::kServiceName),
                                                           QString::fromLatin1(DBusEntryPoints::kObjectPath),
                                                           interface, method);
        call.setArguments(args);
        // BlockWithGui runs an event loop while it waits. A plain blocking call would stop the
        // very thread that has to serve the request, and would end in a timeout.
        return Client().call(call, QDBus::BlockWithGui);
    }
    static QDBusMessage CallSivlo(const QString& method, const QList<QVariant>& args = {})
    {
        return Call(QString::fromLatin1(DBusEntryPoints::kInterface), method, args);
    }
    // The same without waiting for the answer.
    static QDBusPendingCall CallSivloAsync(const QString& method)
    {
        // For tests that need to see a request still unanswered. The answer is noticed only while
        // this thread runs its events.
        return Client().asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(DBusEntryPoints::kServiceName),
                                                                 QString::fromLatin1(DBusEntryPoints::kObjectPath),
                                                                 QString::fromLatin1(DBusEntryPoints::kInterface),
                                                                 method));
    }

    // gdbus, a separate process, with its output; this thread keeps serving.
    static std::pair<int, QString> Gdbus(const QStringList& args)
    {
        QProcess process;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // A program that cannot be started reports errorOccurred and never finished; without this
        // line a missing gdbus would hold the loop until the timer.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // Only against a hang: never reached when the program answers.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        // gdbus writes its error texts to the error channel; merged, they appear in the output
        // that the failure messages of the tests print.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The fixed part ends with "--method", so the first of `args` must be the full method name
        // and the rest its arguments.
        process.start(QStringLiteral("gdbus"),
                      QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                  QString::fromLatin1(DBusEntryPoints::kServiceName), QStringLiteral("--object-path"),
                                  QString::fromLatin1(DBusEntryPoints::kObjectPath), QStringLiteral("--method")} +
                          args);
        // The loop both waits for gdbus and serves its request; waitForFinished would block this
        // thread, and gdbus would never get its answer.
        loop.exec();
        return {process.exitCode(), QString::fromUtf8(process.readAll()).trimmed()};
    }

    fs::path folder;
    DBusEntryPoints::Handlers handlers;
    Calls calls;
    RecordingHost host;
    // Declared after `host`, because members are built in the order of their declaration and this
    // one is built on it.
    AppEvents events{host};
    std::unique_ptr<DBusEntryPoints> server;
    // Actions carried out later, their ends kept until the test ends them.
    bool laterActions = false;
    // Entries stay in place after they have been called, so the first action is later[0], the next
    // later[1], and so on.
    std::vector<DBusEntryPoints::Finished> later;
};

TEST_F(DBusEntryPointsTest, ASecondInstanceFindsTheNameTaken)
{
    // Empty handlers are enough: the fixture's server has the name, so no request ever reaches
    // this second one.
    DBusEntryPoints second(DBusEntryPoints::Handlers{});
    EXPECT_EQ(second.Register(), DBusEntryPoints::Registration::AlreadyRunning);
}

// Each kind of command line is sent to the running server and checked on the side where it
// arrives. SendToRunning returns the exit status of the second start: 0 when the request was
// handed over, 1 when no instance answers, 2 when the command line is refused.
TEST_F(DBusEntryPointsTest, SecondStartHandsOverItsCommandLine)
{
    const std::string a = (folder / "a.txt").string();
    const std::string b = (folder / "b.txt").string();
    std::istringstream noInput;
    std::vector<std::string> errors;

    // Both names go in one request: the check below wants a single openFiles call holding a and b
    // in that order, not two calls.
    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({a, b}, noInput), errors, Client()), 0);
    OpenDeferredFiles();
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.opened[0], (std::vector<std::string>{a, b}));

    // A start without arguments asks the running program to reopen, as an icon clicked a second
    // time would.
    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({}, noInput), errors, Client()), 0);
    EXPECT_EQ(calls.reopened, 1);

    RecordingDocument front;
    // The text goes to the front window, so there has to be one; without it there would be no
    // document to look at.
    host.active = &front;
    std::istringstream input("from input \xFF\n");
    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({"--text", "-"}, input), errors, Client()), 0);
    // The byte FF cannot occur in UTF-8. It arrives as the replacement character U+FFFD, bytes EF
    // BF BD, while the text around it and the line end stay as they were.
    EXPECT_EQ(front.placed, (std::vector<std::pair<std::string, bool>>{{"from input \xEF\xBF\xBD\n", false}}));
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({"--new-window"}, noInput), errors, Client()), 0);
    EXPECT_EQ(calls.actions, std::vector<QString>{QStringLiteral("new-window")});

    // A name that is not valid UTF-8 arrives byte for byte.
    const std::string latin1 = (folder / "caf\xE9.txt").string();
    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({latin1}, noInput), errors, Client()), 0);
    OpenDeferredFiles();
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(calls.opened.size(), 2u);
    EXPECT_EQ(calls.opened[1], std::vector<std::string>{latin1});
    // Takes the list back from two entries to one, so that the size of one after the pipe shows
    // that the refused command line added nothing.
    calls.opened.pop_back();

    // A refused command line is not sent at all.
    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({(folder / "pipe").string()}, noInput), errors, Client()), 2);
    EXPECT_EQ(calls.opened.size(), 1u);

    // A text with a NUL goes whole, as bytes.
    std::istringstream withNul(std::string("ab\0cd\n", 6));
    // The text placed from the first input is still recorded; cleared, the list can be compared as
    // a whole.
    front.placed.clear();
    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({"--text", "-"}, withNul), errors, Client()), 0);
    // The length 6 is given because a string made from the bare literal would end at the NUL, with
    // "ab". The six bytes are a, b, NUL, c, d and the line end.
    EXPECT_EQ(front.placed, (std::vector<std::pair<std::string, bool>>{{std::string("ab\0cd\n", 6), false}}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DBusEntryPointsTest, SendingWithNoInstanceFails)
{
    // Dropping the server gives up the name, so the request finds nobody: status 1 and one message
    // for the user.
    server.reset();
    std::istringstream noInput;
    std::vector<std::string> errors;
    EXPECT_EQ(DBusEntryPoints::SendToRunning(CommandLine::Parse({}, noInput), errors, Client()), 1);
    EXPECT_EQ(errors.size(), 1u);
}

// Each row is one Open call. Whether the caller gets an error and which files were opened are
// checked apart, since one call can do both: of a.txt and /dev/zero the first is opened and the
// answer still names an error.
TEST_F(DBusEntryPointsTest, OpenRefusesWhatIsNotAReadableRegularFile)
{
    const QString a = QUrl::fromLocalFile(QString::fromStdString((folder / "a.txt").string())).toString();
    // Some rows differ by one detail. The host "localhost" means this machine, "elsewhere" does
    // not. "%E9" has to become the single byte E9, not a two-byte UTF-8 letter. "%00" would cut
    // the path down to the existing a.txt if it were taken as a C string, so it is refused.
    // /proc/self/mem counts as a regular file, yet reading its start fails.
    struct Row
    {
        const char* name;
        QStringList uris;
        bool error;
        std::vector<std::vector<std::string>> opened;
    } rows[] = {
        {"fifo", {QUrl::fromLocalFile(QString::fromStdString((folder / "pipe").string())).toString()}, true, {}},
        {"folder", {QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString()}, true, {}},
        {"device", {QStringLiteral("/dev/zero")}, true, {}},
        {"remote", {QStringLiteral("https://example.org/a.txt")}, true, {}},
        {"another_host", {QStringLiteral("file://elsewhere") + QString::fromStdString((folder / "a.txt").string())}, true, {}},
        {"localhost", {QStringLiteral("file://localhost") + QString::fromStdString((folder / "a.txt").string())}, false,
         {{(folder / "a.txt").string()}}},
        {"latin_1_name_by_its_bytes", {QStringLiteral("file://") + QString::fromStdString(folder.string()) + QStringLiteral("/caf%E9.txt")},
         false, {{(folder / "caf\xE9.txt").string()}}},
        {"plain_path", {QString::fromStdString((folder / "a.txt").string())}, false, {{(folder / "a.txt").string()}}},
        {"mixed_opens_the_good_one", {a, QStringLiteral("/dev/zero")}, true, {{(folder / "a.txt").string()}}},
        {"nul_in_the_uri", {a + QStringLiteral("%00zzz")}, true, {}},
        {"a_type_the_program_does_not_open", {QUrl::fromLocalFile(QString::fromStdString((folder / "settings.pref").string())).toString()},
         true, {}},
        {"no_bytes_to_read", {QStringLiteral("file:///proc/self/mem")}, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder belongs to the whole test, so the files of the row before would otherwise
        // count for this one.
        calls.opened.clear();
        const QDBusMessage reply = Call(QString::fromLatin1(DBusEntryPoints::kApplicationInterface),
                                        QStringLiteral("Open"), {row.uris, QVariantMap()});
        // Run for the refused rows too: a file queued by mistake would be opened here and show up
        // in the comparison.
        OpenDeferredFiles();
        EXPECT_EQ(reply.type() == QDBusMessage::ErrorMessage, row.error) << reply.errorMessage().toStdString();
        EXPECT_EQ(calls.opened, row.opened);
    }
}

TEST_F(DBusEntryPointsTest, ApplicationInterface)
{
    const QString app = QString::fromLatin1(DBusEntryPoints::kApplicationInterface);
    // The argument is the platform data, a map that may be empty but cannot be left out.
    EXPECT_EQ(Call(app, QStringLiteral("Activate"), {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(calls.activated, 1);
    const auto [code, out] = Gdbus({QStringLiteral("org.freedesktop.Application.ActivateAction"),
                                    QStringLiteral("collect-selected-text"), QStringLiteral("[]"), QStringLiteral("{}")});
    EXPECT_EQ(code, 0) << out.toStdString();
    const auto [badCode, badOut] = Gdbus({QStringLiteral("org.freedesktop.Application.ActivateAction"),
                                          QStringLiteral("no-such-action"), QStringLiteral("[]"), QStringLiteral("{}")});
    EXPECT_NE(badCode, 0);
    // Sent with the action's name alone. It must fail on its signature, before the handler is
    // asked; "new-window" is an action the handler knows and would have accepted.
    const auto [wrongCode, wrongOut] = Gdbus({QStringLiteral("org.freedesktop.Application.ActivateAction"),
                                              QStringLiteral("new-window")});
    EXPECT_NE(wrongCode, 0) << "the arguments are (s, av, a{sv})";
    // Two entries for three calls: the unknown action did reach the handler, which records before
    // it refuses, and the call with missing arguments did not.
    EXPECT_EQ(calls.actions, (std::vector<QString>{QStringLiteral("collect-selected-text"), QStringLiteral("no-such-action")}));
}

// An action whose outcome comes later (Clean Clipboard Text waits for
// another program's text): its caller is answered only once it has been
// carried out, or refused with why, and the requests after it wait as long.
TEST_F(DBusEntryPointsTest, AnActionIsAnsweredOnceCarriedOutOrRefused)
{
    laterActions = true;
    const QString app = QString::fromLatin1(DBusEntryPoints::kApplicationInterface);
    const auto call = [&](const QString& action) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(DBusEntryPoints::kServiceName),
                                                              QString::fromLatin1(DBusEntryPoints::kObjectPath), app,
                                                              QStringLiteral("ActivateAction"));
        // Wrapped in a QVariant, the empty list stays one argument of its own, of the type "av"
        // that the interface asks for.
        message.setArguments({action, QVariant::fromValue(QVariantList()), QVariantMap()});
        return QDBusPendingCall(Client().asyncCall(message));
    };
    // Runs this thread's events for up to 30 seconds. The condition is asked once more at the end,
    // so one that came true in the last round still counts.
    const auto settle = [](const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    };
    QDBusPendingCall clean = call(QStringLiteral("clean-clipboard-text"));
    // Waits until the handler holds the action's end; only then is the reopen sent, which is sure
    // to come behind an action already under way.
    ASSERT_TRUE(settle([&] { return later.size() == 1; }));
    QDBusPendingCall reopen = CallSivloAsync(QStringLiteral("reopen"));
    // Neither the action nor the request after it is answered meanwhile.
    const QDeadlineTimer aWhile(1000);
    while (!aWhile.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A full second of events has run by now, so an answer sent too early would have arrived.
    EXPECT_FALSE(clean.isFinished());
    EXPECT_FALSE(reopen.isFinished());
    EXPECT_EQ(calls.reopened, 0);
    // An empty text ends the action as carried out. That one call answers its caller and also sets
    // free the reopen behind it.
    later[0]({});
    ASSERT_TRUE(settle([&] { return clean.isFinished() && reopen.isFinished(); }));
    EXPECT_FALSE(clean.isError()) << clean.error().message().toStdString();
    EXPECT_EQ(calls.reopened, 1);

    QDBusPendingCall refused = call(QStringLiteral("clean-clipboard-text"));
    // Two, not one: the entry of the finished action is still in the list.
    ASSERT_TRUE(settle([&] { return later.size() == 2; }));
    later[1](QStringLiteral("The clipboard's text could not be read."));
    // A second end changes nothing.
    later[1]({});
    ASSERT_TRUE(settle([&] { return refused.isFinished(); }));
    // A refusal reaches the caller as the general D-Bus failure, with the handler's text unchanged
    // as its message.
    EXPECT_EQ(refused.error().name(), QString::fromLatin1(DBUS_ERROR_FAILED));
    EXPECT_EQ(refused.error().message(), QStringLiteral("The clipboard's text could not be read."));

    // An action dropped on its way without an end is refused all the same.
    QDBusPendingCall dropped = call(QStringLiteral("collect-selected-text"));
    ASSERT_TRUE(settle([&] { return later.size() == 3; }));
    // Destroys the kept callback without calling it, which has to count as a refusal; otherwise
    // the caller and every request behind it would wait for good. The list is back at two entries,
    // so the next action is later[2].
    later.pop_back();
    ASSERT_TRUE(settle([&] { return dropped.isFinished(); }));
    EXPECT_EQ(dropped.error().name(), QString::fromLatin1(DBUS_ERROR_FAILED));
    QDBusPendingCall after = CallSivloAsync(QStringLiteral("reopen"));
    ASSERT_TRUE(settle([&] { return after.isFinished(); }));
    // The second reopen was served, so the dropped action no longer holds the queue.
    EXPECT_EQ(calls.reopened, 2);

    // This start's own action ends its request the same way.
    bool ownDone = false;
    CommandLine own;
    own.kind = CommandLine::Kind::Action;
    own.action = "clean-clipboard-text";
    // The same action without the bus: the program hands its own command line to its own server.
    // The function given is called at the action's end, not when the action is accepted.
    server->HandleLocally(own, [&] { ownDone = true; });
    ASSERT_EQ(later.size(), 3u);
    EXPECT_FALSE(ownDone);
    later[2]({});
    EXPECT_TRUE(ownDone);
}

TEST_F(DBusEntryPointsTest, TheActivateTheBusStartedTheProgramForIsItsStart)
{
    server.reset();
    // A bus that starts a program sets this variable for it. It is set only while the server is
    // being made and removed at once, so the servers of later tests do not take themselves for
    // started by the bus.
    qputenv("DBUS_STARTER_BUS_TYPE", "session");
    server = std::make_unique<DBusEntryPoints>(handlers);
    qunsetenv("DBUS_STARTER_BUS_TYPE");
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);
    const QString app = QString::fromLatin1(DBusEntryPoints::kApplicationInterface);
    // An introspection first does not count; the first call to the program does.
    EXPECT_EQ(Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")).type(),
              QDBusMessage::ReplyMessage);
    // Answered like any other call, but not passed on to the handler: the start itself already did
    // what it asks for. The second Activate below is a real one and counts.
    EXPECT_EQ(Call(app, QStringLiteral("Activate"), {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(calls.activated, 0);
    EXPECT_EQ(Call(app, QStringLiteral("Activate"), {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(calls.activated, 1);
}

// The Services from another process, as a script would call them.
TEST_F(DBusEntryPointsTest, ServicesFromGdbus)
{
    // `window` decides whether a document is active for the row. Without one a copy is an error,
    // as there is no text to give, while a paste is answered properly with false. The expected
    // output is in gdbus's own notation, where a single result stands in brackets with a comma
    // after it.
    struct Row
    {
        const char* name;
        QStringList args;
        bool window;
        int code;
        QString out;
    } rows[] = {
        {"clean", {QStringLiteral("com.korvia.Sivlo.cleanSelectionService"), QStringLiteral("a  b")}, false, 0, QStringLiteral("('a b',)")},
        {"types", {QStringLiteral("com.korvia.Sivlo.serviceGetTypes")}, false, 0, QStringLiteral("(['text/plain;charset=utf-8'],)")},
        {"copy_without_window", {QStringLiteral("com.korvia.Sivlo.serviceCopy")}, false, 1, QString()},
        {"copy", {QStringLiteral("com.korvia.Sivlo.serviceCopy")}, true, 0, QStringLiteral("('selected',)")},
        {"paste_without_window", {QStringLiteral("com.korvia.Sivlo.servicePaste"), QStringLiteral("x")}, false, 0, QStringLiteral("(false,)")},
        {"paste", {QStringLiteral("com.korvia.Sivlo.servicePaste"), QStringLiteral("pasted")}, true, 0, QStringLiteral("(true,)")},
        {"place_text", {QStringLiteral("com.korvia.Sivlo.placeText"), QStringLiteral("placed")}, true, 0, QStringLiteral("(true,)")},
        {"new_window", {QStringLiteral("com.korvia.Sivlo.newWindowWithSelectionService"), QStringLiteral("new")}, false, 0, QStringLiteral("(true,)")},
        {"reopen", {QStringLiteral("com.korvia.Sivlo.reopen")}, false, 0, QStringLiteral("()")},
        {"wrong_arguments", {QStringLiteral("com.korvia.Sivlo.placeText"), QStringLiteral("1"), QStringLiteral("2")}, false, 1, QString()},
        {"unknown_method", {QStringLiteral("com.korvia.Sivlo.format"), QStringLiteral("x")}, false, 1, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingDocument document;
        document.selection = "selected";
        host.active = row.window ? &document : nullptr;
        const auto [code, out] = Gdbus(row.args);
        // Any failure of gdbus counts as 1, so the rows do not depend on its exact exit codes.
        // Output is compared for successful rows only.
        EXPECT_EQ(code == 0 ? 0 : 1, row.code) << out.toStdString();
        if (row.code == 0) {
            EXPECT_EQ(out, row.out);
        }
    }
    // The totals over the table: one row asked for a reopen and one for a new window. The paste
    // without a window must not have made a document of its own, or there would be two.
    EXPECT_EQ(calls.reopened, 1);
    ASSERT_EQ(host.created.size(), 1u);
    EXPECT_EQ(host.created[0]->placed, (std::vector<std::pair<std::string, bool>>{{"new", false}}));
}

// The pasted text has a CR LF line end and a character outside the basic plane, two units in a
// QString and four bytes in UTF-8. Both have to arrive unchanged.
TEST_F(DBusEntryPointsTest, ServicesSeeTheTextsExactly)
{
    RecordingDocument document;
    host.active = &document;
    const QString text = QStringLiteral("line one\r\nline two \U0001F600");
    const QDBusMessage reply = CallSivlo(QStringLiteral("servicePaste"), {text});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(document.replaced, std::vector<std::string>{text.toStdString()});
    const QDBusMessage cleaned = CallSivlo(QStringLiteral("cleanSelectionService"), {QStringLiteral("> one  two\r\n\r\n> three")});
    ASSERT_EQ(cleaned.type(), QDBusMessage::ReplyMessage);
    // Cleaning takes off the quote marks and makes the two spaces one, but keeps the CR LF pairs
    // and the empty line between the paragraphs.
    EXPECT_EQ(cleaned.arguments().at(0).toString(), QStringLiteral("one two\r\n\r\nthree"));
    // A D-Bus string ends at a NUL: a selection holding one is refused, not cut.
    document.selection = std::string("a\0b", 3);
    const QDBusMessage copied = CallSivlo(QStringLiteral("serviceCopy"));
    EXPECT_EQ(copied.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(copied.errorMessage().contains(QStringLiteral("NUL"))) << copied.errorMessage().toStdString();
}

// Runs this thread's events (the server's among them) until `done` holds;
// False when it did not within a minute.
template <class F>
bool ServeUntil(F done)
{
    // Handlers use this too, from within a request being served: the first request stays
    // unanswered while its inner loop lets more of them arrive.
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Returns as soon as nothing is pending, so the loop asks `done` again and again and does
        // not sleep until an event comes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Only builds the message; the caller chooses whether to wait and for how long.
QDBusMessage SivloCall(const char* method, const QVariant& argument = QVariant())
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(DBusEntryPoints::kServiceName),
                                                       QString::fromLatin1(DBusEntryPoints::kObjectPath),
                                                       QString::fromLatin1(DBusEntryPoints::kInterface),
                                                       QString::fromLatin1(method));
    // The default argument is an invalid QVariant and means a call without arguments. An empty
    // text is valid and is sent as one.
    if (argument.isValid()) call << argument;
    return call;
}

// A call above the limit is refused by its size alone, whatever it carries.
TEST_F(DBusEntryPointsTest, ACallOverTheLimitIsRefusedByItsSize)
{
    // The limits are given when the server is made, so the fixture's server has to go first and
    // free the name.
    server.reset();
    DBusEntryPoints::Limits limits;
    limits.maxCallBytes = 1 << 20;
    server = std::make_unique<DBusEntryPoints>(handlers, limits);
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);
    RecordingDocument document;
    host.active = &document;
    // One character past the limit of 1048576. The letter x takes one byte in UTF-8 as well as in
    // Latin 1, so characters and bytes are the same number here.
    const QString over((1 << 20) + 1, QLatin1Char('x'));
    const QString a = QUrl::fromLocalFile(QString::fromStdString((folder / "a.txt").string())).toString();
    // A null `error` stands for an ordinary reply. The text of exactly 1048576 bytes is taken
    // although the whole message is a little longer. The unknown method is refused for its size
    // and not for its name, so the size is looked at first.
    struct Row
    {
        const char* name;
        QDBusMessage call;
        const char* error;
    } rows[] = {
        {"text", SivloCall("placeText", over), "org.freedesktop.DBus.Error.LimitsExceeded"},
        {"bytes", SivloCall("placeTextBytes", over.toLatin1()), "org.freedesktop.DBus.Error.LimitsExceeded"},
        {"text_at_the_limit", SivloCall("placeText", over.left(1 << 20)), nullptr},
        {"an_unknown_method", SivloCall("format", over), "org.freedesktop.DBus.Error.LimitsExceeded"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QDBusMessage reply = Client().call(row.call, QDBus::BlockWithGui);
        if (row.error)
            EXPECT_EQ(reply.errorName(), QString::fromLatin1(row.error));
        else
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    QStringList uris;
    // No single name is large, but 1100 of them with more than 1000 characters each make over
    // 1100000 bytes, above the limit of 1048576. The sum has to count, not the longest item.
    for (int n = 0; n < 1100; ++n) uris << a + QStringLiteral("?") + QString(1000, QLatin1Char('q'));
    const QDBusMessage open = Call(QString::fromLatin1(DBusEntryPoints::kApplicationInterface), QStringLiteral("Open"),
                                   {uris, QVariantMap()});
    OpenDeferredFiles();
    EXPECT_EQ(open.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    EXPECT_TRUE(calls.opened.empty());
    // Only the text at the limit reached the document; none of the refused calls did.
    EXPECT_EQ(document.placed.size(), 1u);
}

// While the call being served waits (an event loop of its own), the calls
// after it are held as they came; a large one that would take the held
// bytes past the bound is answered at once, and every call within it is
// served after, in order.
TEST_F(DBusEntryPointsTest, LargeCallsHeldAtOnceAreBounded)
{
    server.reset();
    DBusEntryPoints::Limits limits;
    // The bound is 3145728 bytes and each large text has 1310720. Two make 2621440 and fit, a
    // third would make 3932160 and is refused. The one letter after it still fits, because a
    // refused call takes up no room.
    limits.maxHeldBytes = 3 << 20;
    const int large = (5 << 20) / 4;
    std::vector<std::string> placed;
    std::vector<QDBusPendingCall> sent;
    bool refusedInTime = false;
    // The first text is the call being served: it sends the four others and stays in its own event
    // loop until the third is answered. Those held are served later by the same handler and return
    // at once, so nothing is sent twice.
    handlers.placeText = [&](const std::string& text) {
        // Five characters are enough to tell the texts apart, and keep megabytes out of a failure
        // message.
        placed.push_back(text.substr(0, 5));
        if (placed.size() > 1) return true;
        for (const QString& text : {QString(large, QLatin1Char('a')), QString(large, QLatin1Char('b')),
                                    QString(large, QLatin1Char('c')), QStringLiteral("d")})
            sent.push_back(Client().asyncCall(SivloCall("placeText", text)));
        // Must come true while the first call is still unanswered; a refusal that only came after
        // it would mean that the large call had been waiting too.
        refusedInTime = ServeUntil([&] { return sent[2].isFinished(); });
        return true;
    };
    server = std::make_unique<DBusEntryPoints>(handlers, limits);
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);

    const QDBusMessage first = CallSivlo(QStringLiteral("placeText"), {QStringLiteral("first")});
    EXPECT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    EXPECT_TRUE(refusedInTime) << "the call past the bound waits";
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_TRUE(ServeUntil([&] {
        return std::all_of(sent.begin(), sent.end(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    }));
    // In the order of sending: null for a call that was held and then served, a name for the one
    // refused.
    const char* expected[] = {nullptr, nullptr, "org.freedesktop.DBus.Error.LimitsExceeded", nullptr};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const QDBusMessage reply = sent[n].reply();
        if (expected[n])
            EXPECT_EQ(reply.errorName(), QString::fromLatin1(expected[n]));
        else
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // The refused text is missing and the others kept their order, so "d" did not overtake the
    // large ones before it.
    EXPECT_EQ(placed, (std::vector<std::string>{"first", "aaaaa", "bbbbb", "d"}));
}

// A call whose handler fails is answered with an error, also when the calls
// of others were answered while it ran (an event loop of its own).
TEST_F(DBusEntryPointsTest, AFailedCallIsAnsweredWhateverWasAnsweredWhileItRan)
{
    server.reset();
    DBusEntryPoints::Limits limits;
    limits.maxCallBytes = 1 << 10;
    std::vector<QDBusPendingCall> refused;
    bool refusedInTime = false;
    // The order matters: another caller's oversized text, 2048 characters against a limit of 1024
    // bytes, is answered while this handler runs, and only then does it throw. The server must
    // still know that the reopen itself has had no answer.
    handlers.reopen = [&] {
        refused.push_back(Client().asyncCall(SivloCall("placeText", QString(2 << 10, QLatin1Char('x')))));
        refusedInTime = ServeUntil([&] { return refused[0].isFinished(); });
        throw std::invalid_argument("the handler fails");
    };
    server = std::make_unique<DBusEntryPoints>(handlers, limits);
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);

    const QDBusMessage reopen = QDBusMessage::createMethodCall(
        QString::fromLatin1(DBusEntryPoints::kServiceName), QString::fromLatin1(DBusEntryPoints::kObjectPath),
        QString::fromLatin1(DBusEntryPoints::kInterface), QStringLiteral("reopen"));
    // Five seconds instead of the longer default: an answer that got lost shows up soon, and under
    // another error name than the one expected.
    const QDBusMessage reply = Client().call(reopen, QDBus::BlockWithGui, 5000);
    EXPECT_TRUE(refusedInTime);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reply().errorName().toStdString(), "org.freedesktop.DBus.Error.LimitsExceeded");
    // The two callers get different errors, so neither was given the answer meant for the other.
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.Failed");
}

} // namespace

namespace {
TEST_F(DBusEntryPointsTest, IntrospectionNamesBothInterfaces)
{
    const QDBusMessage reply = Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments().at(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.freedesktop.Application\">"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"com.korvia.Sivlo\">")));
}
} // namespace

// What the gate bounds: answers, items, held calls; and serving goes on
// whatever a call throws.
namespace {

// The application interface's Open with its two arguments, the list of names and an empty map of
// platform data. Unlike Call it does not send, so the tests can wait for the answer or leave it
// open.
QDBusMessage OpenCall(const QStringList& uris)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(DBusEntryPoints::kServiceName),
                                                       QString::fromLatin1(DBusEntryPoints::kObjectPath),
                                                       QString::fromLatin1(DBusEntryPoints::kApplicationInterface),
                                                       QStringLiteral("Open"));
    call << uris << QVariantMap();
    return call;
}

bool NameHasOwner()
{
    // Asks the bus itself and not the program, so the answer tells whether the program is still
    // connected, even if it were too busy to reply. A failed call counts as no owner.
    const QDBusMessage reply = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sivlo-test-client"))
                                   .call(QDBusMessage::createMethodCall(
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
                                         << QString::fromLatin1(DBusEntryPoints::kServiceName),
                                         QDBus::BlockWithGui);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// An answer the bus cannot carry (a message above its 128 MiB) would make
// the bus drop the program: it is refused instead, and the program stays.
TEST_F(DBusEntryPointsTest, AnAnswerLargerThanTheBusTakesIsRefused)
{
    RecordingDocument document;
    // 129 MiB are 135266304 bytes, above the 134217728 that one D-Bus message may have, so the
    // text alone is already too much.
    document.selection.assign((129u << 20), 'x');
    host.active = &document;
    // The selection is copied a few times on its way: that takes a loaded
    // machine a while.
    const QDBusMessage copied = Client().call(SivloCall("serviceCopy"), QDBus::BlockWithGui, 300000);
    EXPECT_EQ(copied.errorName().toStdString(), "org.freedesktop.DBus.Error.LimitsExceeded")
        << copied.errorMessage().toStdString();
    // clear alone would keep the memory; shrink_to_fit asks for it to be given back before the
    // test goes on.
    document.selection.clear();
    document.selection.shrink_to_fit();
    EXPECT_TRUE(NameHasOwner());
    // Being on the bus is not enough: the program must also still answer the next request.
    const QDBusMessage types = CallSivlo(QStringLiteral("serviceGetTypes"));
    EXPECT_EQ(types.type(), QDBusMessage::ReplyMessage) << types.errorMessage().toStdString();
}

// The refusal of an Open names the first few files and counts the rest.
TEST_F(DBusEntryPointsTest, AnOpenRefusalIsBounded)
{
    QStringList uris;
    for (int n = 0; n < 1000; ++n) uris << QStringLiteral("https://example.org/%1.txt").arg(n);
    const QDBusMessage reply = Client().call(OpenCall(uris), QDBus::BlockWithGui);
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("https://example.org/0.txt")));
    // 995 counted of 1000 leaves five that are named. All thousand, with at least 25 characters
    // each, would need more than 25000 characters; the bound below is 2000.
    EXPECT_TRUE(reply.errorMessage().contains(QStringLiteral("and 995 more"))) << reply.errorMessage().left(300).toStdString();
    EXPECT_LT(reply.errorMessage().size(), 2000);
}

// An Open of very many short names is refused by their count, before any is
// decoded: each name counts, and so do the list and the platform data.
TEST_F(DBusEntryPointsTest, ACallOfTooManyItemsIsRefused)
{
    // Read from the default limits the fixture's server uses, so the rows follow a changed limit
    // by themselves.
    const int limit = static_cast<int>(DBusEntryPoints::Limits{}.maxCallItems);
    // With limit - 2 names, the list and the platform data bring the count to the limit exactly:
    // the call passes, and is refused only because "a" is no file to open. One name more makes
    // limit + 1. Both are errors, so the error's name tells which check refused the call.
    struct Row
    {
        const char* name;
        int names;
        const char* error;
    } rows[] = {
        {"at_the_limit", limit - 2, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"one_past_the_limit", limit - 1, "org.freedesktop.DBus.Error.LimitsExceeded"},
        {"seventy_thousand", 70000, "org.freedesktop.DBus.Error.LimitsExceeded"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QDBusMessage reply = Client().call(OpenCall(QStringList(row.names, QStringLiteral("a"))), QDBus::BlockWithGui);
        EXPECT_EQ(reply.errorName().toStdString(), row.error) << reply.errorMessage().left(300).toStdString();
        EXPECT_LT(reply.errorMessage().size(), 1000);
    }
    OpenDeferredFiles();
    EXPECT_TRUE(calls.opened.empty());
}

// While a call is served (an event loop of its own), the calls after it are
// held: every one counts its bytes, the small ones too.
TEST_F(DBusEntryPointsTest, HeldCallsCountTheirBytesWhateverTheirSize)
{
    server.reset();
    DBusEntryPoints::Limits limits;
    // Five texts of 1048575 bytes meet a bound of 3145728. Three texts alone would make 3145725
    // and just fit, yet the third must be refused: a held call counts for more than its text. Two
    // are held, three refused, and the small last one fits into what is left.
    limits.maxHeldBytes = 3 << 20;
    std::vector<std::string> placed;
    std::vector<QDBusPendingCall> sent;
    bool refusedInTime = false;
    handlers.placeText = [&](const std::string& text) {
        placed.push_back(text.substr(0, 5));
        if (placed.size() > 1) return true;
        for (char letter : {'a', 'b', 'c', 'd', 'e'})
            sent.push_back(Client().asyncCall(SivloCall("placeText", QString((1 << 20) - 1, QLatin1Char(letter)))));
        sent.push_back(Client().asyncCall(SivloCall("placeText", QStringLiteral("f"))));
        // The last of the large ones. Its refusal while the first call is still being served shows
        // that the calls past the bound do not wait.
        refusedInTime = ServeUntil([&] { return sent[4].isFinished(); });
        return true;
    };
    server = std::make_unique<DBusEntryPoints>(handlers, limits);
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);

    EXPECT_EQ(CallSivlo(QStringLiteral("placeText"), {QStringLiteral("first")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(refusedInTime) << "the calls past the bound wait";
    ASSERT_TRUE(ServeUntil([&] {
        return std::all_of(sent.begin(), sent.end(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    }));
    std::vector<std::string> errors;
    for (const QDBusPendingCall& call : sent) errors.push_back(call.reply().errorName().toStdString());
    const std::string busy = "org.freedesktop.DBus.Error.LimitsExceeded";
    // An empty name stands for an ordinary reply; the list follows the order of sending.
    EXPECT_EQ(errors, (std::vector<std::string>{"", "", busy, busy, busy, ""}));
    EXPECT_EQ(placed, (std::vector<std::string>{"first", "aaaaa", "bbbbb", "f"}));
}

// However small, no more than so many calls are held at once.
TEST_F(DBusEntryPointsTest, HeldCallsAreBoundedInNumber)
{
    server.reset();
    int placed = 0;
    std::vector<QDBusPendingCall> sent;
    bool refusedInTime = false;
    // The first call sends 1100 small ones and waits for the last of them, which is past the bound
    // when the first 1024 are held. The held ones find the count above one and return at once.
    handlers.placeText = [&](const std::string&) {
        if (++placed > 1) return true;
        for (int n = 0; n < 1100; ++n)
            sent.push_back(Client().asyncCall(SivloCall("placeText", QStringLiteral("x"))));
        refusedInTime = ServeUntil([&] { return sent.back().isFinished(); });
        return true;
    };
    server = std::make_unique<DBusEntryPoints>(handlers);
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);

    EXPECT_EQ(CallSivlo(QStringLiteral("placeText"), {QStringLiteral("first")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(refusedInTime) << "the calls past the bound wait";
    ASSERT_TRUE(ServeUntil([&] {
        return std::all_of(sent.begin(), sent.end(), [](const QDBusPendingCall& call) { return call.isFinished(); });
    }));
    const auto refused = std::count_if(sent.begin(), sent.end(), [](const QDBusPendingCall& call) {
        return call.reply().errorName() == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded");
    });
    // 1100 sent and 1024 held leave 76 refused. The handler then ran 1025 times: for the call that
    // sent them and for each one held.
    EXPECT_EQ(refused, 1100 - 1024);
    EXPECT_EQ(placed, 1 + 1024);
}

// A call whose handler fails, and whose fallback answer cannot be made
// either (memory ran out): the error is reported, and the calls after it are
// served.
TEST_F(DBusEntryPointsTest, CallsAreServedAfterTheFallbackAnswerFailed)
{
    ScopedErrorHooks errors;
    // The failure is armed inside the handler, right before the throw, so that it strikes the
    // error answer to this very call and no error message made earlier.
    handlers.reopen = [] {
        g_failingErrorAnswers = 1;
        throw std::invalid_argument("the handler fails");
    };
    server.reset();
    server = std::make_unique<DBusEntryPoints>(handlers);
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);

    // Its answer is not waited for, as making it is what fails. The next call goes over the same
    // connection and so comes behind it.
    QDBusPendingCall failing = Client().asyncCall(QDBusMessage::createMethodCall(
        QString::fromLatin1(DBusEntryPoints::kServiceName), QString::fromLatin1(DBusEntryPoints::kObjectPath),
        QString::fromLatin1(DBusEntryPoints::kInterface), QStringLiteral("reopen")));
    const QDBusMessage after = CallSivlo(QStringLiteral("serviceGetTypes"));
    EXPECT_EQ(after.type(), QDBusMessage::ReplyMessage) << after.errorMessage().toStdString();
    ASSERT_EQ(errors.shown.size(), 1u);
    // The one report is about the answer that could not be made, not the handler's own "the
    // handler fails".
    EXPECT_EQ(errors.shown[0].message, "Out of memory");
    // Shows that the replaced allocation was reached; otherwise the test would pass without having
    // had its failure.
    EXPECT_EQ(g_failingErrorAnswers.load(), 0);
}

// A call that runs out of memory on its way (the text decoded, "Fix all"
// run on it) is refused as such, with no error report; the program goes on
// serving. The handler throws as memory running out throws, both bare and as
// the guard names it.
TEST_F(DBusEntryPointsTest, ACallThatRunsOutOfMemoryIsRefusedAndServingGoesOn)
{
    ScopedErrorHooks errors;
    struct Row
    {
        const char* name;
        // Takes the place of the handler that cleans a text, so the failure comes from inside a
        // Service being served.
        std::function<std::optional<std::string>(const std::string&)> clean;
    } rows[] = {
        {"bad_alloc", [](const std::string&) -> std::optional<std::string> { throw std::bad_alloc(); }},
        {"named_by_the_guard",
         [](const std::string&) -> std::optional<std::string> {
             // The inner function throws and the guard passes the failure on in its own form. The
             // caller has to get the same NoMemory answer as for the bare exception.
             return Guarded("AppEvents.ServicePerform", []() -> std::optional<std::string> { throw std::bad_alloc(); },
                            std::nullopt);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        handlers.cleanText = row.clean;
        server.reset();
        server = std::make_unique<DBusEntryPoints>(handlers);
        ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);
        const QDBusMessage refused = CallSivlo(QStringLiteral("cleanSelectionService"), {QStringLiteral("a  b")});
        EXPECT_EQ(refused.errorName().toStdString(), "org.freedesktop.DBus.Error.NoMemory");
        EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("not enough memory")))
            << refused.errorMessage().toStdString();
        const QDBusMessage after = CallSivlo(QStringLiteral("serviceGetTypes"));
        EXPECT_EQ(after.type(), QDBusMessage::ReplyMessage) << after.errorMessage().toStdString();
    }
    // Checked after both rows: unlike a failed answer, a request refused for lack of memory tells
    // its caller and is not shown as an error of the program.
    EXPECT_TRUE(errors.shown.empty());
}

// Requests are carried out in the order they came, whatever their caller:
// an Open's files, then a text, then a Service that only computes its
// answer. While the program starts (or a quit asks) the requests that
// reach the windows wait, and so does everything behind them; a request
// that only computes is answered meanwhile when nothing waits before it.
TEST_F(DBusEntryPointsTest, RequestsAreCarriedOutInTheOrderTheyCame)
{
    std::vector<std::string> done;
    // The end of the Open, kept so that the test decides when its files count as opened.
    std::function<void()> openDone;
    handlers.openFiles = [&](const std::vector<std::string>& files, std::function<void()> finished) {
        done.push_back("open " + fs::path(files.at(0)).filename().string());
        // Carried out a turn later, as the files open one a turn.
        openDone = std::move(finished);
    };
    handlers.placeText = [&](const std::string& text) {
        done.push_back("place " + text);
        return true;
    };
    server.reset();
    server = std::make_unique<DBusEntryPoints>(handlers);
    ASSERT_EQ(server->Register(), DBusEntryPoints::Registration::Registered);

    const QString a = QUrl::fromLocalFile(QString::fromStdString((folder / "a.txt").string())).toString();
    QDBusPendingCall opened = Client().asyncCall(OpenCall({a}));
    QDBusPendingCall placed = Client().asyncCall(SivloCall("placeText", QStringLiteral("P")));
    // Waits for two things: the caller has its answer, and the files have been handed to the
    // handler. The answer comes first, so it alone would not show that the opening has begun.
    ASSERT_TRUE(ServeUntil([&] { return opened.isFinished() && static_cast<bool>(openDone); }));
    // The Open answered, its files still opening: the text waits for them.
    QCoreApplication::processEvents();
    EXPECT_EQ(done, (std::vector<std::string>{"open a.txt"}));
    // The Open is answered but not finished, and it is the finish that lets the next request go.
    EXPECT_FALSE(placed.isFinished());
    // The variable is emptied before the function runs, so it runs only once, and an Open started
    // from within could store its own end without overwriting the one being called.
    std::exchange(openDone, {})();
    ASSERT_TRUE(ServeUntil([&] { return placed.isFinished(); }));
    EXPECT_EQ(done, (std::vector<std::string>{"open a.txt", "place P"}));

    // While a quit asks the user (as while the program starts): the text
    // waits, the Service with nothing before it is served.
    Lifecycle& life = Lifecycle::Program();
    // The Lifecycle is shared by the process, so this quit has to be abandoned further down, or
    // the requests of later tests would be held as well.
    ASSERT_TRUE(life.BeginQuit());
    // A blocking call is possible here only because nothing waits before it: behind a held text it
    // would not return until it timed out.
    const QDBusMessage cleaned = Client().call(SivloCall("cleanSelectionService", QStringLiteral("a  b")),
                                               QDBus::BlockWithGui);
    EXPECT_EQ(cleaned.type(), QDBusMessage::ReplyMessage) << cleaned.errorMessage().toStdString();
    QDBusPendingCall held = Client().asyncCall(SivloCall("placeText", QStringLiteral("held")));
    // Behind the text, a Service waits too.
    QDBusPendingCall behind = Client().asyncCall(SivloCall("serviceGetTypes"));
    // Both requests must have arrived before the test claims that they wait; otherwise they would
    // look unfinished merely because they were still on their way.
    ASSERT_TRUE(ServeUntil([&] { return server->inbox().Waiting() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(held.isFinished());
    EXPECT_FALSE(behind.isFinished());
    // With the quit given up, the text goes first and the Service behind it follows, without
    // either being sent again.
    life.AbandonQuit();
    ASSERT_TRUE(ServeUntil([&] { return held.isFinished() && behind.isFinished(); }));
    EXPECT_EQ(done.back(), "place held");
    EXPECT_EQ(behind.reply().type(), QDBusMessage::ReplyMessage);
}

} // namespace
