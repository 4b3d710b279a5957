#include "platform/Inbox.h"

#include "errors/GuardedHandler.h"
#include "platform/Lifecycle.h"

#include <QPointer>

#include <algorithm>
#include <utility>

Inbox::Inbox(Limits limits, QObject* parent) : QObject(parent), limits_(limits)
{
    // The program's state decides what may be served: window requests wait
    // while it starts and while a quit asks; the quit that goes ahead refuses
    // whatever still waits.
    connect(&Lifecycle::Program(), &Lifecycle::Changed, this, [this](Lifecycle::State now) {
        if (now >= Lifecycle::State::Quitting)
            Close(QuitRefusal());
        else
            ScheduleServe();
    });
}

Inbox::~Inbox() = default;

QString Inbox::QuitRefusal()
{
    return tr("Sivlo quit before this request's turn came: nothing of it was done.");
}

Inbox::Admission Inbox::Put(std::unique_ptr<Request>& request, Kind kind, std::size_t bytes, bool ready,
                            std::uint64_t group, Ticket* ticket)
{
    {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return Admission::Closed;
        if (waiting_.size() >= limits_.maxRequests || bytes > limits_.maxBytes || bytes_ + bytes > limits_.maxBytes)
            return Admission::Full;
        Entry entry{std::move(request), kind, bytes, ready, group, nextTicket_++};
        if (ticket)
            *ticket = entry.ticket;
        bytes_ += bytes;
        waiting_.push_back(std::move(entry));
    }
    if (ready)
        ScheduleServe();
    return Admission::Taken;
}

void Inbox::Ready(Ticket ticket)
{
    {
        const std::lock_guard lock(mutex_);
        const auto at = std::find_if(waiting_.begin(), waiting_.end(),
                                     [ticket](const Entry& entry) { return entry.ticket == ticket; });
        if (at == waiting_.end())
            return;
        at->ready = true;
    }
    ScheduleServe();
}

std::unique_ptr<Inbox::Request> Inbox::Withdraw(Ticket ticket)
{
    std::unique_ptr<Request> request;
    {
        const std::lock_guard lock(mutex_);
        const auto at = std::find_if(waiting_.begin(), waiting_.end(),
                                     [ticket](const Entry& entry) { return entry.ticket == ticket; });
        if (at == waiting_.end())
            return nullptr;
        request = std::move(at->request);
        bytes_ -= at->bytes;
        waiting_.erase(at);
    }
    // The one after it may be next now.
    ScheduleServe();
    return request;
}

std::vector<std::unique_ptr<Inbox::Request>> Inbox::WithdrawGroup(std::uint64_t group)
{
    std::vector<std::unique_ptr<Request>> taken;
    {
        const std::lock_guard lock(mutex_);
        for (auto at = waiting_.begin(); at != waiting_.end();) {
            if (at->group != group) {
                ++at;
                continue;
            }
            taken.push_back(std::move(at->request));
            bytes_ -= at->bytes;
            at = waiting_.erase(at);
        }
    }
    ScheduleServe();
    return taken;
}

std::size_t Inbox::Waiting() const
{
    const std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::size_t Inbox::WaitingBytes() const
{
    const std::lock_guard lock(mutex_);
    return bytes_;
}

void Inbox::ScheduleServe()
{
    if (serveScheduled_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            serveScheduled_ = false;
            ServeNext();
        },
        Qt::QueuedConnection);
}

void Inbox::ServeNext()
{
    // A pure request's answer is being computed: the next comes after it.
    if (servingPure_)
        return;
    const Lifecycle& life = Lifecycle::Program();
    Entry entry;
    bool more = false;
    {
        const std::lock_guard lock(mutex_);
        if (closed_ || waiting_.empty())
            return;
        Entry& front = waiting_.front();
        // Its caller is still being looked up: everything after it waits.
        if (!front.ready)
            return;
        if (front.kind == Kind::Window) {
            if (!life.IsRunning() || inProgress_)
                return;
        } else if (life.QuitGoesAhead()) {
            return;
        }
        entry = std::move(front);
        waiting_.pop_front();
        bytes_ -= entry.bytes;
        more = !waiting_.empty();
    }
    Serve(std::move(entry));
    // One request a turn of the event loop: what the program has to do
    // meanwhile (a SIGTERM, the user's keys) comes in between.
    if (more)
        ScheduleServe();
}

void Inbox::Serve(Entry entry)
{
    if (entry.kind == Kind::Pure) {
        servingPure_ = true;
        GuardedHandler("Inbox.Serve", [&] { entry.request->Serve([] {}); });
        servingPure_ = false;
        return;
    }
    inProgress_ = true;
    const std::uint64_t round = ++round_;
    const QPointer<Inbox> alive(this);
    auto done = [this, alive, round] {
        // Late: the quit has let the request go, or the inbox is gone.
        if (!alive || round != round_)
            return;
        inProgress_ = false;
        ScheduleServe();
    };
    bool finished = false;
    GuardedHandler("Inbox.Serve", [&] {
        entry.request->Serve(done);
        finished = true;
    });
    // A request that failed on its way is over.
    if (!finished)
        done();
}

void Inbox::Close(const QString& why)
{
    std::deque<Entry> refused;
    {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        refused.swap(waiting_);
        bytes_ = 0;
    }
    // The request being carried out ends with the quit.
    inProgress_ = false;
    ++round_;
    for (Entry& entry : refused)
        GuardedHandler("Inbox.Close", [&] { entry.request->Refuse(why); });
}
