#pragma once

#include "panels/core/StatsComputation.h"
#include "panels/core/TextSnapshot.h"
#include "panels/core/WholeTextCount.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs the statistics on worker threads over a snapshot of the text, so that
// measuring a long text never holds up typing.
//
// There are two kinds of run: the whole text (the figures, then the word
// list; the two are counted side by side) and the caret (the words of the selection or before the caret).
// Starting a run cancels the running one of its kind; ClearAll cancels both.
// Every run has a number, and a result reaches the sink only when, on the
// sink's own thread, its run is still the newest of its kind: a cancelled or
// superseded run never writes, even when its result was already on its way.
//
// The sink's thread is whatever thread calls the runner: Post hands a task to
// it (a queued call into the window's event loop, or a test's queue); Post must
// be safe to call from any thread. Every member of the runner is called on
// that thread. Destroying the runner cancels every run and waits for its
// threads, which stop within a few milliseconds.
//
// A run over a snapshot that names an earlier revision of the text counted
// last, with the edits since, follows those edits (WholeTextCount::Follow):
// neither the text is made nor compared. Otherwise the text is counted from
// the count before when it differs from it in one stretch, else whole.
//
// The runs' threads work at a lower priority (kWorkerNiceness) than the
// thread that starts them: where processors are scarce, the window's thread
// takes the keys and paints first, and the figures follow a little later.
class StatsRunner
{
public:
    enum class Kind { WholeText = 0, Cursor = 1 };

    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void FiguresReady(std::uint64_t run, const StatsComputation::TextFigures& figures) = 0;
        virtual void FrequencyReady(std::uint64_t run, std::vector<StatsComputation::FrequencyRow> rows) = 0;
        virtual void CursorReady(std::uint64_t run, const StatsComputation::CursorFigures& figures) = 0;
        // A run failed; `location` names the routine for the error guard.
        virtual void RunFailed(std::exception_ptr error, const char* location) = 0;
    };

    using Task = std::function<void()>;
    using Post = std::function<void(Task)>;

    StatsRunner(Sink& sink, Post post);
    ~StatsRunner();
    StatsRunner(const StatsRunner&) = delete;
    StatsRunner& operator=(const StatsRunner&) = delete;

    // Starts measuring `text`; returns the new run's number. A snapshot made
    // later is made on the run's worker thread.
    std::uint64_t StartWholeText(std::shared_ptr<const TextSnapshot> text);
    std::uint64_t StartWholeText(std::shared_ptr<const std::string> text)
    {
        return StartWholeText(TextSnapshot::Ready(std::move(text)));
    }
    // Starts measuring the selection (or the text before the caret) of
    // `text`; positions in code points.
    std::uint64_t StartCursor(std::shared_ptr<const TextSnapshot> text, std::int64_t selStart, std::int64_t selLength);
    std::uint64_t StartCursor(std::shared_ptr<const std::string> text, std::int64_t selStart, std::int64_t selLength)
    {
        return StartCursor(TextSnapshot::Ready(std::move(text)), selStart, selLength);
    }

    // Cancels both kinds; nothing of a run started before reaches the sink.
    void ClearAll();

    // Cancels every run and waits for the threads; after it nothing reaches
    // the sink and no run can be started.
    void Shutdown();

    // Waits until every run started so far has ended, cancelling none; what
    // they posted is still to be run on the sink's thread.
    void WaitForAll();

    // The number of the newest run of a kind; 0 before the first.
    std::uint64_t CurrentRun(Kind kind) const;
    // Whether the newest run of a kind is still working.
    bool IsRunning(Kind kind) const;
    // Whether the runner keeps the count of this very text (the string a
    // run counted): a run over it now hands its figures over at once.
    bool Knows(const std::shared_ptr<const std::string>& text) const;

    // How many whole-text runs took their figures from a count that
    // followed the text's edits (neither making the text nor comparing it).
    std::uint64_t FollowedRuns() const { return last_->followedRuns.load(std::memory_order_relaxed); }

    // How much lower the runs' threads' priority is (their nice value above
    // that of the thread that started them).
    static constexpr int kWorkerNiceness = 5;

private:
    // What the tasks on the sink's thread look at; only that thread touches it.
    struct Shared
    {
        Sink* sink = nullptr;
        std::uint64_t newest[2] = {0, 0};
    };
    struct Worker
    {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::uint64_t start(Kind kind, std::function<void(std::stop_token, std::uint64_t)> body);
    // Joins the replaced threads that have ended.
    void reap();
    // Hands a result to the sink when its run is still the newest of its kind.
    static void deliver(const Post& post, const std::weak_ptr<Shared>& shared, Kind kind, std::uint64_t run,
                        std::function<void(Sink&)> hand);

    // The whole-text count the last run made, which the next run starts
    // from, and the one before the last large change (the text an undo
    // brings back); shared with the runs' threads. A count follows the
    // edits of its text in place: `work` is held while a count is made from
    // another, follows edits or is read, and `mutex`, briefly, while the
    // slots are read or changed (the starting thread asks Knows).
    struct Last
    {
        std::mutex mutex;
        std::shared_ptr<WholeTextCount> count;
        std::shared_ptr<WholeTextCount> earlier;
        // The strings the two counts are of (null when none): compared only.
        const std::string* countText = nullptr;
        const std::string* earlierText = nullptr;
        std::uint64_t run = 0;
        std::mutex work;
        std::atomic<std::uint64_t> followedRuns{0};
    };
    // The count of the last run, brought to the snapshot's revision by the
    // edits since, when it is of an earlier revision of the same text; null
    // when it cannot be (`stopped` when stopped). Called with `work` held.
    static std::shared_ptr<WholeTextCount> followed(Last& last, const TextSnapshot::Origin& origin,
                                                    const std::stop_token& stop, bool& stopped);

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Last> last_ = std::make_shared<Last>();
    Post post_;
    std::uint64_t lastRun_ = 0;
    Worker current_[2];
    std::vector<Worker> replaced_;
    bool shutDown_ = false;
};
