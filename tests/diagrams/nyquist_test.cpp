// The Nyquist locus on a recording surface of the window's size.
#include <algorithm>
#include <gtest/gtest.h>
#include <typeindex>

#include "diagram_cases.h"
#include "exceptions.h"
#include "nyquist.h"
#include "x87.h"

namespace fg {
namespace {

using namespace testing;  // the shared chains, parameter sets and queries

constexpr int kWidth = 450;
constexpr int kHeight = 441;
// The middle of the 450 by 441 surface, 441 / 2 cut down to 220. The expected pixels below are
// offsets from this point, so changing the size means working them out again.
constexpr Point kCentre{225, 220};

// --- The frequency sweep -------------------------------------------------------

struct StepCase {
    // The name becomes part of the test's own name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* Name;
    fg::ext From;
    fg::ext To;
};
// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the parameter.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.Name; }

class NyquistStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(NyquistStep, StepChosenByTheBandTheFrequencyIsIn) {
    // The expected sum goes through Real48 before the comparison, because 0.02 and 9.52 have no
    // exact binary form and the unrounded extended values would differ in their last bits.
    EXPECT_EQ(static_cast<fg::ext>(NextSweepFrequency(GetParam().From)),
              static_cast<fg::ext>(Real48(GetParam().To)));
}

// Each band edge belongs to the band above it: 10 steps to 11, not to 10.02. The last row shows
// that the step function has no stop of its own; ending the sweep is up to the loop that calls it.
const StepCase kSteps[] = {
    {"start_takes_two_hundredths", 0.0L, 0.02L},
    {"below_ten_two_hundredths", 9.5L, 9.5L + 0.02L},
    {"ten_belongs_to_the_step_1", 10.0L, 11.0L},
    {"hundred_belongs_to_the_step_10", 100.0L, 110.0L},
    {"thousand_belongs_to_the_step_100", 1000.0L, 1100.0L},
    {"ten_thousand_belongs_to_the_step_1000", 10000.0L, 11000.0L},
    {"hundred_thousand_and_more_step_10000", 100000.0L, 110000.0L},
    {"a_million_steps_past_the_end", 1000000.0L, 1010000.0L},
};
INSTANTIATE_TEST_SUITE_P(Bands, NyquistStep, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.Name); });

// Rounding every sum to Real48 leaves 500 steps of 0.02 just short of 10, so
// the 501st step is 0.02 again and every later frequency carries the offset.
TEST(NyquistSweep, FrequencyListHas951PointsOffsetByTheLastSmallStep) {
    std::vector<Real48> omegas;
    Real48 omega = 0.0L;
    // The end is tested after the frequency is stored, so the list closes with the first value
    // past the end, 1000000.02, and not with 990000.02.
    do {
        omega = NextSweepFrequency(omega);
        omegas.push_back(omega);
        // Being fatal, this also ends the loop should the frequency ever stop growing.
        ASSERT_LE(omegas.size(), std::size_t(kNyquistCapacity));
    } while (!(omega > kSweepEnd));

    // 501 steps of 0.02 lead to 10.02, then five bands of 90 steps each lead to 100.02, 1000.02
    // and so on up to 1000000.02: 501 + 5 · 90 = 951.
    ASSERT_EQ(omegas.size(), 951u);
    // Compared byte for byte, since the sum falls so little short of 10 that a tolerance could
    // hide it, and that shortfall is what causes the extra small step.
    EXPECT_EQ(omegas[499].ToBytes(), (Real48::Bytes{0x84, 0xF5, 0xFF, 0xFF, 0xFF, 0x1F}));
    EXPECT_LT(omegas[499], 10.0L);
    EXPECT_NEAR(omegas[500], 10.0199999998L, 1e-10L);
    EXPECT_NEAR(omegas[501], 11.02L, 1e-9L);
    EXPECT_NEAR(omegas[591], 110.02L, 1e-9L);
    EXPECT_NEAR(omegas[949], 990000.02L, 1e-5L);
    EXPECT_NEAR(omegas[950], 1000000.0200004578L, 1e-9L);
}

