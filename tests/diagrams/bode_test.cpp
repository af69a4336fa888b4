// The Bode magnitude diagram on a recording surface of the window's size.
#include <gtest/gtest.h>
#include <memory>
#include <typeindex>

#include "bode.h"
#include "diagram_cases.h"
#include "exceptions.h"
#include "sweep.h"
#include "x87.h"

namespace fg {
namespace {

using namespace testing;  // the shared chains, parameter sets and queries

// The grid takes a fifth of each side less 20, so a decade of frequency is Trunc(433 / 5 − 20) =
// 66 pixels wide. The vertical lines stand at 50 + 66 · k, and the x values in the tables below
// hold for this width only.
constexpr int kWidth = 433;
// Likewise Trunc(441 / 5 − 20) = 68 pixels make a decade of gain, counted upwards from the 1E+0
// line at y = 210: 1E+1 lies at 142 and 1E-1 at 278.
constexpr int kHeight = 441;

// --- Log10OrZero -------------------------------------------------------------

struct LogCase {
    const char* Name;
    fg::ext Argument;  // stored as Real48 when passed
    fg::ext Expected;
};
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of LogCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.Name; }

class Log10OrZeroCase : public ::testing::TestWithParam<LogCase> {};

TEST_P(Log10OrZeroCase, GivesTheDecadeExactly) {
    EXPECT_EQ(Log10OrZero(GetParam().Argument), GetParam().Expected);
}

// Every decade comes out whole, also where the argument is only the Real48
// nearest to it: the grid truncates these logarithms.
const LogCase kLogCases[] = {
    {"zero_gives_zero", 0.0L, 0.0L},
    {"nearest_to_a_thousandth", 0.001L, -3.0L},
    {"nearest_to_a_hundredth", 0.01L, -2.0L},
    {"nearest_to_a_tenth", 0.1L, -1.0L},
    {"one", 1.0L, 0.0L},
    {"ten", 10.0L, 1.0L},
    {"thousand", 1000.0L, 3.0L},
    {"hundred_thousand", 100000.0L, 5.0L},
    {"million", 1000000.0L, 6.0L},
};
// GoogleTest accepts only letters, digits and underscores in these generated names, and they must
// be unique within the suite. That is why the grid table further down writes 5E-1 as 5E_1.
INSTANTIATE_TEST_SUITE_P(Decades, Log10OrZeroCase, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Log10OrZero, ResultIsRoundedToReal48) {
    const fg::ext result = Log10OrZero(2.0L);
    // A value that survives the trip through Real48 unchanged was a Real48 value already; any
    // extra bits of the wider type would be lost on the way and break the equality.
    EXPECT_EQ(static_cast<fg::ext>(Real48(result)), result);
    // Real48 holds 40 significant bits, so its values near 0.3 lie 2^-41, about 4.5E-13, apart.
    // The tolerance covers about two such steps, while the check above is the exact one.
    EXPECT_NEAR(result, 0.30102999566398L, 1e-12L);
}

TEST(Log10OrZero, NegativeArgumentRaisesInvalidOp) {
    EXPECT_THROW(Log10OrZero(-1.0L), EInvalidOp);
    // the fault leaves nothing pending behind it
    EXPECT_EQ(Log10OrZero(100.0L), 2.0L);
}

// --- Labels ------------------------------------------------------------------

struct LabelCase {
    const char* Name;
    fg::ext Value;
    const char* Text;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.Name; }

class ExpLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ExpLabel, OneDigitSignedExponentWithoutLeadingZeros) {
    EXPECT_EQ(FormatExpLabel(GetParam().Value), GetParam().Text);
}

