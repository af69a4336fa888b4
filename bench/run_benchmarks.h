// The common end of a benchmark program's main, after its own set-up.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Sets up a benchmark whose every repetition is one run of a spawned
// process, timed by the benchmark itself: reported as median, min and max.
inline benchmark::internal::Benchmark* OneProcessPerRepetition(benchmark::internal::Benchmark* b,
                                                               int repetitions) {
    return b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        })
        ->ComputeStatistics("max", [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        });
}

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
