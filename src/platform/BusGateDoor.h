#pragma once

#include "platform/BusConnection.h"
#include "platform/BusGate.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The part of the session bus's gate that runs on the bus's thread: the
// connection and the program's name, taken back after every disconnection
// (BusGateDoor.cpp); the calls taken in or refused as they come, and the
// look-up of who sent them (BusGateDoorCalls.cpp); and the answers sent.
// Private to the gate (BusGate.cpp makes it and talks to it by queued calls).
class BusGate::Door : public QObject
{
public:
    explicit Door(BusGate& gate) : gate_(gate) {}

    // Connects and asks for `name`, not queued; the calls to the object at
    // `path` are taken in from then on.
    Registration Register(const char* name, const char* path);
    // The registration that the start stopped waiting for has ended: the
    // program runs as the one instance by now, and takes its name as soon
    // as it can.
    void RegisteredLate(Registration registration);
    // Sends the answers made meanwhile.
    void Flush();
    // The last answers go, then the connection (which gives the name back).
    void Shutdown();

private:
    enum class State
    {
        Off,        // not registered
        On,         // the name is the program's, or is being taken back
        Queued,     // another program owns the name: the program waits for it
    };

    // The connection and the name.
    void OpenLookUp();
    // `queue`: a name owned by another waits for it in the bus's queue.
    Registration Connect(bool queue);
    void DropConnection();
    void ConnectionLost(std::uint64_t lost);
    void Reconnect();
    // The bus's word about the name: it is this connection's now.
    void NameSignal(DBusMessage* message);
    // On the bus's thread: `answer` goes where `caller` waits for it. A caller
    // that asked for no answer (dbus-send without --print-reply) gets none:
    // the bus would refuse it. Nor does one whose call came on a connection
    // that has ended: the bus answered it then.
    void SendNow(const Caller& caller, const BusMessage& answer);
    void Refuse(const Caller& caller, const char* name, const QString& text);

    // Each method call as it comes, undecoded: measured, then refused, or
    // taken into the inbox, where it waits for its turn and, the first time
    // its caller calls, for the bus to say who that is.
    bool Receive(DBusMessage* message);
    void LookUpCaller(const std::string& sender);
    // The bus's answer about who `sender` is.
    void CallerAnswered(const std::string& sender, DBusMessage* answer);
    void CallerKnown(const std::string& sender, bool serve, const QString& refusal);

    BusGate& gate_;
    std::string name_;
    std::string path_;
    State state_ = State::Off;

    std::unique_ptr<BusConnection> connection_;
    // Counts the connections made: a call is answered only on its own.
    std::uint64_t generation_ = 0;
    // The connection on which the bus is asked who a caller is (another than
    // the one the calls come on, so that the answer never waits behind large
    // calls).
    std::unique_ptr<BusConnection> lookUp_;
    // The bus's end of the connection runs as this user.
    bool ownBus_ = false;

    // Whether each caller (by its unique name, never reused on one bus) runs
    // as this user, and the calls of the callers still being looked up.
    std::map<std::string, bool> callers_;
    std::map<std::string, std::vector<Inbox::Ticket>> waiting_;

    // The next wait before connecting again while there is no bus; whether
    // the user has been told that the bus is gone, or that another program
    // has the name; whether the connection has ever been lost.
    int retryMs_ = 0;
    bool toldGone_ = false;
    bool toldTaken_ = false;
    bool wasOffTheBus_ = false;
};
