// The statistics computation on 8 MB of generated text of several kinds:
// every figure in one pass, the word list, and the words before a caret at
// the end of the text.

#include "BenchmarkMain.h"
#include "EngineTextGenerator.h"
#include "panels/core/StatsComputation.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK(BM_Figures)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordsFrequency)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorAtEnd)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
