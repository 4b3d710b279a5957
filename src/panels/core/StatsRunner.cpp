#include "panels/core/StatsRunner.h"

#include "platform/core/HeapPolicy.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Lowers the calling thread's priority by `niceness` (threads it starts
// inherit it). Lowering one's own priority is always allowed; where it is
// refused the run simply keeps the priority it has.
void LowerPriority(int niceness)
{
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, self, std::min(nice + niceness, 19));
}

// Whether anyone but `count` itself still holds its text.
bool TextHeldElsewhere(const std::shared_ptr<WholeTextCount>& count)
{
    return count && count->Text() && count->Text().use_count() > 1;
}

} // namespace

StatsRunner::StatsRunner(Sink& sink, Post post) : shared_(std::make_shared<Shared>()), post_(std::move(post))
{
    shared_->sink = &sink;
}

StatsRunner::~StatsRunner()
{
    Shutdown();
}

void StatsRunner::deliver(const Post& post, const std::weak_ptr<Shared>& shared, Kind kind, std::uint64_t run,
                          std::function<void(Sink&)> hand)
{
    post([shared, kind, run, hand = std::move(hand)] {
        const std::shared_ptr<Shared> s = shared.lock();
        if (!s || s->sink == nullptr || s->newest[static_cast<int>(kind)] != run) return;
        hand(*s->sink);
    });
}

std::uint64_t StatsRunner::start(Kind kind, std::function<void(std::stop_token, std::uint64_t)> body)
{
    if (shutDown_) throw std::logic_error("StatsRunner: started after shutdown");
    reap();
    Worker& slot = current_[static_cast<int>(kind)];
    if (slot.thread.joinable()) {
        slot.thread.request_stop();
        replaced_.push_back(std::move(slot));
        slot = Worker{};
    }
    const std::uint64_t run = ++lastRun_;
    shared_->newest[static_cast<int>(kind)] = run;
    auto done = std::make_shared<std::atomic<bool>>(false);
    slot.done = done;
    slot.thread = std::jthread([body = std::move(body), run, done](std::stop_token stop) {
        LowerPriority(kWorkerNiceness);
        const HeapPolicy::BulkWork bulk;
        try {
            body(stop, run);
        } catch (...) {
            // Only handing a failure over can fail here; the run then ends
            // without a word, as a cancelled one does.
        }
        done->store(true, std::memory_order_release);
    });
    return run;
}

std::shared_ptr<WholeTextCount> StatsRunner::followed(Last& last, const TextSnapshot::Origin& origin,
                                                      const std::stop_token& stop, bool& stopped)
{
    stopped = false;
    std::shared_ptr<WholeTextCount> count;
    {
        const std::lock_guard lock(last.mutex);
        count = last.count;
    }
    if (!count || origin.document == 0 || count->Document() != origin.document
        || count->Revision() > origin.revision)
        return nullptr;
    if (count->Revision() == origin.revision) return count;
    if (!origin.editsSince) return nullptr;
    const std::optional<std::vector<TextEdit>> edits = origin.editsSince(count->Revision());
    if (!edits || edits->empty() || edits->back().revision != origin.revision) return nullptr;
    {
        // Once it follows an edit, the count is of no one string any more.
        const std::lock_guard lock(last.mutex);
        if (last.count == count) last.countText = nullptr;
    }
    WholeTextCount::Followed outcome = WholeTextCount::Followed::Lost;
    try {
        outcome = count->Follow(*edits, stop);
    } catch (...) {
        // Never expected (the edits do not fit the text): the text is counted
        // whole instead.
    }
    switch (outcome) {
    case WholeTextCount::Followed::Done: return count;
    case WholeTextCount::Followed::Stopped: stopped = true; return nullptr;
    case WholeTextCount::Followed::Lost: break;
    }
    const std::lock_guard lock(last.mutex);
    if (last.count == count) last.count = nullptr;
    stopped = stop.stop_requested();
    return nullptr;
}

