// Time of each hostile family (HostileTexts.h) through the filter it was
// found against, at 1, 8 and 64 times a base size of 32 KB, and of a replace
// entry whose pattern backtracks at every match. A linear filter takes about
// 8 times as long for 8 times the input; the bound is 10 times.
//
//   hostile_bench [benchmark flags]
//   hostile_bench --benchmark_format=json | python3 bench/ratios.py

#include "HostileTexts.h"

#include "engine/Globals.h"
#include "engine/LineEndRun.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/core/AbortCleaningException.h"
#include "platform/core/HeapPolicy.h"
#include "presets/ReplaceAction.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr std::size_t kBase = 32 * 1024;

void RunFamily(benchmark::State& state, const HostileTexts::Family& family)
{
    const std::string text = family.make(kBase * static_cast<std::size_t>(state.range(0)));
    std::shared_ptr<TextFilter> filter = std::string(family.filter) == "SpecialTFFixAll"
                                             ? std::make_shared<SpecialTFFixAll>()
                                             : Globals::TextFilterMap->Lookup(family.filter);
    for (auto _ : state) {
        std::string out = RunFilterOnText(*filter, text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RunBacktrackingReplace(benchmark::State& state)
{
    const std::string text = HostileTexts::BacktrackingRuns(kBase * static_cast<std::size_t>(state.range(0)));
    const ReplaceAction action("(x+x+)+y|z", "-", true, false);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(action.performAction(text).data());
        } catch (const AbortCleaningException&) {
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
    Globals::InitTextFilterMap();
    for (const auto& family : HostileTexts::Families())
        benchmark::RegisterBenchmark(family.name, RunFamily, family)
            ->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("backtracking_replace_preset", RunBacktrackingReplace)
        ->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
