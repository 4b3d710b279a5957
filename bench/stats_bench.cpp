// The statistics computation on 8 MB of generated text of several kinds:
// every figure in one pass, the word list, and the words before a caret at
// the end of the text; and on 100 MB of English-like text, the whole count
// of a text against its recount after a key typed in the middle (what a
// pause in typing costs the statistics' threads).

#include "BenchmarkMain.h"
#include "EngineTextGenerator.h"
#include "panels/core/StatsComputation.h"
#include "panels/core/WholeTextCount.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr std::size_t kBytes = 8 << 20;

std::string Repeat(const std::string& piece)
{
    std::string text;
    text.reserve(kBytes + piece.size());
    while (text.size() < kBytes)
        text += piece;
    return text;
}

const std::string& Text(int kind)
{
    static const std::string english = GenerateEnglishLikeText(kBytes);
    static const std::string accented =
        Repeat("Déjà vu à l'école: naïve façade, Œuvre complète, Straße und Übermaß; año señor.\r\n");
    static const std::string cjk = Repeat("文字列の統計を計算する。中文文本，한국어 텍스트 😀 test\n");
    static const std::string mixed = Repeat("line one\r\nline two\rline three\nTHE the The end\r\n");
    switch (kind) {
    case 0: return english;
    case 1: return accented;
    case 2: return cjk;
    default: return mixed;
    }
}

const char* const kNames[] = {"english", "accented", "cjk", "mixed_line_ends"};

void BM_Figures(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsComputation::Figures(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WordsFrequency(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsComputation::WordsFrequency(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CursorAtEnd(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsComputation::Cursor(text, static_cast<std::int64_t>(text.size()), 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Arg 0: the whole count of the text; 1: the recount of the text with one
// key typed in its middle, from the whole count before it.
void BM_WholeTextCount(benchmark::State& state)
{
    static const auto before = std::make_shared<const std::string>(GenerateEnglishLikeText(100 << 20));
    static const auto counted = WholeTextCount::Make(before, nullptr);
    std::string typed = *before;
    typed.insert(typed.size() / 2, "x");
    const auto after = std::make_shared<const std::string>(std::move(typed));
    state.SetLabel(state.range(0) == 0 ? "whole count, 100 MB" : "recount after a key, 100 MB");
    for (auto _ : state)
        benchmark::DoNotOptimize(WholeTextCount::Make(after, state.range(0) == 0 ? nullptr : counted));
}

} // namespace

BENCHMARK(BM_WholeTextCount)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Figures)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordsFrequency)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorAtEnd)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