// The rounding to one digit has to carry: 999.99999999999 is 9.99… · 10^2, its mantissa rounds to
// 10, and the label must become 1E+3. Zero has no logarithm to take an exponent from and still
// needs the text 0E+0.
const LabelCase kLabels[] = {
    {"one", 1.0L, "1E+0"},
    {"five_thousand", 5000.0L, "5E+3"},
    {"two_tenths", 0.2L, "2E-1"},
    {"a_thousandth", 0.001L, "1E-3"},
    {"just_below_a_decade_rounds_up", 999.99999999999L, "1E+3"},
    {"just_above_five", 5.0000000001L, "5E+0"},
    {"two_digit_exponent", 1e10L, "1E+10"},
    {"negative", -2.0L, "-2E+0"},
    {"zero", 0.0L, "0E+0"},
};
INSTANTIATE_TEST_SUITE_P(Texts, ExpLabel, ::testing::ValuesIn(kLabels),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ExpLabel, DecadesFormedThroughTheExponentialKeepTheirDigit) {
    // exp(k · ln 10) may miss the decade in its last bits, for k = 3 by landing just under or just
    // over 1000. The label has to hide that error, also after the factors 5 and 2 have scaled it.
    const fg::ext lnTen = x87::ln(10.0L);
    for (int k = -3; k <= 5; ++k) {
        const fg::ext decade = x87::exp(k * lnTen);
        // The sign is put in front by hand because to_string gives none for zero and positive
        // numbers, while the label carries one for them too: k = 0 is expected as "+0".
        const std::string exponent = (k < 0 ? "-" : "+") + std::to_string(std::abs(k));
        EXPECT_EQ(FormatExpLabel(decade), "1E" + exponent);
        EXPECT_EQ(FormatExpLabel(5.0L * decade), "5E" + exponent);
        EXPECT_EQ(FormatExpLabel(2.0L * decade), "2E" + exponent);
    }
}

// --- The grid ----------------------------------------------------------------

struct GridLine {
    const char* Name;
    // The y values may be negative. The surface records a step outside its area like one inside
    // it, so lines above the top edge can be checked as well.
    Point From;
    Point To;
    const char* Label;
    Point LabelAt;
    TColor LabelColor;
    int PenWidth;
};
void PrintTo(const GridLine& c, std::ostream* os) { *os << c.Name; }

class BodeGrid : public ::testing::TestWithParam<GridLine> {
protected:
    // The diagram is drawn once for the whole suite, and every row of the table searches the same
    // recording. The tests may therefore only read from it; a step added by one would be seen by
    // the others.
    static void SetUpTestSuite() {
        s_surface = new RecordingSurface(kWidth, kHeight);
        DrawBode(*s_surface, kDefaultChain, defaultParams());
    }
    static void TearDownTestSuite() {
        delete s_surface;
        s_surface = nullptr;
    }
    static RecordingSurface* s_surface;
};
RecordingSurface* BodeGrid::s_surface = nullptr;

// Each line is drawn once, black, with its pen width, and its label is the
// next text drawn.
TEST_P(BodeGrid, LineAndLabel) {
    const GridLine& row = GetParam();
    const auto& ops = s_surface->Ops();
    // −1 stands for "not found yet". The loop goes on after a match so that a second line between
    // the same two points is noticed as well.
    int found = -1;
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].Kind == SurfaceOpKind::LineTo && ops[i].From == row.From && ops[i].To == row.To) {
            ASSERT_EQ(found, -1) << "line drawn twice";
            found = int(i);
        }
    ASSERT_NE(found, -1) << "line not drawn";
    EXPECT_EQ(ops[found].State.PenColor, clBlack);
    EXPECT_EQ(ops[found].State.PenWidth, row.PenWidth);

    // The search starts behind the line just found and skips whatever is not a text. A label drawn
    // before its line would thus be missed and the next line's label compared in its place.
    std::size_t text = std::size_t(found) + 1;
    while (text < ops.size() && ops[text].Kind != SurfaceOpKind::TextOut)
        ++text;
    ASSERT_LT(text, ops.size());
    EXPECT_EQ(s_surface->TextOf(ops[text]), row.Label);
    EXPECT_EQ(ops[text].To, row.LabelAt);
    EXPECT_EQ(ops[text].State.FontColor, row.LabelColor);
    EXPECT_EQ(ops[text].State.BrushColor, clWhite);
}

