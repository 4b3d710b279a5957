#include "panels/core/StatsRunner.h"

#include "controls/core/EditLog.h"
#include "engine/strings/CodePoints.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kind = StatsRunner::Kind;

// The test thread stands in for the window's event loop: the runner's
// threads post tasks here, and the test runs them on its own thread.
class TaskQueue
{
public:
    StatsRunner::Post Poster()
    {
        return [this](StatsRunner::Task task) {
            {
                std::lock_guard lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            ready_.notify_all();
        };
    }

    // Runs every task posted so far.
    void Drain()
    {
        for (;;) {
            StatsRunner::Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    // Runs tasks as they come until `done` holds; a generous bound only
    // keeps a broken runner from hanging the test.
    template <class Pred>
    bool RunUntil(Pred done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            StatsRunner::Task task;
            {
                std::unique_lock lock(mutex_);
                if (!ready_.wait_until(lock, limit, [&] { return !tasks_.empty(); })) return false;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<StatsRunner::Task> tasks_;
};

class RecordingSink : public StatsRunner::Sink
{
public:
    struct Figures
    {
        std::uint64_t run;
        StatsComputation::TextFigures figures;
    };
    struct Frequency
    {
        std::uint64_t run;
        std::vector<StatsComputation::FrequencyRow> rows;
    };
    struct Cursor
    {
        std::uint64_t run;
        StatsComputation::CursorFigures figures;
    };

    void FiguresReady(std::uint64_t run, const StatsComputation::TextFigures& f) override
    {
        figures.push_back({run, f});
    }
    void FrequencyReady(std::uint64_t run, std::vector<StatsComputation::FrequencyRow> rows) override
    {
        frequency.push_back({run, std::move(rows)});
    }
    void CursorReady(std::uint64_t run, const StatsComputation::CursorFigures& f) override
    {
        cursor.push_back({run, f});
    }
    void RunFailed(std::exception_ptr, const char* location) override { failures.emplace_back(location); }

    std::size_t Writes() const { return figures.size() + frequency.size() + cursor.size() + failures.size(); }

    std::vector<Figures> figures;
    std::vector<Frequency> frequency;
    std::vector<Cursor> cursor;
    std::vector<std::string> failures;
};

std::shared_ptr<const std::string> Text(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

// A text long enough that measuring it takes a while.
std::shared_ptr<const std::string> LongText()
{
    std::string text;
    text.reserve(24 << 20);
    for (int k = 0; text.size() < (24u << 20); ++k)
        text += "The quick brown fox " + std::to_string(k % 5000) + " jumps\r\n";
    return Text(std::move(text));
}

TEST(StatsRunner, DeliversTheFiguresTheListAndTheCaretOfOneRun)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    const auto text = Text("The cat and the dog and THE end");
    const std::uint64_t whole = runner.StartWholeText(text);
    const std::uint64_t caret = runner.StartCursor(text, 0, 7);
    EXPECT_NE(whole, caret);
    EXPECT_EQ(runner.CurrentRun(Kind::WholeText), whole);
    EXPECT_EQ(runner.CurrentRun(Kind::Cursor), caret);
    ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty() && !sink.cursor.empty(); }));

    ASSERT_EQ(sink.figures.size(), 1u);
    EXPECT_EQ(sink.figures[0].run, whole);
    EXPECT_EQ(sink.figures[0].figures, (StatsComputation::TextFigures{31, 7, 8, 1}));
    ASSERT_EQ(sink.frequency.size(), 1u);
    EXPECT_EQ(sink.frequency[0].run, whole);
    EXPECT_EQ(sink.frequency[0].rows,
              (std::vector<StatsComputation::FrequencyRow>{{3, "The"}, {2, "and"}}));
    ASSERT_EQ(sink.cursor.size(), 1u);
    EXPECT_EQ(sink.cursor[0].run, caret);
    EXPECT_EQ(sink.cursor[0].figures, (StatsComputation::CursorFigures{true, true, 2}));
    EXPECT_TRUE(sink.failures.empty());
}

// A snapshot made later (as the window makes it: the text taken on the GUI
// thread, its UTF-8 made on a worker) is made once for the whole-text run and
// the caret run that share it, off the thread that started them.
TEST(StatsRunner, ASnapshotMadeLaterIsMadeOnceOffTheStartingThread)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    std::atomic<int> made{0};
    std::atomic<bool> madeHere{false};
    const auto here = std::this_thread::get_id();
    const auto text = TextSnapshot::Later([&] {
        ++made;
        if (std::this_thread::get_id() == here) madeHere = true;
        return std::string("The cat and the dog and THE end");
    });
    runner.StartWholeText(text);
    runner.StartCursor(text, 0, 7);
    ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty() && !sink.cursor.empty(); }));
    EXPECT_EQ(made.load(), 1);
    EXPECT_FALSE(madeHere.load());
    ASSERT_EQ(sink.figures.size(), 1u);
    EXPECT_EQ(sink.figures[0].figures, (StatsComputation::TextFigures{31, 7, 8, 1}));
    EXPECT_EQ(text->Text(), "The cat and the dog and THE end");
    EXPECT_EQ(made.load(), 1);
}

