#include "platform/BusGateDoor.h"

#include "errors/GuardedHandler.h"
#include "platform/BusGateWire.h"

#include <QTimer>

#include <dbus/dbus.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

// The bus's thread's connection and the program's name on it: made, lost and
// made again, with the answers it sends.

using namespace BusGateWire;

namespace {

// The waits before connecting again while there is no bus: short at first
// (a bus that restarts is back within a second), then no more than one try
// every few seconds.
constexpr int kFirstRetryMs = 250;
constexpr int kLastRetryMs = 4000;

} // namespace

BusGate::Registration BusGate::Door::Register(const char* name, const char* path)
{
    name_ = name;
    path_ = path;
    const Registration registration = Connect(false);
    if (registration == Registration::Registered) state_ = State::On;
    return registration;
}

void BusGate::Door::RegisteredLate(Registration registration)
{
    GuardedHandler("DBusEntryPoints.RegisteredLate", [&] {
        wasOffTheBus_ = true;
        if (registration == Registration::Registered) {
            qWarning("Sivlo: the session bus answers at last: %s is this Sivlo's, it takes calls from outside",
                     name_.c_str());
            return;
        }
        state_ = State::On;
        retryMs_ = kFirstRetryMs;
        Reconnect();
    });
}

void BusGate::Door::Flush()
{
    gate_.flushScheduled_ = false;
    std::vector<std::pair<Caller, BusMessage>> answers;
    {
        const std::lock_guard lock(gate_.outMutex_);
        answers.swap(gate_.outbox_);
    }
    for (auto& [caller, answer] : answers)
        SendNow(caller, answer);
}

void BusGate::Door::Shutdown()
{
    state_ = State::Off;
    Flush();
    if (connection_) {
        connection_->SetHandler(nullptr);
        connection_->SetSignalHandler(nullptr);
        disconnect(connection_.get(), nullptr, this, nullptr);
        connection_.reset();
    }
    lookUp_.reset();
}

void BusGate::Door::OpenLookUp()
{
    lookUp_.reset();
    std::string error;
    lookUp_ = BusConnection::OpenSessionBus(gate_.address_, error, &gate_.waits_);
}

BusGate::Registration BusGate::Door::Connect(bool queue)
{
    // The end of the program is under way: no new wait for the bus.
    if (gate_.stopping_) return Registration::NoBus;
    OpenLookUp();
    if (!lookUp_ || !lookUp_->IsConnected()) return Registration::NoBus;
    std::string error;
    std::unique_ptr<BusConnection> connection = BusConnection::OpenSessionBus(gate_.address_, error, &gate_.waits_);
    if (!connection) return Registration::NoBus;
    BusConnection* opened = connection.get();
    // Every connection made has a number of its own, a failed one too.
    const std::uint64_t generation = ++generation_;
    // Queued: the connection goes in the slot, and libdbus is still
    // dispatching when it tells.
    connect(opened, &BusConnection::Disconnected, this, [this, generation] { ConnectionLost(generation); },
            Qt::QueuedConnection);
    opened->SetHandler([this, generation](DBusMessage* message) {
        // A call on a connection that has been let go is the bus's to answer.
        return generation == generation_ && Receive(message);
    });
    opened->SetSignalHandler([this, generation](DBusMessage* message) {
        if (generation == generation_) NameSignal(message);
    });
    const bool ownBus = opened->PeerUser() == std::optional<uid_t>(::getuid());
    switch (opened->RequestName(name_.c_str(), queue)) {
    case BusConnection::NameRequest::Owned:
        // Whatever came meanwhile is dispatched from the event loop, by now
        // on the connection in place.
        connection_ = std::move(connection);
        ownBus_ = ownBus;
        return Registration::Registered;
    case BusConnection::NameRequest::Queued:
        connection_ = std::move(connection);
        ownBus_ = ownBus;
        return Registration::AlreadyRunning;
    case BusConnection::NameRequest::Taken:
        return Registration::AlreadyRunning;
    case BusConnection::NameRequest::Failed:
        break;
    }
    return Registration::NoBus;
}

void BusGate::Door::DropConnection()
{
    if (connection_) {
        connection_->SetHandler(nullptr);
        connection_->SetSignalHandler(nullptr);
        disconnect(connection_.get(), nullptr, this, nullptr);
        // Not here: the connection may be the one whose signal is being
        // answered.
        connection_.release()->deleteLater();
    }
    // The calls that came on it are the bus's to answer now (it told their
    // callers when the connection ended); unique names are a bus's own, and
    // a bus that restarts gives them out again.
    const std::uint64_t lost = generation_++;
    callers_.clear();
    waiting_.clear();
    gate_.inbox_.WithdrawGroup(lost);
}

void BusGate::Door::ConnectionLost(std::uint64_t lost)
{
    if (lost != generation_ || !connection_ || state_ == State::Off) return;
    GuardedHandler("DBusEntryPoints.ConnectionLost", [this] {
        DropConnection();
        retryMs_ = kFirstRetryMs;
        if (!std::exchange(wasOffTheBus_, true)) gate_.WentOffTheBus();
        state_ = State::On;
        Reconnect();
    });
}

void BusGate::Door::Reconnect()
{
    if (state_ == State::Off || connection_ || gate_.stopping_) return;
    switch (Connect(true)) {
    case Registration::Registered:
        qWarning(toldGone_ ? "Sivlo: back on the session bus as %s"
                           : "Sivlo: the session bus dropped the connection; connected again as %s",
                 name_.c_str());
        toldGone_ = false;
        state_ = State::On;
        return;
    case Registration::AlreadyRunning:
        // Another program answers as the program's name meanwhile (another
        // start of the program, or any other): this one waits in the bus's
        // queue and takes the name as soon as the other leaves.
        state_ = State::Queued;
        if (!std::exchange(toldTaken_, true))
            qWarning("Sivlo: another program answers as %s while this one was off the session bus: this one "
                     "keeps its windows, takes the name as soon as the other leaves, and at its quit saves "
                     "nothing over a session that another Sivlo has saved",
                     name_.c_str());
        return;
    case Registration::NoBus:
    case Registration::NotAnswering:
        break;
    }
    if (!std::exchange(toldGone_, true))
        qWarning("Sivlo: the session bus is gone; Sivlo keeps working, and takes calls from outside again once "
                 "the bus is back");
    QTimer::singleShot(retryMs_, this, [this] {
        GuardedHandler("DBusEntryPoints.Reconnect", [this] { Reconnect(); });
    });
    retryMs_ = std::min(2 * retryMs_, kLastRetryMs);
}

void BusGate::Door::NameSignal(DBusMessage* message)
{
    if (!dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameAcquired")) return;
    const char* name = nullptr;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) || !name ||
        name_ != name)
        return;
    if (state_ == State::Queued) {
        state_ = State::On;
        qWarning("Sivlo: %s is this Sivlo's again: it takes calls from outside", name_.c_str());
    }
}

void BusGate::Door::SendNow(const Caller& caller, const BusMessage& answer)
{
    if (!caller.wantsReply || caller.connection != generation_ || !connection_) return;
    connection_->Send(answer);
}

void BusGate::Door::Refuse(const Caller& caller, const char* name, const QString& text)
{
    if (!caller.wantsReply) return;
    SendNow(caller, ErrorAnswer(caller, name, text));
}
