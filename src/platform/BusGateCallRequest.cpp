#include "platform/BusGateCallRequest.h"

#include "errors/GuardedHandler.h"
#include "platform/BusGateWire.h"
#include "platform/core/HeapPolicy.h"

#include <exception>
#include <utility>

using namespace BusGateWire;

void BusGate::CallRequest::Serve(std::function<void()> done)
{
    Call call(gate_, std::move(message_), connection_, done);
    bool outOfMemory = false;
    GuardedHandler("DBusEntryPoints.handleMessage", [&] {
        try {
            gate_.Dispatch(call);
        } catch (...) {
            // Memory ran out while the call was decoded or carried out:
            // the call is refused, and the program goes on serving. Any
            // other failure goes to the error report.
            if (!IsOutOfMemory(std::current_exception())) throw;
            outOfMemory = true;
        }
    });
    if (outOfMemory) {
        // What the call itself holds goes first: its text may be tens of
        // MB, room enough for the refusal.
        call.Release();
        HeapPolicy::ReturnFreeMemory();
        qWarning("Sivlo: not enough memory to carry out %s.%s from %s; it was refused",
                 call.Interface().c_str(), call.Member().c_str(), call.From().sender.c_str());
        GuardedHandler("DBusEntryPoints.handleMessage", [&] {
            call.Refuse(kNoMemory, QStringLiteral("Sivlo has not enough memory for this request: it was not "
                                                  "carried out. Close some windows or programs and send it "
                                                  "again."));
        });
    }
    // The method failed (and the error report is on its way): the caller
    // learns that nothing was done.
    if (!call.Answered())
        GuardedHandler("DBusEntryPoints.handleMessage",
                       [&] { call.Refuse(kFailed, QStringLiteral("The request failed.")); });
    if (!call.Deferred()) done();
}

void BusGate::CallRequest::Refuse(const QString& why)
{
    RefuseWith(kFailed, why);
}

void BusGate::CallRequest::RefuseWith(const char* errorName, const QString& why)
{
    const Caller caller = CallerOf(message_.get(), connection_);
    message_.reset();
    gate_.Refuse(caller, errorName, why);
}