// The frequency labels take the font colour they find: black on a new canvas.
const GridLine kGrid[] = {
    {"omega_1E0", {50, 0}, {50, 421}, "1E+0", {30, 421}, clBlack, 1},
    {"omega_1E1", {116, 0}, {116, 421}, "1E+1", {96, 421}, clBlack, 1},
    {"omega_1E2", {182, 0}, {182, 421}, "1E+2", {162, 421}, clBlack, 1},
    {"omega_1E3", {248, 0}, {248, 421}, "1E+3", {228, 421}, clBlack, 1},
    {"omega_1E4", {314, 0}, {314, 421}, "1E+4", {294, 421}, clBlack, 1},
    {"omega_1E5", {380, 0}, {380, 421}, "1E+5", {360, 421}, clBlack, 1},
    {"gain_5E3_above_top_edge", {45, -41}, {428, -41}, "5E+3", {5, -46}, clBlack, 1},
    {"gain_2E3_above_top_edge", {45, -14}, {428, -14}, "2E+3", {5, -19}, clBlack, 1},
    {"gain_1E3_topmost_visible", {45, 6}, {428, 6}, "1E+3", {5, 1}, clRed, 1},
    {"gain_5E2", {45, 27}, {428, 27}, "5E+2", {5, 22}, clBlack, 1},
    {"gain_2E2", {45, 54}, {428, 54}, "2E+2", {5, 49}, clBlack, 1},
    {"gain_1E2", {45, 74}, {428, 74}, "1E+2", {5, 69}, clRed, 1},
    {"gain_5E1", {45, 95}, {428, 95}, "5E+1", {5, 90}, clBlack, 1},
    {"gain_2E1", {45, 122}, {428, 122}, "2E+1", {5, 117}, clBlack, 1},
    {"gain_1E1", {45, 142}, {428, 142}, "1E+1", {5, 137}, clRed, 1},
    {"gain_5E0_pulled_toward_origin", {45, 163}, {428, 163}, "5E+0", {5, 158}, clBlack, 1},
    {"gain_2E0", {45, 190}, {428, 190}, "2E+0", {5, 185}, clBlack, 1},
    {"gain_1E0_two_pixels_wide", {45, 210}, {428, 210}, "1E+0", {5, 205}, clRed, 2},
    {"gain_5E_1_pulled_toward_origin", {45, 230}, {428, 230}, "5E-1", {5, 225}, clBlack, 1},
    {"gain_2E_1", {45, 257}, {428, 257}, "2E-1", {5, 252}, clBlack, 1},
    {"gain_1E_1", {45, 278}, {428, 278}, "1E-1", {5, 273}, clRed, 1},
    {"gain_5E_2", {45, 298}, {428, 298}, "5E-2", {5, 293}, clBlack, 1},
    {"gain_2E_2", {45, 325}, {428, 325}, "2E-2", {5, 320}, clBlack, 1},
    {"gain_1E_2", {45, 346}, {428, 346}, "1E-2", {5, 341}, clRed, 1},
    {"gain_5E_3", {45, 366}, {428, 366}, "5E-3", {5, 361}, clBlack, 1},
    {"gain_2E_3", {45, 393}, {428, 393}, "2E-3", {5, 388}, clBlack, 1},
    {"gain_1E_3_lowest", {45, 414}, {428, 414}, "1E-3", {5, 409}, clRed, 1},
};
// Intermediate lines truncate towards zero, which pulls them to the 1E+0 line from both sides.
// 5E+0 is 0.699 · 68 = 47.5, so 210 − 47 = 163, and 2E-1 is −47.5, so 210 + 47 = 257. Rounding
// would put them at 162 and 258.
INSTANTIATE_TEST_SUITE_P(DefaultSize, BodeGrid, ::testing::ValuesIn(kGrid),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BodeDiagram, BlanksFirstAndDrawsTheWholeGridOnly) {
    RecordingSurface surface(kWidth, kHeight);
    DrawBode(surface, kDefaultChain, defaultParams());
    const auto& ops = surface.Ops();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0].Kind, SurfaceOpKind::BrushColor);
    EXPECT_EQ(ops[1].Kind, SurfaceOpKind::Rectangle);
    // The outer parentheses are needed: the preprocessor would take the comma inside the braces
    // for one between macro arguments.
    EXPECT_EQ(ops[1].From, (Point{0, 0}));
    EXPECT_EQ(ops[1].To, (Point{kWidth, kHeight}));
    EXPECT_EQ(ops[1].State.BrushColor, clWhite);
    // 6 frequency labels and 21 gain labels, the latter for 5, 2 and 1 in each decade from 5E+3
    // down to 1E-3. The total equals the number of rows in kGrid, so a label drawn in addition to
    // those shows up here.
    EXPECT_EQ(countOps(surface, SurfaceOpKind::TextOut), 27);
    EXPECT_EQ(countOps(surface, SurfaceOpKind::Rectangle), 1);
}

