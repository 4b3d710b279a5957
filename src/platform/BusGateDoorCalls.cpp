#include "platform/BusGateDoor.h"

#include "errors/GuardedHandler.h"
#include "platform/BusGateCallRequest.h"
#include "platform/BusGateWire.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <memory>
#include <new>

// The calls as they come on the bus's thread: measured and refused, or taken
// into the inbox; and who sent them, asked of the bus once per caller.

using namespace BusGateWire;

namespace {

const QString kOtherUser = QStringLiteral("Sivlo serves only its own user.");
// How many callers are remembered; past it the list starts again (the bus
// is asked once more per caller).
constexpr std::size_t kMaxKnownCallers = 1024;

} // namespace

bool BusGate::Door::Receive(DBusMessage* message)
{
    return GuardedHandler(
        "DBusEntryPoints.Receive",
        [&] {
            if (Text(dbus_message_get_path(message)) != path_) return false;
            const Caller caller = CallerOf(message, generation_);
            const Limits& limits = gate_.limits_;
            // Measured before anything is decoded: a call over a limit costs
            // no more than its bytes as they came.
            const Size size = Measure(message, limits.maxCallItems);
            if (size.items > limits.maxCallItems) {
                Refuse(caller, kLimitsExceeded,
                       QStringLiteral("The call carries more than %1 values (texts, names, list entries), "
                                      "more than Sivlo takes in one call.")
                           .arg(limits.maxCallItems));
                return true;
            }
            if (size.bytes > limits.maxCallBytes) {
                Refuse(caller, kLimitsExceeded,
                       QStringLiteral("The text is larger than Sivlo takes over the bus (%1 of UTF-8); save "
                                      "it to a file and open that instead.")
                           .arg(Mebibytes(limits.maxCallBytes)));
                return true;
            }
            const std::string interface = Text(dbus_message_get_interface(message));
            const std::string member = Text(dbus_message_get_member(message));
            const std::string signature = Text(dbus_message_get_signature(message));
            const Entry* entry = gate_.Find(interface, member, signature);
            if (!entry) {
                Refuse(caller, kUnknownMethod, gate_.Unknown(interface, member, signature));
                return true;
            }
            const auto known = callers_.find(caller.sender);
            if (known != callers_.end() && !known->second) {
                Refuse(caller, kAccessDenied, kOtherUser);
                return true;
            }
            const bool ready = known != callers_.end();
            std::unique_ptr<Inbox::Request> request =
                std::make_unique<CallRequest>(gate_, BusMessage::Share(message), generation_);
            Inbox::Ticket ticket = 0;
            switch (gate_.inbox_.Put(request, entry->kind, WireBytes(size), ready, generation_, &ticket)) {
            case Inbox::Admission::Taken:
                break;
            case Inbox::Admission::Full:
                Refuse(caller, kLimitsExceeded,
                       QStringLiteral("Sivlo is still taking in other requests; send this one again once "
                                      "they are answered."));
                return true;
            case Inbox::Admission::Closed:
                Refuse(caller, kFailed, QStringLiteral("Sivlo is quitting: nothing of this request was done."));
                return true;
            }
            // The caller's calls wait, in order, for the bus to say who it
            // is; the connection goes on reading meanwhile.
            if (!ready) {
                std::vector<Inbox::Ticket>& calls = waiting_[caller.sender];
                calls.push_back(ticket);
                if (calls.size() == 1) LookUpCaller(caller.sender);
            }
            return true;
        },
        false);
}

void BusGate::Door::LookUpCaller(const std::string& sender)
{
    if (!lookUp_ || !lookUp_->IsConnected()) OpenLookUp();
    BusMessage ask = BusMessage::Adopt(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                                    DBUS_INTERFACE_DBUS, "GetConnectionUnixUser"));
    if (!ask) throw std::bad_alloc();
    AppendString(ask, sender.c_str());
    const std::uint64_t generation = generation_;
    const auto answered = [this, sender, generation](DBusMessage* answer) {
        // The calls it was asked for went with their connection.
        if (generation != generation_) return;
        GuardedHandler("DBusEntryPoints.LookUpCaller", [&] { CallerAnswered(sender, answer); });
    };
    if (!lookUp_ || !lookUp_->Call(ask, DBUS_TIMEOUT_USE_DEFAULT, answered))
        CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: the session bus is gone."));
}

void BusGate::Door::CallerAnswered(const std::string& sender, DBusMessage* answer)
{
    dbus_uint32_t uid = 0;
    if (answer && dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
        dbus_message_get_args(answer, nullptr, DBUS_TYPE_UINT32, &uid, DBUS_TYPE_INVALID)) {
        const bool ownUser = uid == static_cast<dbus_uint32_t>(::getuid());
        if (callers_.size() >= kMaxKnownCallers) callers_.clear();
        callers_[sender] = ownUser;
        CallerKnown(sender, ownUser, kOtherUser);
        return;
    }
    // A failed look-up is not remembered: the next call asks again.
    if (!answer || !dbus_message_is_error(answer, DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        QString why = QStringLiteral("no answer");
        DBusError error;
        dbus_error_init(&error);
        if (answer && dbus_set_error_from_message(&error, answer))
            why = QString::fromUtf8(error.message ? error.message : error.name);
        dbus_error_free(&error);
        CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: ") + why);
        return;
    }
    // The caller left right after sending (a script's fire-and-forget
    // call). Where the bus's end of the connection runs as this user (the
    // user's own session bus, which admits only its user as it comes) its
    // calls count as the user's; on another bus it could have been anyone.
    if (ownBus_) {
        CallerKnown(sender, true, QString());
        return;
    }
    qWarning("Sivlo: the calls of %s were refused: it left before the bus could say who it was", sender.c_str());
    CallerKnown(sender, false, QStringLiteral("Sivlo could not tell who called: the caller has left."));
}

void BusGate::Door::CallerKnown(const std::string& sender, bool serve, const QString& refusal)
{
    auto calls = waiting_.extract(sender);
    if (calls.empty()) return;
    for (const Inbox::Ticket ticket : calls.mapped()) {
        if (serve) {
            gate_.inbox_.Ready(ticket);
            continue;
        }
        std::unique_ptr<Inbox::Request> request = gate_.inbox_.Withdraw(ticket);
        if (auto* held = dynamic_cast<CallRequest*>(request.get())) held->RefuseWith(kAccessDenied, refusal);
    }
}
