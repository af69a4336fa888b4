/*
 * Checks the stability verdict of a closed control loop built from a chain of ticked blocks, and
 * the gains at which that verdict changes. The verdict is computed in two ways, from the closed
 * loop's poles and from the Nyquist curve, and both are held to hand-worked cases and to one
 * another on random chains. Critical gains are compared with closed formulas and then fed back
 * into the verdict. Further tests fix the German wording and the note shown when margins and poles
 * disagree.
 */
#include "stability.h"

#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "fields.h"
#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;
using S = LoopStability;

TSystemParams defaultParams() {
    TSystemParams params;
    StoreParams(params, DefaultFieldTexts(), ".");
    return params;
}

// I·PT2 with both lags 1 s: s(1 + s)² + Ki·KP_t2, critical at Ki·KP_t2 = 2.
void integratorWithEqualLags(TSystemParams& p, fg::ext ki) {
    // Multiplied out this is s³ + 2s² + s + Ki, stable while 0 < Ki < 2·1. At Ki = 2 it factors
    // into (s + 2)(s² + 1), with a pole pair at ±j; beyond that two poles move right.
    p.Ki = ki;
    p.KP_t2 = 1.0L;
    p.T11_p = 1.0L;
    p.T12_P = 1.0L;
}

// Three lags of 1 s (PT1 and PT2): (1 + s)³ + K, critical at K = 8.
void threeEqualLags(TSystemParams& p, fg::ext k) {
    // Gives s³ + 3s² + 3s + 1 + K, stable while 1 + K < 3·3. At K = 8 it is (s + 3)(s² + 3), with
    // poles at ±j·√3.
    p.Kp_t1 = k;
    p.T1_p = 1.0L;
    p.KP_t2 = 1.0L;
    p.T11_p = 1.0L;
    p.T12_P = 1.0L;
}

