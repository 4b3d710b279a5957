// Typing into a 10 MB text in the real document window while the statistics
// window is showing and following it. Run a Release build offscreen, pinned
// to two cores as the target asks:
//   QT_QPA_PLATFORM=offscreen taskset -c 0,1 build-release/bench/typing_stats_bench
//
// The keys come at a typist's pace through the event loop, which runs all the
// while: bursts of letters about 120 ms apart with a caret move now and then,
// and pauses of 300 to 800 ms between bursts, so that the window's 400 ms
// coupling fires inside many pauses, the statistics take the text and their
// worker threads count it while the next keys arrive (some pauses end just as
// the coupling fires). A key's latency runs from the moment it was due (the
// user pressed it) to the end of the text area's repaint: a key that waits
// behind other work on the GUI thread counts that wait. The percentiles of
// the latency are the counters.
//
// BM_StatisticsUpdateOnGuiThread is the GUI thread's share of one whole-text
// update (taking the text for the workers and starting them), which must
// cost the same on 10 KB, 10 MB and 100 MB; BM_CaretMoveWithStatistics a caret move with
// its caret statistics restarted, which must cost the same on 10 KB and
// 10 MB (no copy of the text).
#include "WindowBenchSupport.h"
#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "panels/StatWD.h"
#include "platform/core/HeapPolicy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::MakeText;
using bench::Window;

// The window holding a text of `bytes` bytes, the statistics window showing
// and up to date with it, the caret in the middle of the text.
UndoableTextArea* Prepare(std::size_t bytes)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(bytes));
    field->resetUndoActions();
    window->activateWindow();
    field->setFocus();
    field->SetSelStart(field->TextLength() / 2);
    if (App()->ShowStatisticsWindow) App()->ShowStatisticsWindow();
    StatWD* stats = StatWD::Existing();
    if (!stats) return nullptr;
    stats->SetMainField(field);
    stats->UpdateStatsThreaded();
    stats->WaitForComputations();
    QApplication::processEvents();
    return field;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p / 100.0 * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

struct Key
{
    double dueMs; // from the start of the session
    int key;
    QString text;
};

// A typing session: bursts of 4 to 10 keys, 80 to 160 ms apart, one in eight
// of them an arrow key; 300 to 800 ms between bursts. The same every run.
std::vector<Key> Session(int keys)
{
    std::mt19937 rng(20);
    std::uniform_int_distribution<int> burst(4, 10), gap(80, 160), pause(300, 800), letter(0, 25), move(0, 7);
    std::vector<Key> session;
    double due = 200;
    while (int(session.size()) < keys) {
        const int n = burst(rng);
        for (int k = 0; k < n && int(session.size()) < keys; ++k) {
            if (move(rng) == 0) {
                session.push_back({due, k % 2 ? Qt::Key_Left : Qt::Key_Right, QString()});
            } else {
                const char c = char('a' + letter(rng));
                session.push_back({due, Qt::Key_A + (c - 'a'), QString(QChar(c))});
            }
            due += gap(rng);
        }
        due += pause(rng);
    }
    return session;
}

void BM_TypingWhileStatisticsRun(benchmark::State& state)
{
    UndoableTextArea* field = Prepare(std::size_t(state.range(0)));
    if (!field) {
        state.SkipWithError("no statistics window");
        return;
    }
    const std::vector<Key> session = Session(int(state.range(1)));
    std::vector<double> latencies;
    std::uint64_t keysDuringRuns = 0;
    StatWD* stats = StatWD::Existing();
    for (auto _ : state) {
        latencies.clear();
        QEventLoop loop;
        QElapsedTimer clock;
        std::size_t next = 0;
        std::function<void()> schedule;
        const auto fire = [&] {
            const Key& key = session[next];
            if (stats && (stats->Runner().IsRunning(StatsRunner::Kind::WholeText) ||
                          stats->Runner().IsRunning(StatsRunner::Kind::Cursor)))
                ++keysDuringRuns;
            bench::TypeKey(field, key.key, key.text);
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6 - key.dueMs);
            ++next;
            schedule();
        };
        schedule = [&] {
            if (next == session.size()) {
                // The statistics of the last keys, as the user would see them.
                QTimer::singleShot(StatWD::kUpdateDelayMs + 100, &loop, &QEventLoop::quit);
                return;
            }
            const double wait = session[next].dueMs - double(clock.nsecsElapsed()) / 1e6;
            QTimer::singleShot(std::max(0, int(wait)), Qt::PreciseTimer, &loop, fire);
        };
        clock.start();
        schedule();
        loop.exec();
        if (stats) stats->WaitForComputations();
        QApplication::processEvents();
    }
    state.counters["keys"] = double(latencies.size());
    state.counters["keys_during_runs"] = double(keysDuringRuns) / double(state.iterations());
    state.counters["p50_ms"] = Percentile(latencies, 50);
    state.counters["p95_ms"] = Percentile(latencies, 95);
    state.counters["p99_ms"] = Percentile(latencies, 99);
    state.counters["max_ms"] = Percentile(latencies, 100);
}
BENCHMARK(BM_TypingWhileStatisticsRun)
    ->Args({10 << 10, 150})
    ->Args({10 << 20, 150})
    ->Args({100 << 20, 150})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_StatisticsUpdateOnGuiThread(benchmark::State& state)
{
    UndoableTextArea* field = Prepare(std::size_t(state.range(0)));
    StatWD* stats = StatWD::Existing();
    if (!field || !stats) {
        state.SkipWithError("no statistics window");
        return;
    }
    for (auto _ : state) {
        // A keystroke makes the text new, so that the update reads it again.
        state.PauseTiming();
        bench::TypeKey(field, Qt::Key_A, QStringLiteral("a"));
        stats->WaitForComputations();
        QApplication::processEvents();
        state.ResumeTiming();
        stats->UpdateStatsThreaded();
    }
    stats->WaitForComputations();
    QApplication::processEvents();
}
BENCHMARK(BM_StatisticsUpdateOnGuiThread)
    ->Arg(10 << 10)
    ->Arg(10 << 20)
    ->Arg(100 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_CaretMoveWithStatistics(benchmark::State& state)
{
    UndoableTextArea* field = Prepare(std::size_t(state.range(0)));
    if (!field) {
        state.SkipWithError("no statistics window");
        return;
    }
    bool left = true;
    for (auto _ : state) {
        bench::TypeKey(field, left ? Qt::Key_Left : Qt::Key_Right, QString());
        left = !left;
    }
    if (StatWD* stats = StatWD::Existing()) stats->WaitForComputations();
    QApplication::processEvents();
}
BENCHMARK(BM_CaretMoveWithStatistics)->Arg(10 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
    const bench::ScratchFolder home("sivlo-typing-bench");
    bench::UseSettingsHome(home.Path(), true);
    return bench::RunInProgram(argc, argv);
}
