/*
 * Draws root locus pages on a recording surface and checks both the recorded drawing steps and the
 * curve record that DrawRootLocus fills. Expected positions come from PixelOfLocusPoint applied to
 * that record, so the tests look for marks at computed pixels and not at fixed ones. Most cases
 * use one chain whose locus can be worked out by hand; the others cover branch smoothness, the
 * readout, the CSV text and chains without poles or gain. Fault flags are read after drawing, and
 * each new page clears them first.
 */
#include "root_locus.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "diagram_cases.h"
#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;
using testing::defaultParams;

// TColor holds blue in its third byte and red in the lowest, so this is blue at 192 with no green
// or red.
constexpr TColor kBranchBlue = 0xC00000;

// A page drawn on a recording surface of the window's size, with its record.
struct LocusPage {
    RecordingSurface surface{kRootLocusWidth, kRootLocusHeight};
    RootLocusCurve curve;

    LocusPage(TSystemSet ticked, const TSystemParams& params, std::string_view separator = ",") {
        // Clearing the unit here means that a later status check speaks for the page constructed
        // last, not for earlier ones.
        x87::resetToStartState();
        DrawRootLocus(surface, ticked, params, separator, &curve);
    }

    bool says(std::string_view text) const {
        for (const SurfaceOp& op : surface.Ops())
            if (op.Kind == SurfaceOpKind::TextOut && surface.TextOf(op) == text)
                return true;
        return false;
    }
    // A filled square of the colour centred on p.
    bool squareAt(Point p, TColor color) const {
        // A rectangle's right and bottom edges are exclusive, hence the − 1: one from 7 to 14
        // covers pixels 7 to 13, and (7 + 14 − 1) / 2 gives the centre 10.
        for (const SurfaceOp& op : surface.Ops())
            if (op.Kind == SurfaceOpKind::Rectangle && op.State.BrushColor == color &&
                (op.From.X + op.To.X - 1) / 2 == p.X && (op.From.Y + op.To.Y - 1) / 2 == p.Y)
                return true;
        return false;
    }
    // The two strokes of a × centred on p (twice as many for a double pole).
    bool crossAt(Point p) const {
        // A stroke is centred on p when its ends add up to twice p, give or take one pixel: ends
        // at 6 and 15 add up to 21, which passes for a centre of 10. Only slanted lines count,
        // because the imaginary axis is also black and 2 pixels wide.
        int strokes = 0;
        for (const SurfaceOp& op : surface.Ops())
            if (op.Kind == SurfaceOpKind::LineTo && op.State.PenColor == clBlack &&
                op.State.PenWidth == 2 && std::abs(op.From.X + op.To.X - 2 * p.X) <= 1 &&
                std::abs(op.From.Y + op.To.Y - 2 * p.Y) <= 1 && op.From.X != op.To.X &&
                op.From.Y != op.To.Y)
                ++strokes;
        return strokes >= 2 && strokes % 2 == 0;
    }
    int plotRight() const { return curve.PlotLeft + curve.PlotWidth; }
    int plotBottom() const { return curve.PlotTop + curve.PlotHeight; }
    // Inside the plot with at least `margin` pixels to its edges.
    bool wellInside(Point p, int margin) const {
        return p.X >= curve.PlotLeft + margin && p.X <= plotRight() - margin &&
               p.Y >= curve.PlotTop + margin && p.Y <= plotBottom() - margin;
    }
};

// With every gain and time constant at 1 the chain is G = 1/(s(1 + s)²): poles at 0 and twice at
// −1, no zeros. The closed-loop poles solve s³ + 2s² + s + V = 0, from which the expected figures
// below follow.
TSystemParams integratorWithTwoLags() {
    TSystemParams p = defaultParams();
    p.Ki = 1.0L;
    p.KP_t2 = 1.0L;
    p.T11_p = 1.0L;
    p.T12_P = 1.0L;
    return p;
}

TEST(RootLocusPage, MarksEveryFeatureInsideThePlot) {
    const LocusPage page({K::I, K::PT2}, integratorWithTwoLags());
    const RootLocus& locus = page.curve.Locus;
    ASSERT_EQ(locus.OpenLoopPoles.size(), 3u);
    // The pole at −1 comes up twice in this loop; crossAt accepts its four strokes as well as the
    // two of the single pole at 0.
    for (Complex s : locus.OpenLoopPoles) {
        const Point p = PixelOfLocusPoint(page.curve, s);
        EXPECT_TRUE(page.crossAt(p)) << double(s.real());
        EXPECT_TRUE(page.wellInside(p, 20));
    }
    ASSERT_EQ(locus.PolesAtOne.Count, 3);
    for (Complex s : locus.PolesAtOne) {
        const Point p = PixelOfLocusPoint(page.curve, s);
        EXPECT_TRUE(page.squareAt(p, clRed)) << double(s.real()) << " " << double(s.imag());
        EXPECT_TRUE(page.wellInside(p, 20));
    }
    // s(1 + s)² meets at s = −1/3 (V = 4/27) and crosses the axis at ±j.
    ASSERT_EQ(locus.Meetings.size(), 1u);
    EXPECT_TRUE(page.squareAt(PixelOfLocusPoint(page.curve, locus.Meetings[0].S), clBlack));
    EXPECT_TRUE(page.wellInside(PixelOfLocusPoint(page.curve, Complex(0.0L, 1.0L)), 20));
    EXPECT_TRUE(page.wellInside(PixelOfLocusPoint(page.curve, Complex(0.0L, -1.0L)), 20));
    // On the axis s = jω the cubic splits into ω(1 − ω²) = 0 and V = 2ω², so ω = 1 and V = 2.
    EXPECT_TRUE(page.says("V_krit = 2 bei \u03C9 = 1 rad/s"));
    // Three poles and no zeros give three asymptotes from the poles' mean, (0 − 1 − 1)/3 = −0.667.
    EXPECT_TRUE(page.says("Asymptoten: Mitte -0,667, 60\u00B0 180\u00B0 -60\u00B0"));
    EXPECT_TRUE(page.says("au\u00DFerhalb: 3 \u00C4ste gegen \u221E"));
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
    // The page must hand the surface back with the pen and brush a new surface starts with.
    EXPECT_EQ(page.surface.Pen.Color(), clBlack);
    EXPECT_EQ(page.surface.Pen.Width(), 1);
    EXPECT_EQ(page.surface.Brush.Color(), clWhite);
}