struct VerdictCase {
    const char* name;
    TSystemSet ticked;
    // Applied on top of the default parameters, so a row changes just what it needs and the rest
    // keeps its default.
    std::function<void(TSystemParams&)> set;
    StabilityVerdict expected;
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class HandCheckedVerdict : public ::testing::TestWithParam<VerdictCase> {};

// The pole way gets the open loop as a transfer function, the Nyquist way the ticked blocks and
// parameters themselves. Both run with the factor V = 1, so the gains in a row count as they
// stand.
TEST_P(HandCheckedVerdict, BothWaysGiveIt) {
    const VerdictCase& c = GetParam();
    TSystemParams p = defaultParams();
    c.set(p);
    EXPECT_EQ(VerdictFromPoles(OpenLoopOf(c.ticked, p), 1.0L), c.expected)
        << VerdictText(VerdictFromPoles(OpenLoopOf(c.ticked, p), 1.0L));
    EXPECT_EQ(VerdictFromNyquist(c.ticked, p, 1.0L), c.expected)
        << VerdictText(VerdictFromNyquist(c.ticked, p, 1.0L));
}

const StabilityVerdict kStable{S::Stable, 0};
const StabilityVerdict kMarginal{S::Marginal, 0};
const StabilityVerdict kUndefined{S::Undefined, 0};
StabilityVerdict unstable(int right) { return {S::Unstable, right}; }

INSTANTIATE_TEST_SUITE_P(
    Table, HandCheckedVerdict,
    ::testing::Values(
        VerdictCase{"default_chain", {K::PT1, K::DT1}, [](TSystemParams&) {}, kStable},
        VerdictCase{"nothing_ticked", {}, [](TSystemParams&) {}, kStable},
        VerdictCase{"I_PT2_below_critical", {K::I, K::PT2},
                    [](TSystemParams& p) { integratorWithEqualLags(p, 1.0L); }, kStable},
        VerdictCase{"I_PT2_at_critical", {K::I, K::PT2},
                    [](TSystemParams& p) { integratorWithEqualLags(p, 2.0L); }, kMarginal},
        VerdictCase{"I_PT2_above_critical", {K::I, K::PT2},
                    [](TSystemParams& p) { integratorWithEqualLags(p, 3.0L); }, unstable(2)},
        VerdictCase{"three_lags_below_critical", {K::PT1, K::PT2},
                    [](TSystemParams& p) { threeEqualLags(p, 7.9L); }, kStable},
        VerdictCase{"three_lags_at_critical", {K::PT1, K::PT2},
                    [](TSystemParams& p) { threeEqualLags(p, 8.0L); }, kMarginal},
        VerdictCase{"three_lags_above_critical", {K::PT1, K::PT2},
                    [](TSystemParams& p) { threeEqualLags(p, 9.0L); }, unstable(2)},
        // 2/(s − 1): an unstable lag the feedback stabilises (pole at −1).
        VerdictCase{"negative_time_constant_stabilised", {K::PT1},
                    [](TSystemParams& p) { p.Kp_t1 = -2.0L; p.T1_p = -1.0L; }, kStable},
        VerdictCase{"negative_time_constant_gain_too_small", {K::PT1},
                    [](TSystemParams& p) { p.Kp_t1 = -0.5L; p.T1_p = -1.0L; }, unstable(1)},
        VerdictCase{"negative_time_constant_pole_at_origin", {K::PT1},
                    [](TSystemParams& p) { p.Kp_t1 = -1.0L; p.T1_p = -1.0L; }, kMarginal},
        VerdictCase{"I_with_negative_lag", {K::I, K::T},
                    [](TSystemParams& p) { p.Ki = 1.0L; p.T = -1.0L; }, unstable(1)},
        VerdictCase{"negative_integrator", {K::I}, [](TSystemParams& p) { p.Ki = -1.0L; },
                    unstable(1)},
        VerdictCase{"I_with_gain_zero", {K::I, K::PT1}, [](TSystemParams& p) { p.Ki = 0.0L; },
                    kMarginal},
        VerdictCase{"DT1_alone_T1_equal_minus_KD", {K::DT1},
                    [](TSystemParams& p) { p.KD_t1 = 0.5L; p.T1_d = -0.5L; }, kUndefined},
        VerdictCase{"D_PT1_T1_equal_minus_gain", {K::D, K::PT1},
                    [](TSystemParams& p) { p.KD = 2.0L; p.Kp_t1 = 1.0L; p.T1_p = -2.0L; },
                    kUndefined},
        VerdictCase{"P_of_minus_one", {K::P}, [](TSystemParams& p) { p.KP = -1.0L; }, kUndefined},
        VerdictCase{"D_with_DT1_improper_but_stable", {K::D, K::DT1},
                    [](TSystemParams& p) { p.KD = 1.0L; p.KD_t1 = 1.0L; p.T1_d = 1.0L; }, kStable},
        VerdictCase{"D_alone_negative", {K::D}, [](TSystemParams& p) { p.KD = -0.5L; },
                    unstable(1)}));

// The wording depends on the count: one pole takes the singular Pol, more take Pole. The other
// verdicts show no count.
TEST(Verdict, GermanTexts) {
    EXPECT_EQ(VerdictText(kStable), "Geschlossener Regelkreis: stabil");
    EXPECT_EQ(VerdictText(kMarginal), "Geschlossener Regelkreis: grenzstabil");
    EXPECT_EQ(VerdictText(unstable(2)), "Geschlossener Regelkreis: instabil (2 Pole rechts)");
    EXPECT_EQ(VerdictText(unstable(1)), "Geschlossener Regelkreis: instabil (1 Pol rechts)");
    EXPECT_EQ(VerdictText(kUndefined),
              "Geschlossener Regelkreis: nicht definiert (1 + G(\u221E) = 0)");
}

// Random chains, gains and time constants of both signs over several
// decades, zeros among them, and random factors V: the two ways agree.
TEST(Verdict, BothWaysAgreeOnRandomChains) {
    std::mt19937_64 rng(1919);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // One value in ten is zero, which removes a gain or a lag altogether. The others lie between
    // 10^-3 and 10^3, spread evenly over the decades, and a quarter of them are negative where
    // that is allowed.
    const auto value = [&](bool allowNegative) -> fg::ext {
        if (rng() % 10 == 0)
            return 0.0L;
        const fg::ext magnitude = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 3.0));
        return (allowNegative && rng() % 4 == 0) ? -magnitude : magnitude;
    };
    int unstableCount = 0, stableCount = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        TSystemSet ticked;
        for (int k = 0; k < kSystemKindCount; ++k)
            if (rng() % 2)
                ticked.Include(TSystemKind(k));
        TSystemParams p;
        p.KP = value(true);
        p.Kp_t1 = value(true);
        p.KP_t2 = value(true);
        p.Ki = value(true);
        p.KD = value(true);
        p.KD_t1 = value(true);
        p.T = value(true);
        p.T1_p = value(true);
        p.T1_d = value(true);
        p.T11_p = value(true);
        p.T12_P = value(true);
        const fg::ext v = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 2.0));
        const StabilityVerdict poles = VerdictFromPoles(OpenLoopOf(ticked, p), v);
        // The fault flags are looked at after each way separately, so a failure names the
        // computation that raised them and not merely the trial.
        ASSERT_EQ(x87::statusWord() & x87::kFaultFlags, 0) << "poles, trial " << trial;
        const StabilityVerdict nyquist = VerdictFromNyquist(ticked, p, v);
        ASSERT_EQ(x87::statusWord() & x87::kFaultFlags, 0) << "Nyquist, trial " << trial;
        // Equality covers the number of right-hand poles too, so two unstable verdicts with
        // different counts fail.
        ASSERT_EQ(poles, nyquist) << "trial " << trial << ": " << VerdictText(poles) << " vs "
                                  << VerdictText(nyquist);
        unstableCount += poles.Kind == S::Unstable;
        stableCount += poles.Kind == S::Stable;
    }
    // The table exercises both outcomes, not one of them only.
    EXPECT_GT(unstableCount, 200);
    // With a lower bound on both outcomes, the agreement above cannot be met by chains that nearly
    // all end in the same verdict.
    EXPECT_GT(stableCount, 200);
}