TEST(NyquistSweep, DefaultsReachTheirLargestCoordinateAtPoint652) {
    NyquistLocus locus;
    SweepNyquist(kDefaultChain, defaultParams(), locus);
    ASSERT_EQ(locus.Count, 951);

    EXPECT_EQ(locus.LargestCoordinate, locus.RealParts[651]);
    EXPECT_NEAR(locus.RealParts[651], 4.9751L, 1e-4L);
    for (int i = 0; i < locus.Count; ++i) {
        const fg::ext limit = locus.LargestCoordinate;
        // Strictly smaller before the peak and at most equal from it on: together they show that
        // point 652, index 651, is the first to reach the largest coordinate.
        const bool beforePeak = i < 651;
        for (const fg::ext v : {static_cast<fg::ext>(locus.RealParts[i]),
                                    static_cast<fg::ext>(locus.ImagParts[i])}) {
            if (beforePeak)
                EXPECT_LT(std::abs(v), limit) << "point " << i + 1;
            else
                EXPECT_LE(std::abs(v), limit) << "point " << i + 1;
        }
    }

    // Walks to the frequency of that point: 501 steps to 10.02, 90 to 100.02 and 61 steps of 10
    // make 652 steps and 710.02.
    Real48 omega = 0.0L;
    for (int i = 0; i < 652; ++i)
        omega = NextSweepFrequency(omega);
    EXPECT_NEAR(omega, 710.02L, 1e-6L);
}

// A fault midway through the sweep: the points before it are stored as the
// chain gives them point by point, the count takes in the point that
// failed, and the largest coordinate is that of the points stored.
TEST(NyquistSweep, OverflowMidwayKeepsThePointsStoredBeforeIt) {
    // 1E33 · ω passes Real48's largest value between ω = 170 000.02
    // (point 868) and 180 000.02 (point 869)
    const TSystemSet ticked{TSystemKind::D};
    const TSystemParams params = paramsWith({{&TSystemParams::KD, 1e33L}});
    NyquistLocus locus;
    EXPECT_THROW(SweepNyquist(ticked, params, locus), EOverflow);
    ASSERT_EQ(locus.Count, 869);

    Real48 omega = 0.0L;
    // Stops at 868, one short of Count, because the point that failed has no stored values to
    // compare.
    for (int i = 0; i < 868; ++i) {
        omega = NextSweepFrequency(omega);
        const ChainValue chain = ChainResponse(ticked, params, omega);
        // Uses the x87 functions and rounds each product to Real48, so that the comparison can ask
        // for identical bytes and not just for near values.
        const Real48 real = chain.Magnitude * x87::cos(chain.Phase);
        const Real48 imag = chain.Magnitude * x87::sin(chain.Phase);
        ASSERT_EQ(locus.RealParts[i].ToBytes(), real.ToBytes()) << "point " << i + 1;
        ASSERT_EQ(locus.ImagParts[i].ToBytes(), imag.ToBytes()) << "point " << i + 1;
    }
    // D lies on the positive imaginary axis and grows with ω, so the last point stored is also the
    // largest.
    EXPECT_EQ(locus.LargestCoordinate.ToBytes(), locus.ImagParts[867].ToBytes());
}

// --- The locus -----------------------------------------------------------------

struct OnePixelCase {
    const char* Name;
    TSystemSet Ticked;
    TSystemParams Params;
    Point Pixel;
};
void PrintTo(const OnePixelCase& c, std::ostream* os) { *os << c.Name; }

class NyquistOnePixel : public ::testing::TestWithParam<OnePixelCase> {};

TEST_P(NyquistOnePixel, AllPointsFallOnOnePixel) {
    const OnePixelCase& c = GetParam();
    RecordingSurface surface(kWidth, kHeight);
    DrawNyquist(surface, c.Ticked, c.Params);

    const std::vector<Point> points = curvePoints(surface);
    ASSERT_EQ(points.size(), 951u);
    for (const Point& p : points)
        ASSERT_EQ(p, c.Pixel);
    // background and axes, then the curve: one MoveTo and 950 LineTos
    EXPECT_EQ(countOps(surface, SurfaceOpKind::MoveTo), 2 + 1);
    EXPECT_EQ(countOps(surface, SurfaceOpKind::LineTo), 2 + 950);
}

