#pragma once

#include "platform/BusConnection.h"
#include "platform/Inbox.h"

#include <QObject>
#include <QThread>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// The program's door on the session bus. It owns the connection and the
// program's name on a thread of its own, so that the bus is read, and
// answered where an answer needs no window, whatever the GUI thread is
// doing (a layout of many seconds, a modal question). It decides for every
// method call, before anything of it is decoded, whether it is taken in;
// what a call does is the method that a table of the gate's owner names
// (DBusEntryPoints), run on the GUI thread when the call's turn comes in
// the program's one inbox (platform/Inbox.h).
//
// - Size: a call is measured where libdbus holds it, by the bytes of its
//   texts and by the number of values it carries (each text, number and list
//   entry: eight million names of one letter are 64 MB on the bus and eight
//   million strings to decode). Past either limit it is refused with
//   LimitsExceeded, whatever it asks for. A call of no method of the table
//   is refused at once (UnknownMethod).
// - Caller: only callers running as the same user are served. The bus is
//   asked once per caller, on a connection of its own and without waiting;
//   the caller's calls wait in the inbox, holding those behind them, for the
//   answer. A caller that has left by then cannot be asked about: when the
//   bus's end of the socket runs as this user (the user's own session bus)
//   its calls are served all the same; on any other bus they are refused.
// - Inbox: the calls taken in wait there undecoded, with the program's
//   other requests, bounded in number and in bytes as a whole (each call
//   counts what it takes on the wire, the smallest too); a call past either
//   bound is refused with LimitsExceeded at once, and one that comes once
//   the quit goes ahead is refused as the quit refuses those still waiting.
// - Memory: a call that cannot be served for lack of memory is refused
//   (NoMemory) and said so on standard error; the next calls are served.
// - Answer: every answer is measured before it goes; one that carries more
//   than the program sends (well within the 128 MiB a bus carries) goes as a
//   LimitsExceeded error instead, and an error's text is cut to a few
//   thousand bytes, so that the bus never drops the program for a message
//   it cannot carry. A call whose method failed without answering gets a
//   Failed error. Answers are made on the GUI thread and sent by the bus's.
// - Liveness: the bus's thread answers org.freedesktop.DBus.Peer.Ping (libdbus
//   does) while the calls wait: a second start tells a busy program from
//   one that does not run.
// - Disconnection: when the connection ends, for whatever reason, the gate
//   connects again at once, then at growing intervals while there is no bus,
//   and takes the name back; all on the bus's thread, so that a bus that
//   hangs never holds the windows. Calls that came on the lost connection
//   are let go (the bus has answered them). It says once on standard error
//   that the bus is gone; when another program owns the name by then, it
//   says so once, waits in the bus's queue for the name, and takes it as
//   soon as the other leaves.
// - A bus that hangs: it may accept a connection and never answer, and then
//   holds the bus's thread in libdbus for ever. The gate reaches the bus
//   through libdbus alone, never through Qt's D-Bus layer, whose one thread
//   serves every QDBusConnection of the process (the accessibility bridge's
//   among them, which the end of the program waits for). The start waits
//   for the name a few seconds at most and then goes on without it; the end
//   of the program leaves a thread that the bus holds behind.
class BusGate : public QObject
{
    Q_OBJECT

public:
    // The largest text a call or an answer carries, in bytes of UTF-8 (64
    // MiB, also the bus's own limit on a byte array). The bus carries a text
    // of tens of MB slowly (tens of seconds); a larger text is better opened
    // as a file.
    static constexpr std::size_t kMaxTextBytes = std::size_t(64) << 20;
    // The values one call carries: far more files than a desktop hands over
    // at once, far fewer than would take long to decode.
    static constexpr std::size_t kMaxCallItems = std::size_t(1) << 16;
    // The calls held at once, received and not yet served.
    static constexpr std::size_t kMaxHeldCalls = 1024;
    // What the held calls take at once: two of the largest texts, and room
    // for smaller calls beside them.
    static constexpr std::size_t kMaxHeldBytes = 2 * kMaxTextBytes + (std::size_t(16) << 20);

    struct Limits
    {
        std::size_t maxCallBytes = kMaxTextBytes;
        std::size_t maxCallItems = kMaxCallItems;
        std::size_t maxHeldCalls = kMaxHeldCalls;
        std::size_t maxHeldBytes = kMaxHeldBytes;
        std::size_t maxAnswerBytes = kMaxTextBytes;
    };

    // What a message's arguments carry: the bytes of their texts (strings by
    // their length, arrays of numbers by their bytes) and their number of
    // values (each string, number and container; an array of numbers is one).
    struct Size
    {
        std::size_t bytes = 0;
        std::size_t items = 0;
    };
    // Measured where libdbus holds the message, nothing copied or decoded;
    // the count stops just past `maxItems`.
    static Size Measure(DBusMessage* message, std::size_t maxItems);
    // An upper bound of what such arguments take on the wire, with a message
    // header of the names and paths the program uses.
    static std::size_t WireBytes(Size size);

    // Who sent a call, enough to answer it once the call itself is gone, and
    // the connection it came on.
    struct Caller
    {
        std::string sender;
        std::uint32_t serial = 0;
        bool wantsReply = true;
        std::uint64_t connection = 0;
    };

    // A call being served, as its method sees it: its arguments, read from
    // the call as it came, and its answer. The call answers once (a second
    // answer is not sent); the gate answers one that its method left
    // unanswered. A method whose work goes on after it returns (an Open's
    // files) takes the call's end with Defer and runs it once done.
    class Call
    {
    public:
        Call(BusGate& gate, BusMessage message, std::uint64_t connection, std::function<void()> done = {});
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        const std::string& Interface() const { return interface_; }
        const std::string& Member() const { return member_; }
        const std::string& Signature() const { return signature_; }
        const Caller& From() const { return caller_; }
        // The argument at `index`, of the type the signature says (the table
        // only hands a method the calls of its own signature).
        std::string String(int index) const;
        std::string Bytes(int index) const;
        std::vector<std::string> Strings(int index) const;
        // Lets the call as it came go, once its arguments are read: a text of
        // 64 MiB is not held twice while it is worked on.
        void Release() { message_.reset(); }

