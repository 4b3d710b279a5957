#pragma once

#include "platform/BusConnection.h"
#include "platform/core/CommandLine.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>


// The ways into the running program from outside, over the user's session
// bus. The program owns the name "com.korvia.Sivlo" and serves, at
// "/com/korvia/Sivlo":
//
// - org.freedesktop.Application (Activate, Open, ActivateAction), so that the
//   desktop file can be D-Bus activatable and its actions reach the program;
// - com.korvia.Sivlo: cleanSelectionService(s) -> s,
//   newWindowWithSelectionService(s) -> b, placeText(s) -> b,
//   placeTextBytes(ay) -> b, reopen(), serviceCopy() -> s,
//   servicePaste(s) -> b, serviceGetTypes() -> as.
//
// The calls come on a connection of the program's own (BusConnection), which
// sees each call before anything of it is decoded: a call that carries more
// than kMaxTextBytes is refused by its size alone, and so is a large call
// (kLargeCallBytes or more) while large calls of kMaxWaitingBytes in all
// wait to be served; every other call is served, one at a time, in order.
// Only callers running as the same user are served: the bus is asked once
// per caller, without waiting, and the caller's calls wait for the answer.
// A caller that has left by then cannot be asked about: on the user's own
// bus (the bus's end of the socket runs as this user, and such a bus admits
// only its user) its calls are served all the same; on any other bus they
// are refused.
// A D-Bus string cannot hold a NUL character: placeTextBytes carries a text
// that has one (as UTF-8 bytes), and a text that would lose one on its way
// out is refused. Paths must be readable regular files the program opens; a
// refused path or request is answered with a D-Bus error and changes nothing.
// The work itself is done by the handlers the application binds; an unbound
// handler answers with an error.
//
// A second start of the program finds the name taken and hands its command
// line to the running instance (SendToRunning), then exits.
class DBusEntryPoints : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "com.korvia.Sivlo";
    static constexpr const char* kObjectPath = "/com/korvia/Sivlo";
    static constexpr const char* kInterface = "com.korvia.Sivlo";
    static constexpr const char* kApplicationInterface = "org.freedesktop.Application";
    // The desktop file's actions, as ActivateAction names them.
    static constexpr const char* kActionNewWindow = "new-window";
    static constexpr const char* kActionCleanClipboard = "clean-clipboard-text";
    static constexpr const char* kActionCollectSelection = "collect-selected-text";
    // The largest text a call carries, in bytes of UTF-8 (64 MiB, also the
    // bus's own limit on a byte array). The bus carries a text of tens of MB
    // slowly (tens of seconds); a larger text is better opened as a file.
    static constexpr std::size_t kMaxTextBytes = std::size_t(64) << 20;
    // A call of this many bytes or more counts as large.
    static constexpr std::size_t kLargeCallBytes = std::size_t(1) << 20;
    // The bytes of large calls held at once, received and not yet served
    // (two of the largest); each is held as it came, undecoded.
    static constexpr std::size_t kMaxWaitingBytes = 2 * kMaxTextBytes;

    struct Limits
    {
        std::size_t maxCallBytes = kMaxTextBytes;
        std::size_t largeCallBytes = kLargeCallBytes;
        std::size_t maxWaitingBytes = kMaxWaitingBytes;
    };

    struct Handlers
    {
        // Each file (a readable regular file) in a new document window. Run
        // once the caller has its answer, so that a question or an alert
        // about a file never keeps the caller waiting.
        std::function<void(const std::vector<std::string>& paths)> openFiles;
        // Why the program does not open a readable regular file (a file of
        // another type); nullopt when it does. Unbound: every such file opens.
        std::function<std::optional<std::string>(const std::string& path)> refuseFile;
        // The text-carrying event; False when no window took the text.
        std::function<bool(const std::string& text)> placeText;
        std::function<bool(const std::string& text)> newWindowWithText;
        // "Fix all" on the text; nullopt when it failed.
        std::function<std::optional<std::string>(const std::string& text)> cleanText;
        std::function<void()> reopen;
        // Activate, except the one that started the program through the bus
        // (the launcher's start is the program's own opening, not a reopen).
        std::function<void()> activate;
        // One of the kAction names; False for a name the program does not know.
        std::function<bool(const QString& action)> activateAction;
        // The active window's selection; nullopt when no window is open.
        std::function<std::optional<std::string>()> serviceCopy;
        std::function<bool(const std::string& text)> servicePaste;
        std::function<std::vector<std::string>()> serviceGetTypes;
    };

    enum class Registration
    {
        Registered,     // this process is the program's one instance
        AlreadyRunning, // another instance owns the name: hand it the command line
        NoBus,          // no session bus: run on without the entry points
    };

    // `lookUp` is the connection on which the bus is asked who a caller is
    // (another than the one the calls come on, so that the answer never
    // waits behind large calls). `limits` are lowered by tests only.
    explicit DBusEntryPoints(Handlers handlers, QDBusConnection lookUp = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    DBusEntryPoints(Handlers handlers, QDBusConnection lookUp, Limits limits, QObject* parent = nullptr);
    ~DBusEntryPoints() override;

    // Connects, then asks for the name (not queued, not replaceable); the
    // calls are served from then on.
    Registration Register();

    // Carries out a command line in this process, as the running instance does
    // for one handed over: the first instance's own arguments.
    void HandleLocally(const CommandLine& request);

    // Hands `request` to the instance that owns the name. Returns the exit
    // status for the process: 0 when the instance took it. Reasons go to
    // `errors` (one line each). Local events are processed while waiting, so
    // that an instance in this same process can answer.
    static int SendToRunning(const CommandLine& request, std::vector<std::string>& errors,
                             QDBusConnection bus = QDBusConnection::sessionBus());

    static QString Introspection();

private:
    // Enough of a call to answer it once the call itself is gone.
    struct Caller
    {
        std::string sender;
        std::uint32_t serial = 0;
        bool wantsReply = true;
        // Set by every answer to this call, so that one whose handler failed
        // still gets one. The call's own: while a handler runs an event loop
        // of its own, the calls of others are answered too.
        mutable bool answered = false;
    };
    // A call held as it came, and the bytes it counts among the large calls
    // held (0 for a small one).
    struct Call
    {
        BusMessage message;
        std::size_t heldBytes = 0;
    };

    // Each method call as it comes, undecoded: measured, then refused, queued
    // or held until the bus says who sent it.
    bool Receive(DBusMessage* message);
    // Asks the bus which user runs `sender`; its waiting calls are served or
    // refused when the answer comes.
    void LookUpCaller(const std::string& sender);
    void CallerKnown(const std::string& sender, bool serve, const QString& refusal);
    void Queue(Call call);
    void ServeQueued();
    void Serve(Call call);
    // Each lets the call as it came go once its arguments are read.
    bool handleApplication(const Caller& caller, BusMessage& message, bool startingCall);
    bool handleSivlo(const Caller& caller, BusMessage& message);
    static Caller CallerOf(DBusMessage* call);
    // An answer (a method return or an error) to `caller`, to be filled.
    static BusMessage NewAnswer(const Caller& caller, int type);
    void Reply(const Caller& caller, const BusMessage& reply);
    void ReplyError(const Caller& caller, const char* name, const QString& text);
    void ReplyText(const Caller& caller, const std::string& text);

    Handlers handlers_;
    QDBusConnection lookUp_;
    Limits limits_;
    std::unique_ptr<BusConnection> connection_;
    // The bus's end of the connection runs as this user.
    bool ownBus_ = false;
    // The bus started this process for a call (the launcher of a desktop
    // that activates programs on the bus calls Activate): until the first
    // call is served.
    bool startedForACall_ = false;
    // Whether each caller (by its unique name, never reused on a bus) runs
    // as this user, and the calls of the callers still being looked up.
    std::map<std::string, bool> callers_;
    std::map<std::string, std::vector<Call>> waiting_;
    // The calls to serve, in order, and the bytes of the large calls among
    // these and the waiting ones.
    std::deque<Call> queued_;
    std::size_t heldBytes_ = 0;
    bool serving_ = false;
    bool serveScheduled_ = false;
};
