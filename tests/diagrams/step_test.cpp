#include "step.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>

#include <gtest/gtest.h>

#include "diagram_cases.h"
#include "fields.h"
#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;
using testing::curvePoints;
using testing::defaultParams;

// A page drawn on a recording surface of the window's size, with its record;
// the chain's own curve alone unless asked for more.
struct StepPage {
    RecordingSurface surface{kStepWidth, kStepHeight};
    StepCurve curve;

    StepPage(TSystemSet ticked, const TSystemParams& params, std::string_view separator = ",",
             StepLoops loops = {true, false}) {
        x87::resetToStartState();
        DrawStep(surface, ticked, params, separator, &curve, loops);
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const SurfaceOp& op : surface.Ops())
            if (op.Kind == SurfaceOpKind::TextOut)
                all.emplace_back(surface.TextOf(op));
        return all;
    }
    bool says(std::string_view text) const {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // The y of the value 0: the grid line drawn 2 pixels wide.
    int zeroY() const {
        for (const SurfaceOp& op : surface.Ops())
            if (op.Kind == SurfaceOpKind::LineTo && op.State.PenWidth == 2 &&
                op.State.PenColor == clBlack)
                return op.To.Y;
        return -1;
    }
    // The first text op showing `text`.
    const SurfaceOp* textOp(std::string_view text) const {
        for (const SurfaceOp& op : surface.Ops())
            if (op.Kind == SurfaceOpKind::TextOut && surface.TextOf(op) == text)
                return &op;
        return nullptr;
    }
    // The lines of the impulse arrow: red, 2 pixels wide.
    std::vector<SurfaceOp> arrow() const {
        std::vector<SurfaceOp> lines;
        for (const SurfaceOp& op : surface.Ops())
            if (op.Kind == SurfaceOpKind::LineTo && op.State.PenColor == clRed &&
                op.State.PenWidth == 2)
                lines.push_back(op);
        return lines;
    }
};

// The state every page leaves, and no fault flag.
void expectCleanEnd(const StepPage& page) {
    EXPECT_EQ(page.surface.Pen.Color(), clBlack);
    EXPECT_EQ(page.surface.Pen.Width(), 1);
    EXPECT_EQ(page.surface.Brush.Color(), clWhite);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

TEST(StepPage, DefaultChainCurveSpansThePlotFromZeroToTheEnd) {
    const StepPage page({K::PT1, K::DT1}, defaultParams());
    const std::vector<Point> points = curvePoints(page.surface);
    const auto& samples = page.curve.Samples;
    ASSERT_GE(samples.size(), 300u);
    ASSERT_EQ(points.size(), samples.size());  // no jump: h(0+) = 0
    EXPECT_EQ(samples.front().T, 0.0L);
    EXPECT_EQ(samples.back().T, 0.1L);
    EXPECT_EQ(page.curve.TimeEnd, (RoundNumber{1, -1}));
    // one sample per pixel column, each drawn where the record says
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(points[i], samples[i].Pixel) << i;
        if (i > 0) {
            EXPECT_EQ(samples[i].Pixel.X, samples[i - 1].Pixel.X + 1) << i;
        }
    }
    // starts on the zero line, ends near the final value 0 (e^−5 of the peak)
    EXPECT_EQ(points.front().Y, page.zeroY());
    EXPECT_EQ(page.curve.Axis.First, 0);
    const fg::ext peak = std::max_element(samples.begin(), samples.end(), [](auto& a, auto& b) {
                                 return a.H < b.H;
                             })->H;
    EXPECT_NEAR(double(peak), 4.9, 0.1);
    EXPECT_GE(page.curve.Axis.Last * page.curve.Axis.Step.Value(), peak);
    EXPECT_NEAR(points.back().Y, page.zeroY(), 3);
    EXPECT_TRUE(page.says("h(t)"));
    EXPECT_TRUE(page.says("t in s"));
    EXPECT_TRUE(page.says("0,02"));  // a time label with the separator given
    EXPECT_TRUE(page.curve.Notes.empty());
    expectCleanEnd(page);
}

