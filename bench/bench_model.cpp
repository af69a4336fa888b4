// The number core: storing the eleven field texts, and the chain at one ω.
#include <benchmark/benchmark.h>

#include "elements.h"
#include "fields.h"

namespace {

using fg::TSystemKind;

// Three timed loops share one set of default texts. The first stores the texts into the same
// params on each pass; the other two store them once before the timing starts, so that
// ChainResponse alone is measured, for two ticked elements and for seven at the same ω of 100.
// DoNotOptimize on each result keeps the compiler from dropping the work as unused.
fg::FieldTexts defaultTexts() { return fg::DefaultFieldTexts(); }

void StoreDefaultTexts(benchmark::State& state) {
    // Built ahead of the loop, so that making the texts doesn't count into the time of storing
    // them.
    const auto texts = defaultTexts();
    fg::TSystemParams params;
    for (auto _ : state) {
        fg::StoreParams(params, texts, ".");
        benchmark::DoNotOptimize(params);
    }
}
BENCHMARK(StoreDefaultTexts);

void DefaultChainAtOneFrequency(benchmark::State& state) {
    fg::TSystemParams params;
    fg::StoreParams(params, defaultTexts(), ".");
    const fg::TSystemSet ticked{TSystemKind::PT1, TSystemKind::DT1};
    const fg::Real48 omega = 100.0L;
    for (auto _ : state) {
        fg::ChainValue v = fg::ChainResponse(ticked, params, omega);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(DefaultChainAtOneFrequency);

void AllSevenElementsAtOneFrequency(benchmark::State& state) {
    fg::TSystemParams params;
    fg::StoreParams(params, defaultTexts(), ".");
    const fg::TSystemSet ticked{TSystemKind::P,  TSystemKind::T, TSystemKind::PT1, TSystemKind::PT2,
                                TSystemKind::I,  TSystemKind::D, TSystemKind::DT1};
    const fg::Real48 omega = 100.0L;
    for (auto _ : state) {
        fg::ChainValue v = fg::ChainResponse(ticked, params, omega);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(AllSevenElementsAtOneFrequency);

}  // namespace

BENCHMARK_MAIN();