// --- The curve ---------------------------------------------------------------

struct CurveCase {
    const char* Name;
    TSystemSet Ticked;
    TSystemParams Params;
    Point First;
    Point AtThousand;  // ω = 1000, point 1000
    Point Last;        // ω = 1 001 000, beyond the right edge
    bool Flat;         // every point at the first one's height
};
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.Name; }

// The values a curve record keeps at ω, formed factor by factor: the stored
// factors' product and the sum of their logarithms.
struct RecordedValues {
    fg::ext Magnitude;
    fg::ext LogSum;
};
RecordedValues recordedValuesAt(TSystemSet ticked, const TSystemParams& params, fg::ext omega) {
    RecordedValues values{1.0L, 0.0L};
    // The order matters. Products and sums of floating-point numbers depend on it in their last
    // bits, and the caller compares the results for exact equality.
    for (const TSystemKind kind : kEvaluationOrder)
        if (ticked.Contains(kind)) {
            // Each factor is narrowed to Real48 before it is used, whereas the product and the sum
            // run on in the extended type. Keeping the factor in the extended type would change
            // the low bits of both.
            const Real48 factor = MagnitudeFactor(kind, params, omega);
            values.Magnitude *= factor;
            values.LogSum += Log10OrZero(factor);
        }
    return values;
}

// Draws once without a record and once with one: the steps and what was
// raised are the same, and the record holds every point drawn (all of them,
// or those before a failure), at its pixel, with its frequency and values.
void expectRecordIsTheCurveDrawn(TSystemSet ticked, const TSystemParams& params,
                                 int height = kHeight) {
    RecordingSurface plain(kWidth, height);
    // The function pointer type of raisedBy's first parameter selects the DrawBode overload
    // without a record.
    const std::type_index raised = raisedBy(DrawBode, plain, ticked, params);

    RecordingSurface recorded(kWidth, height);
    const auto record = std::make_unique<BodeCurve>();
    // A count no run can end with. If drawing fails before the first point, the routine must have
    // set it to 0 itself, or the comparison with the empty point list below fails.
    record->Count = -1;
    std::type_index recordedRaised = typeid(void);
    try {
        DrawBode(recorded, ticked, params, *record);
    } catch (const Exception& e) {
        recordedRaised = typeid(e);
    }
    EXPECT_EQ(recordedRaised, raised);
    // A failing ASSERT only leaves this helper, not the test that called it. It is needed here all
    // the same, since the loop below indexes the record by the number of points drawn.
    ASSERT_EQ(recorded.Ops().size(), plain.Ops().size());
    const std::vector<Point> points = curvePoints(plain);
    EXPECT_EQ(curvePoints(recorded), points);

    ASSERT_EQ(std::size_t(record->Count), points.size());
    fg::ext omega = 0.0L;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The frequencies are formed again by the same recurrence, starting from 0, whose
        // successor is ω = 1. Any rounding is then the same on both sides and they can be compared
        // exactly.
        omega = NextBodeFrequency(omega);
        const RecordedValues expected = recordedValuesAt(ticked, params, omega);
        ASSERT_EQ(record->Pixels[i], points[i]) << "point " << i;
        ASSERT_EQ(record->Frequencies[i], omega) << "point " << i;
        ASSERT_EQ(record->Magnitudes[i], expected.Magnitude) << "point " << i;
        ASSERT_EQ(record->LogMagnitudes[i], expected.LogSum) << "point " << i;
    }
}

class BodeCurveSweep : public ::testing::TestWithParam<CurveCase> {};