TEST(StepPage, JumpAtZeroIsDrawnAsAJump) {
    const StepPage page({K::DT1}, defaultParams());
    const std::vector<Point> points = curvePoints(page.surface);
    ASSERT_EQ(points.size(), page.curve.Samples.size() + 1);
    EXPECT_NEAR(double(page.curve.Jump), 0.05 / 1e-4, 1e-6);
    // from (0, 0) straight up to h(0+) = KD/T1, the top of the axis
    EXPECT_EQ(points[0], (Point{page.curve.Samples[0].Pixel.X, page.zeroY()}));
    EXPECT_EQ(points[1], page.curve.Samples[0].Pixel);
    EXPECT_LT(points[1].Y, points[0].Y - 300);
    EXPECT_TRUE(page.arrow().empty());
    expectCleanEnd(page);

    const StepPage nothing({}, defaultParams());
    EXPECT_EQ(nothing.curve.Jump, 1.0L);
    EXPECT_EQ(curvePoints(nothing.surface).size(), nothing.curve.Samples.size() + 1);
}

TEST(StepPage, ImpulseIsAnArrowAtZeroWithItsWeight) {
    const StepPage page({K::D}, defaultParams());
    const std::vector<SurfaceOp> arrow = page.arrow();
    ASSERT_EQ(arrow.size(), 3u);  // shaft and two sides of the head
    const int x0 = page.curve.Samples[0].Pixel.X;
    EXPECT_EQ(arrow[0].From, (Point{x0, page.zeroY()}));
    EXPECT_EQ(arrow[0].To.X, x0);
    EXPECT_LT(arrow[0].To.Y, page.zeroY() - 100);  // up: a positive weight
    EXPECT_EQ(arrow[1].To, arrow[0].To);
    // the regular part is 0: a flat curve on the zero line, amid a small
    // axis either side of it, so that the arrow's height reads as no value;
    // the arrow reaches the plot's top, its weight beside its tip
    for (const StepSample& sample : page.curve.Samples)
        EXPECT_EQ(sample.Pixel.Y, page.zeroY());
    EXPECT_LT(page.curve.Axis.First, 0);
    EXPECT_EQ(page.curve.Axis.First, -page.curve.Axis.Last);
    int topGridLine = kStepHeight;
    for (const SurfaceOp& op : page.surface.Ops())
        if (op.Kind == SurfaceOpKind::LineTo && op.State.PenColor == clBlack &&
            op.From.Y == op.To.Y)
            topGridLine = std::min(topGridLine, op.To.Y);
    EXPECT_EQ(arrow[0].To.Y, topGridLine);
    const SurfaceOp* note = page.textOp("Impuls 0,05\u00B7\u03B4(t)");
    ASSERT_TRUE(note);
    EXPECT_GT(note->To.X, x0);
    EXPECT_LE(std::abs(note->To.Y - arrow[0].To.Y), 16);
    expectCleanEnd(page);

    // D with DT1: an impulse and a jump below zero; the arrow points up
    const StepPage both({K::D, K::DT1}, defaultParams(), ".");
    EXPECT_TRUE(both.says("Impuls 25\u00B7\u03B4(t)"));
    EXPECT_LT(both.curve.Jump, -1e5L);
    EXPECT_EQ(both.arrow().size(), 3u);

    TSystemParams negative = defaultParams();
    negative.KD = -0.05L;
    const StepPage down({K::D}, negative);
    EXPECT_GT(down.arrow()[0].To.Y, down.zeroY() + 100);
    const SurfaceOp* downNote = down.textOp("Impuls -0,05\u00B7\u03B4(t)");
    ASSERT_TRUE(downNote);
    EXPECT_LE(std::abs(downNote->To.Y + 16 - down.arrow()[0].To.Y), 16);
}

TEST(StepPage, SaysWhatItCannotDraw) {
    TSystemParams doublet = defaultParams();
    doublet.T1_d = 0.0L;
    const StepPage page({K::D, K::DT1}, doublet);
    EXPECT_TRUE(page.says("Sprungantwort 0,0025\u00B7\u03B4\u2032(t): nicht darstellbar"));
    expectCleanEnd(page);

    // growth beyond the range: the curve stops where it leaves it
    TSystemParams growing = defaultParams();
    growing.T = -1e-4L;
    growing.T1_p = 1.0L;
    const StepPage beyond({K::T, K::PT1}, growing);
    const auto first = std::find_if(beyond.curve.Samples.begin(), beyond.curve.Samples.end(),
                                    [](const StepSample& s) { return s.BeyondRange; });
    ASSERT_NE(first, beyond.curve.Samples.end());
    EXPECT_TRUE(std::all_of(first, beyond.curve.Samples.end(),
                            [](const StepSample& s) { return s.BeyondRange; }));
    EXPECT_EQ(curvePoints(beyond.surface).size(),
              std::size_t(first - beyond.curve.Samples.begin()));
    EXPECT_TRUE(beyond.says("h(t) zu gro\u00DF ab t = " + FormatStepNumber(first->T, ",") + " s"));
    expectCleanEnd(beyond);
}

