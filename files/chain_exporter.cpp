#include "chain_exporter.h"

#include <exception>

#include "draw_command.h"
#include "margins_report.h"
#include "png_encoder.h"
#include "canvas_glyphs.h"
#include "pixel_surface.h"
#include "recording_surface.h"
#include "stability_report.h"
#include "svg_surface.h"
#include "sweep_tables.h"
#include "x87.h"

namespace fg {

static_assert(kStepBoxSize.Width == kStepWidth && kStepBoxSize.Height == kStepHeight,
              "the step page's box is the window's");
static_assert(kWokBoxSize.Width == kRootLocusWidth && kWokBoxSize.Height == kRootLocusHeight,
              "the root locus page's box is the window's");

// One diagram's surface for one chain: a raster image for PNG, kept between
// chains; an SVG document; or a surface that keeps nothing, when only the
// values are wanted (the draw command still runs, with its failures).
class ChainExporter::Diagram {
public:
    explicit Diagram(RasterFactory& rasters) : m_rasters(rasters) {}

    DrawingSurface& Prepare(const std::string& output, BoxSize size) {
        m_output = output;
        m_null.reset();
        m_svg.reset();
        if (output.empty()) {
            m_null = std::make_unique<NullSurface>(size.Width, size.Height);
            return *m_null;
        }
        m_format = ImageFormatOfName(output);
        if (m_format == ImageFormat::Svg) {
            // measured on this thread: the desktop's font engines belong to it
            if (!m_textMetrics)
                m_textMetrics = m_rasters.TextMetrics();
            m_svg = std::make_unique<SvgSurface>(size.Width, size.Height, *m_textMetrics);
            return *m_svg;
        }
        if (!m_raster)
            m_raster = m_rasters.MakePage();
        DrawingSurface& surface = m_raster->Prepare(size);
        surface.Pen.SetColor(clBlack);
        surface.Pen.SetWidth(1);
        surface.Brush.SetColor(clWhite);
        surface.Font.SetColor(clWindowText);
        return surface;
    }

