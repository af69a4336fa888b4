// The overlays' texts and legend over the Bode and phase pages: each text's
// cell, as the raster face fills it, hides no pixel of a curve (the chain's,
// an element's, the asymptote), and the legend's names stay inside its
// frame, for chains whose corners, slopes and legend crowd the page.
#include <QImage>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bode.h"
#include "../diagram_cases.h"
#include "margins.h"
#include "overlays.h"
#include "phase.h"
#include "raster_surface.h"
#include "recording_surface.h"

namespace fg {
namespace {

using testing::paramsWith;

constexpr int kWidth = 433;
constexpr int kHeight = 441;

// A raster surface that paints lines only: what the curves leave on the
// page with no text or box over them.
class LinesOnly final : public DrawingSurface {
public:
    explicit LinesOnly(QImage& image) : m_raster(image) {}
    int Width() const override { return m_raster.Width(); }
    int Height() const override { return m_raster.Height(); }
    void Rectangle(int x1, int y1, int x2, int y2) override {
        if (m_rectangles++ == 0)  // the page's blanking, not the legend's box
            m_raster.Rectangle(x1, y1, x2, y2);
    }
    void MoveTo(int x, int y) override { m_raster.MoveTo(x, y); }
    void LineTo(int x, int y) override {
        m_raster.Pen.SetColor(Pen.Color());
        m_raster.Pen.SetWidth(Pen.Width());
        m_raster.LineTo(x, y);
    }
    void TextOut(int, int, std::string_view) override {}

private:
    RasterSurface m_raster;
    int m_rectangles = 0;
};

enum class Page { Bode, Phase };

// Draws the page and both overlays on `surface`; the number of steps the
// page took, where the surface records.
void drawWithOverlays(DrawingSurface& surface, Page page, TSystemSet ticked,
                      const TSystemParams& params) {
    const DiagramOverlays both{true, true};
    if (page == Page::Bode) {
        DrawBode(surface, ticked, params);
        DrawBodeOverlays(surface, ticked, params, both, ".");
    } else {
        PhaseCurve curve;
        DrawPhase(surface, ticked, params, ComputeMargins(ticked, params), ".", &curve);
        DrawPhaseOverlays(surface, ticked, params, curve, both, ".");
    }
}

struct LabelCase {
    const char* Name;
    Page Shown;
    TSystemSet Ticked;
    TSystemParams Params;
    // False where the curves leave no free place of the legend's size: it
    // then takes the place that hides least, which this test does not judge.
    bool LegendFree = true;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.Name; }

using K = TSystemKind;
const TSystemParams kDefaults = testing::defaultParams();
const TSystemParams kLagsAndIntegrator = paramsWith(
    {{&TSystemParams::Ki, 1}, {&TSystemParams::Kp_t1, 2}, {&TSystemParams::T1_p, 0.02L},
     {&TSystemParams::KP_t2, 1}, {&TSystemParams::T11_p, 0.5L}, {&TSystemParams::T12_P, 0.1L},
     {&TSystemParams::KD_t1, 0.05L}, {&TSystemParams::T1_d, 1e-4L}});

const LabelCase kLabelCases[] = {
    {"BodeStartUpChain", Page::Bode, testing::kDefaultChain, kDefaults},
    {"PhaseStartUpChain", Page::Phase, testing::kDefaultChain, kDefaults},
    {"BodeFourElements", Page::Bode, {K::I, K::PT1, K::PT2, K::DT1}, kLagsAndIntegrator, false},
    {"PhaseFourElements", Page::Phase, {K::I, K::PT1, K::PT2, K::DT1}, kLagsAndIntegrator},
    {"BodeIntegratorAndLag", Page::Bode, {K::I, K::PT1}, kLagsAndIntegrator},
    {"PhaseLagsAndDifferentiator", Page::Phase, {K::PT1, K::PT2, K::DT1}, kLagsAndIntegrator},
};

class OverlayLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(OverlayLabels, HideNoCurveAndStayInTheLegendsFrame) {
    const LabelCase& c = GetParam();

    QImage lines(kWidth, kHeight, QImage::Format_RGB32);
    LinesOnly linesOnly(lines);
    drawWithOverlays(linesOnly, c.Shown, c.Ticked, c.Params);
    std::set<QRgb> curveColours{ToQColor(clRed).rgb(), ToQColor(kAsymptoteColor).rgb()};
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        if (c.Ticked.Contains(TSystemKind(kind)))
            curveColours.insert(ToQColor(ElementColor(TSystemKind(kind))).rgb());

    RecordingSurface pageAlone(kWidth, kHeight);
    if (c.Shown == Page::Bode)
        DrawBode(pageAlone, c.Ticked, c.Params);
    else
        DrawPhase(pageAlone, c.Ticked, c.Params, ComputeMargins(c.Ticked, c.Params), ".");
    RecordingSurface recorded(kWidth, kHeight);
    drawWithOverlays(recorded, c.Shown, c.Ticked, c.Params);
    const SvgTextMetrics metrics = RasterTextMetrics();

    // the cells the overlays put over the page: the legend's box, then texts
    QRect legend;
    int texts = 0;
    const auto& ops = recorded.Ops();
    for (std::size_t i = pageAlone.Ops().size(); i < ops.size(); ++i) {
        const SurfaceOp& op = ops[i];
        if (op.Kind == SurfaceOpKind::Rectangle) {
            legend = QRect(QPoint(op.From.X, op.From.Y), QPoint(op.To.X - 1, op.To.Y - 1));
            // the legend's own sample lines in the colours are no curve of the page
            for (int y = legend.top(); y <= legend.bottom(); ++y)
                for (int x = legend.left(); x <= legend.right(); ++x) {
                    const bool sampleLine = x >= legend.left() + 3 && x <= legend.left() + 23 &&
                                            (y - legend.top() - 3) % 14 >= 5 &&
                                            (y - legend.top() - 3) % 14 <= 9;
                    EXPECT_TRUE(!c.LegendFree || sampleLine || !curveColours.count(lines.pixel(x, y)))
                        << "the legend hides a curve at " << x << "," << y;
                }
        } else if (op.Kind == SurfaceOpKind::TextOut) {
            ++texts;
            const std::string_view text = recorded.TextOf(op);
            const QRect cell(op.To.X, op.To.Y, metrics.Advance(text), metrics.Height);
            if (legend.contains(cell.topLeft()))
                EXPECT_LE(cell.right(), legend.right() - 2) << text << " leaves the legend";
            else
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    for (int x = cell.left(); x <= cell.right(); ++x)
                        EXPECT_FALSE(lines.valid(x, y) && curveColours.count(lines.pixel(x, y)))
                            << "\"" << text << "\" hides a curve at " << x << "," << y;
        }
    }
    EXPECT_FALSE(legend.isNull());
    EXPECT_GE(texts, 3);
}

INSTANTIATE_TEST_SUITE_P(Chains, OverlayLabels, ::testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace fg
