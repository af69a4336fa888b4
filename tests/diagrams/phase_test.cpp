// The phase diagram on a recording surface of the window's size: the axis
// it chooses, the curve against the model, the frequency axis it shares
// with the Bode diagram, the margins it shows, and the draw command that
// draws it after the two diagrams.
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "bode.h"
#include "diagram_cases.h"
#include "draw_command.h"
#include "frequency_response.h"
#include "phase.h"
#include "x87.h"

namespace fg {
namespace {

using namespace testing;
using K = TSystemKind;

// The Bode and phase surfaces share this size wherever their x pixels are compared. A decade's
// width follows from the box width, so two different widths would never match.
constexpr int kWidth = 433;
constexpr int kHeight = 441;

// The texts written at the phase labels' column, top to bottom.
std::vector<std::string> phaseLabels(const RecordingSurface& surface) {
    std::vector<std::string> labels;
    for (const SurfaceOp& op : surface.Ops()) {
        // Column 5 alone is not enough, because other texts can start there too. A label must also
        // end in the degree sign and have no colon. Nothing is sorted, so the labels come back in
        // drawing order and the tests fix that order as well.
        if (op.Kind != SurfaceOpKind::TextOut || op.To.X != 5)
            continue;
        const std::string text(surface.TextOf(op));
        if (text.ends_with("\u00B0") && text.find(':') == std::string::npos)
            labels.push_back(text);
    }
    return labels;
}

// Every text the surface shows.
std::vector<std::string> texts(const RecordingSurface& surface) {
    std::vector<std::string> all;
    for (const SurfaceOp& op : surface.Ops())
        if (op.Kind == SurfaceOpKind::TextOut)
            all.emplace_back(surface.TextOf(op));
    return all;
}

// Compares whole texts, not parts of them: "Amplitudenreserve: keine" is found only if it was
// written as one text with nothing before or after it.
bool shows(const RecordingSurface& surface, const std::string& text) {
    for (const std::string& shown : texts(surface))
        if (shown == text)
            return true;
    return false;
}

// Keeps a surface and the record of the same draw together, so that a test can hold the recorded
// pixels against the phase values behind them.
struct Drawn {
    RecordingSurface Surface{kWidth, kHeight};
    PhaseCurve Curve;
};

// The margins are computed here from the same ticks and parameters as the curve, so the two cannot
// disagree. The caller owns the result, and references into its surface or curve last only as long
// as the pointer is held.
std::unique_ptr<Drawn> drawPhase(TSystemSet ticked, const TSystemParams& params,
                                 std::string_view separator = ",", bool withVerdict = false) {
    auto drawn = std::make_unique<Drawn>();
    DrawPhase(drawn->Surface, ticked, params, ComputeMargins(ticked, params), separator,
              &drawn->Curve, withVerdict);
    return drawn;
}

// The chain 1/(s(1 + 0.5s)(1 + 0.1s)). Its phase falls from −90° towards −270° and passes −180°
// where ω²·0.5·0.1 = 1, at about 4.47 rad/s. It must stay above kAxisCases, which copies it while
// the file's globals are initialised in order.
const TSystemParams kIntegratorTwoLags =
    paramsWith({{&TSystemParams::Ki, 1}, {&TSystemParams::KP_t2, 1}, {&TSystemParams::T11_p, 0.5L},
                {&TSystemParams::T12_P, 0.1L}});

// --- The vertical axis -------------------------------------------------------

struct AxisCase {
    // Also becomes the test's name in INSTANTIATE_TEST_SUITE_P, so it must be unique and hold only
    // letters, digits and underscores.
    const char* Name;
    TSystemSet Ticked;
    TSystemParams Params;
    // The box's width is the same in each case. The height varies because it decides whether
    // labels stand every 45° or every 90°.
    int Height;
    std::vector<std::string> Labels;  // top to bottom
};
// GoogleTest finds this by argument-dependent lookup and uses it to name the case in its messages.
// Without it a case would be printed as raw bytes.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.Name; }

// The labels use the typographic minus U+2212, not the ASCII hyphen that std::to_string writes.
// That is why deg negates the value first and puts the sign in front itself: −45 becomes "−" +
// "45" + "°".
const std::string kMinus = "\u2212";
std::string deg(int value) {
    return (value < 0 ? kMinus + std::to_string(-value) : std::to_string(value)) + "\u00B0";
}

// Each list contains −180° and spans at least 180°, even for a flat curve: the integrator alone
// stays at −90° and still gets −45° down to −225°. The table calls deg during initialisation, so
// kMinus has to be defined before it.
const AxisCase kAxisCases[] = {
    {"nothing_ticked_is_0_with_the_minus_180_line", {}, {}, kHeight,
     {deg(0), deg(-45), deg(-90), deg(-135), deg(-180)}},
    {"integrator_is_minus_90_margin_line_below", {K::I}, paramsWith({{&TSystemParams::Ki, 10}}),
     kHeight, {deg(-45), deg(-90), deg(-135), deg(-180), deg(-225)}},
    {"integrator_and_two_lags_run_to_minus_270", {K::I, K::PT2}, kIntegratorTwoLags, kHeight,
     {deg(-90), deg(-135), deg(-180), deg(-225), deg(-270)}},
    // its phase margin of 101.6° is measured from −180° up to φ(ω_c) = −78.4°
    {"default_chain_from_lead_to_lag", kDefaultChain, defaultParams(), kHeight,
     {deg(90), deg(45), deg(0), deg(-45), deg(-90), deg(-135), deg(-180)}},
    {"negative_gain_starts_at_minus_180", {K::P, K::PT1},
     paramsWith({{&TSystemParams::KP, -2}, {&TSystemParams::Kp_t1, 1}, {&TSystemParams::T1_p, 0.01L}}),
     kHeight, {deg(-135), deg(-180), deg(-225), deg(-270), deg(-315)}},
    // from −258.6° falling to −270°, a turn below the principal value
    {"slow_lags_after_an_integrator_stay_below_minus_180", {K::I, K::PT2},
     paramsWith({{&TSystemParams::Ki, 2}, {&TSystemParams::KP_t2, 2}, {&TSystemParams::T11_p, 10},
                 {&TSystemParams::T12_P, 10}}),
     kHeight, {deg(-135), deg(-180), deg(-225), deg(-270), deg(-315)}},
    {"a_low_box_labels_every_90", {K::I, K::PT2}, kIntegratorTwoLags, 80,
     {deg(-90), deg(-180), deg(-270)}},
};

class PhaseAxisChoice : public ::testing::TestWithParam<AxisCase> {};

TEST_P(PhaseAxisChoice, HoldsTheCurveInMultiplesOf45) {
    const AxisCase& c = GetParam();
    // Builds its own surface instead of calling drawPhase, which draws at kHeight only and could
    // not show the low box.
    RecordingSurface surface(kWidth, c.Height);
    auto curve = std::make_unique<PhaseCurve>();
    DrawPhase(surface, c.Ticked, c.Params, ComputeMargins(c.Ticked, c.Params), ",", curve.get());
    EXPECT_EQ(phaseLabels(surface), c.Labels);

}

INSTANTIATE_TEST_SUITE_P(Chains, PhaseAxisChoice, ::testing::ValuesIn(kAxisCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- The curve -----------------------------------------------------------------

TEST(PhaseCurve, FollowsTheTransferFunctionOnItsTextbookBranch) {
    const auto drawn = drawPhase({K::I, K::PT2}, kIntegratorTwoLags);
    // Stops the test here if the sweep is incomplete, since the fixed indices below would
    // otherwise read entries that were not filled.
    ASSERT_EQ(drawn->Curve.Count, kBodeSweepPoints);
    const fg::ext t1 = kIntegratorTwoLags.T11_p, t2 = kIntegratorTwoLags.T12_P;
    for (int i : {0, 1, 9, 500, 1000, 2000, 3700}) {
        const fg::ext w = drawn->Curve.Frequencies[std::size_t(i)];
        // −90° − atan(ωT11) − atan(ωT12) from I's −90° at ω → 0⁺, where the
        // principal arg wraps below −180°
        const fg::ext expected = -90.0L - (std::atan(w * t1) + std::atan(w * t2)) * 180.0L / M_PIl;
        EXPECT_NEAR(double(drawn->Curve.Degrees[std::size_t(i)]), double(expected), 1e-12) << double(w);
        const std::complex<fg::ext> s(0.0L, w);
        // The same phase by a second route, from the complex value itself. Both gains are 1 and do
        // not turn it.
        const fg::ext principal =
            std::arg(1.0L / (s * (1.0L + s * t1) * (1.0L + s * t2))) * 180.0L / M_PIl;
        // Only whole turns may separate the two. At ω = 10 the curve would be at −213.69° and the
        // principal value at 146.31°; the difference of −360° leaves a remainder of 0.
        EXPECT_NEAR(double(std::remainder(drawn->Curve.Degrees[std::size_t(i)] - principal, 360.0L)),
                    0.0, 1e-9);
    }
    EXPECT_EQ(drawn->Curve.Frequencies[0], 1.0L);
    EXPECT_EQ(drawn->Curve.Frequencies[kBodeSweepPoints - 1], 1001000.0L);
}

TEST(PhaseCurve, SharesEveryXWithTheBodeCurveAndRecordsWhatItDrew) {
    const TSystemParams params = defaultParams();
    RecordingSurface bode(kWidth, kHeight);
    DrawBode(bode, kDefaultChain, params);
    const auto drawn = drawPhase(kDefaultChain, params);

    const std::vector<Point> bodePoints = curvePoints(bode);
    const std::vector<Point> phasePoints = curvePoints(drawn->Surface);
    ASSERT_EQ(bodePoints.size(), std::size_t(kBodeSweepPoints));
    ASSERT_EQ(phasePoints.size(), std::size_t(kBodeSweepPoints));
    for (std::size_t i = 0; i < phasePoints.size(); ++i) {
        EXPECT_EQ(phasePoints[i].X, bodePoints[i].X) << i;
        // Ties the record to the surface: each stored pixel must be the point that was really
        // drawn, because later tests read positions from the record.
        EXPECT_EQ(phasePoints[i], drawn->Curve.Pixels[i]) << i;
    }
    // the decade lines and their labels as the Bode diagram draws them
    for (const char* label : {"1E+0", "1E+1", "1E+2", "1E+3", "1E+4", "1E+5"})
        EXPECT_TRUE(shows(drawn->Surface, label)) << label;
}

// The page keeps its x pixels from draw to draw; a box of another width, or
// pixels rounded under another control word, get their own.
TEST(PhaseCurve, XFollowsTheWidthAndTheRoundingOfEachDraw) {
    const TSystemParams params = defaultParams();
    const auto loadControlWord = [](std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); };
    // Bit 10 is the low bit of the x87's two-bit rounding control; set alone, it selects rounding
    // towards minus infinity.
    constexpr std::uint16_t kRoundingDown = x87::kStartControlWord | 0x0400;
    // After the first draw each step changes either the width or the control word, never both, and
    // then changes it back. Pixels kept from the previous draw under the wrong width or rounding
    // would therefore show up.
    for (const auto& [width, controlWord] :
         {std::pair{kWidth, x87::kStartControlWord}, {1033, x87::kStartControlWord},
          {kWidth, x87::kStartControlWord}, {kWidth, kRoundingDown}, {kWidth, x87::kStartControlWord}}) {
        loadControlWord(controlWord);
        RecordingSurface surface(width, kHeight);
        auto curve = std::make_unique<PhaseCurve>();
        DrawPhase(surface, kDefaultChain, params, {}, ",", curve.get());
        const int dx = BodeDecadeWidth(width);
        int differing = 0;
        // The expected pixels are computed while the draw's control word is still loaded, since
        // their rounding depends on it. Differences are only counted here and are asserted after
        // the reset.
        for (int i = 0; i < curve->Count; ++i)
            differing += curve->Pixels[std::size_t(i)].X != BodeSweepPointX(i, dx);
        // Has to come before the assertions: a failing ASSERT_EQ returns at once and would leave
        // the changed rounding to the tests that follow.
        x87::resetToStartState();
        ASSERT_EQ(curve->Count, kBodeSweepPoints);
        EXPECT_EQ(differing, 0) << width << " " << controlWord;
    }
}

TEST(PhaseCurve, DT1WithNegativeTimeConstantShowsTheTrueArgument) {
    // KD·jω / (1 − jω·0.1): from 90° up towards 180°, where the increments
    // would run from −90° towards 0°
    const auto drawn = drawPhase({K::DT1}, paramsWith({{&TSystemParams::KD_t1, 1},
                                                        {&TSystemParams::T1_d, -0.1L}}));
    ASSERT_EQ(drawn->Curve.Count, kBodeSweepPoints);
    // At ω = 1 this is 90° + 5.71° = 95.71°. At the last point, ω = 1001000, the angle is about
    // 179.9994°, just above the bound below.
    EXPECT_NEAR(double(drawn->Curve.Degrees[0]), 90.0 + std::atan(0.1) * 180.0 / M_PI, 1e-9);
    EXPECT_GT(drawn->Curve.Degrees[kBodeSweepPoints - 1], 179.99L);
}

TEST(PhaseCurve, AZeroGainIsSaidOnThePageWithoutAFault) {
    // The x87's exception flags stay set until they are cleared, so without this reset the last
    // check could report a fault from an earlier test.
    x87::resetToStartState();
    const auto drawn = drawPhase({K::P, K::I}, paramsWith({{&TSystemParams::Ki, 2}}));
    EXPECT_EQ(drawn->Curve.Count, 0);
    EXPECT_TRUE(curvePoints(drawn->Surface).empty());
    // This is one line of a longer message. As shows compares whole texts, the place where the
    // message breaks is checked too.
    EXPECT_TRUE(shows(drawn->Surface, "Kein Phasengang: G(j\u03C9) ist bei jeder"));
    EXPECT_TRUE(shows(drawn->Surface, "Durchtrittsfrequenz: keine"));
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

TEST(PhaseCurve, ExtremeChainsLeaveNoFaultFlag) {
    TSystemParams p;
    // Gains and time constants sit at the two ends of the Real48 range. The six gains multiply to
    // about 2.4e229, far beyond Real48 but still within the extended type.
    for (Real48* gain : {&p.KP, &p.Kp_t1, &p.Ki, &p.KD, &p.KD_t1, &p.KP_t2})
        *gain = -1.7e38L;
    for (Real48* t : {&p.T, &p.T1_p, &p.T1_d, &p.T11_p, &p.T12_P})
        *t = 2.9e-39L;
    for (const TSystemSet ticked : {TSystemSet{K::P, K::PT1, K::I, K::D, K::T, K::DT1, K::PT2},
                                    TSystemSet{K::D, K::DT1}}) {
        x87::resetToStartState();
        // A box of one pixel leaves no room for axes or text. The flags are read only after both
        // draws, so a fault in this one counts as well.
        RecordingSurface tiny(1, 1);
        DrawPhase(tiny, ticked, p, ComputeMargins(ticked, p), ",");
        const auto drawn = drawPhase(ticked, p);
        EXPECT_EQ(drawn->Curve.Count, kBodeSweepPoints);
        EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
    }
}

// --- The margins -------------------------------------------------------------

TEST(PhaseMargins, TextsWithTheSeparatorAndLinesAtTheirPlaces) {
    // Ki/(jω) · 1/(1 + jω·0.1): ω_c where 2/(ω√(1 + 0.01ω²)) = 1
    const TSystemParams params =
        paramsWith({{&TSystemParams::Ki, 2}, {&TSystemParams::Kp_t1, 1}, {&TSystemParams::T1_p, 0.1L}});
    const TSystemSet ticked{K::I, K::PT1};
    const StabilityMargins margins = ComputeMargins(ticked, params);
    ASSERT_TRUE(margins.Gain);
    const auto drawn = drawPhase(ticked, params, ",");
    EXPECT_TRUE(shows(drawn->Surface, "Durchtrittsfrequenz: 1,9626 rad/s"));
    // 180° − 90° − atan(0.19626) = 90° − 11.10° = 78.90°. The phase −90° − atan(0.1ω) approaches
    // −180° without reaching it, so the phase crossover and the gain margin below are "keine".
    EXPECT_TRUE(shows(drawn->Surface, "Phasenreserve: 78,90\u00B0 (180\u00B0 + \u03C6(\u03C9c))"));
    EXPECT_TRUE(shows(drawn->Surface, "Phasenschnittfrequenz: keine"));
    EXPECT_TRUE(shows(drawn->Surface, "Amplitudenreserve: keine"));

    // the vertical line at ω_c from −180° up to the curve, and the −180°
    // line: both ends where the curve's own pixels put them
    const int blue = firstOpWithPen(drawn->Surface, SurfaceOpKind::LineTo, 0xFF0000, 1);
    ASSERT_GE(blue, 0);
    const SurfaceOp& vertical = drawn->Surface.Ops()[std::size_t(blue)];
    EXPECT_EQ(vertical.From.X, vertical.To.X);
    const int decade = BodeDecadeWidth(kWidth);
    // log10(1.9626) is about 0.293, so the line stands 0.293 of a decade to the right of kBodeX0,
    // the place of 1 rad/s.
    EXPECT_EQ(vertical.From.X, kBodeX0 + int(std::lround(std::log10(double(margins.Gain->Frequency)) * decade)));
    const int wide = firstOpWithPen(drawn->Surface, SurfaceOpKind::LineTo, clBlack, 2);
    ASSERT_GE(wide, 0);
    EXPECT_EQ(drawn->Surface.Ops()[std::size_t(wide)].To.Y, vertical.From.Y);
    // ω_c lies between the sweep points 1 and 2: the line ends between the
    // curve's pixels there
    const int atOne = drawn->Curve.Pixels[0].Y, atTwo = drawn->Curve.Pixels[1].Y;
    // Pixel rows grow downwards while the phase falls, so the min and max keep the check
    // independent of which end is higher.
    EXPECT_GE(vertical.To.Y, std::min(atOne, atTwo));
    EXPECT_LE(vertical.To.Y, std::max(atOne, atTwo));
}

// The window's chain crosses |G| = 1 twice: at 10.2 rad/s leading by 78.4°
// (258.4° of lag to come before −180°) and at 48990 rad/s lagging by 78.4°
// (101.6° to come). The smaller reserve is the one shown, positive, and
// the blue line starts at the −180° line.
TEST(PhaseMargins, TheDefaultChainsReserveIsMeasuredUpFromMinus180) {
    const auto drawn = drawPhase(kDefaultChain, defaultParams(), ",");
    EXPECT_TRUE(shows(drawn->Surface, "Durchtrittsfrequenz: 48989,7683 rad/s"));
    EXPECT_TRUE(shows(drawn->Surface, "Phasenreserve: 101,60\u00B0 (180\u00B0 + \u03C6(\u03C9c))"));
    const int wide = firstOpWithPen(drawn->Surface, SurfaceOpKind::LineTo, clBlack, 2);
    ASSERT_GE(wide, 0);
    EXPECT_EQ(drawn->Surface.Ops()[std::size_t(wide)].To.Y, drawn->Curve.Axis.Y(-180.0L));
}

TEST(PhaseMargins, ACrossoverOffTheAxisIsNamedOnly) {
    // Ki = 0.03: ω_c = 0.03 rad/s, below the axis's 1 rad/s
    const TSystemParams params = paramsWith({{&TSystemParams::Ki, 0.03L}});
    const auto drawn = drawPhase({K::I}, params, ".");
    EXPECT_TRUE(shows(drawn->Surface, "Durchtrittsfrequenz: 0.0300 rad/s (au\u00DFerhalb)"));
    // The margin holds even though its frequency lies off the axis: an integrator is at −90°
    // everywhere, which leaves 180° − 90°. Only the line has no place to stand, hence the −1
    // below.
    EXPECT_TRUE(shows(drawn->Surface, "Phasenreserve: 90.00\u00B0 (180\u00B0 + \u03C6(\u03C9c))"));
    EXPECT_EQ(firstOpWithPen(drawn->Surface, SurfaceOpKind::LineTo, 0xFF0000, 1), -1);
}

TEST(PhaseMargins, FromTheLocusAsFromTheChainsOwnSweep) {
    // |G| peaks at ω = 15.5 with 2.0002/2 = 1.0001, so it crosses 1 twice, near 15.28 and 15.72
    // rad/s. At 15 and at 16 it is below 1, so samples at whole frequencies alone would show
    // neither crossing.
    const TSystemParams hump =
        paramsWith({{&TSystemParams::KD, 2.0002L / 15.5L}, {&TSystemParams::KP_t2, 1},
                    {&TSystemParams::T11_p, 1.0L / 15.5L}, {&TSystemParams::T12_P, 1.0L / 15.5L}});
    // The s of the integrator cancels that of DT1, leaving −3/((1 + 0.2s)(1 + 0.3s)(1 − 0.05s)).
    // The chain starts at −3 on the negative real axis, and its lag with a negative time constant
    // turns the phase the other way.
    const TSystemParams leadingDt1 =
        paramsWith({{&TSystemParams::Ki, 3}, {&TSystemParams::KP_t2, 1}, {&TSystemParams::T11_p, 0.2L},
                    {&TSystemParams::T12_P, 0.3L}, {&TSystemParams::KD_t1, -1}, {&TSystemParams::T1_d, -0.05L}});
    const std::pair<TSystemSet, TSystemParams> chains[] = {
        {kDefaultChain, defaultParams()},
        {{K::D, K::PT2}, hump},
        {{K::I, K::PT2, K::DT1}, leadingDt1},
        {{K::I, K::PT2}, kIntegratorTwoLags},
    };
    for (const auto& [ticked, params] : chains) {
        auto locus = std::make_unique<NyquistLocus>();
        RecordingSurface nyquist(450, 441);
        // Fills the locus that MarginsOfLocus reads next, so the order of these calls matters.
        DrawNyquist(nyquist, ticked, params, *locus);
        const StabilityMargins fromLocus = MarginsOfLocus(ticked, params, *locus);
        const StabilityMargins own = ComputeMargins(ticked, params);
        ASSERT_EQ(fromLocus.Gain.has_value(), own.Gain.has_value());
        ASSERT_EQ(fromLocus.Phase.has_value(), own.Phase.has_value());
        if (own.Gain) {
            // Frequencies are compared by ratio, as they can differ by decades, and margins by
            // difference. The arithmetic is done in the extended type before the cast, since 1e-15
            // is only a few units of a double's precision.
            EXPECT_NEAR(double(fromLocus.Gain->Frequency / own.Gain->Frequency), 1.0, 1e-15);
            EXPECT_NEAR(double(fromLocus.Gain->Margin - own.Gain->Margin), 0.0, 1e-12);
        }
        if (own.Phase) {
            EXPECT_NEAR(double(fromLocus.Phase->Frequency / own.Phase->Frequency), 1.0, 1e-15);
            EXPECT_NEAR(double(fromLocus.Phase->Margin - own.Phase->Margin), 0.0, 1e-12);
        }
    }
}

// --- In the draw command -------------------------------------------------------

TEST(PhaseInDrawCommand, DrawnAfterBothDiagramsWithTheLocusMargins) {
    TSystemParams params;
    RecordingSurface bode(kWidth, kHeight), nyquist(450, 441), phase(kWidth, kHeight);
    auto record = std::make_unique<PhaseCurve>();
    StabilityMargins margins;
    RunDrawCommand(params, DefaultFieldTexts(), ",", kDefaultChain, bode, nyquist, nullptr, nullptr,
                   {.Phase = &phase, .PhaseRecord = record.get(), .Margins = &margins});
    EXPECT_EQ(record->Count, kBodeSweepPoints);

    // The command's page carries the closed loop's verdict below the margins.
    const auto alone = drawPhase(kDefaultChain, defaultParams(), ",", true);
    EXPECT_EQ(texts(phase), texts(alone->Surface));
    EXPECT_EQ(curvePoints(phase), curvePoints(alone->Surface));
    const StabilityMargins own = ComputeMargins(kDefaultChain, defaultParams());
    ASSERT_EQ(margins.Gain.has_value(), own.Gain.has_value());
    // Read last, so the flags also cover the separate draw and the margins computed after the
    // command.
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
    EXPECT_EQ(x87::controlWord(), x87::kStartControlWord);
}

}  // namespace
}  // namespace fg
