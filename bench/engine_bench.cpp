// Throughput of every registered filter and of "Fix all" on English-like
// texts of 1 and 8 MB, and of 64 MB with --sivlo_large:
//
//   engine_bench [--sivlo_large] [benchmark flags]
//
// Run a Release build; the figures are bytes of input per second, which stay
// about the same from size to size when a filter is linear. Freed memory is
// kept in the process between runs (see main), so that a run does not pay for
// the system's page faults of the run before.

#include "EngineTextGenerator.h"

#include "engine/Globals.h"
#include "engine/LineEndRun.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "platform/core/HeapPolicy.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string& TextOfSize(std::size_t megabytes)
{
    static std::map<std::size_t, std::string> texts;
    auto it = texts.find(megabytes);
    if (it == texts.end()) it = texts.emplace(megabytes, GenerateEnglishLikeText(megabytes << 20)).first;
    return it->second;
}

void RunFilter(benchmark::State& state, std::shared_ptr<TextFilter> filter, bool document)
{
    const std::string& text = TextOfSize(static_cast<std::size_t>(state.range(0)));
    // One run before timing: patterns compiled, memory touched once.
    std::size_t outputBytes = (document ? RunFilterOnText(*filter, text) : filter->transform(text)).size();
    for (auto _ : state) {
        std::string out = document ? RunFilterOnText(*filter, text) : filter->transform(text);
        outputBytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["out_MB"] = static_cast<double>(outputBytes) / (1 << 20);
}

// The yardstick for the filters: a plain copy of the text into a new string.
void CopyText(benchmark::State& state)
{
    const std::string& text = TextOfSize(static_cast<std::size_t>(state.range(0)));
    {
        std::string warm(text);  // memory touched once, as for the filters
        benchmark::DoNotOptimize(warm.data());
    }
    for (auto _ : state) {
        std::string out(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();

    bool large = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sivlo_large") == 0)
            large = true;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());

    Globals::InitTextFilterMap();
    std::vector<std::pair<std::string, std::shared_ptr<TextFilter>>> filters(Globals::TextFilterMap->Entries());
    filters.emplace_back("SpecialTFFixAll", std::make_shared<SpecialTFFixAll>());

    std::vector<std::int64_t> sizes = {1, 8};
    if (large) sizes.push_back(64);
    for (const auto& [id, filter] : filters) {
        auto* b = benchmark::RegisterBenchmark(id.c_str(), RunFilter, filter, false);
        for (auto s : sizes)
            b->Arg(s);
        b->Unit(benchmark::kMillisecond)->MinTime(0.3);
    }
    // The document window's way, with the line-end handling, on one filter
    // that keeps the line ends and one that writes its own.
    for (const char* id : {"TFSortLinesAsc", "TFConvertLineBreaksCRLF"}) {
        auto* b = benchmark::RegisterBenchmark((std::string("document/") + id).c_str(), RunFilter,
                                               Globals::TextFilterMap->Value(id), true);
        for (auto s : sizes)
            b->Arg(s);
        b->Unit(benchmark::kMillisecond)->MinTime(0.3);
    }

    {
        auto* b = benchmark::RegisterBenchmark("copy", CopyText);
        for (auto s : sizes)
            b->Arg(s);
        b->Unit(benchmark::kMillisecond)->MinTime(0.3);
    }

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