TEST_P(BodeCurveSweep, SweepOf3701PointsThroughItsKeyPoints) {
    const CurveCase& c = GetParam();
    RecordingSurface surface(kWidth, kHeight);
    DrawBode(surface, c.Ticked, c.Params);

    const std::vector<Point> points = curvePoints(surface);
    // This has to be an ASSERT, because the fixed indices below would otherwise read past the end
    // of a shorter list.
    ASSERT_EQ(points.size(), 3701u);
    const int start = testing::firstOpWithPen(surface, SurfaceOpKind::MoveTo, clRed, 3);
    ASSERT_NE(start, -1);
    EXPECT_EQ(surface.Ops()[std::size_t(start)].To, c.First);
    EXPECT_EQ(points[0], c.First);
    // The first MoveTo counts as point 0, and the sweep goes up by 1 from ω = 1 to 1000, so index
    // 999 is ω = 1000.
    EXPECT_EQ(points[999], c.AtThousand);
    EXPECT_EQ(points.back(), c.Last);
    if (c.Flat) {
        for (const Point& p : points)
            ASSERT_EQ(p.Y, c.First.Y);
    }
    EXPECT_EQ(surface.Pen.Color(), clBlack);
    EXPECT_EQ(surface.Pen.Width(), 1);
    EXPECT_EQ(surface.Brush.Color(), clWhite);
    // Unlike the pen, the font is left red. The next drawing on the same canvas therefore finds a
    // red font, the situation the last test of this file sets up by hand.
    EXPECT_EQ(surface.Font.Color(), clRed);
    expectRecordIsTheCurveDrawn(c.Ticked, c.Params);
}

TEST(BodeDiagram, RecordOfAllSevenHoldsTheCurveDrawn) {
    expectRecordIsTheCurveDrawn({TSystemKind::P, TSystemKind::T, TSystemKind::PT1,
                                 TSystemKind::PT2, TSystemKind::I, TSystemKind::D,
                                 TSystemKind::DT1},
                                defaultParams());
}

const CurveCase kCurves[] = {
    {"nothing_ticked_on_the_1E0_line", {}, {}, {50, 210}, {248, 210}, {446, 210}, true},
    {"gain_10_on_the_1E1_line", {TSystemKind::P}, paramsWith({{&TSystemParams::KP, 10.0L}}), {50, 142}, {248, 142}, {446, 142}, true},
    {"gain_1_like_nothing", {TSystemKind::P}, paramsWith({{&TSystemParams::KP, 1.0L}}), {50, 210}, {248, 210}, {446, 210}, true},
    {"gain_0_taken_as_factor_1", {TSystemKind::P}, paramsWith({{&TSystemParams::KP, 0.0L}}), {50, 210}, {248, 210}, {446, 210}, true},
    {"integrator_falls_a_decade_per_decade", {TSystemKind::I}, paramsWith({{&TSystemParams::Ki, 1.0L}}), {50, 210}, {248, 414}, {446, 618}, false},
    {"window_defaults", kDefaultChain, defaultParams(), {50, 278}, {248, 163}, {446, 299}, false},
};
// A height is 210 − 68 · log10 of the magnitude. KP = 10 gives 210 − 68 = 142. The integrator with
// Ki = 1 has 1/1000 at ω = 1000, hence 210 + 204 = 414. The last point has x = 50 + Round(66 ·
// 6.0004) = 446, outside a surface 433 pixels wide.
INSTANTIATE_TEST_SUITE_P(Chains, BodeCurveSweep, ::testing::ValuesIn(kCurves),
                         [](const auto& info) { return std::string(info.param.Name); });

// The curve and the locus sweep to the same bound: the first frequency
// above it is the Bode curve's 3701st and last.
TEST(BodeDiagram, SweepEndsAtTheFirstFrequencyAboveTheSweepEnd) {
    fg::ext omega = 0.0L;
    int points = 0;
    // The frequency that passes the bound is still counted, hence the test at the end of the loop.
    // 1000 points lead up to ω = 1000, 900 more to 10 000, another 900 to 100 000 and 901 to 1 001
    // 000, together 3701.
    do {
        omega = NextBodeFrequency(omega);
        ++points;
    } while (!(omega > kSweepEnd));
    EXPECT_EQ(points, kBodeSweepPoints);
    EXPECT_EQ(omega, 1001000.0L);
}

TEST(BodeDiagram, FrequencyTwoLiesAtX70AndEachDecade66PixelsFurther) {
    RecordingSurface surface(kWidth, kHeight);
    // With nothing ticked the curve is flat, and only the x positions matter here.
    DrawBode(surface, {}, {});
    const std::vector<Point> points = curvePoints(surface);
    ASSERT_EQ(points.size(), 3701u);
    // The curve rounds where the grid truncates: 66 · log10 2 = 19.87 becomes 20, so x = 70;
    // truncation would give 69.
    EXPECT_EQ(points[1].X, 70);     // ω = 2
    EXPECT_EQ(points[9].X, 116);    // ω = 10
    EXPECT_EQ(points[99].X, 182);   // ω = 100
    EXPECT_EQ(points[1899].X, 314); // ω = 10 000
    EXPECT_EQ(points[2799].X, 380); // ω = 100 000
}

