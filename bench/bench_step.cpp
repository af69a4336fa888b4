// The step response page beside the floor of its own arithmetic, and the
// closed loop's curve beside the Bode page.
//
// The floor is what any evaluation of h(t) at the page's samples cannot
// avoid: one exponential per distinct nonzero pole and sample (e^(λt), here
// with the page's own operands), their weighted sum and the conversion to a
// pixel. DrawStep adds the divided differences (Taylor sums where poles lie
// close together, at small t all of them), the axes, labels and steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bode.h"
#include "closed_step.h"
#include "recording_surface.h"
#include "run_benchmarks.h"
#include "step.h"
#include "x87.h"
// the chains and parameter sets the diagram tests use
#include "../tests/diagrams/diagram_cases.h"

namespace {

using namespace fg;

const TSystemSet kAllSeven{TSystemKind::P, TSystemKind::T, TSystemKind::PT1, TSystemKind::PT2,
                           TSystemKind::I, TSystemKind::D, TSystemKind::DT1};

void drawStepOnNullSurface(benchmark::State& state, TSystemSet ticked) {
    NullSurface surface(kStepWidth, kStepHeight);
    const TSystemParams params = testing::defaultParams();
    for (auto _ : state)
        DrawStep(surface, ticked, params, ",");
}

void drawStepOnRecordingSurface(benchmark::State& state, TSystemSet ticked) {
    RecordingSurface surface(kStepWidth, kStepHeight);
    const TSystemParams params = testing::defaultParams();
    StepCurve curve;
    for (auto _ : state) {
        surface.Clear();
        DrawStep(surface, ticked, params, ",", &curve);
        benchmark::DoNotOptimize(surface.Ops().data());
    }
}

// The distinct nonzero poles −1/T of the ticked lags.
std::vector<fg::ext> distinctPoles(TSystemSet ticked, const TSystemParams& p) {
    std::vector<fg::ext> poles;
    const auto lag = [&](TSystemKind kind, Real48 t) {
        const fg::ext value = t;
        if (ticked.Contains(kind) && value != 0.0L)
            poles.push_back(-1.0L / value);
    };
    lag(TSystemKind::T, p.T);
    lag(TSystemKind::PT1, p.T1_p);
    lag(TSystemKind::PT2, p.T11_p);
    lag(TSystemKind::PT2, p.T12_P);
    lag(TSystemKind::DT1, p.T1_d);
    std::sort(poles.begin(), poles.end());
    poles.erase(std::unique(poles.begin(), poles.end()), poles.end());
    return poles;
}

void stepFloor(benchmark::State& state, TSystemSet ticked) {
    const TSystemParams params = testing::defaultParams();
    RecordingSurface surface(kStepWidth, kStepHeight);
    StepCurve curve;
    DrawStep(surface, ticked, params, ",", &curve);
    std::vector<fg::ext> times;
    for (const StepSample& sample : curve.Samples)
        times.push_back(sample.T);
    const std::vector<fg::ext> poles = distinctPoles(ticked, params);
    const fg::ext scale = 100.0L;
    std::vector<std::int32_t> pixels(times.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < times.size(); ++i) {
            fg::ext sum = 1.0L;
            for (const fg::ext pole : poles)
                sum += pole * x87::exp(pole * times[i]);
            pixels[i] = x87::roundToInt32(sum * scale);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // a label, not counters: the CSV report wants the same counters in
    // every run of the program
    state.SetLabel(std::to_string(times.size() * poles.size()) + " exp, " +
                   std::to_string(times.size()) + " samples");
}

// The closed loop's step curve beside the Bode page, both computed without
// painting: the closed loop's poles and response, its value at each of the
// page's sample times and its characteristics (what DrawStep adds for it),
// against DrawBode on a surface that keeps nothing.
void closedStepCurve(benchmark::State& state, TSystemSet ticked) {
    const TSystemParams params = testing::defaultParams();
    RecordingSurface surface(kStepWidth, kStepHeight);
    StepCurve curve;
    DrawStep(surface, ticked, params, ",", &curve);
    std::vector<fg::ext> times;
    for (const StepSample& sample : curve.Closed.Samples)
        times.push_back(sample.T);
    std::vector<fg::ext> values(times.size());
    for (auto _ : state) {
        const ClosedStepResponse closed(ticked, params);
        for (std::size_t i = 0; i < times.size(); ++i)
            values[i] = closed.At(times[i]).Value;
        const StepCharacteristics figures = closed.Characteristics();
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(figures);
    }
    state.SetLabel(std::to_string(times.size()) + " samples");
}

void bodeOnNullSurface(benchmark::State& state, TSystemSet ticked) {
    NullSurface surface(433, 441);
    TSystemParams params = testing::defaultParams();
    for (auto _ : state)
        DrawBode(surface, ticked, params);
}

BENCHMARK_CAPTURE(closedStepCurve, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(closedStepCurve, all_seven, kAllSeven);
BENCHMARK_CAPTURE(bodeOnNullSurface, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(bodeOnNullSurface, all_seven, kAllSeven);
BENCHMARK_CAPTURE(drawStepOnNullSurface, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(drawStepOnNullSurface, all_seven, kAllSeven);
BENCHMARK_CAPTURE(drawStepOnRecordingSurface, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(drawStepOnRecordingSurface, all_seven, kAllSeven);
BENCHMARK_CAPTURE(stepFloor, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(stepFloor, all_seven, kAllSeven);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
