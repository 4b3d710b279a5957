// sivlo_stats: the statistics window's computation on a file or standard
// input, run as the window runs it (the whole-text run and the caret run on
// their worker threads), for benchmarks and side-by-side checks with Unix
// tools.
//
//   sivlo_stats [--all | --words | --frequency] [FILE]
//
//   --all        (default) every figure: characters, spaces, words, lines,
//                the repeated words and the reading time of the whole text
//                as the caret figure; prints the four counts and the number
//                of repeated words
//   --words      only the number of words
//   --frequency  only the repeated words, one "count word" line each, the
//                word in its folded (small-letter) form

#include "panels/core/StatsComputation.h"
#include "panels/core/StatsRunner.h"

#include "engine/strings/Utf8.h"
#include "platform/core/HeapPolicy.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>

namespace {

class Collector : public StatsRunner::Sink
{
public:
    void FiguresReady(std::uint64_t, const StatsComputation::TextFigures& f) override { figures = f; }
    void FrequencyReady(std::uint64_t, std::vector<StatsComputation::FrequencyRow> r) override
    {
        rows = std::move(r);
        haveRows = true;
    }
    void CursorReady(std::uint64_t, const StatsComputation::CursorFigures& f) override
    {
        cursor = f;
        haveCursor = true;
    }
    void RunFailed(std::exception_ptr e, const char*) override { std::rethrow_exception(e); }

    StatsComputation::TextFigures figures;
    std::vector<StatsComputation::FrequencyRow> rows;
    StatsComputation::CursorFigures cursor;
    bool haveRows = false;
    bool haveCursor = false;
};

bool ReadAll(const char* path, std::string& text)
{
    if (path == nullptr) {
        std::ostringstream in;
        in << std::cin.rdbuf();
        text = std::move(in).str();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    text.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(in);
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
    std::string mode = "--all";
    const char* path = nullptr;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--all" || arg == "--words" || arg == "--frequency")
            mode = arg;
        else if (path == nullptr && (arg.empty() || arg[0] != '-'))
            path = argv[k];
        else {
            std::fprintf(stderr, "usage: sivlo_stats [--all | --words | --frequency] [FILE]\n");
            return 2;
        }
    }
    std::string raw;
    if (!ReadAll(path, raw)) {
        std::fprintf(stderr, "sivlo_stats: cannot read %s\n", path);
        return 1;
    }
    // Text enters the program validated, as the document window's does.
    if (!Utf8::IsValid(raw)) raw = Utf8::Sanitize(raw);
    const auto text = std::make_shared<const std::string>(std::move(raw));

    if (mode == "--words") {
        std::printf("%lld\n", static_cast<long long>(*StatsComputation::CountWords(*text)));
        return 0;
    }
    if (mode == "--frequency") {
        const auto rows = StatsComputation::WordsFrequency(*text);
        for (const auto& row : *rows)
            std::printf("%lld %s\n", static_cast<long long>(row.count), StatsComputation::FoldWord(row.word).c_str());
        return 0;
    }

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<StatsRunner::Task> tasks;
    Collector sink;
    {
        StatsRunner runner(sink, [&](StatsRunner::Task task) {
            {
                std::lock_guard lock(mutex);
                tasks.push_back(std::move(task));
            }
            ready.notify_one();
        });
        runner.StartWholeText(text);
        runner.StartCursor(text, 0, std::numeric_limits<std::int64_t>::max());  // the whole text selected
        while (!(sink.haveRows && sink.haveCursor)) {
            StatsRunner::Task task;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !tasks.empty(); });
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
    std::printf("characters %lld\nspaces %lld\nwords %lld\nlines %lld\nrepeated %zu\nselection_words %lld\n",
                static_cast<long long>(sink.figures.characters), static_cast<long long>(sink.figures.spaces),
                static_cast<long long>(sink.figures.words), static_cast<long long>(sink.figures.lines),
                sink.rows.size(), static_cast<long long>(sink.cursor.words));
    return 0;
}
