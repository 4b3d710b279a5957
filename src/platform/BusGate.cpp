#include "platform/BusGate.h"

#include "errors/GuardedHandler.h"
#include "platform/BusGateDoor.h"
#include "platform/BusGateWire.h"
#include "platform/Lifecycle.h"

#include <QDeadlineTimer>
#include <QSemaphore>

#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <new>
#include <utility>

// The gate's own part: the bus's thread started and stopped, the start's wait
// for the name, the table of methods, and the answers handed to the bus's
// thread. The others: a call being served (BusGateCall.cpp), a call waiting
// in the inbox (BusGateCallRequest), the bus's thread (BusGateDoor), and what
// they share about libdbus's messages (BusGateWire).

using namespace BusGateWire;

namespace {

// How long the end of the program waits for the bus's thread to send the
// last answers; a thread held by a bus that hangs is left behind.
constexpr int kShutdownWaitMs = 10000;
// A call to the bus that has not returned for this long is held by a bus
// that hangs: a healthy bus answers in milliseconds, also on a busy machine.
constexpr std::int64_t kHeldAfterMs = 2000;
// Where Qt's own users of the session bus are sent once the bus does not
// answer: an address libdbus refuses at once.
constexpr const char* kNoBusAddress = "disabled:";

} // namespace

BusGate::BusGate() : BusGate(Limits{}) {}

BusGate::BusGate(Limits limits)
    : limits_(limits), address_(BusConnection::SessionBusAddress()),
      inbox_(Inbox::Limits{limits.maxHeldCalls, limits.maxHeldBytes})
{
    // Messages pass between the bus's thread and the GUI thread.
    dbus_threads_init_default();
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("sivlo-bus"));
    door_ = new Door(*this);
    door_->moveToThread(thread_);
    thread_->start();
}

BusGate::~BusGate()
{
    Stop();
}

bool BusGate::Stop()
{
    if (stopped_) return true;
    stopping_ = true;
    // The bus's thread sends the last answers and closes the connection; a
    // thread held by a bus that hangs is left behind rather than holding up
    // the end of the program.
    auto closed = std::make_shared<QSemaphore>();
    Door* door = door_;
    QMetaObject::invokeMethod(
        door,
        [door, closed] {
            door->Shutdown();
            closed->release();
        },
        Qt::QueuedConnection);
    const QDeadlineTimer deadline(kShutdownWaitMs);
    while (!closed->tryAcquire(1, 50)) {
        if (waits_.Lasted() > kHeldAfterMs || deadline.hasExpired()) {
            qWarning("Sivlo: the session bus does not answer; the program ends without waiting for it");
            return false;
        }
    }
    thread_->quit();
    thread_->wait();
    delete door_;
    delete thread_;
    door_ = nullptr;
    thread_ = nullptr;
    stopped_ = true;
    return true;
}

void BusGate::AddMethod(const char* interface, const char* member, const char* signature, Inbox::Kind kind,
                        Method method)
{
    methods_[{interface, member, signature}] = Entry{kind, std::move(method)};
}

BusGate::Registration BusGate::Register(const char* name, const char* path, int patienceMs)
{
    // Who gives up first, the start or the bus's thread, is settled by one
    // exchange: a registration that ends after the start stopped waiting is
    // the bus's thread's to carry on.
    struct Waiting
    {
        QSemaphore done;
        std::atomic<bool> settled{false};
        Registration registration = Registration::NoBus;
    };
    auto waiting = std::make_shared<Waiting>();
    Door* door = door_;
    QMetaObject::invokeMethod(
        door,
        [door, waiting, ownName = std::string(name), ownPath = std::string(path)] {
            const Registration registration = door->Register(ownName.c_str(), ownPath.c_str());
            if (waiting->settled.exchange(true)) {
                door->RegisteredLate(registration);
                return;
            }
            waiting->registration = registration;
            waiting->done.release();
        },
        Qt::QueuedConnection);
    // A request to end the program (SIGTERM) ends the wait: the start goes
    // on to its quit.
    const QDeadlineTimer deadline(patienceMs);
    while (!deadline.hasExpired() && !Lifecycle::EndRequested()) {
        if (waiting->done.tryAcquire(1, 50)) return waiting->registration;
    }
    if (waiting->settled.exchange(true)) {
        // The bus's thread has just ended it.
        waiting->done.acquire();
        return waiting->registration;
    }
    if (!Lifecycle::EndRequested())
        qWarning("Sivlo: the session bus does not answer; Sivlo starts without it, and takes calls from outside "
                 "once it answers");
    // Qt's own users of the bus (the accessibility bridge, the tray, the
    // desktop's menu bar) ask it on the GUI thread and would wait for ever:
    // they are told that there is none. Nothing in the process has read the
    // address yet (the gate names its own to libdbus), so they all read this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress);
    WentOffTheBus();
    return Registration::NotAnswering;
}

