// The elements one by one and the asymptotes: closed forms of single
// elements, the pixels they are drawn at, and pages without them untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bode.h"
#include "diagram_cases.h"
#include "draw_command.h"
#include "frequency_response.h"
#include "overlays.h"
#include "phase.h"
#include "x87.h"

namespace fg {
namespace {

using testing::defaultParams;
using testing::Field;
using testing::kDefaultChain;
using testing::paramsWith;

constexpr fg::ext kPi = 2.0L * x87::kHalfPi;

struct AsymptoteCase {
    const char* Name;
    TSystemKind Kind;
    TSystemParams Params;
    std::vector<fg::ext> Corners;
    // (ω, log10 of the asymptote there, its slope just above ω, its phase)
    struct At {
        fg::ext Omega, Log10Magnitude;
        int Slope;
        fg::ext Argument;
    };
    std::vector<At> Points;
};
void PrintTo(const AsymptoteCase& c, std::ostream* os) { *os << c.Name; }

const fg::ext kLog2 = std::log10(2.0L);
const fg::ext kLog5 = std::log10(5.0L);

const AsymptoteCase kAsymptoteCases[] = {
    // corner at 1/T, flat before it, −1 decade per decade after, the ramp
    // from a decade below to a decade above through −45° at the corner
    {"PT1", TSystemKind::PT1, paramsWith({{&TSystemParams::Kp_t1, 2}, {&TSystemParams::T1_p, 0.1L}}),
     {10.0L},
     {{1.0L, kLog2, 0, 0.0L},
      {10.0L, kLog2, -1, -kPi / 4},
      {100.0L, kLog2 - 1.0L, -1, -kPi / 2},
      {1000.0L, kLog2 - 2.0L, -1, -kPi / 2},
      {std::sqrt(1000.0L), kLog2 - 0.5L, -1, -3 * kPi / 8}}},
    // a line through |G| = Ki at ω = 1 falling a decade per decade
    {"I", TSystemKind::I, paramsWith({{&TSystemParams::Ki, 5}}), {},
     {{1.0L, kLog5, -1, -kPi / 2}, {100.0L, kLog5 - 2.0L, -1, -kPi / 2}}},
    {"D", TSystemKind::D, paramsWith({{&TSystemParams::KD, 0.5L}}), {},
     {{1.0L, -std::log10(2.0L), 1, kPi / 2}, {1000.0L, 3.0L - kLog2, 1, kPi / 2}}},
    // rising to its corner, flat at KD_t1/T1_d after it
    {"DT1", TSystemKind::DT1,
     paramsWith({{&TSystemParams::KD_t1, 1}, {&TSystemParams::T1_d, 0.01L}}), {100.0L},
     {{1.0L, 0.0L, 1, kPi / 2}, {100.0L, 2.0L, 0, kPi / 4}, {10000.0L, 2.0L, 0, 0.0L}}},
    // two corners, −1 then −2
    {"PT2", TSystemKind::PT2,
     paramsWith({{&TSystemParams::KP_t2, 1}, {&TSystemParams::T11_p, 1}, {&TSystemParams::T12_P, 0.01L}}),
     {1.0L, 100.0L},
     {{0.5L, 0.0L, 0, -kPi * (1 - std::log10(2.0L)) / 4},
      {10.0L, -1.0L, -1, -kPi / 2 - kPi / 4 * (1 + std::log10(0.1L))},
      {1000.0L, -4.0L, -2, -kPi}}},
    // a negative time constant: the corner at 1/|T|, the ramp rising
    {"T negative", TSystemKind::T, paramsWith({{&TSystemParams::T, -0.1L}}), {10.0L},
     {{100.0L, -1.0L, -1, kPi / 2}}},
    // a negative gain lags by 180°, as the chain's phase counts it
    {"P negative", TSystemKind::P, paramsWith({{&TSystemParams::KP, -2}}), {},
     {{3.0L, kLog2, 0, -kPi}}},
};

class SingleElementAsymptote : public ::testing::TestWithParam<AsymptoteCase> {};

TEST_P(SingleElementAsymptote, FollowsItsClosedForm) {
    const AsymptoteCase& c = GetParam();
    const TSystemSet alone{c.Kind};
    const std::vector<fg::ext> corners = CornerFrequencies(alone, c.Params);
    ASSERT_EQ(corners.size(), c.Corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)  // 1/T of T as stored (Real48)
        EXPECT_NEAR(double(corners[i]), double(c.Corners[i]), 1e-9 * double(c.Corners[i]));
    for (const auto& at : c.Points) {
        SCOPED_TRACE(double(at.Omega));
        EXPECT_NEAR(double(AsymptoteLog10Magnitude(alone, c.Params, at.Omega)),
                    double(at.Log10Magnitude), 1e-12);
        EXPECT_EQ(AsymptoteSlope(alone, c.Params, at.Omega), at.Slope);
        EXPECT_NEAR(double(AsymptoteArgument(alone, c.Params, at.Omega)), double(at.Argument),
                    1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Overlays, SingleElementAsymptote, ::testing::ValuesIn(kAsymptoteCases),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(Overlays, AGainOfZeroHasNoAsymptote) {
    const TSystemParams params = paramsWith({{&TSystemParams::KP, 0}});
    EXPECT_TRUE(std::isnan(AsymptoteLog10Magnitude({TSystemKind::P}, params, 10.0L)));
}

// The line steps drawn with a pen of that colour and width.
std::vector<SurfaceOp> linesWithPen(const RecordingSurface& surface, TColor color, int width) {
    std::vector<SurfaceOp> lines;
    for (const SurfaceOp& op : surface.Ops())
        if (op.Kind == SurfaceOpKind::LineTo && op.State.PenColor == color &&
            op.State.PenWidth == width)
            lines.push_back(op);
    return lines;
}

bool hasText(const RecordingSurface& surface, std::string_view text) {
    for (const SurfaceOp& op : surface.Ops())
        if (op.Kind == SurfaceOpKind::TextOut && surface.TextOf(op) == text)
            return true;
    return false;
}

// The Bode page's pixel of ω and of log10 |G| on a box of that size.
int bodeX(fg::ext omega, int width) {
    return kBodeX0 + int(std::lround(std::log10(omega) * BodeDecadeWidth(width)));
}
int bodeY(fg::ext log10Magnitude, int height) {
    return kBodeY0 - int(std::lround(log10Magnitude * BodeDecadeHeight(height)));
}

// Where a polyline of line steps passes column x: the rows of the steps
// that end there.
std::vector<int> rowsAt(const std::vector<SurfaceOp>& lines, int x) {
    std::vector<int> rows;
    for (const SurfaceOp& op : lines)
        if (op.To.X == x)
            rows.push_back(op.To.Y);
    return rows;
}

TEST(Overlays, BodeDrawsThePT1CurveAndItsAsymptoteWhereTheClosedFormsLie) {
    const int width = 433, height = 441;
    const TSystemParams params =
        paramsWith({{&TSystemParams::Kp_t1, 2}, {&TSystemParams::T1_p, 0.1L}});
    RecordingSurface surface(width, height);
    DrawBode(surface, {TSystemKind::PT1}, params);
    DrawBodeOverlays(surface, {TSystemKind::PT1}, params, {true, true}, ",");

    const auto element = linesWithPen(surface, ElementColor(TSystemKind::PT1), 1);
    const auto asymptote = linesWithPen(surface, kAsymptoteColor, 2);
    ASSERT_FALSE(element.empty());
    ASSERT_FALSE(asymptote.empty());
    for (const fg::ext omega : {3.0L, 10.0L, 100.0L, 1000.0L}) {
        SCOPED_TRACE(double(omega));
        const int x = bodeX(omega, width);
        const fg::ext exact = std::log10(2.0L / std::sqrt(1.0L + 0.01L * omega * omega));
        for (const int y : rowsAt(element, x))
            EXPECT_NEAR(y, bodeY(exact, height), 1);
        EXPECT_FALSE(rowsAt(element, x).empty());
        const fg::ext line = omega <= 10.0L ? kLog2 : kLog2 - std::log10(omega / 10.0L);
        ASSERT_FALSE(rowsAt(asymptote, x).empty());
        for (const int y : rowsAt(asymptote, x))
            EXPECT_NEAR(y, bodeY(line, height), 1);
    }
    EXPECT_TRUE(hasText(surface, "\u03C9=10"));   // the corner
    EXPECT_TRUE(hasText(surface, "0"));           // flat before it
    EXPECT_TRUE(hasText(surface, "\u22121"));     // a decade per decade after
    EXPECT_TRUE(hasText(surface, "PT1"));         // the legend
    EXPECT_TRUE(hasText(surface, "Asymptote (Dek./Dek.)"));
    // the state DrawBode left, for the next draw to start from
    const SurfaceState last = surface.Ops().back().State;
    EXPECT_EQ(last, (SurfaceState{clBlack, 1, clWhite, clRed}));
}

TEST(Overlays, BodeDrawsTheIntegratorThroughKiAtOmegaOne) {
    const int width = 433, height = 441;
    const TSystemParams params = paramsWith({{&TSystemParams::Ki, 5}});
    RecordingSurface surface(width, height);
    DrawBodeOverlays(surface, {TSystemKind::I}, params, {false, true}, ".");
    const auto asymptote = linesWithPen(surface, kAsymptoteColor, 2);
    // the first column of the line is its MoveTo; the next ones its LineTo
    EXPECT_EQ(rowsAt(asymptote, kBodeX0 + 1).at(0), bodeY(kLog5 - 1.0L / BodeDecadeWidth(width), height));
    EXPECT_EQ(rowsAt(asymptote, bodeX(100.0L, width)).at(0), bodeY(kLog5 - 2.0L, height));
    EXPECT_TRUE(hasText(surface, "\u22121"));
    EXPECT_FALSE(hasText(surface, "I"));  // no element curves asked for: no name
}

TEST(Overlays, PhaseDrawsEachElementsPhaseAndTheRampOnThePagesAxis) {
    const TSystemParams params = defaultParams();
    RecordingSurface surface(433, 441);
    PhaseCurve curve;
    DrawPhase(surface, kDefaultChain, params, {}, ",", &curve);
    DrawPhaseOverlays(surface, kDefaultChain, params, curve, {true, true}, ",");

    const int dx = BodeDecadeWidth(433);
    const auto columnOf = [&](fg::ext omega) {
        return kBodeX0 + int(std::lround(std::log10(omega) * dx));
    };
    for (const TSystemKind kind : {TSystemKind::PT1, TSystemKind::DT1}) {
        const auto lines = linesWithPen(surface, ElementColor(kind), 1);
        ASSERT_FALSE(lines.empty());
        for (const fg::ext omega : {2.0L, 30.0L, 500.0L}) {
            const fg::ext degrees = ChainPhaseDegrees(TSystemSet{kind}, params, omega);
            for (const int y : rowsAt(lines, columnOf(omega)))
                EXPECT_NEAR(y, curve.Axis.Y(degrees), 2) << SystemKindName(kind) << " " << double(omega);
        }
    }
    const auto ramp = linesWithPen(surface, kAsymptoteColor, 2);
    ASSERT_FALSE(ramp.empty());
    for (const SurfaceOp& op : ramp) {
        EXPECT_GE(op.To.Y, curve.Axis.Top);
        EXPECT_LE(op.To.Y, curve.Axis.Bottom);
    }
    EXPECT_TRUE(hasText(surface, "Asymptote (Rampe)"));
}

bool sameOps(const RecordingSurface& a, const RecordingSurface& b, std::size_t count) {
    if (a.Ops().size() < count || b.Ops().size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const SurfaceOp &x = a.Ops()[i], &y = b.Ops()[i];
        if (x.Kind != y.Kind || x.From != y.From || x.To != y.To || x.State != y.State ||
            (x.Kind == SurfaceOpKind::TextOut && a.TextOf(x) != b.TextOf(y)))
            return false;
    }
    return true;
}

struct CommandPages {
    RecordingSurface Bode{433, 441}, Nyquist{450, 441}, Phase{433, 441}, Step{433, 441};
    explicit CommandPages(DiagramOverlays overlays, TSystemSet ticked = kDefaultChain,
                          FieldTexts texts = DefaultFieldTexts()) {
        TSystemParams params;
        FurtherPages further;
        further.Phase = &Phase;
        further.Step = &Step;
        further.BodeOverlays = overlays;
        further.PhaseOverlays = overlays;
        RunDrawCommand(params, texts, ".", ticked, Bode, Nyquist, nullptr, nullptr, further);
    }
};

TEST(Overlays, OffTheCommandDrawsThePagesAloneAndOnItDrawsThemFirst) {
    const TSystemParams params = defaultParams();
    RecordingSurface bode(433, 441), phase(433, 441);
    DrawBode(bode, kDefaultChain, params);
    const StabilityMargins margins = [&] {
        RecordingSurface nyquist(450, 441);
        NyquistLocus locus;
        DrawNyquist(nyquist, kDefaultChain, params, locus);
        return MarginsOfLocus(kDefaultChain, params, locus);
    }();
    DrawPhase(phase, kDefaultChain, params, margins, ".", nullptr, true);

    const CommandPages off({});
    EXPECT_EQ(off.Bode.Ops().size(), bode.Ops().size());
    EXPECT_TRUE(sameOps(off.Bode, bode, bode.Ops().size()));
    EXPECT_EQ(off.Phase.Ops().size(), phase.Ops().size());
    EXPECT_TRUE(sameOps(off.Phase, phase, phase.Ops().size()));

    for (const DiagramOverlays on : {DiagramOverlays{true, false}, DiagramOverlays{false, true}}) {
        const CommandPages with(on);
        EXPECT_GT(with.Bode.Ops().size(), bode.Ops().size());
        EXPECT_TRUE(sameOps(with.Bode, bode, bode.Ops().size()));
        EXPECT_GT(with.Phase.Ops().size(), phase.Ops().size());
        EXPECT_TRUE(sameOps(with.Phase, phase, phase.Ops().size()));
        EXPECT_TRUE(sameOps(with.Step, off.Step, off.Step.Ops().size()));
    }
}

TEST(Overlays, ACurveLeavingThePageLeavesNoFaultForTheNextPage) {
    // KD = 0: log10 of 0 for D's own curve; the chain itself stays drawable
    FieldTexts texts = DefaultFieldTexts();
    texts[std::size_t(ParamStep::KD)] = "0";
    TSystemSet ticked = kDefaultChain;
    ticked.Include(TSystemKind::I);
    const CommandPages pages({true, true}, ticked, texts);
    EXPECT_FALSE(pages.Nyquist.Ops().empty());
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);

    ticked.Include(TSystemKind::D);
    EXPECT_NO_THROW(CommandPages({true, true}, ticked, texts));
}

// Slow lags behind an integrator: the chain runs from −258.6° to −270°, and
// what is drawn over it stays on the same branch, on the page's axis: the
// ramp at −270° from ω = 10 on, PT2's own phase at −168.6° at ω = 1.
TEST(Overlays, PhaseAdditionsShareTheChainsBranch) {
    const TSystemParams params = paramsWith({{&TSystemParams::Ki, 1}, {&TSystemParams::KP_t2, 1},
                                             {&TSystemParams::T11_p, 10}, {&TSystemParams::T12_P, 10}});
    const TSystemSet ticked{TSystemKind::I, TSystemKind::PT2};
    RecordingSurface surface(433, 441);
    PhaseCurve curve;
    DrawPhase(surface, ticked, params, {}, ",", &curve);
    DrawPhaseOverlays(surface, ticked, params, curve, {true, true}, ",");
    ASSERT_EQ(curve.Count, kBodeSweepPoints);
    EXPECT_NEAR(double(curve.Degrees[0]), -258.5788, 1e-4);

    const std::vector<SurfaceOp> ramp = linesWithPen(surface, kAsymptoteColor, 2);
    for (const fg::ext omega : {10.0L, 1000.0L}) {
        const std::vector<int> rows = rowsAt(ramp, bodeX(omega, 433));
        ASSERT_FALSE(rows.empty()) << double(omega);
        for (const int y : rows)
            EXPECT_EQ(y, curve.Axis.Y(-270.0L)) << double(omega);
    }
    const std::vector<int> pt2 =
        rowsAt(linesWithPen(surface, ElementColor(TSystemKind::PT2), 1), kBodeX0 + 1);
    ASSERT_FALSE(pt2.empty());
    for (const int y : pt2)
        EXPECT_NEAR(y, curve.Axis.Y(-168.5788L), 2);
}

}  // namespace
}  // namespace fg