// Any box size: nothing raised, the state restored, the curve inside the box.
TEST(StepPage, AnySizeWorks) {
    const TSystemSet all{K::P, K::T, K::PT1, K::PT2, K::I, K::D, K::DT1};
    for (const auto& [width, height] : {std::pair{0, 0}, {1, 1}, {30, 20}, {450, 441}, {2000, 90}}) {
        RecordingSurface surface(width, height);
        StepCurve curve;
        DrawStep(surface, all, defaultParams(), ",", &curve);
        EXPECT_GE(curve.Samples.size(), 2u) << width << "x" << height;
        EXPECT_EQ(surface.Pen.Color(), clBlack);
        EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
    }
}

// --- The closed loop ------------------------------------------------------------

TSystemParams paramsWith(std::initializer_list<std::pair<ParamStep, const char*>> settings) {
    FieldTexts texts = DefaultFieldTexts();
    for (const auto& [step, text] : settings)
        texts[std::size_t(step)] = text;
    TSystemParams params;
    StoreParams(params, texts, ".");
    return params;
}

constexpr StepLoops kBoth{true, true};
constexpr StepLoops kClosedOnly{false, true};

// The closed loop's curve: steps in its colour, 3 pixels wide.
std::vector<Point> closedPoints(const RecordingSurface& surface) {
    std::vector<Point> points;
    for (const SurfaceOp& op : surface.Ops())
        if ((op.Kind == SurfaceOpKind::MoveTo || op.Kind == SurfaceOpKind::LineTo) &&
            op.State.PenColor == kClosedLoopColor && op.State.PenWidth == 3)
            points.push_back(op.To);
    return points;
}

// The y at which a text was written, −1 where it was not.
int textY(const StepPage& page, std::string_view text) {
    for (const SurfaceOp& op : page.surface.Ops())
        if (op.Kind == SurfaceOpKind::TextOut && page.surface.TextOf(op) == text)
            return op.To.Y;
    return -1;
}

// PT1 with Kp = −0.99 and T1 = 0.02: the closed loop's time constant is
// T1/(1 + Kp) = 2 s, a hundred times the chain's own.
TEST(StepPageClosedLoop, BothCurvesOnATimeAxisCoveringBoth) {
    const TSystemParams params = paramsWith({{ParamStep::Kp_t1, "-0.99"}});
    const StepPage both({K::PT1}, params, ",", kBoth);
    EXPECT_EQ(both.curve.TimeEnd, (RoundNumber{1, 1}));
    EXPECT_EQ(curvePoints(both.surface).size(), both.curve.Samples.size());
    const std::vector<Point> closed = closedPoints(both.surface);
    ASSERT_EQ(closed.size(), both.curve.Closed.Samples.size());
    for (std::size_t i = 0; i < closed.size(); ++i) {
        EXPECT_EQ(closed[i], both.curve.Closed.Samples[i].Pixel) << i;
        EXPECT_EQ(both.curve.Closed.Samples[i].T, both.curve.Samples[i].T) << i;
    }
    // −99·(1 − e^(−t/2)) at the end of the axis, 10 s
    EXPECT_NEAR(double(both.curve.Closed.Samples.back().H), -99 * (1 - std::exp(-5.0)), 1e-6);
    EXPECT_EQ(both.curve.Legend.at(0), "offener Kreis");
    EXPECT_EQ(both.curve.Legend.at(1), "geschlossener Kreis");
    EXPECT_TRUE(both.says("Endwert: -99"));
    expectCleanEnd(both);

    // each alone takes its own axis
    EXPECT_EQ(StepPage({K::PT1}, params).curve.TimeEnd, (RoundNumber{1, -1}));
    const StepPage closedOnly({K::PT1}, params, ",", kClosedOnly);
    EXPECT_EQ(closedOnly.curve.TimeEnd, (RoundNumber{1, 1}));
    EXPECT_TRUE(curvePoints(closedOnly.surface).empty());
    EXPECT_EQ(closedOnly.curve.Legend.at(0), "geschlossener Kreis");
}

