#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The one door of every request from outside: the calls on the session bus
// (a second start's files and text among them), the first start's own
// command line and the tray's Collect Selected Text. Requests wait here in the
// order they came, and are served on the GUI thread strictly in that order,
// as the program's lifecycle (platform/Lifecycle.h) allows:
//
// - A request that reads or changes the document windows (Kind::Window) is
//   served only while the program runs (not while it starts, nor while a
//   quit asks the user), one at a time: the next begins once it has been
//   carried out (an Open's files open one a turn; that Open is carried out
//   once the last has opened).
// - A request that only computes its answer (Kind::Pure: "Fix all" on a
//   text, the exchanged types, the interface's description) is served at
//   its turn whenever the GUI thread gets to it: also while the program
//   starts, while a quit asks, and while a window request waits for the
//   user (a question about a file). Requests behind it keep their order.
// - The inbox is bounded as a whole, by number and by bytes (each request
//   counts what it carries), whatever its kind; a request past the bound is
//   not taken, and its caller hears so at once.
// - Its caller is answered once it has been carried out, or refused: when
//   the quit goes ahead, every request still waiting is refused (its caller
//   told that nothing of it was done), and those that come after are
//   refused as they come.
//
// Put, Ready and Withdraw may be called from any thread (the bus has a
// thread of its own); serving runs on the GUI thread, the inbox's own.
class Inbox : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Window, Pure };

    class Request
    {
    public:
        virtual ~Request() = default;
        // Carries the request out, on the GUI thread. `done` is called once
        // it has been carried out: before Serve returns, or later.
        virtual void Serve(std::function<void()> done) = 0;
        // The request will never be served (the program quits): whoever sent
        // it is told why. On the GUI thread.
        virtual void Refuse(const QString& why) = 0;
    };

    struct Limits
    {
        std::size_t maxRequests = 1024;
        std::size_t maxBytes = std::size_t(144) << 20;
    };

    // Names a request taken in, for Ready and Withdraw.
    using Ticket = std::uint64_t;
    enum class Admission
    {
        Taken,
        Full,   // past the bound: send it again once the others are served
        Closed, // the program quits
    };

    explicit Inbox(Limits limits, QObject* parent = nullptr);
    ~Inbox() override;

    // Takes `request` in at the back, counting `bytes` against the bound, in
    // group `group` (the bus connection it came on; 0 for the program's
    // own). One that is not `ready` waits (and holds those behind it) until
    // Ready is called: its caller is still being looked up. When it is not
    // taken, the request is left to the caller (`request` still holds it).
    Admission Put(std::unique_ptr<Request>& request, Kind kind, std::size_t bytes, bool ready = true,
                  std::uint64_t group = 0, Ticket* ticket = nullptr);
    void Ready(Ticket ticket);
    // Takes a request out unserved (its caller may not be served; the
    // connection it came on has ended); null when it is no longer waiting.
    std::unique_ptr<Request> Withdraw(Ticket ticket);
    std::vector<std::unique_ptr<Request>> WithdrawGroup(std::uint64_t group);

    // The requests waiting and the bytes they count (for tests and logs).
    std::size_t Waiting() const;
    std::size_t WaitingBytes() const;
    // A window request is being carried out.
    bool Busy() const { return inProgress_; }

    // Refuses every request waiting and every later one: the quit goes
    // ahead. Called by the lifecycle's change to Quitting; public for tests.
    void Close(const QString& why);
    // What the callers of the requests a quit refuses are told.
    static QString QuitRefusal();

private:
    struct Entry
    {
        std::unique_ptr<Request> request;
        Kind kind = Kind::Window;
        std::size_t bytes = 0;
        bool ready = true;
        std::uint64_t group = 0;
        Ticket ticket = 0;
    };

    void ScheduleServe();
    void ServeNext();
    void Serve(Entry entry);

    const Limits limits_;
    mutable std::mutex mutex_;
    std::deque<Entry> waiting_;
    std::size_t bytes_ = 0;
    Ticket nextTicket_ = 1;
    bool closed_ = false;
    std::atomic<bool> serveScheduled_{false};

    // GUI thread only: a window request is being carried out; a pure one's
    // answer is being computed.
    bool inProgress_ = false;
    bool servingPure_ = false;
    // Counts the window requests begun, so that a late `done` of one that the
    // quit has let go changes nothing.
    std::uint64_t round_ = 0;
};