TEST(Verdict, DecidingNoteWhereTheMarginsMislead) {
    const TSystemParams p = defaultParams();
    const auto note = [](TSystemSet ticked, const TSystemParams& params) {
        const OpenLoop loop = OpenLoopOf(ticked, params);
        return DecidingNote(VerdictFromPoles(loop, 1.0L), ComputeMargins(ticked, params), loop);
    };
    // The default chain: a phase margin of +101,6° (180° + φ on the branch
    // from ω → 0⁺) and a stable loop agree; nothing to add.
    EXPECT_EQ(note({K::PT1, K::DT1}, p), "");
    // Margins whose signs say the opposite of the poles, such as a loop
    // that is stable only for gains above some value shows them.
    const OpenLoop lead = OpenLoopOf({K::PT1, K::DT1}, p);
    // Set by hand, as the chain's own margins agree with its poles. The poles say stable while the
    // gain margin is negative, and that contradiction is what brings up the note.
    StabilityMargins misleading;
    misleading.Gain = Crossover{10.0L, -101.6L};
    EXPECT_EQ(DecidingNote(VerdictFromPoles(lead, 1.0L), misleading, lead),
              "Die Reserven t\u00E4uschen hier: es entscheiden die Pole");
    // Positive margins, stable: nothing to add; unstable with negative ones neither.
    TSystemParams below = p;
    integratorWithEqualLags(below, 1.0L);
    EXPECT_EQ(note({K::I, K::PT2}, below), "");
    TSystemParams above = p;
    integratorWithEqualLags(above, 3.0L);
    EXPECT_EQ(note({K::I, K::PT2}, above), "");
    // An unstable open loop the feedback stabilises.
    TSystemParams negative = p;
    // The block's own pole is at s = +1 and the closed loop's at −1. The loop is stable, yet the
    // note appears because of the open loop's pole.
    negative.Kp_t1 = -2.0L;
    negative.T1_p = -1.0L;
    EXPECT_EQ(note({K::PT1}, negative), "Offener Kreis mit Polen rechts: es entscheiden die Pole");
}

// --- Critical gains ------------------------------------------------------------------

TEST(CriticalGain, IntegratorWithSecondOrderLagClosedForm) {
    // s(1 + s·T1)(1 + s·T2) + V·K: ω² = 1/(T1·T2), V·K = (T1 + T2)/(T1·T2).
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        TSystemParams p;
        p.Ki = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 2.0));
        p.KP_t2 = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 2.0));
        p.T11_p = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 3.0));
        p.T12_P = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 3.0));
        // Read back after the assignment, so that the closed form works with the values the fields
        // kept and not with the unrounded ones drawn above.
        const fg::ext t1 = p.T11_p, t2 = p.T12_P;
        const fg::ext k = static_cast<fg::ext>(p.Ki) * p.KP_t2;
        // With s = jω the imaginary part ω − T1·T2·ω³ vanishes at the critical frequency, and the
        // real part then gives V·K = (T1 + T2)·ω². For two lags of 1 s that is ω = 1 and V·K = 2,
        // the marginal case of the verdict table.
        const std::vector<CriticalGain> gains = CriticalGains(OpenLoopOf({K::I, K::PT2}, p));
        ASSERT_EQ(gains.size(), 1u);
        // A quotient is compared with 1, which makes the tolerance relative; the gains span many
        // decades, so an absolute one would not suit them.
        EXPECT_NEAR(double(gains[0].V / ((t1 + t2) / (t1 * t2 * k))), 1.0, 1e-15);
        EXPECT_NEAR(double(gains[0].Omega * std::sqrt(t1 * t2)), 1.0, 1e-15);
    }
}