// I·PT1 with Ki = 4, T1 = 0.25: ω0 = 4, D = 1/2, an overshoot of 16.3 %.
TEST(StepPageClosedLoop, CharacteristicsBelowTheTimeAxisWithTheSeparatorGiven) {
    const TSystemParams params = paramsWith(
        {{ParamStep::Ki, "4"}, {ParamStep::Kp_t1, "1"}, {ParamStep::T1_p, "0.25"}});
    const StepPage page({K::I, K::PT1}, params, ",", kBoth);
    const StepCharacteristics& figures = page.curve.Closed.Characteristics;
    ASSERT_TRUE(figures.Relative);
    const std::vector<std::string> expected{
        "Endwert: 1", "\u00DCberschwingweite: 16,3 %",
        "Anregelzeit: " + FormatStepNumber(figures.RiseTime, ",") + " s",
        "Ausregelzeit (\u00B12 %): " + FormatStepNumber(figures.SettlingTime, ",") + " s"};
    for (const std::string& line : expected)
        EXPECT_TRUE(page.says(line)) << line;
    EXPECT_NE(expected[2].find(','), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(page.curve.Legend.begin() + 2, page.curve.Legend.end()),
              expected);
    // two rows below the caption, which moved up by them
    const StepPage openOnly({K::I, K::PT1}, params);
    EXPECT_EQ(textY(openOnly, "t in s") - textY(page, "t in s"), 32);
    EXPECT_EQ(textY(page, expected[0]), textY(page, expected[1]));
    EXPECT_GT(textY(page, expected[2]), textY(page, expected[0]));
    EXPECT_GT(textY(page, expected[0]), textY(page, "t in s"));
    expectCleanEnd(page);
}

// T = 1 s beside PT1 with Kp = 0.5, T1 = −1E-4: the closed loop has a pole
// near +1E4, and the chain grows as e^(t/1E-4): both leave the range
// after 0.92 s, which ends the axis (six times T would be 5 s, four fifths
// of them beyond the range).
TEST(StepPageClosedLoop, UnstableLoopHasNoCharacteristicsAndSaysWhereItLeavesTheRange) {
    const TSystemParams params = paramsWith(
        {{ParamStep::T, "1"}, {ParamStep::Kp_t1, "0.5"}, {ParamStep::T1_p, "-1E-4"}});
    const StepPage page({K::T, K::PT1}, params, ",", kBoth);
    EXPECT_EQ(page.curve.TimeEnd, (RoundNumber{1, 0}));
    EXPECT_FALSE(page.curve.Closed.HasFinalValue);
    EXPECT_EQ(page.curve.Legend.size(), 2u);
    const auto& samples = page.curve.Closed.Samples;
    const auto first = std::find_if(samples.begin(), samples.end(),
                                    [](const StepSample& s) { return s.BeyondRange; });
    ASSERT_NE(first, samples.end());
    EXPECT_TRUE(page.says("Geschlossener Kreis: h(t) zu gro\u00DF ab t = " +
                          FormatStepNumber(first->T, ",") + " s"));
    EXPECT_EQ(closedPoints(page.surface).size(), std::size_t(first - samples.begin()));
    expectCleanEnd(page);
}

// The time axis comes from what can be drawn: a slow pole beside a fast
// growing one must not put the page beyond the range. PT2 with Kp just
// above −1 and T12 < 0: closed-loop poles near −2E-9 (5E8 s) and +12549,
// the chain's own response growing as e^(t/7.968E-5) beside T11 = 1 s.
TEST(StepPageClosedLoop, SlowPoleBesideAFastGrowingOneLeavesTheCurvesOnThePage) {
    const TSystemParams params =
        paramsWith({{ParamStep::KP_t2, "-0.999999998"}, {ParamStep::T11_p, "1"},
                    {ParamStep::T12_P, "-7.968E-5"}});
    for (const StepLoops loops : {kBoth, kClosedOnly, StepLoops{true, false}}) {
        const StepPage page({K::PT2}, params, ",", loops);
        for (const std::vector<StepSample>* samples :
             {&page.curve.Samples, &page.curve.Closed.Samples}) {
            if (samples == &page.curve.Samples ? !loops.Open : !loops.Closed)
                continue;
            const auto inRange = std::count_if(samples->begin(), samples->end(),
                                               [](const StepSample& s) { return !s.BeyondRange; });
            EXPECT_GE(3 * inRange, 2 * std::ptrdiff_t(samples->size()))
                << "open " << loops.Open << " closed " << loops.Closed << ": " << inRange
                << " of " << samples->size() << " samples drawn";
        }
        expectCleanEnd(page);
    }
}

