// The program's one inbox on its own: requests withdrawn before their turn,
// requests that wait until their caller is known, requests put in from other
// threads, and window requests whose end comes late or never.

#include "platform/Inbox.h"
#include "platform/Lifecycle.h"

#include "WaitLimits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kind = Inbox::Kind;

// What the inbox did with each request, in order, and on which thread.
struct Log
{
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<QThread*> threads;

    void Add(std::string event)
    {
        const std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        threads.push_back(QThread::currentThread());
    }
    std::vector<std::string> Events()
    {
        const std::lock_guard lock(mutex);
        return events;
    }
};

// A request that logs its serving and its refusal. A `deferred` one keeps its
// `done` for the test to call, as an Open keeps it until its files opened.
class Logged : public Inbox::Request
{
public:
    Logged(Log& log, std::string name, std::function<void()>* deferred = nullptr)
        : log_(log), name_(std::move(name)), deferred_(deferred)
    {
    }
    void Serve(std::function<void()> done) override
    {
        log_.Add("served " + name_);
        if (deferred_)
            *deferred_ = std::move(done);
        else
            done();
    }
    void Refuse(const QString&) override { log_.Add("refused " + name_); }

private:
    Log& log_;
    std::string name_;
    std::function<void()>* deferred_;
};

class InboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program runs: every kind of request is served.
        Lifecycle::Program().Started();
        ASSERT_TRUE(Lifecycle::Program().IsRunning());
    }

    Inbox::Admission Put(Inbox& inbox, const std::string& name, Kind kind = Kind::Window, std::size_t bytes = 1,
                         bool ready = true, std::uint64_t group = 0, Inbox::Ticket* ticket = nullptr,
                         std::function<void()>* deferred = nullptr)
    {
        std::unique_ptr<Inbox::Request> request = std::make_unique<Logged>(log_, name, deferred);
        return inbox.Put(request, kind, bytes, ready, group, ticket);
    }

    // Runs the event loop until `count` events are logged (a failure after
    // the settle time), then a few turns more, so that anything served
    // beyond them shows too.
    std::vector<std::string> Settle(std::size_t count)
    {
        const QDeadlineTimer deadline(kSettleTimeoutMs);
        while (log_.Events().size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        return log_.Events();
    }

    Log log_;
};

using Events = std::vector<std::string>;

TEST_F(InboxTest, AWithdrawnRequestIsNeverServedAndFreesItsPlace)
{
    Inbox inbox(Inbox::Limits{3, 100});
    Inbox::Ticket first = 0, second = 0;
    // The first waits for its caller to be known, and holds those behind it.
    ASSERT_EQ(Put(inbox, "first", Kind::Window, 40, false, 0, &first), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "second", Kind::Window, 40, true, 0, &second), Inbox::Admission::Taken);
    EXPECT_EQ(Put(inbox, "past the bytes", Kind::Pure, 40), Inbox::Admission::Full);
    EXPECT_EQ(inbox.Waiting(), 2u);
    EXPECT_EQ(inbox.WaitingBytes(), 80u);
    EXPECT_TRUE(Settle(0).empty());

    // The caller may not be served: the request comes back unserved, and
    // what is behind it goes on.
    std::unique_ptr<Inbox::Request> withdrawn = inbox.Withdraw(first);
    ASSERT_NE(withdrawn, nullptr);
    EXPECT_EQ(inbox.WaitingBytes(), 40u);
    EXPECT_EQ(Put(inbox, "third", Kind::Pure, 40), Inbox::Admission::Taken) << "its bytes are free again";
    EXPECT_EQ(Settle(2), (Events{"served second", "served third"}));
    // Gone, served or never there: nothing to withdraw.
    EXPECT_EQ(inbox.Withdraw(first), nullptr);
    EXPECT_EQ(inbox.Withdraw(second), nullptr);
    EXPECT_EQ(inbox.Withdraw(12345), nullptr);
    EXPECT_EQ(inbox.Waiting(), 0u);
    EXPECT_EQ(inbox.WaitingBytes(), 0u);
}