std::uint64_t StatsRunner::StartWholeText(std::shared_ptr<const TextSnapshot> snapshot)
{
    return start(Kind::WholeText, [post = post_, shared = std::weak_ptr<Shared>(shared_), last = last_,
                                   snapshot = std::move(snapshot)](std::stop_token stop, std::uint64_t run) {
        try {
            const auto tell = [&post, &shared, run](const StatsComputation::TextFigures& f) {
                deliver(post, shared, Kind::WholeText, run, [run, f](Sink& sink) { sink.FiguresReady(run, f); });
            };
            const auto handRows = [&](std::vector<StatsComputation::FrequencyRow> rows) {
                deliver(post, shared, Kind::WholeText, run,
                        [run, r = std::make_shared<std::vector<StatsComputation::FrequencyRow>>(std::move(rows))](
                            Sink& sink) { sink.FrequencyReady(run, std::move(*r)); });
            };
            // Typing: the count of the text before follows the edits made
            // since, without the text itself.
            {
                std::unique_lock work(last->work);
                if (stop.stop_requested()) return;
                bool stopped = false;
                if (const std::shared_ptr<WholeTextCount> count = followed(*last, snapshot->From(), stop, stopped)) {
                    last->followedRuns.fetch_add(1, std::memory_order_relaxed);
                    tell(count->Figures());
                    std::vector<StatsComputation::FrequencyRow> rows = count->Rows();
                    {
                        const std::lock_guard lock(last->mutex);
                        last->run = std::max(last->run, run);
                    }
                    work.unlock();
                    handRows(std::move(rows));
                    return;
                }
                if (stopped) return;
            }
            snapshot->Text();
            const std::shared_ptr<const std::string> text = snapshot->IfMade();
            if (stop.stop_requested()) return;
            // A text that differs from the one counted last in a stretch of
            // lines is recounted there alone; another is counted whole. The
            // figures are shown as soon as they are known, before the word
            // list.
            std::shared_ptr<WholeTextCount> previous, earlier;
            {
                const std::lock_guard lock(last->mutex);
                previous = last->count;
                earlier = last->earlier;
            }
            std::shared_ptr<WholeTextCount> count;
            {
                const std::lock_guard work(last->work);
                bool stopped = false;
                count = WholeTextCount::FromKnown(text, previous, stop, tell, earlier, stopped);
                if (stopped) return;
            }
            if (!count) count = WholeTextCount::CountWhole(text, stop, tell);
            if (!count) return;
            std::vector<StatsComputation::FrequencyRow> rows;
            {
                const std::lock_guard work(last->work);
                const std::lock_guard lock(last->mutex);
                if (run > last->run) {
                    // After a large change (not counted from the count
                    // before) that count is the earlier one: its text comes
                    // back with an undo. A count whose word list would take
                    // much memory to keep is not kept: the next text is
                    // counted whole.
                    if (!count->MadeFrom(previous.get())) last->earlier = previous;
                    count->SetOrigin(snapshot->From().document, snapshot->From().revision);
                    last->count = count->WorthKeeping() ? count : nullptr;
                    // The earlier count is kept only while its text is kept
                    // anyway (by an undo record, say): it never holds a text
                    // in memory on its own.
                    if (!TextHeldElsewhere(last->earlier) || !last->earlier->WorthKeeping()) last->earlier = nullptr;
                    last->countText = last->count ? last->count->Text().get() : nullptr;
                    last->earlierText = last->earlier ? last->earlier->Text().get() : nullptr;
                    last->run = run;
                }
                rows = count->Rows();
            }
            handRows(std::move(rows));
        } catch (...) {
            deliver(post, shared, Kind::WholeText, run,
                    [e = std::current_exception()](Sink& sink) { sink.RunFailed(e, "StatsThread.Run"); });
        }
    });
}