    // The file of the diagram just drawn, when one was asked for.
    void AddFile(std::vector<OutputFile>& files) const {
        if (m_output.empty())
            return;
        files.push_back({m_output, m_format == ImageFormat::Svg ? m_svg->Document() : m_raster->Png()});
    }

private:
    RasterFactory& m_rasters;
    std::string m_output;
    ImageFormat m_format = ImageFormat::Png;
    std::unique_ptr<RasterPage> m_raster;
    std::optional<SvgTextMetrics> m_textMetrics;
    std::unique_ptr<SvgSurface> m_svg;
    std::unique_ptr<NullSurface> m_null;
};

namespace {

class PixelPage final : public RasterPage {
public:
    DrawingSurface& Prepare(BoxSize size) override {
        if (m_image.Width != size.Width || m_image.Height != size.Height)
            m_image = MakePixelImage(size.Width, size.Height);
        return m_surface;
    }
    std::string Png() const override { return EncodePng(m_image); }

private:
    PixelImage m_image;
    PixelSurface m_surface{m_image};
};

class PixelRasters final : public RasterFactory {
public:
    std::unique_ptr<RasterPage> MakePage() override { return std::make_unique<PixelPage>(); }
    SvgTextMetrics TextMetrics() override { return CarriedTextMetrics(); }
};

}  // namespace

std::unique_ptr<RasterFactory> PixelRasterFactory() { return std::make_unique<PixelRasters>(); }

ChainExporter::ChainExporter(std::unique_ptr<RasterFactory> rasters)
    : m_rasters(std::move(rasters)),
      m_bode(std::make_unique<Diagram>(*m_rasters)),
      m_nyquist(std::make_unique<Diagram>(*m_rasters)),
      m_phase(std::make_unique<Diagram>(*m_rasters)),
      m_step(std::make_unique<Diagram>(*m_rasters)),
      m_wok(std::make_unique<Diagram>(*m_rasters)),
      m_locus(std::make_unique<NyquistLocus>()),
      m_bodeCurve(std::make_unique<BodeCurve>()),
      m_phaseCurve(std::make_unique<PhaseCurve>()),
      m_stepCurve(std::make_unique<StepCurve>()),
      m_wokCurve(std::make_unique<RootLocusCurve>()) {}

ChainExporter::~ChainExporter() = default;

ChainProducts ChainExporter::Render(const ChainJob& job, std::string_view decimalSeparator) {
    TSystemParams params{};
    // The locus and the Bode curve are kept only for their CSV files; they
    // are large, so they live with the exporter rather than on the stack of
    // every chain.
    NyquistLocus* const locus = job.CsvNyquist.empty() ? nullptr : m_locus.get();
    BodeCurve* const bodeCurve = job.CsvBode.empty() ? nullptr : m_bodeCurve.get();
    PhaseCurve* const phaseCurve = job.CsvPhase.empty() ? nullptr : m_phaseCurve.get();
    StepCurve* const stepCurve = job.CsvStep.empty() ? nullptr : m_stepCurve.get();
    // the further pages only where something of them is asked for: their
    // sweeps are not free
    DrawingSurface* const phase = job.Phase.empty() && !phaseCurve
                                      ? nullptr
                                      : &m_phase->Prepare(job.Phase, job.PhaseSize);
    DrawingSurface* const step =
        job.Step.empty() && !stepCurve ? nullptr : &m_step->Prepare(job.Step, job.StepSize);
    // The root locus is sampled at the scale of the page it is drawn on; its
    // table is the window's page's, whatever size the picture has, so that
    // the data do not depend on a picture.
    RootLocusCurve* const wokCurve = job.CsvWok.empty() ? nullptr : m_wokCurve.get();
    const bool wokTableApart = wokCurve && !job.Wok.empty() && (job.WokSize.Width != kWokBoxSize.Width ||
                                                      job.WokSize.Height != kWokBoxSize.Height);
    DrawingSurface* const wok =
        job.Wok.empty() && !wokCurve
            ? nullptr
            : &m_wok->Prepare(job.Wok, wokCurve && !wokTableApart ? kWokBoxSize : job.WokSize);
    StabilityMargins margins;
    DrawOutcome outcome;
    std::exception_ptr failure;
    try {
        RunDrawCommand(params, job.Texts, decimalSeparator, job.Ticked,
                       m_bode->Prepare(job.Bode, job.BodeSize),
                       m_nyquist->Prepare(job.Nyquist, job.NyquistSize), locus, bodeCurve,
                       {.Phase = phase,
                        .PhaseRecord = phaseCurve,
                        .Margins = job.Margins ? &margins : nullptr,
                        .Step = step,
                        .StepRecord = stepCurve,
                        .RootLocus = wok,
                        .RootLocusRecord = wokTableApart ? nullptr : wokCurve,
                        .BodeOverlays = {job.Elements, job.Asymptotes},
                        .PhaseOverlays = {job.Elements, job.Asymptotes},
                        .StepPageLoops = {job.StepOpen, job.StepClosed}},
                       &outcome);
    } catch (...) {
        // a rejected text: nothing was drawn
        if (outcome.Bode == PageOutcome::Untouched)
            throw;
        failure = std::current_exception();
    }

    // Each page's outputs where it was drawn whole; where a page asked for
    // was not, the command's failure goes with what was made.
    ChainProducts products;
    bool missing = false;
    const auto whenDrawn = [&missing](PageOutcome page) {
        missing |= page != PageOutcome::Drawn;
        return page == PageOutcome::Drawn;
    };
    const auto addCsv = [&products](const std::string& output, std::string text) {
        if (output == kStandardOutput)
            products.StandardOutput += text;
        else
            products.Files.push_back({output, std::move(text)});
    };
    if (!job.Bode.empty() && whenDrawn(outcome.Bode))
        m_bode->AddFile(products.Files);
    if (!job.Nyquist.empty() && whenDrawn(outcome.Nyquist))
        m_nyquist->AddFile(products.Files);
    if (!job.Phase.empty() && whenDrawn(outcome.Phase))
        m_phase->AddFile(products.Files);
    if (!job.Step.empty() && whenDrawn(outcome.Step))
        m_step->AddFile(products.Files);
    if (!job.Wok.empty() && whenDrawn(outcome.RootLocus))
        m_wok->AddFile(products.Files);
    if (bodeCurve && whenDrawn(outcome.Bode))
        addCsv(job.CsvBode, BodeCsv(BodeSweepPoints(*bodeCurve, job.Ticked, params)));
    if (locus && whenDrawn(outcome.Nyquist))
        addCsv(job.CsvNyquist, NyquistCsv(NyquistSweepPoints(*locus)));
    if (phaseCurve && whenDrawn(outcome.Phase))
        addCsv(job.CsvPhase, PhaseCsv(*phaseCurve));
    if (stepCurve && whenDrawn(outcome.Step))
        addCsv(job.CsvStep, StepCsv(*stepCurve));
    if (wokCurve && whenDrawn(outcome.RootLocus)) {
        if (wokTableApart) {
            NullSurface windowPage(kWokBoxSize.Width, kWokBoxSize.Height);
            DrawRootLocus(windowPage, job.Ticked, params, decimalSeparator, wokCurve);
            x87::resetToStartState();
        }
        addCsv(job.CsvWok, RootLocusCsv(*wokCurve));
    }
    // the margins need no diagram: they stand unless their own computation
    // failed
    if (job.Margins) {
        if (outcome.Phase == PageOutcome::Failed)
            missing = true;
        else
            products.StandardOutput += MarginsReport(margins);
    }
    if (job.Stability)
        products.StandardOutput += StabilityReport(job.Ticked, params);
    if (missing)
        products.Failure = failure;
    return products;
}

ChainProducts ChainExporter::RenderPage(const ChainJob& job, std::string_view decimalSeparator) {
    ChainProducts products = Render(job, decimalSeparator);
    if (products.Failure)
        std::rethrow_exception(products.Failure);
    return products;
}

}  // namespace fg
