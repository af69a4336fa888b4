// The native side of the page's benchmark (scripts/web.sh bench): one
// "Zeichnen" with all five pages as the window runs it (DrawNotebook, the
// records kept for the readouts) on raster images of the window's box
// sizes, for the default chain and a chain with every element. The page
// times the same command in headless chromium in the same run and reports
// the ratio.
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "chain_job.h"
#include "headless.h"
#include "notebook.h"
#include "raster_surface.h"
#include "run_benchmarks.h"

namespace {

using namespace fg;

const TSystemSet kAllSeven{TSystemKind::P, TSystemKind::T, TSystemKind::PT1, TSystemKind::PT2,
                           TSystemKind::I, TSystemKind::D, TSystemKind::DT1};

void notebookOnRaster(benchmark::State& state, TSystemSet ticked) {
    const std::array<BoxSize, kNotebookPageCount> sizes = {kBodeBoxSize, kNyquistBoxSize,
                                                           kPhaseBoxSize, kStepBoxSize, kWokBoxSize};
    std::array<QImage, kNotebookPageCount> images;
    std::array<std::unique_ptr<RasterSurface>, kNotebookPageCount> surfaces;
    NotebookPages pages{};
    for (std::size_t i = 0; i < kNotebookPageCount; ++i) {
        images[i] = QImage(sizes[i].Width, sizes[i].Height, QImage::Format_RGB32);
        surfaces[i] = std::make_unique<RasterSurface>(images[i]);
        pages[i] = surfaces[i].get();
    }
    auto locus = std::make_unique<NyquistLocus>();
    auto bode = std::make_unique<BodeCurve>();
    auto step = std::make_unique<StepCurve>();
    auto wok = std::make_unique<RootLocusCurve>();
    StabilityVerdict verdict;
    const FieldTexts texts = DefaultFieldTexts();
    TSystemParams params{};
    NotebookReach reach;
    for (auto _ : state) {
        DrawNotebook(params, {texts, ticked, "."}, pages,
                     {locus.get(), bode.get(), step.get(), wok.get(), &verdict}, reach);
        for (const QImage& image : images)
            benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK_CAPTURE(notebookOnRaster, default_chain, kWindowChain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(notebookOnRaster, all_seven, kAllSeven)->Unit(benchmark::kMillisecond);

}  // namespace

// The raster surface's text needs a QGuiApplication.
int main(int argc, char** argv) {
    fg::UseOffscreenPlatformUnlessAsked();
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
