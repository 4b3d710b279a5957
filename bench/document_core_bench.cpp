// The document window's logic without the window, on a 10 MB text: Find Next
// from the start to a match at the very end, Find Previous over every match,
// quick replace's Apply with 100,000 matches, and a text handed to the
// history (its digest).

#include "BenchmarkMain.h"
#include "EngineTextGenerator.h"

#include "document/core/DocumentSearch.h"
#include "document/core/QuickReplace.h"
#include "document/core/RecentsManager.h"
#include "engine/strings/CodePoints.h"
#include "engine/strings/Utf8.h"

#include <benchmark/benchmark.h>

namespace {

// Times the search, replace and history classes by calling them directly, with no widget behind
// them. Two lazily built texts are shared by the benchmarks: the plain one, and one derived from
// it with a marker inserted at regular intervals. Each benchmark prepares its text and objects
// before its timing loop, so generation, copying and character counting stay out of the figures.
// The search and replace loops also check each result, so that a run that found nothing is
// reported as an error and not as a fast time.
constexpr std::size_t kTextBytes = 10 * 1024 * 1024;

const std::string& LargeText()
{
    // Built on the first call and kept until the program ends; later callers get a reference to
    // the same string, so a benchmark that changes the text must take its own copy.
    static const std::string text = GenerateEnglishLikeText(kTextBytes);
    return text;
}

// The large text with "QQ" put in every 100 bytes (at character starts).
const std::string& TextWithManyMatches()
{
    static const std::string text = [] {
        const std::string& base = LargeText();
        std::string out;
        // Two bytes are added per 100, which is a fiftieth: 10,485,760 bytes take at most 104,857
        // insertions, or 209,714 bytes, and 209,715 are reserved, so the string does not regrow.
        out.reserve(base.size() + base.size() / 50);
        std::size_t next = 100;
        for (std::size_t i = 0; i < base.size(); ++i) {
            // Inserting before a continuation byte would split a character and leave invalid
            // UTF-8, so the insertion waits for the next character start. The target still moves
            // on from its planned place: if byte 100 is a continuation and 101 is not, "QQ" goes
            // before 101 and the next target is 200.
            if (i >= next && !Utf8::IsContinuation(static_cast<unsigned char>(base[i]))) {
                out += "QQ";
                next += 100;
            }
            out.push_back(base[i]);
        }
        return out;
    }();
    return text;
}

void BM_FindNextToAMatchAtTheEnd(benchmark::State& state)
{
    const std::string text = LargeText() + " zebra";
    DocumentSearch search;
    search.initSearch("zebra", "", false, false, false);
    for (auto _ : state) {
        auto result = search.findNext(true, text, 0, 0);
        if (result.status != DocumentSearch::FindResult::Status::Found) state.SkipWithError("not found");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindNextToAMatchAtTheEnd)->Unit(benchmark::kMillisecond);

void BM_FindNextWrapsAroundFromTheEnd(benchmark::State& state)
{
    const std::string text = "zebra " + LargeText();
    DocumentSearch search;
    search.initSearch("zebra", "", false, false, false);
    // The start position is counted in code points, not bytes. Starting at the last character
    // leaves the word at position 0 behind the search, so a forward search reaches it only by
    // wrapping.
    const auto end = CodePoints::Count(text);
    for (auto _ : state) {
        auto result = search.findNext(true, text, end - 1, 0);
        if (result.status != DocumentSearch::FindResult::Status::Found) state.SkipWithError("not found");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FindNextWrapsAroundFromTheEnd)->Unit(benchmark::kMillisecond);

void BM_FindPreviousOverEveryMatch(benchmark::State& state)
{
    const std::string& text = TextWithManyMatches();
    DocumentSearch search;
    search.initSearch("QQ", "", false, false, false);
    // Half the length in code points, so about half of the inserted matches lie before the
    // starting point of the backward search.
    const auto middle = CodePoints::Count(text) / 2;
    for (auto _ : state) {
        auto result = search.findNext(false, text, middle, 0);
        if (result.status != DocumentSearch::FindResult::Status::Found) state.SkipWithError("not found");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FindPreviousOverEveryMatch)->Unit(benchmark::kMillisecond);

void BM_QuickReplaceApply100kMatches(benchmark::State& state)
{
    const std::string& text = TextWithManyMatches();
    for (auto _ : state) {
        auto result = QuickReplace::Apply(text, "QQ", "R", true, false, false);
        if (!result.Replaced()) state.SkipWithError("invalid");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_QuickReplaceApply100kMatches)->Unit(benchmark::kMillisecond);

void BM_QuickReplaceApplyRegEx100kMatches(benchmark::State& state)
{
    const std::string& text = TextWithManyMatches();
    for (auto _ : state) {
        // The pattern matches the same pairs as the plain replace, but captures the second Q, so
        // the replacement has to be built from the group at each match.
        auto result = QuickReplace::Apply(text, "Q(Q)", "<$1>", true, true, false);
        if (!result.Replaced()) state.SkipWithError("invalid");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_QuickReplaceApplyRegEx100kMatches)->Unit(benchmark::kMillisecond);

// Stands in for the window the history reports to: it offers an empty text and ignores what it is
// told, so no text area work enters the timing.
class NoWindow : public RecentsManagerEvents
{
public:
    std::string getText() override { return {}; }
    void setText(const std::string&) override {}
    void navigationChanged(bool, bool) override {}
};

void BM_HistoryStoresALargeText(benchmark::State& state)
{
    std::string text = LargeText();
    // Declared before the history that is given it, so it is destroyed after it.
    NoWindow window;
    RecentsManager history(window);
    history.Open(false);
    char c = 'a';
    for (auto _ : state) {
        text.back() = c;  // a new text each time, so that it is stored
        // The letter runs from a to z and starts again, so two texts in a row always differ, in
        // the last byte alone, and the size stays the same for the byte count below.
        c = c == 'z' ? 'a' : static_cast<char>(c + 1);
        history.addText(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HistoryStoresALargeText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
