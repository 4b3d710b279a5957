#pragma once

// The main of a Google Benchmark executable with nothing of its own to set
// up: the program's heap first, so that the figures are the program's, then
// the benchmarks.
//
//   int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }

#include "platform/core/HeapPolicy.h"

#include <benchmark/benchmark.h>

namespace bench {

inline int RunBenchmarks(int argc, char** argv)
{
    HeapPolicy::Apply();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