// Runs over an earlier text and the edits made since, started while the
// edits go on and the texts the runs made come back as the next base, as the
// window does while the user types: each run counts the text of its own
// revision, and the log stays short.
TEST(StatsRunner, RunsOverAnEditLogWhileTheEditsGoOn)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    std::string plain;
    for (int k = 0; plain.size() < (1u << 20); ++k)
        plain += "word " + std::to_string(k % 97) + (k % 5 ? " " : "\r\n");
    EditLog log;
    log.SetBase(std::make_shared<const std::string>(plain), static_cast<std::int64_t>(plain.size()), 1);
    std::uint64_t revision = 1;
    std::shared_ptr<const TextSnapshot> last;
    std::uint64_t lastRevision = 0;
    std::vector<std::string> expected; // by run number
    for (int burst = 0; burst < 40; ++burst) {
        for (int k = 0; k < 10; ++k) {
            const auto at = static_cast<std::int64_t>(plain.size() / 2 + static_cast<std::size_t>(burst * 7));
            if (k % 4 == 3) {
                plain.erase(static_cast<std::size_t>(at), 1);
                log.Add(at, 1, "", 0, ++revision);
            } else {
                plain.insert(static_cast<std::size_t>(at), "x");
                log.Add(at, 0, "x", 1, ++revision);
            }
        }
        // The text the last run made, when it is made, is the next base.
        if (last) {
            if (const auto made = last->IfMade()) log.Adopt(made, lastRevision);
        }
        const EditLog::State state = log.Now();
        ASSERT_TRUE(state.HasBase());
        last = TextSnapshot::LaterShared([state] { return state.Text(); });
        lastRevision = revision;
        const std::uint64_t run = runner.StartWholeText(last);
        if (expected.size() <= run) expected.resize(run + 1);
        expected[run] = plain;
        // Now and then the user pauses long enough for the run to end.
        if (burst % 3 == 0) {
            runner.WaitForAll();
            queue.Drain();
        }
    }
    EXPECT_LE(log.EditCount(), 40u);
    ASSERT_TRUE(queue.RunUntil([&] { return !sink.figures.empty() && sink.figures.back().run == runner.CurrentRun(Kind::WholeText); }));
    for (const RecordingSink::Figures& f : sink.figures)
        EXPECT_EQ(f.figures, *StatsComputation::Figures(expected[f.run])) << "run " << f.run;
    EXPECT_EQ(last->Text(), plain);
    EXPECT_TRUE(sink.failures.empty());
}