std::uint64_t StatsRunner::StartCursor(std::shared_ptr<const TextSnapshot> snapshot, std::int64_t selStart,
                                       std::int64_t selLength)
{
    return start(Kind::Cursor, [post = post_, shared = std::weak_ptr<Shared>(shared_), last = last_,
                                snapshot = std::move(snapshot), selStart,
                                selLength](std::stop_token stop, std::uint64_t run) {
        try {
            const auto hand = [&](const StatsComputation::CursorFigures& f) {
                deliver(post, shared, Kind::Cursor, run, [run, f](Sink& sink) { sink.CursorReady(run, f); });
            };
            // While the user types, the count of the text follows its edits
            // and measures the caret from its pieces, without the text.
            {
                std::unique_lock work(last->work);
                if (stop.stop_requested()) return;
                bool stopped = false;
                if (const std::shared_ptr<WholeTextCount> count = followed(*last, snapshot->From(), stop, stopped)) {
                    const StatsComputation::CursorFigures f = count->Cursor(selStart, selLength);
                    work.unlock();
                    hand(f);
                    return;
                }
                if (stopped) return;
            }
            const std::string& text = snapshot->Text();
            if (stop.stop_requested()) return;
            // A text counted already (the undo of a whole-text change brings
            // one back, with the caret at its end) has its words known: only
            // what lies outside the part measured is counted.
            std::optional<StatsComputation::TextFigures> whole;
            {
                std::shared_ptr<WholeTextCount> count, earlier;
                {
                    const std::lock_guard lock(last->mutex);
                    count = last->count;
                    earlier = last->earlier;
                }
                const std::lock_guard work(last->work);
                for (const std::shared_ptr<WholeTextCount>& known : {count, earlier})
                    if (known && known->Text().get() == &text) whole = known->Figures();
            }
            const auto figures = whole ? StatsComputation::Cursor(text, selStart, selLength, *whole, stop)
                                       : StatsComputation::Cursor(text, selStart, selLength, stop);
            if (!figures) return;
            hand(*figures);
        } catch (...) {
            deliver(post, shared, Kind::Cursor, run,
                    [e = std::current_exception()](Sink& sink) { sink.RunFailed(e, "StatsThread.Run"); });
        }
    });
}

void StatsRunner::ClearAll()
{
    {
        // The next text is counted whole.
        const std::lock_guard lock(last_->mutex);
        last_->count.reset();
        last_->earlier.reset();
        last_->countText = nullptr;
        last_->earlierText = nullptr;
        last_->run = lastRun_;
    }
    // New numbers that no run carries: whatever is still on its way is dropped.
    for (int k = 0; k < 2; ++k) {
        if (current_[k].thread.joinable()) current_[k].thread.request_stop();
        shared_->newest[k] = ++lastRun_;
    }
    reap();
}

void StatsRunner::Shutdown()
{
    shutDown_ = true;
    shared_->sink = nullptr;
    for (Worker& w : current_)
        if (w.thread.joinable()) w.thread.request_stop();
    for (Worker& w : replaced_)
        w.thread.request_stop();
    for (Worker& w : current_)
        if (w.thread.joinable()) w.thread.join();
    for (Worker& w : replaced_)
        if (w.thread.joinable()) w.thread.join();
    replaced_.clear();
    const std::lock_guard lock(last_->mutex);
    last_->count.reset();
    last_->earlier.reset();
    last_->countText = nullptr;
    last_->earlierText = nullptr;
}

void StatsRunner::WaitForAll()
{
    for (Worker& w : current_)
        if (w.thread.joinable()) w.thread.join();
    for (Worker& w : replaced_)
        if (w.thread.joinable()) w.thread.join();
    replaced_.clear();
}

void StatsRunner::reap()
{
    std::erase_if(replaced_, [](Worker& w) {
        if (!w.done->load(std::memory_order_acquire)) return false;
        w.thread.join();
        return true;
    });
}

std::uint64_t StatsRunner::CurrentRun(Kind kind) const
{
    return shared_->newest[static_cast<int>(kind)];
}

bool StatsRunner::Knows(const std::shared_ptr<const std::string>& text) const
{
    if (!text) return false;
    const std::lock_guard lock(last_->mutex);
    return last_->countText == text.get() || last_->earlierText == text.get();
}

bool StatsRunner::IsRunning(Kind kind) const
{
    const Worker& w = current_[static_cast<int>(kind)];
    return w.thread.joinable() && !w.done->load(std::memory_order_acquire);
}