        void Answer();
        void AnswerBool(bool value);
        // A text that a D-Bus string cannot carry (a NUL, invalid UTF-8) is
        // refused rather than cut; one above the answer limit is refused with
        // LimitsExceeded.
        void AnswerText(const std::string& text);
        void AnswerTexts(const std::vector<std::string>& texts);
        // An error answer; its text is cut to a few thousand bytes.
        void Refuse(const char* errorName, const QString& text);
        bool Answered() const { return answered_; }

        // The request's end, for a method that carries it out later; the
        // call counts as carried out once it has run.
        std::function<void()> Defer();
        // The answer and the request's end, for a method whose outcome comes
        // later: the returned function answers (with no error name), or
        // refuses with the error and its text, once, on the GUI thread, and
        // then ends the request. The call counts as answered from now on.
        using Later = std::function<void(const char* errorName, const QString& text)>;
        Later AnswerLater();
        bool Deferred() const { return deferred_; }

    private:
        void Send(BusMessage answer);

        BusGate& gate_;
        BusMessage message_;
        Caller caller_;
        std::string interface_, member_, signature_;
        std::function<void()> done_;
        bool answered_ = false;
        bool deferred_ = false;
    };

    using Method = std::function<void(Call& call)>;

    enum class Registration
    {
        Registered,     // this process is the program's one instance
        AlreadyRunning, // another instance owns the name
        NoBus,          // no session bus
        // The bus did not answer in time: the program starts as the one
        // instance without its name, and the gate takes the name once the
        // bus answers (or, when another program has it by then, waits in the
        // bus's queue for it).
        NotAnswering,
    };

    // How long the start waits for the bus to give the program its name: a
    // healthy bus answers in milliseconds, also on a busy machine.
    static constexpr int kRegisterPatienceMs = 6000;

    BusGate();
    explicit BusGate(Limits limits);
    // Stops the bus's thread (Stop); a gate whose thread did not stop must
    // not be deleted.
    ~BusGate() override;

    // Ends the bus's thread: the last answers go, then the connection, which
    // gives the name back. False when a bus that hangs holds the thread (it
    // has waited in a call to the bus for longer than a healthy bus takes):
    // the gate must then be left as it is, never deleted, since that thread
    // still uses it.
    bool Stop();

    // `method` serves the calls of `member` of `interface` whose arguments
    // are `signature` ("" for none), as a request of `kind` of the inbox;
    // any other call to the object is answered UnknownMethod. The table is
    // complete before Register.
    void AddMethod(const char* interface, const char* member, const char* signature, Inbox::Kind kind,
                   Method method);

    // Connects, then asks for `name` (not queued, not replaceable); the calls
    // to the object at `path` are taken in from then on, and the name is
    // taken back after every disconnection. Waits for the bus's thread
    // kRegisterPatienceMs at most (`patienceMs` in tests), less when the
    // program is asked to end meanwhile; past it, NotAnswering, and the rest
    // of the process (Qt's own users of the bus: the accessibility bridge,
    // the tray) is kept off the bus that does not answer.
    Registration Register(const char* name, const char* path, int patienceMs = kRegisterPatienceMs);

    // The program's one inbox: the calls wait there, with the program's
    // other requests from outside.
    Inbox& inbox() { return inbox_; }

    // Called, on the GUI thread, the first time the connection is lost: from
    // then on another start of the program may run as its one instance and
    // save its session.
    std::function<void()> offTheBus;

private:
    class Door;
    class CallRequest;
    struct Entry
    {
        Inbox::Kind kind = Inbox::Kind::Window;
        Method method;
    };

    // The table's entry of a call; null when it has none.
    const Entry* Find(const std::string& interface, const std::string& member, const std::string& signature) const;
    // UnknownMethod's text for a call of no entry.
    QString Unknown(const std::string& interface, const std::string& member, const std::string& signature) const;
    void Dispatch(Call& call);

    static Caller CallerOf(DBusMessage* call, std::uint64_t connection);
    // An answer (a method return or an error) to `caller`, to be filled.
    static BusMessage NewAnswer(const Caller& caller, int type);
    static BusMessage ErrorAnswer(const Caller& caller, const char* name, const QString& text);
    // From any thread: `answer` goes where `caller` waits for it, bounded by
    // the answer limit, sent by the bus's thread.
    void Send(const Caller& caller, BusMessage answer);
    void Refuse(const Caller& caller, const char* name, const QString& text);
    // From any thread: the program is without its name (the connection was
    // lost, or the start went on without it). Told once.
    void WentOffTheBus();

    Limits limits_;
    // Where the session bus is, read once when the gate is made.
    const std::string address_;
    std::map<std::tuple<std::string, std::string, std::string>, Entry> methods_;
    Inbox inbox_;

    // The answers made and not sent yet.
    std::mutex outMutex_;
    std::vector<std::pair<Caller, BusMessage>> outbox_;
    std::atomic<bool> flushScheduled_{false};

    // How long the bus's thread has waited in a call to the bus.
    BusWaits waits_;
    // Stop has begun: the bus's thread connects no more.
    std::atomic<bool> stopping_{false};
    std::atomic<bool> toldOffTheBus_{false};

    QThread* thread_ = nullptr;
    Door* door_ = nullptr;
    bool stopped_ = false;
};