TEST(BodeDiagram, OtherSizeChangesDecadesButNotTheOrigin) {
    // 600 × 300: dx = Trunc(120 − 20) = 100, dy = Trunc(60 − 20) = 40
    RecordingSurface surface(600, 300);
    DrawBode(surface, {TSystemKind::P}, paramsWith({{&TSystemParams::KP, 10.0L}}));

    const std::vector<Point> points = curvePoints(surface);
    ASSERT_EQ(points.size(), 3701u);
    // The origin stays at (50, 210) whatever the size. KP = 10 lies one decade of 40 pixels
    // higher, at 170, and ω = 1000 three decades of 100 pixels to the right, at 350.
    EXPECT_EQ(points[0], (Point{50, 170}));
    EXPECT_EQ(points[999], (Point{350, 170}));
    int originLine = 0;
    int firstDecade = 0;
    for (const SurfaceOp& op : surface.Ops()) {
        // The comparison adds 1 for each match, so the final check for exactly 1 also rejects a
        // line drawn twice. The ends keep their distance from the edges: 600 − 5 = 595 here and
        // 300 − 20 = 280 for the vertical line.
        originLine += op.Kind == SurfaceOpKind::LineTo && op.From == Point{45, 210} &&
                      op.To == Point{595, 210} && op.State.PenWidth == 2;
        firstDecade += op.Kind == SurfaceOpKind::LineTo && op.From == Point{150, 0} &&
                       op.To == Point{150, 280};
    }
    EXPECT_EQ(originLine, 1);
    EXPECT_EQ(firstDecade, 1);
}

// --- Failures and what the canvas keeps --------------------------------------

struct BodeFailure {
    const char* Name;
    TSystemSet Ticked;
    TSystemParams Params;
    std::type_index Raised;
    std::size_t PointsDrawn;
    // Not looked at when PointsDrawn is 0, which is why such a row may leave it empty.
    Point LastPoint;
};
void PrintTo(const BodeFailure& c, std::ostream* os) { *os << c.Name; }

class BodeFailing : public ::testing::TestWithParam<BodeFailure> {};

TEST_P(BodeFailing, GridAndCurveSoFarStayAndThePenIsBlackAgain) {
    const BodeFailure& c = GetParam();
    RecordingSurface surface(kWidth, kHeight);
    EXPECT_EQ(testing::raisedBy(DrawBode, surface, c.Ticked, c.Params), c.Raised);

    // All 27 labels are present even when the very first point fails, because the grid is finished
    // before the curve is begun.
    EXPECT_EQ(countOps(surface, SurfaceOpKind::TextOut), 27);
    const std::vector<Point> points = curvePoints(surface);
    ASSERT_EQ(points.size(), c.PointsDrawn);
    if (!points.empty()) {
        EXPECT_EQ(points.back(), c.LastPoint);
    }
    EXPECT_EQ(surface.Pen.Color(), clBlack);
    EXPECT_EQ(surface.Pen.Width(), 1);
    expectRecordIsTheCurveDrawn(c.Ticked, c.Params);
}

// In the second row ω = 170 000 is point 1000 + 900 + 900 + 70 = 2870. There the magnitude is
// 1.7E38, just within Real48, while 1.71E38 at the next frequency is not. The last point lies at y
// = 210 − Round(68 · 38.2304) = 210 − 2600 = −2390.
const BodeFailure kFailures[] = {
    {"negative_gain_before_the_first_point", {TSystemKind::P}, paramsWith({{&TSystemParams::KP, -2.0L}}),
     typeid(EInvalidOp), 0, {}},
    // 1E33 · ω passes Real48's largest value between ω = 170 000 and 171 000
    {"magnitude_beyond_real48_midway", {TSystemKind::D}, paramsWith({{&TSystemParams::KD, 1e33L}}),
     typeid(EOverflow), 2870, {395, -2390}},
};
INSTANTIATE_TEST_SUITE_P(Failures, BodeFailing, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.Name); });

