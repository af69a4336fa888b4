/*
 * Checks the step response of a chain of ticked elements against independently computed values:
 * sample by sample against closed forms, then by its impulse, doublet, jump and final value, and
 * last by the round end picked for its time axis. The response tests start from the stored default
 * parameters, change single fields where a case needs it, and only then build a StepResponse from
 * the ticked set and those parameters. Two of them also read the x87 status word after sampling,
 * so a correct value reached through a floating-point fault still fails.
 */
#include "step_response.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "fields.h"
#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;

// Expected values are computed from these stored fields, not from decimal literals, so rounding
// done while storing does not count as an error of the response.
TSystemParams defaultParams() {
    TSystemParams params;
    StoreParams(params, DefaultFieldTexts(), ".");
    return params;
}

// --- Closed forms -----------------------------------------------------------------

// A chain whose step response has a closed form, computed with the C
// library's exponential.
struct ClosedForm {
    const char* name;
    TSystemSet ticked;
    // Runs on a fresh copy of the defaults; an empty lambda keeps them as they are.
    std::function<void(TSystemParams&)> set;
    // Gets the parameters after set has run, so formula and response see the same numbers.
    std::function<fg::ext(const TSystemParams&, fg::ext)> h;
    fg::ext end;  // a time by which the response has done most of its change
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ClosedForm& c, std::ostream* os) { *os << c.name; }

class StepClosedForm : public ::testing::TestWithParam<ClosedForm> {};

