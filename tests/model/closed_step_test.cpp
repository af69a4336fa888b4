/*
 * Checks the step response of chains closed through unity feedback, both in value and in the
 * figures read from the curve. paramsWith turns a few field texts into stored parameters, a
 * ClosedStepResponse is built from the ticked kinds and those parameters, and its results are held
 * against hand-derived closed forms. A table of loops then checks how each one is classified. Most
 * tests put the x87 unit into its start state first and look at its fault flags last, so a flag
 * found there was raised in between.
 */
#include "closed_step.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fields.h"
#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;

using Settings = std::vector<std::pair<ParamStep, const char*>>;

// Starts from the default texts and replaces just the named fields, so the values take the same
// text-to-Real48 path as StoreParams gives them. If a step is named twice, the later text wins.
TSystemParams paramsWith(const Settings& settings) {
    FieldTexts texts = DefaultFieldTexts();
    for (const auto& [step, text] : settings)
        texts[std::size_t(step)] = text;
    TSystemParams params;
    StoreParams(params, texts, ".");
    return params;
}

// PT1 in the loop: K/(1 + K)·(1 − e^(−t/τ)), τ = T/(1 + K); it enters the
// 2 % band once and for all at τ·ln 50, without overshoot.
TEST(ClosedStep, FirstOrderLoopAgainstItsClosedForm) {
    x87::resetToStartState();
    const TSystemParams params = paramsWith({{ParamStep::Kp_t1, "3"}, {ParamStep::T1_p, "0.2"}});
    const ClosedStepResponse closed({K::PT1}, params);
    // Taken from the stored parameter, not from the literal 0.05: Real48 rounds 0.2 by far more
    // than the 1e-18 tolerated below. The divisor is 1 + K = 4.
    const fg::ext tau = static_cast<fg::ext>(params.T1_p) / 4;
    for (const fg::ext t : {0.0L, 0.01L, 0.05L, 0.3L})
        EXPECT_NEAR(double(closed.At(t).Value), double(0.75L * (1 - std::exp(-t / tau))), 1e-18);
    ASSERT_TRUE(closed.HasFinalValue());
    EXPECT_EQ(closed.FinalValue(), 0.75L);
    const StepCharacteristics figures = closed.Characteristics();
    // A curve that rises monotonically enters the band once, so the first entry is also the last
    // and both times are equal, here about 0.05·3.912 = 0.196.
    EXPECT_FALSE(figures.HasPeak);
    EXPECT_EQ(figures.OvershootPercent, 0.0L);
    EXPECT_NEAR(double(figures.RiseTime), double(tau * std::log(50.0L)), 1e-17);
    EXPECT_EQ(figures.SettlingTime, figures.RiseTime);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

// I·PT1 in the loop: ω0² = Ki/T, 2·D·ω0 = 1/T; Ki = 4, T = 0.25 give
// ω0 = 4, D = 1/2: the overshoot e^(−πD/√(1 − D²)) at t = π/ωd.
TEST(ClosedStep, SecondOrderLoopOvershootsAsTheTextbookSays) {
    x87::resetToStartState();
    const TSystemParams params = paramsWith(
        {{ParamStep::Ki, "4"}, {ParamStep::Kp_t1, "1"}, {ParamStep::T1_p, "0.25"}});
    const ClosedStepResponse closed({K::I, K::PT1}, params);
    ASSERT_TRUE(closed.HasFinalValue());
    EXPECT_EQ(closed.FinalValue(), 1.0L);
    // ωd = 4·√0.75 ≈ 3.464, which puts the peak at about 0.907 with an overshoot near 16.3 %.
    const fg::ext d = 0.5L, wd = 4 * std::sqrt(1 - d * d);
    const StepCharacteristics figures = closed.Characteristics();
    ASSERT_TRUE(figures.HasPeak);
    EXPECT_NEAR(double(figures.OvershootPercent),
                double(100 * std::exp(-std::numbers::pi_v<fg::ext> * d / std::sqrt(1 - d * d))),
                1e-13);
    // The curve is flat at its peak: a time error of 1e-8 moves the value by only about 1e-16. The
    // time therefore gets a much wider tolerance than the height.
    EXPECT_NEAR(double(figures.PeakTime), double(std::numbers::pi_v<fg::ext> / wd), 1e-8);
    // h − 1 = −e^(−2t)·(cos ωd·t + sin ωd·t/√3): enters the band from below
    // before the peak, and leaves it for the last time after it
    const auto h = [&](fg::ext t) {
        return 1 - std::exp(-2 * t) * (std::cos(wd * t) + std::sin(wd * t) / std::sqrt(3.0L));
    };
    // Rather than solving for the time, the test puts the reported time back into h and expects
    // the lower band edge.
    EXPECT_NEAR(double(h(figures.RiseTime)), 0.98, 1e-15);
    EXPECT_LT(figures.RiseTime, figures.PeakTime);
    // Successive extremes deviate by about 0.163, 0.0266 and 0.0043, so the last one outside the
    // band is the undershoot, and the curve settles through 0.98 from below.
    EXPECT_NEAR(double(std::fabs(h(figures.SettlingTime) - 1)), 0.02, 1e-15);
    EXPECT_GT(figures.SettlingTime, figures.PeakTime);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

// D alone in the loop: K·s/(1 + K·s) jumps to 1 at t = 0 and decays.
TEST(ClosedStep, DifferentiatorLoopJumpsToOne) {
    // 0.5 is exact in Real48, so the expected decay e^(−2t) can be written with a literal.
    const TSystemParams params = paramsWith({{ParamStep::KD, "0.5"}});
    const ClosedStepResponse closed({K::D}, params);
    EXPECT_EQ(closed.ImpulseWeight(), 0.0L);
    EXPECT_NEAR(double(closed.Jump()), 1.0, 1e-18);
    EXPECT_NEAR(double(closed.At(1.0L).Value), std::exp(-2.0), 1e-17);
    EXPECT_EQ(closed.FinalValue(), 0.0L);
    // With a final value of zero, a percentage or a 2 % band has nothing to refer to.
    EXPECT_FALSE(closed.Characteristics().Relative);
}

struct Loop {
    const char* name;
    TSystemSet ticked;
    Settings settings;
    // These are separate answers: a loop can be undefined and still computable, as when its
    // response is a pure impulse.
    bool defined, computable, stable;
    fg::ext impulse;
};
void PrintTo(const Loop& loop, std::ostream* os) { *os << loop.name; }

class ClosedStepLoops : public ::testing::TestWithParam<Loop> {};

// In these rows a final value exists exactly when the loop is stable. Relative figures are ruled
// out just for unstable loops; nothing is claimed for stable ones, since the zero-gain loop
// settles at 0.
TEST_P(ClosedStepLoops, SaysWhatKindOfLoopItIs) {
    const Loop& loop = GetParam();
    x87::resetToStartState();
    const ClosedStepResponse closed(loop.ticked, paramsWith(loop.settings));
    EXPECT_EQ(closed.Defined(), loop.defined);
    EXPECT_EQ(closed.Computable(), loop.computable);
    EXPECT_EQ(closed.Stable(), loop.stable);
    EXPECT_EQ(closed.HasFinalValue(), loop.stable);
    EXPECT_EQ(closed.ImpulseWeight(), loop.impulse);
    if (!loop.stable) {
        EXPECT_FALSE(closed.Characteristics().Relative);
    }
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

// The lag rows follow from T·s + 1 + K = 0: with T = −0.5, K = −3 puts the pole at −4, while K =
// 0.5 puts it at +3.
INSTANTIATE_TEST_SUITE_P(
    Chains, ClosedStepLoops,
    ::testing::Values(
        Loop{"negative_lag_stabilised_by_the_loop", {K::PT1},
             {{ParamStep::Kp_t1, "-3"}, {ParamStep::T1_p, "-0.5"}}, true, true, true, 0.0L},
        Loop{"negative_lag_left_unstable", {K::PT1},
             {{ParamStep::Kp_t1, "0.5"}, {ParamStep::T1_p, "-0.5"}}, true, true, false, 0.0L},
        // s·(1 + 0.1·s)² + Ki: Hurwitz while 0.2·1 > 0.01·Ki, up to Ki = 20
        Loop{"integrator_with_two_lags_above_the_critical_gain", {K::I, K::PT2},
             {{ParamStep::Ki, "40"}, {ParamStep::KP_t2, "1"}, {ParamStep::T11_p, "0.1"}, {ParamStep::T12_P, "0.1"}}, true,
             true, false, 0.0L},
        Loop{"integrator_with_two_lags_below_the_critical_gain", {K::I, K::PT2},
             {{ParamStep::Ki, "10"}, {ParamStep::KP_t2, "1"}, {ParamStep::T11_p, "0.1"}, {ParamStep::T12_P, "0.1"}}, true,
             true, true, 0.0L},
        // 1 + G(∞) = 0: T = KD·s, whose step response is KD·δ(t)
        Loop{"lag_cancelling_the_differentiator", {K::DT1},
             {{ParamStep::KD_t1, "0.5"}, {ParamStep::T1_d, "-0.5"}}, false, true, false, 0.5L},
        // a + b ≡ 0: nothing to compute
        Loop{"gain_of_minus_one", {K::P}, {{ParamStep::KP, "-1"}}, false, false, false, 0.0L},
        Loop{"zero_gain", {K::PT1, K::I}, {{ParamStep::Kp_t1, "0"}}, true, true, true, 0.0L}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fg