// Pauses in typing on a long text, each long enough for its run to end: the
// runner counts each text again from the count before it, and what it
// delivers is what a whole count of that text gives, figures and word list
// alike, also when a run was overtaken by the next before it ended and after
// the runner was cleared.
TEST(StatsRunner, CountsAfterTypingAreThoseOfTheWholeText)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    static const char* const words[] = {"The", "the", "caf\xC3\xA9", "CAF\xC3\x89", "fox", "x_1", "2024"};
    static const char* const gaps[] = {" ", ", ", ".\n", "\r\n", "\r", "\t"};
    std::mt19937 random(47);
    std::string text;
    for (std::size_t k = 0; text.size() < (1u << 20); ++k) {
        text += words[random() % std::size(words)];
        if (k % 211 == 0) text += std::to_string(k);
        text += gaps[random() % std::size(gaps)];
    }
    static const char* const typed[] = {"x", " ", "\n", "\r", "Rare", "caf\xC3\xA9 ", "\r\n2024"};
    const auto expectWholeCount = [&](std::uint64_t run) {
        ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty() && sink.frequency.back().run == run; }));
        ASSERT_FALSE(sink.figures.empty());
        EXPECT_EQ(sink.figures.back().run, run);
        EXPECT_EQ(sink.figures.back().figures, *StatsComputation::Figures(text));
        EXPECT_EQ(sink.frequency.back().rows, *StatsComputation::WordsFrequency(text));
    };
    runner.StartWholeText(Text(text));
    for (std::size_t step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        // At the start, at the end, in the first occurrence of a word and
        // elsewhere; a few bytes taken out now and then.
        std::size_t at = step % 4 == 0 ? 0 : step % 4 == 1 ? text.size() : (step * 40503) % text.size();
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        const std::size_t removed = step % 3 == 0 ? std::min<std::size_t>(3, text.size() - at) : 0;
        if (removed > 0 && at + removed < text.size()
            && (static_cast<unsigned char>(text[at + removed]) & 0xC0) == 0x80)
            continue;
        text.replace(at, removed, typed[step % std::size(typed)]);
        if (step % 5 == 2) {
            // A run overtaken: the next one starts before it ends.
            runner.StartWholeText(Text(text + "overtaken"));
        }
        if (step == 13) runner.ClearAll();
        const std::uint64_t run = runner.StartWholeText(Text(text));
        runner.WaitForAll();
        expectWholeCount(run);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(sink.failures.empty());
}

// An undo brings back the text before a large change: the runner keeps the
// count of that text while the text is kept elsewhere (by the undo record),
// so that counting it again is the count it had, figure for figure and row
// for row; typing in between keeps it, and a text nobody else keeps is not
// kept alive by the runner.
TEST(StatsRunner, TheTextBeforeALargeChangeIsKnownWhileItIsKept)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    std::string prose;
    for (int k = 0; prose.size() < WholeTextCount::kRecountFrom + 40000; ++k)
        prose += "The cat and the caf\xC3\xA9, a word " + std::to_string(k % 50) + "\r\nand another one.\n";
    std::string upper = prose;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto count = [&](const std::shared_ptr<const std::string>& text) {
        const std::uint64_t run = runner.StartWholeText(text);
        runner.WaitForAll();
        ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty() && sink.frequency.back().run == run; }));
        EXPECT_EQ(sink.figures.back().run, run);
        EXPECT_EQ(sink.figures.back().figures, *StatsComputation::Figures(*text));
        EXPECT_EQ(sink.frequency.back().rows, *StatsComputation::WordsFrequency(*text));
    };
    auto before = Text(prose);
    auto after = Text(upper);
    count(before);
    EXPECT_TRUE(runner.Knows(before));
    count(after);
    EXPECT_TRUE(runner.Knows(after));
    EXPECT_TRUE(runner.Knows(before)) << "the text before the change, kept by its undo";
    EXPECT_FALSE(runner.Knows(Text(prose))) << "another string, though equal";
    // The undo, and its redo.
    count(before);
    EXPECT_TRUE(runner.Knows(after));
    count(after);
    EXPECT_TRUE(runner.Knows(before));
    // Typing after the change keeps the count of the text before it.
    count(Text("x" + upper));
    count(Text("xy" + upper));
    EXPECT_TRUE(runner.Knows(before));
    // Once nothing else keeps that text (its undo record went), the runner
    // lets it go.
    const std::weak_ptr<const std::string> gone = before;
    before.reset();
    count(Text("xyz" + upper));
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(sink.failures.empty());
}

// The caret of a text the runner counted (the undo of a whole-text change
// brings one back with the caret at its end) is measured from that count:
// the words outside the part measured are counted, not the part again. The
// figures are those of a count of the part.
TEST(StatsRunner, TheCaretOfACountedTextIsMeasuredFromItsCount)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    std::string prose;
    for (int k = 0; prose.size() < WholeTextCount::kRecountFrom + 40000; ++k)
        prose += "Caf\xC3\xA9 and the cat " + std::to_string(k % 50) + "\r\n";
    auto owned = std::make_shared<std::string>(prose);
    const std::shared_ptr<const std::string> text = owned;
    const auto characters = static_cast<std::int64_t>(StatsComputation::Figures(prose)->characters);
    const auto caret = [&](std::int64_t selStart, std::int64_t selLength) {
        const std::uint64_t run = runner.StartCursor(text, selStart, selLength);
        runner.WaitForAll();
        EXPECT_TRUE(queue.RunUntil([&] { return !sink.cursor.empty() && sink.cursor.back().run == run; }));
        return sink.cursor.back().figures;
    };
    const std::uint64_t run = runner.StartWholeText(text);
    runner.WaitForAll();
    ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty() && sink.frequency.back().run == run; }));
    for (const auto& [selStart, selLength] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {characters, 0}, {characters - 3, 0}, {0, characters}, {5, characters - 9}, {10, 20}, {20, 0}}) {
        SCOPED_TRACE(std::to_string(selStart) + "+" + std::to_string(selLength));
        EXPECT_EQ(caret(selStart, selLength), *StatsComputation::Cursor(prose, selStart, selLength));
    }
    // What shows the count was used: a word split in the middle of the
    // string behind the runner's back (which the program never does to a shared
    // text) is not seen at the end of the text, though a count of the part
    // would see it.
    (*owned)[owned->find("cat", owned->size() / 2) + 1] = ' ';  // "c t"
    EXPECT_NE(StatsComputation::Cursor(*owned, characters, 0)->words, StatsComputation::Cursor(prose, characters, 0)->words);
    EXPECT_EQ(caret(characters, 0), *StatsComputation::Cursor(prose, characters, 0));
    EXPECT_TRUE(sink.failures.empty());
}