TEST(RootLocusPage, ImaginaryAxisTwoPixelsWideAcrossThePlotAtEqualScale) {
    const LocusPage page({K::I, K::PT2}, integratorWithTwoLags());
    const Point origin = PixelOfLocusPoint(page.curve, 0.0L);
    bool axis = false;
    for (const SurfaceOp& op : page.surface.Ops())
        axis |= op.Kind == SurfaceOpKind::LineTo && op.State.PenWidth == 2 &&
                op.State.PenColor == clBlack && op.From.X == origin.X && op.To.X == origin.X &&
                op.From.Y == page.curve.PlotTop && op.To.Y == page.plotBottom();
    EXPECT_TRUE(axis);
    // One unit is as many pixels to the right as upwards.
    const Point one = PixelOfLocusPoint(page.curve, 1.0L);
    const Point j = PixelOfLocusPoint(page.curve, Complex(0.0L, 1.0L));
    // Pixel rows count downwards, so the upward distance is the origin's row minus that of +j.
    EXPECT_EQ(one.X - origin.X, origin.Y - j.Y);
}

// Each branch as drawn: blue segments inside the plot, none longer than 16
// pixels (and a pixel for rounding) across or down; that their chords stay
// within half a pixel of the branch is the locus's own test.
TEST(RootLocusPage, BranchesAreSmoothAtPixelSize) {
    for (const TSystemSet ticked : {TSystemSet{K::I, K::PT2}, testing::kDefaultChain,
                                    TSystemSet{K::P, K::T, K::PT1, K::PT2, K::I, K::D, K::DT1}}) {
        const LocusPage page(ticked, ticked.Contains(K::I) && !ticked.Contains(K::D)
                                         ? integratorWithTwoLags()
                                         : defaultParams());
        int segments = 0;
        for (const SurfaceOp& op : page.surface.Ops()) {
            if (op.Kind != SurfaceOpKind::LineTo || op.State.PenColor != kBranchBlue)
                continue;
            ++segments;
            EXPECT_LE(std::abs(op.To.X - op.From.X), 17);
            EXPECT_LE(std::abs(op.To.Y - op.From.Y), 17);
            EXPECT_TRUE(page.wellInside(op.From, 0) && page.wellInside(op.To, 0));
        }
        // Without this a page that drew no blue line would pass, as the checks in the loop would
        // not run.
        EXPECT_GT(segments, 50);
    }
}

TEST(RootLocusPage, ReadoutTakesTheNearestDrawnPoint) {
    const LocusPage page({K::I, K::PT2}, integratorWithTwoLags());
    // The crossing at +j, V = 2: ζ = 0, ω0 = 1.
    const Point crossing = PixelOfLocusPoint(page.curve, Complex(0.0L, 1.0L));
    const std::optional<LocusReadout> readout = NearestLocusPoint(page.curve, crossing);
    ASSERT_TRUE(readout);
    EXPECT_LE(std::abs(readout->Pixel.X - crossing.X) + std::abs(readout->Pixel.Y - crossing.Y), 1);
    // The readout gives a drawn point near the crossing, not the crossing itself, so V is only
    // close to 2.
    EXPECT_NEAR(double(readout->V), 2.0, 0.05);
    // The natural frequency is |s|; this close to the axis it nearly equals the imaginary part.
    // For s = −0.01 + j, |s| is 1.00005.
    EXPECT_NEAR(double(readout->NaturalFrequency), std::abs(double(readout->S.imag())) , 0.02);
    EXPECT_NEAR(double(readout->Damping), double(-readout->S.real() / std::abs(readout->S)), 1e-15);
    // A curve with no points yields no readout.
    EXPECT_FALSE(NearestLocusPoint(RootLocusCurve{}, crossing));
}

TEST(RootLocusPage, CsvHasEveryPointWithAllDigits) {
    const LocusPage page({K::I, K::PT2}, integratorWithTwoLags());
    const std::string csv = RootLocusCsv(page.curve);
    std::size_t points = 0;
    for (const LocusBranch& branch : page.curve.Locus.Branches)
        points += branch.Points.size();
    // One line for the heading and one for each point, the last line ended too.
    EXPECT_EQ(std::size_t(std::count(csv.begin(), csv.end(), '\n')), points + 1);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
    // heading, then branch 1 beginning at V = 0.
    EXPECT_EQ(csv.rfind("branch,V,re,im\n1,0,", 0), 0u);
    EXPECT_EQ(csv.find(';'), std::string::npos);
}

TEST(RootLocusPage, OnlyGainlessOrEmptyChainsStillDraw) {
    // No element: G = 1, no pole at all. A zero gain: the poles alone.
    const LocusPage none({}, defaultParams());
    EXPECT_TRUE(none.curve.Locus.Branches.empty());
    TSystemParams p = defaultParams();
    p.Kp_t1 = 0.0L;
    const LocusPage zero({K::PT1, K::I}, p);
    EXPECT_EQ(zero.curve.Locus.Branches.size(), 2u);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

}  // namespace
}  // namespace fg
