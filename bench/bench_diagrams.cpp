// The two diagrams on each kind of surface: the null surface times the
// computation alone, the recording surface adds keeping every step, the
// raster surface adds painting the pixels. The painting alone is timed by
// playing a recorded diagram back onto a raster surface.
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <memory>

#include "bode.h"
#include "draw_command.h"
#include "nyquist.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "replay.h"
#include "root_locus.h"
#include "run_benchmarks.h"
// the chains and parameter sets the diagram tests use
#include "../tests/diagrams/diagram_cases.h"
#include "headless.h"

namespace {

using namespace fg;

using fg::testing::defaultParams;
using fg::testing::DrawRoutine;
using fg::testing::kDefaultChain;

constexpr int kBodeWidth = 433;
constexpr int kNyquistWidth = 450;
constexpr int kHeight = 441;

const TSystemSet kAllSeven{TSystemKind::P, TSystemKind::T, TSystemKind::PT1, TSystemKind::PT2,
                           TSystemKind::I, TSystemKind::D, TSystemKind::DT1};

void onNullSurface(benchmark::State& state, DrawRoutine draw, int width, TSystemSet ticked) {
    NullSurface surface(width, kHeight);
    const TSystemParams params = defaultParams();
    for (auto _ : state)
        draw(surface, ticked, params);
}

void onRecordingSurface(benchmark::State& state, DrawRoutine draw, int width, TSystemSet ticked) {
    RecordingSurface surface(width, kHeight);
    const TSystemParams params = defaultParams();
    for (auto _ : state) {
        surface.Clear();
        draw(surface, ticked, params);
        benchmark::DoNotOptimize(surface.Ops().data());
    }
}

void onRasterSurface(benchmark::State& state, DrawRoutine draw, int width, TSystemSet ticked) {
    QImage image(width, kHeight, QImage::Format_RGB32);
    RasterSurface surface(image);
    const TSystemParams params = defaultParams();
    for (auto _ : state) {
        draw(surface, ticked, params);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The painting alone: the diagram is recorded once, then played back.
void rasterisationOnly(benchmark::State& state, DrawRoutine draw, int width, TSystemSet ticked) {
    RecordingSurface trace(width, kHeight);
    draw(trace, ticked, defaultParams());
    QImage image(width, kHeight, QImage::Format_RGB32);
    RasterSurface surface(image);
    for (auto _ : state) {
        Replay(trace, surface);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The whole draw command without the window: the eleven default texts
// stored, both diagrams into their images.
void drawCommandOnRaster(benchmark::State& state, TSystemSet ticked) {
    QImage bodeImage(kBodeWidth, kHeight, QImage::Format_RGB32);
    QImage nyquistImage(kNyquistWidth, kHeight, QImage::Format_RGB32);
    RasterSurface bode(bodeImage);
    RasterSurface nyquist(nyquistImage);
    const FieldTexts texts = DefaultFieldTexts();
    TSystemParams params;
    for (auto _ : state) {
        RunDrawCommand(params, texts, ".", ticked, bode, nyquist);
        benchmark::DoNotOptimize(bodeImage.constBits());
        benchmark::DoNotOptimize(nyquistImage.constBits());
    }
}

// The whole draw command as the window runs it: all four pages into their
// images, the locus and the step samples kept for the pointer's readout.
void fourPagesOnRaster(benchmark::State& state, TSystemSet ticked) {
    QImage bodeImage(kBodeWidth, kHeight, QImage::Format_RGB32);
    QImage nyquistImage(kNyquistWidth, kHeight, QImage::Format_RGB32);
    QImage phaseImage(kBodeWidth, kHeight, QImage::Format_RGB32);
    QImage stepImage(kStepWidth, kStepHeight, QImage::Format_RGB32);
    RasterSurface bode(bodeImage);
    RasterSurface nyquist(nyquistImage);
    RasterSurface phase(phaseImage);
    RasterSurface step(stepImage);
    const FieldTexts texts = DefaultFieldTexts();
    TSystemParams params;
    auto locus = std::make_unique<NyquistLocus>();
    StepCurve samples;
    for (auto _ : state) {
        RunDrawCommand(params, texts, ".", ticked, bode, nyquist, locus.get(), nullptr,
                       {.Phase = &phase, .Step = &step, .StepRecord = &samples});
        benchmark::DoNotOptimize(bodeImage.constBits());
        benchmark::DoNotOptimize(nyquistImage.constBits());
        benchmark::DoNotOptimize(phaseImage.constBits());
        benchmark::DoNotOptimize(stepImage.constBits());
    }
}

// The whole draw command with the root locus page as well, as the window
// runs it now: all five pages, each page's record kept for the readouts.
void fivePagesOnRaster(benchmark::State& state, TSystemSet ticked) {
    QImage bodeImage(kBodeWidth, kHeight, QImage::Format_RGB32);
    QImage nyquistImage(kNyquistWidth, kHeight, QImage::Format_RGB32);
    QImage phaseImage(kBodeWidth, kHeight, QImage::Format_RGB32);
    QImage stepImage(kStepWidth, kStepHeight, QImage::Format_RGB32);
    QImage locusImage(kRootLocusWidth, kRootLocusHeight, QImage::Format_RGB32);
    RasterSurface bode(bodeImage);
    RasterSurface nyquist(nyquistImage);
    RasterSurface phase(phaseImage);
    RasterSurface step(stepImage);
    RasterSurface rootLocus(locusImage);
    const FieldTexts texts = DefaultFieldTexts();
    TSystemParams params;
    auto locus = std::make_unique<NyquistLocus>();
    StepCurve samples;
    RootLocusCurve branches;
    for (auto _ : state) {
        RunDrawCommand(params, texts, ".", ticked, bode, nyquist, locus.get(), nullptr,
                       {.Phase = &phase,
                        .Step = &step,
                        .StepRecord = &samples,
                        .RootLocus = &rootLocus,
                        .RootLocusRecord = &branches});
        benchmark::DoNotOptimize(bodeImage.constBits());
        benchmark::DoNotOptimize(nyquistImage.constBits());
        benchmark::DoNotOptimize(phaseImage.constBits());
        benchmark::DoNotOptimize(stepImage.constBits());
        benchmark::DoNotOptimize(locusImage.constBits());
    }
}

// The new pages as draw routines for the benchmarks above (the phase page
// with the margins of the chain's own sweep).
void drawPhasePage(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params) {
    DrawPhase(surface, ticked, params, ComputeMargins(ticked, params), ".");
}
void drawStepPage(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params) {
    DrawStep(surface, ticked, params, ".");
}
// The root locus page as the window draws it: into the record it keeps
// from draw to draw for the readout, whose room the next draw reuses.
void drawRootLocusPage(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params) {
    static RootLocusCurve kept;
    DrawRootLocus(surface, ticked, params, ".", &kept);
}
// The page without a record: every draw asks the heap for its branches anew.
void drawRootLocusPageAlone(DrawingSurface& surface, TSystemSet ticked,
                            const TSystemParams& params) {
    DrawRootLocus(surface, ticked, params, ".");
}

// The phase page's computation alone, its margins given.
void phasePageComputed(benchmark::State& state, TSystemSet ticked) {
    const TSystemParams params = defaultParams();
    const StabilityMargins margins = ComputeMargins(ticked, params);
    NullSurface null(kBodeWidth, kHeight);
    auto curve = std::make_unique<PhaseCurve>();
    for (auto _ : state)
        DrawPhase(null, ticked, params, margins, ".", curve.get());
}

// The margins from a stored locus, as the command takes them for the
// phase page.
void marginsOfLocus(benchmark::State& state, TSystemSet ticked) {
    const TSystemParams params = defaultParams();
    auto locus = std::make_unique<NyquistLocus>();
    SweepNyquist(ticked, params, *locus);
    for (auto _ : state)
        benchmark::DoNotOptimize(MarginsOfLocus(ticked, params, *locus));
}

#define DIAGRAM_BENCHMARKS(surfaceKind)                                                          \
    BENCHMARK_CAPTURE(surfaceKind, bode_default_chain, DrawBode, kBodeWidth, kDefaultChain);     \
    BENCHMARK_CAPTURE(surfaceKind, bode_all_seven, DrawBode, kBodeWidth, kAllSeven);             \
    BENCHMARK_CAPTURE(surfaceKind, nyquist_default_chain, DrawNyquist, kNyquistWidth,            \
                      kDefaultChain);                                                            \
    BENCHMARK_CAPTURE(surfaceKind, nyquist_all_seven, DrawNyquist, kNyquistWidth, kAllSeven)

// The root locus page beside the Bode page on each kind of surface: the
// report sets the two of the same surface against each other.
#define ROOT_LOCUS_BENCHMARKS(surfaceKind)                                                       \
    BENCHMARK_CAPTURE(surfaceKind, root_locus_default_chain, drawRootLocusPage,                  \
                      kRootLocusWidth, kDefaultChain);                                           \
    BENCHMARK_CAPTURE(surfaceKind, root_locus_all_seven, drawRootLocusPage, kRootLocusWidth,     \
                      kAllSeven)

DIAGRAM_BENCHMARKS(onNullSurface);
DIAGRAM_BENCHMARKS(onRecordingSurface);
DIAGRAM_BENCHMARKS(onRasterSurface);
DIAGRAM_BENCHMARKS(rasterisationOnly);
ROOT_LOCUS_BENCHMARKS(onNullSurface);
ROOT_LOCUS_BENCHMARKS(onRecordingSurface);
ROOT_LOCUS_BENCHMARKS(onRasterSurface);
ROOT_LOCUS_BENCHMARKS(rasterisationOnly);
BENCHMARK_CAPTURE(onNullSurface, root_locus_without_record_default_chain, drawRootLocusPageAlone,
                  kRootLocusWidth, kDefaultChain);
BENCHMARK_CAPTURE(onNullSurface, root_locus_without_record_all_seven, drawRootLocusPageAlone,
                  kRootLocusWidth, kAllSeven);
BENCHMARK_CAPTURE(drawCommandOnRaster, default_chain, kDefaultChain);
BENCHMARK_CAPTURE(drawCommandOnRaster, all_seven, kAllSeven);
BENCHMARK_CAPTURE(fourPagesOnRaster, default_chain, kDefaultChain);
BENCHMARK_CAPTURE(fourPagesOnRaster, all_seven, kAllSeven);
BENCHMARK_CAPTURE(fivePagesOnRaster, default_chain, kDefaultChain);
BENCHMARK_CAPTURE(fivePagesOnRaster, all_seven, kAllSeven);
BENCHMARK_CAPTURE(phasePageComputed, default_chain, kDefaultChain);
BENCHMARK_CAPTURE(phasePageComputed, all_seven, kAllSeven);
BENCHMARK_CAPTURE(rasterisationOnly, phase_default_chain, drawPhasePage, kBodeWidth, kDefaultChain);
BENCHMARK_CAPTURE(rasterisationOnly, phase_all_seven, drawPhasePage, kBodeWidth, kAllSeven);
BENCHMARK_CAPTURE(rasterisationOnly, step_default_chain, drawStepPage, kStepWidth, kDefaultChain);
BENCHMARK_CAPTURE(rasterisationOnly, step_all_seven, drawStepPage, kStepWidth, kAllSeven);
BENCHMARK_CAPTURE(marginsOfLocus, default_chain, kDefaultChain);
BENCHMARK_CAPTURE(marginsOfLocus, all_seven, kAllSeven);

}  // namespace

// The raster surface's text needs a QGuiApplication.
int main(int argc, char** argv) {
    fg::UseOffscreenPlatformUnlessAsked();
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