TEST_P(StepClosedForm, AgreesAcrossTheTimeAxis) {
    const ClosedForm& c = GetParam();
    TSystemParams params = defaultParams();
    c.set(params);
    const StepResponse response(c.ticked, params);
    // The tolerance scales with the largest value on the axis, since one relative to each sample
    // would shrink to nothing where h passes through 0, as PT1 does at t = 0.
    fg::ext largest = 0.0L;
    for (int i = 0; i <= 200; ++i)
        largest = std::max(largest, std::fabs(c.h(params, c.end * i / 200)));
    for (int i = 0; i <= 200; ++i) {
        // The first sample is t = 0 itself, where a jump must already have happened: DT1 is
        // expected at KD_t1/T1_d there, not at 0.
        const fg::ext t = c.end * i / 200;
        const StepValue value = response.At(t);
        EXPECT_FALSE(value.BeyondRange);
        EXPECT_NEAR(double(value.Value), double(c.h(params, t)), double(1e-15L * largest))
            << "t = " << double(t);
    }
    // The exception flags are sticky, so one read after the loop catches a fault in any sample.
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

// Divides by t1 − t2, so the lags must differ and neither may be 0; equal lags and a zero lag have
// their own formulas below.
fg::ext pt2Unequal(const TSystemParams& p, fg::ext t) {
    const fg::ext t1 = p.T11_p, t2 = p.T12_P;
    return p.KP_t2 * (1 - (t1 * std::exp(-t / t1) - t2 * std::exp(-t / t2)) / (t1 - t2));
}

INSTANTIATE_TEST_SUITE_P(
    Elements, StepClosedForm,
    ::testing::Values(
        ClosedForm{"PT1", {K::PT1}, [](TSystemParams&) {},
                   [](const TSystemParams& p, fg::ext t) {
                       return p.Kp_t1 * (1 - std::exp(-t / p.T1_p));
                   },
                   0.1L},
        ClosedForm{"PT2_equal_lags", {K::PT2}, [](TSystemParams&) {},
                   [](const TSystemParams& p, fg::ext t) {
                       // The limit of the unequal formula as both lags meet. It reads T11_p alone
                       // and so relies on the defaults having T12_P equal to it.
                       const fg::ext x = t / p.T11_p;
                       return p.KP_t2 * (1 - (1 + x) * std::exp(-x));
                   },
                   1.0L},
        ClosedForm{"PT2_unequal_lags", {K::PT2}, [](TSystemParams& p) { p.T12_P = 0.03L; },
                   pt2Unequal, 1.0L},
        ClosedForm{"PT2_one_lag_zero", {K::PT2}, [](TSystemParams& p) { p.T11_p = 0.0L; },
                   [](const TSystemParams& p, fg::ext t) {
                       // A lag of 0 turns its factor into 1, leaving a first-order response with
                       // the other lag.
                       return p.KP_t2 * (1 - std::exp(-t / p.T12_P));
                   },
                   1.0L},
        ClosedForm{"I", {K::I}, [](TSystemParams&) {},
                   [](const TSystemParams& p, fg::ext t) { return p.Ki * t; }, 1.0L},
        ClosedForm{"I_with_P", {K::I, K::P}, [](TSystemParams&) {},
                   [](const TSystemParams& p, fg::ext t) { return p.KP * p.Ki * t; }, 1.0L},
        ClosedForm{"DT1", {K::DT1}, [](TSystemParams&) {},
                   [](const TSystemParams& p, fg::ext t) {
                       return p.KD_t1 / p.T1_d * std::exp(-t / p.T1_d);
                   },
                   1e-3L},
        ClosedForm{"DT1_negative_time_constant", {K::DT1},
                   [](TSystemParams& p) { p.T1_d = -0.5L; },
                   [](const TSystemParams& p, fg::ext t) {
                       // With T1_d = −0.5 the exponent is positive: by t = 5 the value has grown
                       // by e^10, about 22026 times.
                       return p.KD_t1 / p.T1_d * std::exp(-t / p.T1_d);
                   },
                   5.0L},
        ClosedForm{"T_of_zero_is_a_unit_step", {K::T}, [](TSystemParams& p) { p.T = 0.0L; },
                   [](const TSystemParams&, fg::ext) { return 1.0L; }, 1.0L}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Impulses, jumps, final values --------------------------------------------------

TEST(StepResponse, NamesImpulsesDoubletsJumpsAndFinalValues) {
    const TSystemParams p = defaultParams();
    struct Row {
        const char* name;
        TSystemSet ticked;
        fg::ext impulse, doublet, jump;
        bool hasFinal;
        fg::ext final;
    };
    const fg::ext kd = p.KD, kdt = p.KD_t1, td = p.T1_d;
    // The expectations follow from splitting the chain's transfer function. D with DT1 is K·s²/(1
    // + T·s) = (K/T)·s − K/T² + (K/T²)/(1 + T·s), so K = 1 and T = 0.1 would give an impulse of 10
    // and a jump to −100 that decays to 0.
    const Row rows[] = {
        {"nothing ticked: a unit step", {}, 0, 0, 1, true, 1},
        {"P: a step of KP", {K::P}, 0, 0, p.KP, true, p.KP},
        {"D: an impulse of KD", {K::D}, kd, 0, 0, true, 0},
        {"DT1: a jump to KD/T1", {K::DT1}, 0, 0, kdt / td, true, 0},
        {"D with DT1: impulse, then a jump below 0", {K::D, K::DT1}, kd * kdt / td, 0,
         -kd * kdt / (td * td), true, 0},
        {"I: a ramp from 0", {K::I}, 0, 0, 0, false, 0},
        {"I with D: a step of Ki·KD", {K::I, K::D}, 0, 0, p.Ki * kd, true, p.Ki * kd},
        {"PT1 with DT1: no jump", {K::PT1, K::DT1}, 0, 0, 0, true, 0},
    };
    for (const Row& row : rows) {
        const StepResponse response(row.ticked, p);
        EXPECT_NEAR(double(response.ImpulseWeight()), double(row.impulse), 1e-15) << row.name;
        EXPECT_EQ(response.DoubletWeight(), row.doublet) << row.name;
        // The tolerance is relative, so a row expecting no jump demands exactly 0.
        EXPECT_NEAR(double(response.Jump()), double(row.jump), 1e-12 * std::fabs(double(row.jump)))
            << row.name;
        EXPECT_EQ(response.HasFinalValue(), row.hasFinal) << row.name;
        if (row.hasFinal) {
            EXPECT_NEAR(double(response.FinalValue()), double(row.final), 1e-15) << row.name;
        }
    }

    // Without its lag DT1 differentiates purely, and the K/T terms above would divide by 0; the
    // two derivatives leave a doublet of KD·KD_t1 and nothing after t = 0.
    TSystemParams noLag = p;
    noLag.T1_d = 0.0L;
    const StepResponse doublet({K::D, K::DT1}, noLag);
    EXPECT_NEAR(double(doublet.DoubletWeight()), double(kd * kdt), 1e-18);
    EXPECT_EQ(doublet.ImpulseWeight(), 0.0L);
    EXPECT_EQ(doublet.At(0.5L).Value, 0.0L);

    TSystemParams unstable = p;
    unstable.T1_p = -1.0L;
    EXPECT_FALSE(StepResponse({K::PT1}, unstable).HasFinalValue());
}

// Growth beyond the range is flagged with its sign, never computed: no
// fault flag is left, and a value below the limit is exact.
TEST(StepResponse, FlagsGrowthBeyondTheRangeWithoutAFault) {
    TSystemParams p = defaultParams();
    p.T1_p = -1e-4L;
    p.Kp_t1 = 3.0L;
    const StepResponse response({K::PT1}, p);
    // Clears the flags after construction, so the check at the end judges the sampling alone.
    x87::resetToStartState();
    const StepValue below = response.At(0.5L);  // 3·(1 − e^5000) ≈ −1e2172
    EXPECT_FALSE(below.BeyondRange);
    // Compared as logarithms because a double ends near 1.8e308. The 1 vanishes beside e^5000,
    // leaving log10(3) + 5000/ln(10), about 2171.95.
    EXPECT_NEAR(double(std::log10(-below.Value)),
                double(std::log10(3.0L) + 0.5L / -p.T1_p / std::log(10.0L)), 1e-9);
    // t = 1 would give about −2.6e4343, which extended precision can still hold, so the limit lies
    // below the format's own end; the later times are far past both.
    for (const fg::ext t : {1.0L, 5.0L, 1e30L}) {
        const StepValue beyond = response.At(t);
        EXPECT_TRUE(beyond.BeyondRange) << double(t);
        EXPECT_EQ(beyond.Value, -kStepRangeLimit) << double(t);
    }
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
    // A time before the step is read as t = 0.
    EXPECT_EQ(response.At(-1.0L).Value, response.At(0.0L).Value);
}

// --- Time axis ------------------------------------------------------------------------

TEST(StepTimeAxis, NearestRoundNumberOnALogarithmicScale) {
    // Each boundary is the geometric mean of its neighbours: √2 ≈ 1.4142, √10 ≈ 3.1623 and √50 ≈
    // 7.0711. Above the last one the result carries into the next decade, so 7.072 gives {1, 1},
    // which is 10.
    const struct {
        fg::ext x;
        RoundNumber expected;
    } rows[] = {
        {1.0L, {1, 0}},   {1.414L, {1, 0}}, {1.415L, {2, 0}},  {3.162L, {2, 0}},
        {3.163L, {5, 0}}, {7.07L, {5, 0}},  {7.072L, {1, 1}},  {0.12L, {1, -1}},
        {6e6L, {5, 6}},   {6e-6L, {5, -6}}, {1e-30L, {1, -30}}, {9.99e38L, {1, 39}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NearestRoundNumber(row.x), row.expected) << double(row.x);
    EXPECT_EQ((RoundNumber{2, -1}.Value()), 0.2L);
    EXPECT_EQ((RoundNumber{5, 3}.Value()), 5000.0L);
    // exponents past the format's range end at once in zero or infinity
    EXPECT_EQ((RoundNumber{1, std::numeric_limits<int>::min()}.Value()), 0.0L);
    EXPECT_EQ((RoundNumber{1, std::numeric_limits<int>::max()}.Value()),
              std::numeric_limits<fg::ext>::infinity());
}

TEST(StepTimeAxis, SixTimesTheLargestTickedTimeConstantRounded) {
    const TSystemParams defaults = defaultParams();
    TSystemParams negative = defaults;
    // Serves two rows: with PT2 ticked its size sets the axis, while with only T ticked it must be
    // ignored, or the end would be 10 instead of 0.05.
    negative.T11_p = -2.0L;
    TSystemParams zero = defaults;
    zero.T = 0.0L;
    const struct {
        const char* name;
        TSystemSet ticked;
        // Refers to the locals above, which must outlive the rows.
        const TSystemParams& params;
        RoundNumber expected;
    } rows[] = {
        {"default chain: 6 × 0.02 → 0.1", {K::PT1, K::DT1}, defaults, {1, -1}},
        {"PT2: 6 × 0.1 → 0.5", {K::PT2}, defaults, {5, -1}},
        {"all seven: PT2's lags are the largest", {K::P, K::T, K::PT1, K::PT2, K::I, K::D, K::DT1},
         defaults, {5, -1}},
        {"DT1 alone: 6 × 1E-4 → 5E-4", {K::DT1}, defaults, {5, -4}},
        {"no time constant: 1 s", {K::P, K::I, K::D}, defaults, {1, 0}},
        {"nothing ticked: 1 s", {}, defaults, {1, 0}},
        {"a time constant of 0 counts as none", {K::T}, zero, {1, 0}},
        {"a negative time constant by its size: 6 × 2 → 10", {K::PT2}, negative, {1, 1}},
        {"unticked elements do not count", {K::T}, negative, {5, -2}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(StepTimeEnd(row.ticked, row.params), row.expected) << row.name;
}

}  // namespace
}  // namespace fg
