#pragma once

#include "platform/BusConnection.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// The program's door on the session bus. It owns the connection and the
// program's name, and decides for every method call, before anything of it
// is decoded, whether and when it is served; what a call does is the method
// that a table of the gate's owner names (DBusEntryPoints).
//
// - Size: a call is measured where libdbus holds it, by the bytes of its
//   texts and by the number of values it carries (each text, number and list
//   entry: eight million names of one letter are 64 MB on the bus and eight
//   million strings to decode). Past either limit it is refused with
//   LimitsExceeded, whatever it asks for.
// - Caller: only callers running as the same user are served. The bus is
//   asked once per caller, on a connection of its own and without waiting;
//   the caller's calls wait for the answer. A caller that has left by then
//   cannot be asked about: on the user's own bus (the bus's end of the socket
//   runs as this user, and such a bus admits only its user) its calls are
//   served all the same; on any other bus they are refused.
// - Queue: the calls received and not yet served are held as they came,
//   undecoded, bounded in number and in bytes (each counts what it takes on
//   the wire, the smallest too); a call past either bound is refused with
//   LimitsExceeded at once. The held calls are served one at a time, in
//   order, whatever a method throws.
// - Answer: every answer is measured before it goes; one that carries more
//   than the program sends (well within the 128 MiB a bus carries) goes as a
//   LimitsExceeded error instead, and an error's text is cut to a few
//   thousand bytes, so that the bus never drops the program for a message
//   it cannot carry. A call whose method failed without answering gets a
//   Failed error.
// - Disconnection: when the connection ends, for whatever reason, the gate
//   connects again at once, then at growing intervals while there is no bus,
//   and takes the name back. Calls that came on the lost connection are let
//   go (the bus has answered them). It says once on standard error that the
//   bus is gone; when another start of the program owns the name by then, it
//   says so once and stays off the bus, and the program runs on as a window
//   program.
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
    // the call as it came, and its answer. The call answers once; the gate
    // answers one that its method left unanswered.
    class Call
    {
    public:
        Call(BusGate& gate, BusMessage message, std::uint64_t connection);
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        const std::string& Interface() const { return interface_; }
        const std::string& Member() const { return member_; }
        const std::string& Signature() const { return signature_; }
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

    private:
        void Send(BusMessage answer);

        BusGate& gate_;
        BusMessage message_;
        Caller caller_;
        std::string interface_, member_, signature_;
        bool answered_ = false;
    };

    using Method = std::function<void(Call& call)>;

    enum class Registration
    {
        Registered,     // this process is the program's one instance
        AlreadyRunning, // another instance owns the name
        NoBus,          // no session bus
    };

    BusGate();
    explicit BusGate(Limits limits);
    ~BusGate() override;

    // `method` serves the calls of `member` of `interface` whose arguments
    // are `signature` ("" for none); any other call to the object is answered
    // UnknownMethod.
    void AddMethod(const char* interface, const char* member, const char* signature, Method method);

    // Connects, then asks for `name` (not queued, not replaceable); the calls
    // to the object at `path` are served from then on, and the name is taken
    // back after every disconnection.
    Registration Register(const char* name, const char* path);

    // Called the first time the connection is lost: from then on another
    // start of the program may run as its one instance and save its session.
    std::function<void()> offTheBus;

private:
    // A call held as it came, and what it counts among the held calls.
    struct Held
    {
        BusMessage message;
        std::size_t bytes = 0;
        std::uint64_t connection = 0;
    };

    enum class State
    {
        Off,        // not registered
        On,         // the name is the program's, or is being taken back
        Superseded, // another start owns the name: off the bus for good
    };

    Registration Connect();
    void ConnectionLost(std::uint64_t lost);
    void Reconnect();
    void DropConnection();
    void OpenLookUp();

    // Each method call as it comes, undecoded: measured, then refused, queued
    // or held until the bus says who sent it.
    bool Receive(DBusMessage* message);
    void LookUpCaller(const std::string& sender);
    void CallerKnown(const std::string& sender, bool serve, const QString& refusal);
    void Queue(Held held);
    void Unhold(const Held& held);
    void ScheduleServe();
    void ServeQueued();
    void Serve(Held held);
    void Dispatch(Call& call);

    static Caller CallerOf(DBusMessage* call, std::uint64_t connection);
    // An answer (a method return or an error) to `caller`, to be filled.
    static BusMessage NewAnswer(const Caller& caller, int type);
    static BusMessage ErrorAnswer(const Caller& caller, const char* name, const QString& text);
    // Sends `answer` where `caller` waits for it, bounded by the answer limit.
    void Send(const Caller& caller, BusMessage answer);
    void Refuse(const Caller& caller, const char* name, const QString& text);

    Limits limits_;
    std::string name_;
    std::string path_;
    std::map<std::tuple<std::string, std::string, std::string>, Method> methods_;
    State state_ = State::Off;

    std::unique_ptr<BusConnection> connection_;
    // Counts the connections made: a call is answered only on its own.
    std::uint64_t generation_ = 0;
    // The connection on which the bus is asked who a caller is (another than
    // the one the calls come on, so that the answer never waits behind large
    // calls), by its name among Qt's connections.
    QString lookUpName_;
    QDBusConnection lookUp_{QString()};
    // The bus's end of the connection runs as this user.
    bool ownBus_ = false;

    // Whether each caller (by its unique name, never reused on one bus) runs
    // as this user, and the calls of the callers still being looked up.
    std::map<std::string, bool> callers_;
    std::map<std::string, std::vector<Held>> waiting_;
    // The calls to serve, in order; the number and bytes of these and the
    // waiting ones.
    std::deque<Held> queued_;
    std::size_t heldCalls_ = 0;
    std::size_t heldBytes_ = 0;
    bool serving_ = false;
    bool serveScheduled_ = false;

    // The next wait before connecting again while there is no bus; whether
    // the user has been told that the bus is gone; whether the connection has
    // ever been lost.
    int retryMs_ = 0;
    bool toldGone_ = false;
    bool wasOffTheBus_ = false;
};
