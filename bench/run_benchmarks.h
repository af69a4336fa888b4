// The common end of a benchmark program's main, after its own set-up.
#pragma once

#include <benchmark/benchmark.h>

// Runs the registered benchmarks with the command line's --benchmark_*
// options; 1 for an option it does not know.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
