#pragma once

#include <QObject>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct DBusConnection;
struct DBusMessage;
struct DBusPendingCall;

// One message of libdbus, held: a reference of its own, given back when the
// holder goes.
class BusMessage
{
public:
    BusMessage() = default;
    // Takes over the reference the caller holds (a message just made).
    static BusMessage Adopt(DBusMessage* message) { return BusMessage(message); }
    // Takes a reference of its own (a message libdbus lends).
    static BusMessage Share(DBusMessage* message);
    BusMessage(BusMessage&& other) noexcept : message_(std::exchange(other.message_, nullptr)) {}
    BusMessage& operator=(BusMessage&& other) noexcept;
    BusMessage(const BusMessage&) = delete;
    BusMessage& operator=(const BusMessage&) = delete;
    ~BusMessage() { reset(); }

    DBusMessage* get() const { return message_; }
    explicit operator bool() const { return message_ != nullptr; }
    void reset();

private:
    explicit BusMessage(DBusMessage* message) : message_(message) {}
    DBusMessage* message_ = nullptr;
};

// How long the thread of a connection has been waiting inside one of
// libdbus's calls that wait for the bus (connecting, asking for a name,
// sending the last bytes). A bus that accepts a connection and never answers
// holds such a call for ever, whatever its timeout, and nothing can take the
// thread out of it: whoever waits for that thread asks here how long it has
// been held, and leaves it once that is longer than a healthy bus takes.
class BusWaits
{
public:
    // The current wait's length in milliseconds; 0 when none is under way.
    std::int64_t Lasted() const;

    // One wait, for the scope's life.
    class Scope
    {
    public:
        explicit Scope(BusWaits* waits);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BusWaits* waits_;
    };

private:
    // When the current wait began, on the monotonic clock, in milliseconds
    // (one more, so that 0 stays "none").
    std::atomic<std::int64_t> since_{0};
};

// A connection of this process to the user's session bus of its own, served
// by libdbus on the event loop of the thread that opened it, without Qt's
// D-Bus layer. Qt's layer decodes every call it receives in full (a text of
// 100 MiB into 200 MB of UTF-16 and more) before any code of ours sees it;
// here each method call reaches the handler as libdbus received it, so that
// it can be measured, and refused by its size, before anything of it is
// decoded.
class BusConnection : public QObject
{
    Q_OBJECT

public:
    // Given each method call as libdbus received it, on the connection's
    // thread, while libdbus dispatches: it must answer at once (a nested event
    // loop would dispatch again) and returns False for a call it leaves to
    // libdbus (which answers that no such method exists).
    using Handler = std::function<bool(DBusMessage* call)>;

    // Given each signal the bus sends this connection itself (the name
    // acquired or lost), on the connection's thread.
    using SignalHandler = std::function<void(DBusMessage* signal)>;

    enum class NameRequest
    {
        Owned,   // the name is this connection's
        Queued,  // another connection owns it; this one is next in the bus's queue
        Taken,   // another connection owns it
        Failed,  // the bus did not answer
    };

    // Where libdbus finds the user's session bus: DBUS_SESSION_BUS_ADDRESS,
    // else the bus socket in XDG_RUNTIME_DIR, else the desktop's autolaunch.
    // Read once, when the program starts, and named to every connection: a
    // connection of ours never makes libdbus read the environment, so that
    // what the environment says afterwards is for the other users of the
    // bus in the process (Qt's) alone.
    static std::string SessionBusAddress();

    // Connects to the bus at `address` and says Hello, waiting for the bus
    // (the wait told to `waits`, which must outlive the connection); null,
    // with the reason in `error`, when there is no bus there.
    static std::unique_ptr<BusConnection> OpenSessionBus(const std::string& address, std::string& error,
                                                         BusWaits* waits = nullptr);
    ~BusConnection() override;

    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    void SetSignalHandler(SignalHandler handler) { signalHandler_ = std::move(handler); }
    // Asks for `name`, not replaceable; waits for the answer. With `queue`,
    // a name another connection owns is this one's as soon as the other lets
    // it go (the bus then sends NameAcquired).
    NameRequest RequestName(const char* name, bool queue = false);
    // The user of the bus's end of the connection, as the kernel tells it for
    // a local socket; nullopt for any other transport.
    std::optional<uid_t> PeerUser() const;
    // Queues `message` for sending (written as the bus takes it); False when
    // libdbus could not queue it.
    bool Send(const BusMessage& message);
    // Sends the method call `call` without waiting; `answered` is given the
    // answer (an error answer when the bus gives none within `timeoutMs`, or
    // when the connection ends first) on the connection's thread, unless the
    // connection goes first. False when the call could not be sent.
    bool Call(const BusMessage& call, int timeoutMs, std::function<void(DBusMessage* answer)> answered);
    bool IsConnected() const;

signals:
    // The bus is gone, or has dropped this connection: nothing more comes or
    // goes through it. Emitted from inside libdbus's dispatch: connect it
    // queued, so that the connection may be let go of in the slot.
    void Disconnected();

private:
    BusConnection(DBusConnection* connection, BusWaits* waits);
    void ScheduleDispatch();
    void Dispatch();

    struct Callbacks;
    friend struct Callbacks;

    DBusConnection* connection_;
    BusWaits* waits_;
    // The calls sent by Call whose answer has not come.
    std::vector<DBusPendingCall*> pending_;
    Handler handler_;
    SignalHandler signalHandler_;
    bool dispatchScheduled_ = false;
    bool dispatching_ = false;
};