TEST_F(InboxTest, AGroupWithdrawnTakesOnlyItsOwnRequests)
{
    // The calls of a bus connection that ended go; the program's own and
    // those of the next connection stay, in their order.
    Inbox inbox(Inbox::Limits{10, 1000});
    ASSERT_EQ(Put(inbox, "lost 1", Kind::Window, 5, false, 1), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "own", Kind::Window, 5, true, 0), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "lost 2", Kind::Pure, 5, true, 1), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "next connection", Kind::Pure, 5, true, 2), Inbox::Admission::Taken);
    EXPECT_TRUE(Settle(0).empty()) << "everything waits behind the first";
    const std::vector<std::unique_ptr<Inbox::Request>> lost = inbox.WithdrawGroup(1);
    EXPECT_EQ(lost.size(), 2u);
    EXPECT_EQ(inbox.WaitingBytes(), 10u);
    EXPECT_EQ(Settle(2), (Events{"served own", "served next connection"}));
    EXPECT_TRUE(inbox.WithdrawGroup(1).empty());
}

TEST_F(InboxTest, ARequestWhoseCallerIsNotKnownHoldsThoseBehindItUntilReady)
{
    Inbox inbox(Inbox::Limits{10, 1000});
    Inbox::Ticket waiting = 0, later = 0;
    ASSERT_EQ(Put(inbox, "pure first", Kind::Pure), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "waiting", Kind::Window, 1, false, 0, &waiting), Inbox::Admission::Taken);
    // Also a request that only computes waits behind it: the order holds.
    ASSERT_EQ(Put(inbox, "pure behind", Kind::Pure), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "later", Kind::Window, 1, false, 0, &later), Inbox::Admission::Taken);
    EXPECT_EQ(Settle(1), (Events{"served pure first"}));
    // Ready out of order: the one behind is known first, and still waits.
    inbox.Ready(later);
    EXPECT_EQ(Settle(1), (Events{"served pure first"}));
    inbox.Ready(waiting);
    EXPECT_EQ(Settle(4), (Events{"served pure first", "served waiting", "served pure behind", "served later"}));
    // A ticket no longer waiting changes nothing.
    inbox.Ready(waiting);
    EXPECT_EQ(Settle(4).size(), 4u);
}

TEST_F(InboxTest, RequestsPutFromOtherThreadsAreServedOnTheInboxsThreadInTheirOrder)
{
    // As the bus's thread puts calls in, some of them ready only once their
    // caller is known, and withdraws others.
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    Inbox inbox(Inbox::Limits{kThreads * kEach, std::size_t(1) << 20});
    std::atomic<int> withdrawnBack{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kEach; ++n) {
                const std::string name = std::to_string(t) + "." + std::to_string(n);
                const bool ready = n % 3 != 0;
                Inbox::Ticket ticket = 0;
                std::unique_ptr<Inbox::Request> request = std::make_unique<Logged>(log_, name);
                ASSERT_EQ(inbox.Put(request, n % 2 ? Kind::Pure : Kind::Window, 3, ready, 0, &ticket),
                          Inbox::Admission::Taken);
                if (ready)
                    continue;
                // Every sixth is refused to its caller; the others are known.
                if (n % 6 == 0) {
                    if (inbox.Withdraw(ticket))
                        ++withdrawnBack;
                } else {
                    inbox.Ready(ticket);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const int withdrawn = kThreads * ((kEach + 5) / 6);
    EXPECT_EQ(withdrawnBack, withdrawn);
    const Events events = Settle(kThreads * kEach - withdrawn);
    ASSERT_EQ(events.size(), std::size_t(kThreads * kEach - withdrawn));
    // Each thread's requests in the order it put them, each once, every one
    // served on the inbox's own thread.
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i]);
        EXPECT_EQ(log_.threads[i], inbox.thread());
        const std::string name = events[i].substr(std::string("served ").size());
        const int t = std::stoi(name.substr(0, name.find('.')));
        const int n = std::stoi(name.substr(name.find('.') + 1));
        while (next[t] % 6 == 0 && next[t] < n)
            ++next[t];
        EXPECT_EQ(n, next[t]);
        next[t] = n + 1;
    }
    EXPECT_EQ(inbox.Waiting(), 0u);
    EXPECT_EQ(inbox.WaitingBytes(), 0u);
}

