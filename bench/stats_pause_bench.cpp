// What a pause in typing costs the statistics' worker threads on a long text
// of lines: the real runner over snapshots made as the statistics window
// makes them (an edit log of the text area, the edits since the last count),
// after a burst of keys typed in the middle of the text. The figure that
// matters is the processor time of the process per pause (all threads),
// with the time of the keys themselves left out.
//
// Arg 0: the text's size in MB. Arg 1: 0 for a burst of eight keys in the
// middle of the text; 1 for the same plus a word whose first occurrence is
// at the start and whose next is at the end taken out there and typed
// again (its next occurrence is then looked for to the end of the text).
#include "BenchmarkMain.h"
#include "EngineTextGenerator.h"
#include "controls/core/EditLog.h"
#include "engine/strings/CodePoints.h"
#include "panels/core/StatsRunner.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Quiet : public StatsRunner::Sink
{
public:
    void FiguresReady(std::uint64_t, const StatsComputation::TextFigures& f) override { words = f.words; }
    void FrequencyReady(std::uint64_t, std::vector<StatsComputation::FrequencyRow> r) override { rows = r.size(); }
    void CursorReady(std::uint64_t, const StatsComputation::CursorFigures& f) override { caret = f.words; }
    void RunFailed(std::exception_ptr, const char*) override { ++failures; }
    std::int64_t words = 0, caret = 0;
    std::size_t rows = 0;
    int failures = 0;
};

class Queue
{
public:
    StatsRunner::Post Poster()
    {
        return [this](StatsRunner::Task task) {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    void Drain()
    {
        for (;;) {
            StatsRunner::Task task;
            {
                const std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    std::mutex mutex_;
    std::deque<StatsRunner::Task> tasks_;
};

// The snapshot the statistics window takes of the text area's text.
std::shared_ptr<const TextSnapshot> Snapshot(const EditLog& log)
{
    const EditLog::State state = log.Now();
    return TextSnapshot::LaterShared([state] { return state.Text(); },
                                     TextSnapshot::Following(1, state.Revision(), state));
}

// What the window does once a run has handed its figures over.
void HandBack(EditLog& log, const TextSnapshot& snapshot, std::uint64_t revision)
{
    if (const auto made = snapshot.IfMade()) log.Adopt(made, revision);
    log.KeepFrom(revision);
}

const std::string& Text(std::size_t megabytes)
{
    static std::string ten, hundred;
    std::string& text = megabytes == 10 ? ten : hundred;
    if (text.empty()) text = "Zyzzyva " + GenerateEnglishLikeText(megabytes << 20) + " zyzzyva\n";
    return text;
}

void BM_PauseInTyping(benchmark::State& state)
{
    const std::string& start = Text(static_cast<std::size_t>(state.range(0)));
    const bool firstOccurrence = state.range(1) == 1;
    Queue queue;
    Quiet sink;
    StatsRunner runner(sink, queue.Poster());
    EditLog log;
    std::int64_t length = CodePoints::Count(start);
    log.SetBase(std::make_shared<const std::string>(start), length, 1);
    std::uint64_t revision = 1;
    const auto pause = [&] {
        const std::shared_ptr<const TextSnapshot> snapshot = Snapshot(log);
        runner.StartWholeText(snapshot);
        runner.StartCursor(snapshot, length / 2 + 8, 0);
        runner.WaitForAll();
        queue.Drain();
        HandBack(log, *snapshot, revision);
    };
    pause(); // the whole count the window makes when it opens
    std::int64_t at = length / 2;
    for (auto _ : state) {
        state.PauseTiming();
        for (int key = 0; key < 8; ++key) {
            log.Add(at, 0, key == 7 ? " " : "k", 1, ++revision);
            ++at;
            ++length;
        }
        if (firstOccurrence) {
            log.Add(0, 8, "", 0, ++revision);
            log.Add(0, 0, "Zyzzyva ", 8, ++revision);
        }
        state.ResumeTiming();
        pause();
    }
    state.counters["words"] = static_cast<double>(sink.words);
    state.counters["rows"] = static_cast<double>(sink.rows);
    if (sink.failures > 0) state.SkipWithError("a run failed");
}

} // namespace

BENCHMARK(BM_PauseInTyping)
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(20);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
