#pragma once

#include "platform/BusConnection.h"
#include "platform/BusGate.h"
#include "platform/Inbox.h"

#include <QString>

#include <cstdint>
#include <functional>

// A call taken in, waiting in the program's inbox as it came (undecoded)
// until its turn: then served by its method on the GUI thread, or refused.
// A call that runs out of memory is refused (NoMemory) and serving goes on;
// one whose method answered nothing gets Failed.
class BusGate::CallRequest : public Inbox::Request
{
public:
    CallRequest(BusGate& gate, BusMessage message, std::uint64_t connection)
        : gate_(gate), message_(std::move(message)), connection_(connection)
    {
    }

    void Serve(std::function<void()> done) override;
    void Refuse(const QString& why) override;
    void RefuseWith(const char* errorName, const QString& why);

private:
    BusGate& gate_;
    BusMessage message_;
    std::uint64_t connection_;
};