TEST_F(InboxTest, AWindowRequestEndsWhenItsDoneRunsAndOnlyThen)
{
    Inbox inbox(Inbox::Limits{10, 1000});
    std::function<void()> openDone;
    ASSERT_EQ(Put(inbox, "open", Kind::Window, 1, true, 0, nullptr, &openDone), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "pure", Kind::Pure), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "text", Kind::Window), Inbox::Admission::Taken);
    // While the Open's files still open, a request that only computes is
    // answered; the next window request waits.
    EXPECT_EQ(Settle(2), (Events{"served open", "served pure"}));
    EXPECT_TRUE(inbox.Busy());
    ASSERT_TRUE(openDone);
    openDone();
    EXPECT_EQ(Settle(3), (Events{"served open", "served pure", "served text"}));
    EXPECT_FALSE(inbox.Busy());
    // A second end of the same request is no end of another.
    std::function<void()> secondDone;
    ASSERT_EQ(Put(inbox, "second open", Kind::Window, 1, true, 0, nullptr, &secondDone), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "after it", Kind::Window), Inbox::Admission::Taken);
    EXPECT_EQ(Settle(4).back(), "served second open");
    openDone();
    EXPECT_EQ(Settle(4).back(), "served second open") << "the old request's end ran again";
    EXPECT_TRUE(inbox.Busy());
    secondDone();
    EXPECT_EQ(Settle(5).back(), "served after it");
}

TEST_F(InboxTest, AnEndThatComesAfterTheQuitOrAfterTheInboxChangesNothing)
{
    std::function<void()> lateDone;
    {
        Inbox inbox(Inbox::Limits{10, 1000});
        ASSERT_EQ(Put(inbox, "open", Kind::Window, 1, true, 0, nullptr, &lateDone), Inbox::Admission::Taken);
        ASSERT_EQ(Put(inbox, "behind", Kind::Window), Inbox::Admission::Taken);
        EXPECT_EQ(Settle(1), (Events{"served open"}));
        // The quit goes ahead: what waits is refused, the request being
        // carried out ends with it, and nothing is taken in after.
        inbox.Close(Inbox::QuitRefusal());
        EXPECT_EQ(log_.Events(), (Events{"served open", "refused behind"}));
        EXPECT_FALSE(inbox.Busy());
        EXPECT_EQ(Put(inbox, "after the quit", Kind::Pure), Inbox::Admission::Closed);
        lateDone();
        EXPECT_EQ(Settle(2), (Events{"served open", "refused behind"}));
        // Closed once: a second close refuses nothing again.
        inbox.Close(Inbox::QuitRefusal());
        EXPECT_EQ(log_.Events().size(), 2u);
    }
    // The inbox is gone by the time the request's files have opened.
    lateDone();
    EXPECT_EQ(Settle(2).size(), 2u);
}

TEST_F(InboxTest, AFailedRequestIsOverAndTheNextIsServed)
{
    // A request whose serving throws is over: it does not hold the inbox.
    class Failing : public Inbox::Request
    {
    public:
        explicit Failing(Log& log) : log_(log) {}
        void Serve(std::function<void()>) override
        {
            log_.Add("failed");
            throw std::runtime_error("failed on its way");
        }
        void Refuse(const QString&) override {}

    private:
        Log& log_;
    };
    Inbox inbox(Inbox::Limits{10, 1000});
    std::unique_ptr<Inbox::Request> failing = std::make_unique<Failing>(log_);
    ASSERT_EQ(inbox.Put(failing, Kind::Window, 1), Inbox::Admission::Taken);
    ASSERT_EQ(Put(inbox, "next"), Inbox::Admission::Taken);
    EXPECT_EQ(Settle(2), (Events{"failed", "served next"}));
    EXPECT_FALSE(inbox.Busy());
}

} // namespace
