#include "platform/BusConnection.h"

#include "platform/core/HeapPolicy.h"

#include <QSocketNotifier>
#include <QTimer>

#include <dbus/dbus.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

BusMessage BusMessage::Share(DBusMessage* message)
{
    if (message) dbus_message_ref(message);
    return BusMessage(message);
}

BusMessage& BusMessage::operator=(BusMessage&& other) noexcept
{
    if (this != &other) {
        reset();
        message_ = std::exchange(other.message_, nullptr);
    }
    return *this;
}

void BusMessage::reset()
{
    if (message_) dbus_message_unref(std::exchange(message_, nullptr));
}

namespace {

std::int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Memory freed by one read of the connection that goes back to the system at
// once.
constexpr std::size_t kFreedByAReadReturned = std::size_t(8) << 20;

// The socket notifiers of one libdbus watch (it may wait for reading, for
// writing, or both).
struct WatchNotifiers
{
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

void SetEnabled(WatchNotifiers* notifiers, bool enabled)
{
    if (notifiers->read) notifiers->read->setEnabled(enabled);
    if (notifiers->write) notifiers->write->setEnabled(enabled);
}

} // namespace

// libdbus's hooks into the event loop, all on the connection's thread.
struct BusConnection::Callbacks
{
    static dbus_bool_t AddWatch(DBusWatch* watch, void* data)
    {
        auto* self = static_cast<BusConnection*>(data);
        const int fd = dbus_watch_get_unix_fd(watch);
        if (fd < 0) return FALSE;
        auto* notifiers = new WatchNotifiers;
        const unsigned flags = dbus_watch_get_flags(watch);
        auto make = [&](QSocketNotifier::Type type, unsigned condition) {
            auto* notifier = new QSocketNotifier(fd, type, self);
            QObject::connect(notifier, &QSocketNotifier::activated, self, [self, watch, condition, notifier] {
                // An activation that was on its way when the watch was
                // turned off or removed.
                if (!notifier->isEnabled()) return;
                // libdbus takes a large message into a buffer that it grows
                // as the bytes come, freeing the smaller one each time. The
                // heap keeps freed memory for reuse while the program is
                // busy, which here would hold the message's size again for
                // nothing: what a read freed goes back at once.
                const bool reading = condition == DBUS_WATCH_READABLE;
                const std::size_t keptBefore = reading ? HeapPolicy::KeptBytes() : 0;
                dbus_watch_handle(watch, condition);
                if (reading && HeapPolicy::KeptBytes() >= keptBefore + kFreedByAReadReturned)
                    HeapPolicy::ReturnFreeMemory();
                self->ScheduleDispatch();
            });
            return notifier;
        };
        if (flags & DBUS_WATCH_READABLE) notifiers->read = make(QSocketNotifier::Read, DBUS_WATCH_READABLE);
        if (flags & DBUS_WATCH_WRITABLE) notifiers->write = make(QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
        SetEnabled(notifiers, dbus_watch_get_enabled(watch));
        dbus_watch_set_data(watch, notifiers, nullptr);
        return TRUE;
    }

    static void RemoveWatch(DBusWatch* watch, void*)
    {
        auto* notifiers = static_cast<WatchNotifiers*>(dbus_watch_get_data(watch));
        if (!notifiers) return;
        dbus_watch_set_data(watch, nullptr, nullptr);
        // The watch may go while its own notifier is being answered (the bus
        // hung up): the notifiers go once that is over.
        SetEnabled(notifiers, false);
        if (notifiers->read) notifiers->read->deleteLater();
        if (notifiers->write) notifiers->write->deleteLater();
        delete notifiers;
    }

    static void ToggleWatch(DBusWatch* watch, void*)
    {
        if (auto* notifiers = static_cast<WatchNotifiers*>(dbus_watch_get_data(watch)))
            SetEnabled(notifiers, dbus_watch_get_enabled(watch));
    }

    static dbus_bool_t AddTimeout(DBusTimeout* timeout, void* data)
    {
        auto* self = static_cast<BusConnection*>(data);
        auto* timer = new QTimer(self);
        timer->setInterval(dbus_timeout_get_interval(timeout));
        QObject::connect(timer, &QTimer::timeout, self, [self, timeout] {
            dbus_timeout_handle(timeout);
            self->ScheduleDispatch();
        });
        if (dbus_timeout_get_enabled(timeout)) timer->start();
        dbus_timeout_set_data(timeout, timer, nullptr);
        return TRUE;
    }

    static void RemoveTimeout(DBusTimeout* timeout, void*)
    {
        auto* timer = static_cast<QTimer*>(dbus_timeout_get_data(timeout));
        if (!timer) return;
        dbus_timeout_set_data(timeout, nullptr, nullptr);
        timer->stop();
        timer->deleteLater();
    }

    static void ToggleTimeout(DBusTimeout* timeout, void*)
    {
        auto* timer = static_cast<QTimer*>(dbus_timeout_get_data(timeout));
        if (!timer) return;
        if (dbus_timeout_get_enabled(timeout)) {
            timer->setInterval(dbus_timeout_get_interval(timeout));
            timer->start();
        } else {
            timer->stop();
        }
    }

    static void DispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* data)
    {
        // Called from inside libdbus: the dispatch itself runs later.
        if (status == DBUS_DISPATCH_DATA_REMAINS) static_cast<BusConnection*>(data)->ScheduleDispatch();
    }