// A box so tall that a point of the curve leaves the 32-bit pixel range:
// Round(S) itself (S = 6 · dy with KP = 1E6), or y0 − Round(S) (S just above
// −2^31). Either is an invalid operation, raised before the point is drawn.
struct BeyondIntegerRange {
    const char* Name;
    fg::ext KP;
};
void PrintTo(const BeyondIntegerRange& c, std::ostream* os) { *os << c.Name; }

class BodeBeyondIntegerRange : public ::testing::TestWithParam<BeyondIntegerRange> {};

TEST_P(BodeBeyondIntegerRange, RaisesInvalidOpBeforeThePoint) {
    constexpr int kTallHeight = 2'000'000'000;  // dy = 399 999 980
    RecordingSurface surface(kWidth, kTallHeight);
    const TSystemParams params = paramsWith({{&TSystemParams::KP, GetParam().KP}});
    // Written out instead of using EXPECT_THROW because the message is checked along with the
    // type.
    try {
        DrawBode(surface, {TSystemKind::P}, params);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOp& e) {
        EXPECT_STREQ(e.what(), kInvalidOpMessage);
    }
    EXPECT_EQ(countOps(surface, SurfaceOpKind::TextOut), 27);
    EXPECT_TRUE(curvePoints(surface).empty());
    // The fault must be used up by the exception; a flag still pending could be raised again by a
    // later, unrelated calculation.
    EXPECT_FALSE(x87::faultPending());
    expectRecordIsTheCurveDrawn({TSystemKind::P}, params, kTallHeight);
}

// The first row gives 6 · 399 999 980 = 2 399 999 880, more than the largest 32-bit value 2 147
// 483 647. In the second the rounded sum still fits, and only the subtraction from y0 = 210 goes
// beyond the limit, by about 100.
const BeyondIntegerRange kBeyondIntegerRange[] = {
    {"rounded_sum_beyond_int32", 1e6L},
    // log10 KP · dy ≈ −2 147 483 540, so y0 − Round(S) ≈ 2 147 483 750
    {"pixel_row_beyond_int32", 4.2784935495569e-6L},
};
INSTANTIATE_TEST_SUITE_P(TallBox, BodeBeyondIntegerRange, ::testing::ValuesIn(kBeyondIntegerRange),
                         [](const auto& info) { return std::string(info.param.Name); });

// The frequency labels take the font colour the canvas holds; after a run
// that is red. Frame and grid take the pen the canvas holds, the decade
// lines setting only widths.
TEST(BodeDiagram, FrameGridAndFrequencyLabelsTakeWhatTheCanvasHolds) {
    RecordingSurface surface(kWidth, kHeight);
    // This is the very pen curvePoints looks for, so grid steps would pass for curve points here.
    // The test therefore goes through the recorded steps itself.
    surface.Pen.SetColor(clRed);
    surface.Pen.SetWidth(3);
    surface.Font.SetColor(clRed);
    DrawBode(surface, kDefaultChain, defaultParams());

    const auto& ops = surface.Ops();
    int texts = 0;
    for (const SurfaceOp& op : ops) {
        // The counter moves on only at a text, thanks to the short circuit, so the condition
        // covers the first six labels, those of the frequencies.
        if (op.Kind == SurfaceOpKind::TextOut && texts++ < 6) {
            EXPECT_EQ(op.State.FontColor, clRed) << surface.TextOf(op);
        }
        if (op.Kind == SurfaceOpKind::Rectangle || op.Kind == SurfaceOpKind::LineTo) {
            EXPECT_EQ(op.State.PenColor, clRed);
        }
        // Gain lines start at x = 45, the frequency lines and the curve at 50 or further right, so
        // the start alone tells them apart.
        const bool horizontal = op.Kind == SurfaceOpKind::LineTo && op.From.X == 45;
        if (horizontal && op.From.Y <= 6) {  // the 5E+3, 2E+3 and 1E+3 lines
            EXPECT_EQ(op.State.PenWidth, 3);
        }
        // The line at 27 is 5E+2, the next one below 1E+3. The width the canvas held lasts through
        // the 1E+3 line and is back at 1 from here.
        if (horizontal && op.From.Y == 27) {
            EXPECT_EQ(op.State.PenWidth, 1);
        }
    }
    EXPECT_EQ(ops[1].State.PenWidth, 3);  // the frame
}

}  // namespace
}  // namespace fg