// The runs' threads work below the priority of the thread that starts them
// (the window's): where processors are scarce, the keys come first. The
// post is called on the runs' threads (the figures' own thread too).
TEST(StatsRunner, RunsWorkBelowThePriorityOfTheirStarter)
{
    TaskQueue queue;
    RecordingSink sink;
    std::mutex mutex;
    std::vector<int> seen;
    const StatsRunner::Post post = queue.Poster();
    StatsRunner runner(sink, [&](StatsRunner::Task task) {
        {
            const std::lock_guard lock(mutex);
            seen.push_back(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
        }
        post(std::move(task));
    });
    const int mine = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const auto text = LongText();
    runner.StartWholeText(text);
    runner.StartCursor(text, 5, 0);
    runner.WaitForAll();
    queue.Drain();
    ASSERT_EQ(sink.figures.size(), 1u);
    ASSERT_EQ(seen.size(), 3u);
    for (const int nice : seen)
        EXPECT_EQ(nice, std::min(mine + StatsRunner::kWorkerNiceness, 19));
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), mine) << "the starter's own is untouched";
}

// A snapshot that cannot be made fails its run through the sink, as any
// failure of a run does.
TEST(StatsRunner, ASnapshotThatCannotBeMadeFailsTheRun)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    runner.StartWholeText(TextSnapshot::Later([]() -> std::string { throw std::runtime_error("no text"); }));
    ASSERT_TRUE(queue.RunUntil([&] { return !sink.failures.empty(); }));
    EXPECT_TRUE(sink.figures.empty());
    EXPECT_TRUE(sink.frequency.empty());
}

TEST(StatsRunner, OfTwoRunsInARowOnlyTheLastWrites)
{
    for (Kind kind : {Kind::WholeText, Kind::Cursor}) {
        TaskQueue queue;
        RecordingSink sink;
        StatsRunner runner(sink, queue.Poster());
        auto start = [&](const char* text) {
            return kind == Kind::WholeText ? runner.StartWholeText(Text(text)) : runner.StartCursor(Text(text), 0, 99);
        };
        // The first run ends and posts its results before the second starts;
        // they are still waiting when the second one is the newest.
        const std::uint64_t first = start("old old old");
        runner.WaitForAll();
        const std::uint64_t second = start("new new");
        runner.WaitForAll();
        queue.Drain();

        EXPECT_GT(second, first);
        if (kind == Kind::WholeText) {
            ASSERT_EQ(sink.figures.size(), 1u);
            EXPECT_EQ(sink.figures[0].run, second);
            EXPECT_EQ(sink.figures[0].figures.words, 2);
            ASSERT_EQ(sink.frequency.size(), 1u);
            EXPECT_EQ(sink.frequency[0].rows, (std::vector<StatsComputation::FrequencyRow>{{2, "new"}}));
        } else {
            ASSERT_EQ(sink.cursor.size(), 1u);
            EXPECT_EQ(sink.cursor[0].run, second);
            EXPECT_EQ(sink.cursor[0].figures.words, 2);
        }
    }
}

TEST(StatsRunner, ANewRunCancelsALongOne)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    runner.StartWholeText(LongText());
    const std::uint64_t last = runner.StartWholeText(Text("short short"));
    ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty(); }));
    runner.WaitForAll();
    queue.Drain();
    for (const auto& f : sink.figures)
        EXPECT_EQ(f.run, last);
    ASSERT_EQ(sink.frequency.size(), 1u);
    EXPECT_EQ(sink.frequency[0].run, last);
}