    static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<BusConnection*>(data);
        // libdbus's own word that the connection has ended, whatever ended it.
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected") &&
            Text(dbus_message_get_path(message)) == DBUS_PATH_LOCAL) {
            emit self->Disconnected();
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        // The bus's own signals to this connection (NameAcquired, NameLost).
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL &&
            Text(dbus_message_get_sender(message)) == DBUS_SERVICE_DBUS && self->signalHandler_) {
            self->signalHandler_(message);
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        }
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL || !self->handler_)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        return self->handler_(message) ? DBUS_HANDLER_RESULT_HANDLED : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};

std::int64_t BusWaits::Lasted() const
{
    const std::int64_t since = since_.load();
    return since == 0 ? 0 : std::max<std::int64_t>(1, MonotonicMs() + 1 - since);
}

BusWaits::Scope::Scope(BusWaits* waits) : waits_(waits)
{
    if (waits_) waits_->since_ = MonotonicMs() + 1;
}

BusWaits::Scope::~Scope()
{
    if (waits_) waits_->since_ = 0;
}

std::string BusConnection::SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    // The bus of the user's session manager, where libdbus looks next: a
    // socket of this user's.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string path = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid()) {
            if (char* escaped = dbus_address_escape_value(path.c_str())) {
                std::string address = std::string("unix:path=") + escaped;
                dbus_free(escaped);
                return address;
            }
        }
    }
    return "autolaunch:";
}

std::unique_ptr<BusConnection> BusConnection::OpenSessionBus(const std::string& address, std::string& error,
                                                             BusWaits* waits)
{
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* connection = nullptr;
    {
        // Both calls wait for the bus: the first while its socket takes no
        // more connections, the second for the Hello's answer.
        const BusWaits::Scope waiting(waits);
        connection = dbus_connection_open_private(address.c_str(), &failure);
        if (connection && !dbus_bus_register(connection, &failure)) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            connection = nullptr;
        }
    }
    if (!connection) {
        error = dbus_error_is_set(&failure) ? failure.message : "no session bus";
        dbus_error_free(&failure);
        return nullptr;
    }
    return std::unique_ptr<BusConnection>(new BusConnection(connection, waits));
}