// A plain gain does not depend on ω, so its whole locus is one point. Scaling by the largest
// coordinate puts any positive gain 213 pixels right of the centre, 225 + 213 = 438; a gain of 0
// leaves nothing to divide by.
const OnePixelCase kOnePixel[] = {
    {"nothing_ticked_at_the_right_margin", {}, {}, {438, 220}},
    {"gain_2_at_the_right_margin", {TSystemKind::P}, paramsWith({{&TSystemParams::KP, 2.0L}}), {438, 220}},
    {"gain_0_takes_the_fallback_scale_and_the_centre", {TSystemKind::P}, paramsWith({{&TSystemParams::KP, 0.0L}}), kCentre},
};
INSTANTIATE_TEST_SUITE_P(Chains, NyquistOnePixel, ::testing::ValuesIn(kOnePixel),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(NyquistDiagram, IntegratorRunsUpTheVerticalAxisTowardsTheCentre) {
    RecordingSurface surface(kWidth, kHeight);
    DrawNyquist(surface, {TSystemKind::I}, paramsWith({{&TSystemParams::Ki, 2.0L}}));

    const std::vector<Point> points = curvePoints(surface);
    ASSERT_EQ(points.size(), 951u);
    // |G| = 2/ω gives 100, 50 and 33.3 at ω = 0.02, 0.04 and 0.06. With the scale 208.5 / 100
    // these become 208.5, 104.25 and 69.5, cut to 208, 104 and 69 pixels below row 220.
    EXPECT_EQ(points[0], (Point{225, 428}));
    EXPECT_EQ(points[1], (Point{225, 324}));
    EXPECT_EQ(points[2], (Point{225, 289}));
    for (std::size_t i = 1; i < points.size(); ++i) {
        ASSERT_EQ(points[i].X, 225);
        // Rows count downwards, so shrinking towards the centre means Y falls. Equal rows are
        // allowed because neighbouring points often share a pixel.
        ASSERT_LE(points[i].Y, points[i - 1].Y);
        ASSERT_GE(points[i].Y, kCentre.Y);
    }
}

TEST(NyquistDiagram, DefaultsStartAtTheCentreStayRightOfTheAxisAndEndBelowIt) {
    RecordingSurface surface(kWidth, kHeight);
    DrawNyquist(surface, kDefaultChain, defaultParams());

    const std::vector<Point> points = curvePoints(surface);
    ASSERT_EQ(points.size(), 951u);
    EXPECT_EQ(points.front(), kCentre);
    EXPECT_EQ(points.back(), (Point{225, 222}));
    // Top is the smallest Y, since rows count downwards.
    const auto [top, bottom] = std::minmax_element(
        points.begin(), points.end(), [](Point a, Point b) { return a.Y < b.Y; });
    EXPECT_EQ(top->Y, 116);
    EXPECT_EQ(bottom->Y, 324);
    EXPECT_EQ(points[651].X, 438);  // the largest coordinate, 213 pixels out
    for (const Point& p : points) {
        ASSERT_GE(p.X, 225);
        ASSERT_LE(p.X, 438);
    }
    // The next frame is drawn with whatever pen is left here, so the curve's pen must not remain
    // set.
    EXPECT_EQ(surface.Pen.Color(), clBlack);
    EXPECT_EQ(surface.Pen.Width(), 1);
    EXPECT_EQ(surface.Brush.Color(), clWhite);
}

// A T element whose last point lies 0.7 pixels below the axis: truncation
// toward zero puts it on the axis, where floor or rounding would not.
TEST(NyquistDiagram, ScaledValueBetweenMinusOneAndZeroLandsOnTheAxis) {
    const TSystemSet ticked{TSystemKind::T};
    const TSystemParams params = paramsWith({{&TSystemParams::T, 2.97857e-4L}});
    NyquistLocus locus;
    SweepNyquist(ticked, params, locus);
    // Checks the premise before the drawing: at ω ≈ 1000000 the lag has ωT ≈ 297.86 and an
    // imaginary part near −1/297.86, which times 208.5 is about −0.70. Floor or rounding would
    // give row 221.
    const fg::ext yScale = Real48(208.5L / locus.LargestCoordinate);
    const fg::ext scaled = locus.ImagParts[950] * yScale;
    ASSERT_GT(scaled, -0.71L);
    ASSERT_LT(scaled, -0.69L);

    RecordingSurface surface(kWidth, kHeight);
    DrawNyquist(surface, ticked, params);
    EXPECT_EQ(curvePoints(surface).back(), kCentre);
}

// The frame and the axes take the pen the canvas holds.
TEST(NyquistDiagram, FrameAndAxesTakeThePenTheCanvasHolds) {
    RecordingSurface surface(kWidth, kHeight);
    surface.Pen.SetColor(clRed);
    // Width 2 differs from the usual 1 and from the curve's 3. The filter below goes by width
    // because the curve's red is also the colour set here.
    surface.Pen.SetWidth(2);
    DrawNyquist(surface, kDefaultChain, defaultParams());

    const auto& ops = surface.Ops();
    int framed = 0;
    for (const SurfaceOp& op : ops)
        if (op.Kind == SurfaceOpKind::Rectangle ||
            (op.Kind == SurfaceOpKind::LineTo && op.State.PenWidth != 3)) {
            EXPECT_EQ(op.State.PenColor, clRed);
            EXPECT_EQ(op.State.PenWidth, 2);
            ++framed;
        }
    // One rectangle and two axis lines; without the count the loop could pass having checked
    // nothing.
    EXPECT_EQ(framed, 3);
}

// --- Failures ------------------------------------------------------------------

struct NyquistFailure {
    const char* Name;
    TSystemSet Ticked;
    TSystemParams Params;
    // Holds the exact class expected, so one table can mix exception types and a related class
    // does not pass for it.
    std::type_index Raised;
};
void PrintTo(const NyquistFailure& c, std::ostream* os) { *os << c.Name; }

class NyquistFailing : public ::testing::TestWithParam<NyquistFailure> {};

// Every failure comes before the curve: background, outline and axes stay,
// and the pen is black, width 1, again.
TEST_P(NyquistFailing, BackgroundAndAxesOnlyAndThePenIsBlackAgain) {
    const NyquistFailure& c = GetParam();
    RecordingSurface surface(kWidth, kHeight);
    EXPECT_EQ(testing::raisedBy(DrawNyquist, surface, c.Ticked, c.Params), c.Raised);

    EXPECT_EQ(countOps(surface, SurfaceOpKind::Rectangle), 1);
    EXPECT_EQ(countOps(surface, SurfaceOpKind::MoveTo), 2);
    EXPECT_EQ(countOps(surface, SurfaceOpKind::LineTo), 2);
    EXPECT_TRUE(curvePoints(surface).empty());
    EXPECT_EQ(surface.Pen.Color(), clBlack);
    EXPECT_EQ(surface.Pen.Width(), 1);
    const auto& ops = surface.Ops();
    // Guards the index below, as size() − 2 is unsigned and would wrap round on a shorter list.
    ASSERT_GE(ops.size(), 2u);
    // The last two steps are the pen being put back, colour first and then width, so nothing is
    // drawn after the failure.
    EXPECT_EQ(ops[ops.size() - 2].Kind, SurfaceOpKind::PenColor);
    EXPECT_EQ(ops.back().Kind, SurfaceOpKind::PenWidth);
}

// A gain of 1e-37 is not 0, so it misses the fallback scale, and 208.5 / 1e-37 ≈ 2.1e39 exceeds
// Real48's range of about 1.7e38. In the last row 868 points are already stored when the sweep
// fails, yet none is drawn, because the whole sweep comes before the curve.
const NyquistFailure kFailures[] = {
    {"dt1_without_time_constant_divides_by_zero", {TSystemKind::DT1},
     paramsWith({{&TSystemParams::KD_t1, 0.05L}, {&TSystemParams::T1_d, 0.0L}}), typeid(EZeroDivide)},
    {"tiny_locus_overflows_the_scale", {TSystemKind::P}, paramsWith({{&TSystemParams::KP, 1e-37L}}), typeid(EOverflow)},
    {"magnitude_beyond_real48", {TSystemKind::D}, paramsWith({{&TSystemParams::KD, 1e33L}}), typeid(EOverflow)},
};
INSTANTIATE_TEST_SUITE_P(Failures, NyquistFailing, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace fg