TEST(StepPageClosedLoop, LoopWithoutMeaningIsNamed) {
    // 1 + G(∞) = 0 for DT1 with T1 = −KD: the impulse of KD·s is drawn
    const StepPage improper({K::DT1},
                            paramsWith({{ParamStep::KD_t1, "0.5"}, {ParamStep::T1_d, "-0.5"}}),
                            ",", kClosedOnly);
    EXPECT_TRUE(improper.says("Geschlossener Kreis: nicht definiert (1 + G(\u221E) = 0)"));
    EXPECT_TRUE(improper.says("Geschlossener Kreis: Impuls 0,5\u00B7\u03B4(t)"));
    int arrowLines = 0;
    for (const SurfaceOp& op : improper.surface.Ops())
        arrowLines += op.Kind == SurfaceOpKind::LineTo && op.State.PenColor == kClosedLoopColor &&
                      op.State.PenWidth == 2;
    EXPECT_EQ(arrowLines, 3);
    expectCleanEnd(improper);

    // a + b ≡ 0 for P with KP = −1: nothing of the closed loop is drawn
    const StepPage none({K::P}, paramsWith({{ParamStep::KP, "-1"}}), ",", kBoth);
    EXPECT_TRUE(none.says("Geschlossener Kreis: nicht definiert (1 + G(\u221E) = 0)"));
    EXPECT_TRUE(closedPoints(none.surface).empty());
    EXPECT_EQ(none.curve.Legend, std::vector<std::string>{"offener Kreis"});
    expectCleanEnd(none);
}

TEST(StepPageClosedLoop, HiddenChainLeavesNoTraceOfItsCurve) {
    // D alone: the chain's impulse, the closed loop's jump to 1
    const StepPage page({K::D}, defaultParams(), ",", kClosedOnly);
    EXPECT_TRUE(curvePoints(page.surface).empty());
    EXPECT_TRUE(page.arrow().empty());
    EXPECT_TRUE(page.curve.Notes.empty());
    EXPECT_NEAR(double(page.curve.Closed.Jump), 1.0, 1e-18);
    const std::vector<Point> closed = closedPoints(page.surface);
    ASSERT_GE(closed.size(), 2u);
    EXPECT_EQ(closed[0].X, closed[1].X);  // the jump at t = 0
    EXPECT_TRUE(std::all_of(page.curve.Samples.begin(), page.curve.Samples.end(),
                            [](const StepSample& s) { return s.Pixel == Point{}; }));
    expectCleanEnd(page);
}

TEST(StepValueAxis, RoundTicksHoldingTheValuesInAtMostEightIntervals) {
    const struct {
        fg::ext lowest, highest;
        StepValueAxis expected;
    } rows[] = {
        {0.0L, 1.0L, {{2, -1}, 0, 5}},
        {0.0L, 4.9L, {{1, 0}, 0, 5}},
        {-0.3L, 4.9L, {{1, 0}, -1, 5}},
        {-1e5L, 0.0L, {{2, 4}, -5, 0}},
        {0.0L, 0.0L, {{2, -1}, 0, 5}},
        {-2.0L, 2.0L, {{5, -1}, -4, 4}},
        {0.0L, 1e3000L, {{2, 2999}, 0, 5}},
        {0.0L, 0.1L, {{2, -2}, 0, 5}},  // 0.1 just above its double's tick stays on it
        {1.0L, 0.0L, {{1, 0}, 0, 1}},   // no span to divide: the plain unit axis
    };
    for (const auto& row : rows) {
        const StepValueAxis axis = ChooseStepValueAxis(row.lowest, row.highest);
        EXPECT_EQ(axis.Step, row.expected.Step) << double(row.highest);
        EXPECT_EQ(axis.First, row.expected.First) << double(row.highest);
        EXPECT_EQ(axis.Last, row.expected.Last) << double(row.highest);
    }
}

TEST(StepLabels, FourDigitsWithTheSeparatorAndAnExponentOutsideTheUsualRange) {
    const struct {
        fg::ext value;
        const char* separator;
        const char* expected;
    } rows[] = {
        {0.0L, ",", "0"},         {0.05L, ",", "0,05"},     {1.5L, ",", "1,5"},
        {-0.5L, ".", "-0.5"},     {100.0L, ",", "100"},     {123456.0L, ",", "123500"},
        {12.5L, ",", "12,5"},     {1e-4L, ",", "0,0001"},   {2.5e-7L, ",", "2,5E-7"},
        {1e6L, ",", "1E+6"},      {0.3L, ",", "0,3"},       {2e3999L, ",", "2E+3999"},
        {0.1L * 3, "\u066B", "0\u066B3"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FormatStepNumber(row.value, row.separator), row.expected);
}

}  // namespace
}  // namespace fg