BusConnection::BusConnection(DBusConnection* connection, BusWaits* waits) : connection_(connection), waits_(waits)
{
    // The program goes on without the bus when it goes away.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // libdbus stops reading once the calls it holds pass 63 MB, and holds
    // them until they are answered; the calls this connection takes are
    // bounded by their owner instead, which answers at once those it will
    // not hold.
    dbus_connection_set_max_received_size(connection_, LONG_MAX);
    dbus_connection_set_watch_functions(connection_, Callbacks::AddWatch, Callbacks::RemoveWatch,
                                        Callbacks::ToggleWatch, this, nullptr);
    dbus_connection_set_timeout_functions(connection_, Callbacks::AddTimeout, Callbacks::RemoveTimeout,
                                          Callbacks::ToggleTimeout, this, nullptr);
    dbus_connection_set_dispatch_status_function(connection_, Callbacks::DispatchStatusChanged, this, nullptr);
    dbus_connection_add_filter(connection_, Callbacks::Filter, this, nullptr);
    ScheduleDispatch();
}

BusConnection::~BusConnection()
{
    // The answers still due are not waited for: their callers go with us.
    for (DBusPendingCall* pending : std::exchange(pending_, {})) {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
    }
    dbus_connection_remove_filter(connection_, Callbacks::Filter, this);
    dbus_connection_set_dispatch_status_function(connection_, nullptr, nullptr, nullptr);
    // The last answers reach the bus before the connection closes.
    {
        const BusWaits::Scope waiting(waits_);
        dbus_connection_flush(connection_);
    }
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

BusConnection::NameRequest BusConnection::RequestName(const char* name, bool queue)
{
    DBusError failure;
    dbus_error_init(&failure);
    int reply = 0;
    {
        const BusWaits::Scope waiting(waits_);
        reply = dbus_bus_request_name(connection_, name, queue ? 0 : DBUS_NAME_FLAG_DO_NOT_QUEUE, &failure);
    }
    dbus_error_free(&failure);
    // The wait for the answer may have queued calls that came meanwhile.
    ScheduleDispatch();
    switch (reply) {
    case DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER:
    case DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER:
        return NameRequest::Owned;
    case DBUS_REQUEST_NAME_REPLY_IN_QUEUE:
        return NameRequest::Queued;
    case DBUS_REQUEST_NAME_REPLY_EXISTS:
        return NameRequest::Taken;
    default:
        return NameRequest::Failed;
    }
}

std::optional<uid_t> BusConnection::PeerUser() const
{
    int fd = -1;
    if (!dbus_connection_get_unix_fd(connection_, &fd) || fd < 0) return std::nullopt;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.ss_family != AF_UNIX)
        return std::nullopt;
    ucred credentials{};
    length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool BusConnection::Send(const BusMessage& message)
{
    return message && dbus_connection_send(connection_, message.get(), nullptr);
}

bool BusConnection::Call(const BusMessage& call, int timeoutMs, std::function<void(DBusMessage* answer)> answered)
{
    // A connection that has ended gives no pending call.
    DBusPendingCall* pending = nullptr;
    if (!call || !dbus_connection_send_with_reply(connection_, call.get(), &pending, timeoutMs) || !pending)
        return false;
    struct Waiting
    {
        BusConnection* connection;
        std::function<void(DBusMessage*)> answered;
    };
    const auto notify = [](DBusPendingCall* done, void* data) {
        auto* waiting = static_cast<Waiting*>(data);
        std::erase(waiting->connection->pending_, done);
        const BusMessage answer = BusMessage::Adopt(dbus_pending_call_steal_reply(done));
        if (waiting->answered) waiting->answered(answer.get());
        dbus_pending_call_unref(done);
    };
    // Answers are read on this thread only: none can come before the notice
    // is in place.
    pending_.push_back(pending);
    if (!dbus_pending_call_set_notify(pending, notify, new Waiting{this, std::move(answered)},
                                      [](void* data) { delete static_cast<Waiting*>(data); })) {
        std::erase(pending_, pending);
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        return false;
    }
    return true;
}

bool BusConnection::IsConnected() const
{
    return dbus_connection_get_is_connected(connection_);
}

void BusConnection::ScheduleDispatch()
{
    if (dispatchScheduled_) return;
    dispatchScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            dispatchScheduled_ = false;
            Dispatch();
        },
        Qt::QueuedConnection);
}

void BusConnection::Dispatch()
{
    if (dispatching_) return;
    dispatching_ = true;
    while (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS)
        dbus_connection_dispatch(connection_);
    dispatching_ = false;
}