TEST(CriticalGain, ThreeLagsClosedFormAndTheVerdictAroundIt) {
    // (1 + sT1)(1 + sT2)(1 + sT3) + V·K: ω² = ΣT/ΠT,
    // V·K = ΣT·(T1T2 + T1T3 + T2T3)/ΠT − 1.
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        TSystemParams p;
        p.Kp_t1 = std::pow(10.0L, static_cast<fg::ext>(unit(rng)));
        p.KP_t2 = std::pow(10.0L, static_cast<fg::ext>(unit(rng)));
        p.T1_p = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 2.0));
        p.T11_p = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 2.0));
        // The first trial makes both lags of the second-order block equal, a double pole that
        // random draws would hardly hit.
        p.T12_P = trial == 0 ? p.T11_p : Real48(std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 2.0)));
        const fg::ext t1 = p.T1_p, t2 = p.T11_p, t3 = p.T12_P;
        const fg::ext k = static_cast<fg::ext>(p.Kp_t1) * p.KP_t2;
        // These are the coefficients of s and s³, and pairs is that of s². On the imaginary axis
        // they require sum = ω²·product and 1 + V·K = pairs·ω². Three lags of 1 s give sum 3,
        // pairs 3 and product 1, so ω² = 3 and V·K = 8. For positive lags sum·pairs/product is at
        // least 9, so the critical V is positive.
        const fg::ext sum = t1 + t2 + t3, product = t1 * t2 * t3;
        const fg::ext pairs = t1 * t2 + t1 * t3 + t2 * t3;
        const OpenLoop loop = OpenLoopOf({K::PT1, K::PT2}, p);
        const std::vector<CriticalGain> gains = CriticalGains(loop);
        ASSERT_EQ(gains.size(), 1u);
        EXPECT_NEAR(double(gains[0].V / ((sum * pairs / product - 1.0L) / k)), 1.0, 1e-15);
        EXPECT_NEAR(double(gains[0].Omega / std::sqrt(sum / product)), 1.0, 1e-15);
        EXPECT_EQ(VerdictFromPoles(loop, gains[0].V).Kind, S::Marginal);
        // A millionth to either side must already change the verdict, so whatever tolerance makes
        // the computed gain count as marginal has to stay narrower than that shift.
        EXPECT_EQ(VerdictFromPoles(loop, gains[0].V * (1.0L - 1e-6L)).Kind, S::Stable);
        EXPECT_EQ(VerdictFromPoles(loop, gains[0].V * (1.0L + 1e-6L)), unstable(2));
        EXPECT_EQ(VerdictFromNyquist({K::PT1, K::PT2}, p, gains[0].V).Kind, S::Marginal);
    }
}

TEST(CriticalGain, RealPoleThroughTheOriginAndNoneWithoutGain) {
    TSystemParams p = defaultParams();
    p.Kp_t1 = -4.0L;  // 1 + s·T + V·K: the pole crosses 0 at V = 1/4
    const std::vector<CriticalGain> gains = CriticalGains(OpenLoopOf({K::PT1}, p));
    ASSERT_EQ(gains.size(), 1u);
    // Compared exactly: 1 + V·(−4) = 0 has the solution 1/4, which binary floating point
    // represents without rounding, whatever the time constant.
    EXPECT_EQ(gains[0].V, 0.25L);
    EXPECT_EQ(gains[0].Omega, 0.0L);
    p.Kp_t1 = 0.0L;
    EXPECT_TRUE(CriticalGains(OpenLoopOf({K::PT1}, p)).empty());
    // With a positive gain the pole would reach the origin at V = −1/4, and a negative factor is
    // not reported as critical.
    p.Kp_t1 = 4.0L;
    EXPECT_TRUE(CriticalGains(OpenLoopOf({K::PT1}, p)).empty());
}

}  // namespace
}  // namespace fg