void BusGate::WentOffTheBus()
{
    if (toldOffTheBus_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (offTheBus) GuardedHandler("DBusEntryPoints.OffTheBus", [this] { offTheBus(); });
        },
        Qt::QueuedConnection);
}

const BusGate::Entry* BusGate::Find(const std::string& interface, const std::string& member,
                                    const std::string& signature) const
{
    const auto method = methods_.find({interface, member, signature});
    return method == methods_.end() ? nullptr : &method->second;
}

QString BusGate::Unknown(const std::string& interface, const std::string& member, const std::string& signature) const
{
    const bool knownInterface = std::any_of(methods_.begin(), methods_.end(), [&](const auto& entry) {
        return std::get<0>(entry.first) == interface;
    });
    if (!knownInterface) return QStringLiteral("No such interface.");
    return QStringLiteral("No method %1 (%2)").arg(QString::fromStdString(member), QString::fromStdString(signature));
}

void BusGate::Dispatch(Call& call)
{
    if (const Entry* entry = Find(call.Interface(), call.Member(), call.Signature())) {
        entry->method(call);
        return;
    }
    call.Refuse(kUnknownMethod, Unknown(call.Interface(), call.Member(), call.Signature()));
}

BusGate::Caller BusGate::CallerOf(DBusMessage* call, std::uint64_t connection)
{
    if (!call) return {};
    return {Text(dbus_message_get_sender(call)), dbus_message_get_serial(call), !dbus_message_get_no_reply(call),
            connection};
}

BusMessage BusGate::NewAnswer(const Caller& caller, int type)
{
    BusMessage answer = BusMessage::Adopt(dbus_message_new(type));
    if (!answer) throw std::bad_alloc();
    dbus_message_set_no_reply(answer.get(), TRUE);
    if (!dbus_message_set_reply_serial(answer.get(), caller.serial)) throw std::bad_alloc();
    if (!caller.sender.empty() && !dbus_message_set_destination(answer.get(), caller.sender.c_str()))
        throw std::bad_alloc();
    return answer;
}

BusMessage BusGate::ErrorAnswer(const Caller& caller, const char* name, const QString& text)
{
    BusMessage answer = NewAnswer(caller, DBUS_MESSAGE_TYPE_ERROR);
    if (!dbus_message_set_error_name(answer.get(), name)) throw std::bad_alloc();
    AppendString(answer, BusString(text, kMaxErrorTextBytes).constData());
    return answer;
}

void BusGate::Send(const Caller& caller, BusMessage answer)
{
    // A caller that asked for no answer gets none.
    if (!caller.wantsReply) return;
    const Size size = Measure(answer.get(), std::numeric_limits<std::size_t>::max());
    if (size.bytes > limits_.maxAnswerBytes || WireBytes(size) > kBusMessageBytes)
        answer = ErrorAnswer(caller, kLimitsExceeded,
                             QStringLiteral("The answer would carry %1, more than Sivlo sends over the bus (%2).")
                                 .arg(Mebibytes(size.bytes), Mebibytes(limits_.maxAnswerBytes)));
    {
        const std::lock_guard lock(outMutex_);
        outbox_.emplace_back(caller, std::move(answer));
    }
    if (flushScheduled_.exchange(true)) return;
    Door* door = door_;
    QMetaObject::invokeMethod(door, [door] { door->Flush(); }, Qt::QueuedConnection);
}

void BusGate::Refuse(const Caller& caller, const char* name, const QString& text)
{
    if (!caller.wantsReply) return;
    Send(caller, ErrorAnswer(caller, name, text));
}