TEST(StatsRunner, ManyRunsInARowLeaveOnlyTheNewestOfEachKind)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    std::uint64_t lastWhole = 0;
    std::uint64_t lastCaret = 0;
    for (int k = 0; k < 40; ++k) {
        const auto text = Text(std::string(static_cast<std::size_t>(k) * 1000, 'a') + " word word " + std::to_string(k));
        lastWhole = runner.StartWholeText(text);
        lastCaret = runner.StartCursor(text, 0, 0);
        if (k % 5 == 0) queue.Drain();
    }
    runner.WaitForAll();
    queue.Drain();
    ASSERT_FALSE(sink.figures.empty());
    EXPECT_EQ(sink.figures.back().run, lastWhole);
    ASSERT_FALSE(sink.frequency.empty());
    EXPECT_EQ(sink.frequency.back().run, lastWhole);
    ASSERT_FALSE(sink.cursor.empty());
    EXPECT_EQ(sink.cursor.back().run, lastCaret);
    // What was delivered after the last start came from the newest runs only.
    EXPECT_EQ(sink.frequency.back().rows, (std::vector<StatsComputation::FrequencyRow>{{2, "word"}}));
}

TEST(StatsRunner, ClearingDuringARunWritesNothing)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    const auto text = LongText();
    runner.StartWholeText(text);
    runner.StartCursor(text, 0, 0);
    runner.ClearAll();
    runner.WaitForAll();
    queue.Drain();
    EXPECT_EQ(sink.Writes(), 0u);
    EXPECT_FALSE(runner.IsRunning(Kind::WholeText));
}

TEST(StatsRunner, ClearingAfterARunEndedDropsWhatIsOnItsWay)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    const auto text = Text("one one two");
    runner.StartWholeText(text);
    runner.StartCursor(text, 3, 0);
    runner.WaitForAll();
    runner.ClearAll();
    queue.Drain();
    EXPECT_EQ(sink.Writes(), 0u);

    // A run started after clearing writes again.
    const std::uint64_t run = runner.StartWholeText(text);
    ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty(); }));
    EXPECT_EQ(sink.frequency[0].run, run);
}

TEST(StatsRunner, ShutdownDuringARunWritesNothingAfter)
{
    TaskQueue queue;
    RecordingSink sink;
    {
        StatsRunner runner(sink, queue.Poster());
        const auto text = LongText();
        runner.StartWholeText(text);
        runner.StartCursor(text, 1 << 20, 0);
        runner.StartWholeText(Text("a a"));
        // The runner goes away with its runs still working.
    }
    queue.Drain();
    EXPECT_EQ(sink.Writes(), 0u);
}

TEST(StatsRunner, ShutdownAfterTheRunsEndedDropsTheirResults)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    runner.StartWholeText(Text("a a"));
    runner.WaitForAll();
    runner.Shutdown();
    queue.Drain();
    EXPECT_EQ(sink.Writes(), 0u);
    EXPECT_THROW(runner.StartWholeText(Text("b")), std::logic_error);
}

TEST(StatsRunner, AFailingPostEndsTheRunQuietly)
{
    RecordingSink sink;
    StatsRunner runner(sink, [](StatsRunner::Task) { throw std::runtime_error("queue gone"); });
    runner.StartWholeText(Text("a a"));
    runner.StartCursor(Text("a a"), 0, 0);
    runner.WaitForAll();
    EXPECT_FALSE(runner.IsRunning(Kind::WholeText));
    EXPECT_FALSE(runner.IsRunning(Kind::Cursor));
}

} // namespace

namespace {

// A snapshot of a log's text as the statistics window takes it: the text
// made from the base and the edits when a run needs it, and where it comes
// from (the document, its revision, the edits since any earlier revision).
std::shared_ptr<const TextSnapshot> SnapshotOf(const EditLog& log, std::uint64_t document)
{
    const EditLog::State state = log.Now();
    return TextSnapshot::LaterShared([state] { return state.Text(); },
                                     TextSnapshot::Following(document, state.Revision(), state));
}

} // namespace

