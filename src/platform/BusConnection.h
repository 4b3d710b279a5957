#pragma once

#include <QObject>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct DBusConnection;
struct DBusMessage;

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

    // Connects to the session bus; null, with the reason in `error`, when
    // there is none.
    static std::unique_ptr<BusConnection> OpenSessionBus(std::string& error);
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
    bool IsConnected() const;

signals:
    // The bus is gone, or has dropped this connection: nothing more comes or
    // goes through it. Emitted from inside libdbus's dispatch: connect it
    // queued, so that the connection may be let go of in the slot.
    void Disconnected();

private:
    explicit BusConnection(DBusConnection* connection);
    void ScheduleDispatch();
    void Dispatch();

    struct Callbacks;
    friend struct Callbacks;

    DBusConnection* connection_;
    Handler handler_;
    SignalHandler signalHandler_;
    bool dispatchScheduled_ = false;
    bool dispatching_ = false;
};