// Pauses in typing, the window's way: each run's snapshot names the text's
// revision and the edits since; the runner's count follows them, and the
// figures, the word list and the caret it hands over are those of a count of
// the text from scratch, though no run after the first ever makes the text
// (no copy of it, no comparison). The log keeps only the edits after the
// revision counted last.
TEST(StatsRunner, RunsFollowTheEditsOfTheTextCountedLast)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    std::string text;
    for (int k = 0; text.size() < (1u << 20); ++k)
        text += "Caf\xC3\xA9 the\tword " + std::to_string(k % 997) + (k % 3 ? "\r\n" : "\n");
    EditLog log;
    log.SetBase(std::make_shared<const std::string>(text), CodePoints::Count(text), 1);
    std::uint64_t revision = 1;
    std::mt19937 random(11);
    static const char* const typed[] = {"x", " ", "\r", "\n", "THE", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "s\xC5\x82owo"};
    for (int pause = 0; pause < 12; ++pause) {
        SCOPED_TRACE(pause);
        if (pause > 0) {
            // A burst of keys somewhere, and a word taken out now and then.
            std::int64_t at = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(CodePoints::Count(text)));
            for (int key = 0; key < 8; ++key) {
                const std::int64_t length = CodePoints::Count(text);
                const std::int64_t removed = key == 3 ? std::min<std::int64_t>(5, length - at) : 0;
                const std::string inserted = typed[random() % std::size(typed)];
                const std::size_t from = CodePoints::ByteOffset(text, at);
                const std::size_t to = from + CodePoints::ByteOffset(std::string_view(text).substr(from), removed);
                text.replace(from, to - from, inserted);
                log.Add(at, removed, inserted, CodePoints::Count(inserted), ++revision);
                at += CodePoints::Count(inserted);
            }
        }
        const std::shared_ptr<const TextSnapshot> snapshot = SnapshotOf(log, 7);
        const std::int64_t caret = CodePoints::Count(text) / 2;
        const std::uint64_t run = runner.StartWholeText(snapshot);
        const std::uint64_t caretRun = runner.StartCursor(snapshot, caret, 0);
        runner.WaitForAll();
        ASSERT_TRUE(queue.RunUntil([&] {
            return !sink.frequency.empty() && sink.frequency.back().run == run && !sink.cursor.empty()
                   && sink.cursor.back().run == caretRun;
        }));
        EXPECT_EQ(sink.figures.back().figures, *StatsComputation::Figures(text));
        EXPECT_EQ(sink.frequency.back().rows, *StatsComputation::WordsFrequency(text));
        EXPECT_EQ(sink.cursor.back().figures, *StatsComputation::Cursor(text, caret, 0));
        if (pause == 0) {
            // The first run counts the text whole, and the window hands it back.
            ASSERT_TRUE(snapshot->IfMade());
            log.Adopt(snapshot->IfMade(), revision);
        } else {
            EXPECT_FALSE(snapshot->IfMade()) << "the text was made";
        }
        log.KeepFrom(revision);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(sink.failures.empty());
}

// Another document, or a revision the edits do not reach, is counted whole:
// the count of one text never follows the edits of another.
TEST(StatsRunner, EditsOfAnotherTextAreNotFollowed)
{
    TaskQueue queue;
    RecordingSink sink;
    StatsRunner runner(sink, queue.Poster());
    const std::string text = "one two two\r\nthree";
    EditLog log;
    log.SetBase(std::make_shared<const std::string>(text), CodePoints::Count(text), 1);
    const auto count = [&](const std::shared_ptr<const TextSnapshot>& snapshot, const std::string& expected) {
        const std::uint64_t run = runner.StartWholeText(snapshot);
        runner.WaitForAll();
        ASSERT_TRUE(queue.RunUntil([&] { return !sink.frequency.empty() && sink.frequency.back().run == run; }));
        EXPECT_EQ(sink.figures.back().figures, *StatsComputation::Figures(expected));
        EXPECT_EQ(sink.frequency.back().rows, *StatsComputation::WordsFrequency(expected));
    };
    count(SnapshotOf(log, 1), text);
    log.Add(0, 0, "x", 1, 2);
    // The same revisions of another document: its own text is counted.
    EditLog other;
    const std::string otherText = "four four five";
    other.SetBase(std::make_shared<const std::string>(otherText), CodePoints::Count(otherText), 1);
    other.Add(0, 0, "y", 1, 2);
    const auto otherSnapshot = SnapshotOf(other, 2);
    count(otherSnapshot, "y" + otherText);
    EXPECT_TRUE(otherSnapshot->IfMade());
    EXPECT_TRUE(sink.failures.empty());
}
