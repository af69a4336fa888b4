// The chain's complex response against std::complex products of the
// elements' transfer functions, single elements and pairs.
#include "frequency_response.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>

#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;
using Complex = std::complex<fg::ext>;
constexpr fg::ext kPi = 3.14159265358979323846264338327950288L;

// Gains and time constants of both signs are mixed on purpose: negative KP and KD turn the phase
// by half a turn, negative T and T1_d make lags whose phase rises.
TSystemParams sampleParams() {
    TSystemParams p;
    p.KP = -2.5L;
    p.Kp_t1 = 3;
    p.T1_p = 0.2L;
    p.Ki = 4;
    p.KD = -0.5L;
    p.T = -0.03L;
    p.KD_t1 = 0.7L;
    p.T1_d = -0.4L;
    p.KP_t2 = 1.5L;
    p.T11_p = 0.05L;
    p.T12_P = 2;
    return p;
}

// The textbook transfer function of one element at s = jω.
Complex element(K kind, const TSystemParams& p, fg::ext w) {
    const Complex s(0.0L, w);
    // A first-order lag 1/(1 + s·t). A negative t leaves its magnitude alone and flips the sign of
    // its angle.
    const auto lag = [&](Real48 t) { return 1.0L / (1.0L + s * static_cast<fg::ext>(t)); };
    switch (kind) {
    case K::P: return static_cast<fg::ext>(p.KP);
    case K::PT1: return static_cast<fg::ext>(p.Kp_t1) * lag(p.T1_p);
    case K::I: return static_cast<fg::ext>(p.Ki) / s;
    case K::D: return static_cast<fg::ext>(p.KD) * s;
    case K::T: return lag(p.T);
    case K::DT1: return static_cast<fg::ext>(p.KD_t1) * s * lag(p.T1_d);
    case K::PT2: return static_cast<fg::ext>(p.KP_t2) * lag(p.T11_p) * lag(p.T12_P);
    }
    return 1.0L;
}

// How far two angles lie apart, modulo 2π.
fg::ext angleApart(fg::ext a, fg::ext b) {
    // remainder returns a value in [−π, π]. For 3.1 and −3.1 the difference of 6.2 becomes about
    // −0.083, so two angles close to each other across ±π count as close. Needed because std::arg
    // returns the principal value, while the chain's argument may lie whole turns away.
    const fg::ext d = std::remainder(a - b, 2.0L * kPi);
    return std::abs(d);
}

TEST(FrequencyResponse, SingleElementsAndPairsMatchTheTransferFunctions) {
    const TSystemParams p = sampleParams();
    for (K first : kEvaluationOrder) {
        for (K second : kEvaluationOrder) {
            const TSystemSet ticked{first, second};
            for (fg::ext w : {0.02L, 1.0L, 3.3L, 250.0L, 1e6L}) {
                Complex g = element(first, p, w);
                // A set holds a kind once, so on the diagonal the chain is the single element and
                // its factor must not be squared.
                if (second != first)
                    g *= element(second, p, w);
                const FrequencyResponse r = ChainFrequencyResponse(ticked, p, w);
                // The quotient makes the tolerance relative; the magnitudes run over many decades
                // between 0.02 and 10^6 rad/s.
                EXPECT_NEAR(double(r.Magnitude / std::abs(g)), 1.0, 1e-15)
                    << int(first) << "," << int(second) << " at " << double(w);
                EXPECT_LT(double(angleApart(r.Argument, std::arg(g))), 1e-15)
                    << int(first) << "," << int(second) << " at " << double(w);
            }
        }
    }
}

// The phase's branch: a chain, a frequency and the phase there in degrees
// as a textbook writes it, each factor from its own value at ω → 0⁺.
struct BranchCase {
    const char* name;
    TSystemSet ticked;
    void (*set)(TSystemParams&);
    fg::ext omega;
    fg::ext degrees;
};

constexpr fg::ext kAtan10 = 84.2894068625003546L;  // atan 10 in degrees

const BranchCase kBranchCases[] = {
    {"slow_lags_after_I_start_below_minus_180", {K::I, K::PT2},
     [](TSystemParams& p) { p.Ki = p.KP_t2 = 1; p.T11_p = p.T12_P = 10; }, 1.0L,
     -90.0L - 2.0L * kAtan10},
    {"slow_lags_after_I_end_near_minus_270", {K::I, K::PT2},
     [](TSystemParams& p) { p.Ki = p.KP_t2 = 1; p.T11_p = p.T12_P = 10; }, 1e6L,
     -270.0L + 2.0L * 1e-7L * x87::kDegreesPerRadian},
    {"four_slow_lags_and_I_more_than_a_turn_down", {K::T, K::PT1, K::PT2, K::I},
     [](TSystemParams& p) {
         p.Kp_t1 = p.KP_t2 = p.Ki = 1;
         p.T = p.T1_p = p.T11_p = p.T12_P = 10;
     },
     1.0L, -90.0L - 4.0L * kAtan10},
    {"DT1_with_negative_T1_is_its_true_argument", {K::DT1},
     [](TSystemParams& p) { p.KD_t1 = 2; p.T1_d = -0.5L; }, 1.0L,
     90.0L + 26.5650511770779893515L},
    {"DT1_and_D_lead_by_90_each_at_low_frequency", {K::D, K::DT1},
     [](TSystemParams& p) { p.KD = p.KD_t1 = 1; p.T1_d = 1e-3L; }, 1e-9L, 180.0L},
    {"negative_gain_lags_by_half_a_turn", {K::P, K::PT1},
     [](TSystemParams& p) { p.KP = -2; p.Kp_t1 = 1; p.T1_p = 1; }, 1.0L, -225.0L},
    {"unstable_lag_turns_upwards", {K::T}, [](TSystemParams& p) { p.T = -1; }, 1.0L, 45.0L},
};

class PhaseBranch : public ::testing::TestWithParam<BranchCase> {};

TEST_P(PhaseBranch, StartsFromEachFactorsOwnArgument) {
    const BranchCase& c = GetParam();
    TSystemParams p;
    c.set(p);
    EXPECT_NEAR(double(ChainPhaseDegrees(c.ticked, p, c.omega)), double(c.degrees), 1e-6);
    // Exact equality: the degrees must be the argument times the constant, so the two functions
    // cannot end up on different branches.
    EXPECT_EQ(ChainPhaseDegrees(c.ticked, p, c.omega),
              ChainArgument(c.ticked, p, c.omega) * x87::kDegreesPerRadian);
}

INSTANTIATE_TEST_SUITE_P(Chains, PhaseBranch, ::testing::ValuesIn(kBranchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrequencyResponse, PhaseFallsContinuouslyThroughMinus180) {
    // I and PT2 with lags of 0.5 s and 0.1 s: from about −90° to about
    // −270°, through −180° without a jump
    TSystemParams p;
    p.Ki = 1;
    p.KP_t2 = 1;
    p.T11_p = 0.5L;
    p.T12_P = 0.1L;
    const TSystemSet ticked{K::I, K::PT2};
    fg::ext previous = ChainPhaseDegrees(ticked, p, 1e-3L);
    EXPECT_NEAR(double(previous), -90.0, 0.1);
    // The first pass repeats the starting frequency, which is why an equal phase is allowed. A
    // step of 1.5 lowers each lag's phase by at most 11.5°, both together by about 23°, so the
    // limit of 45° passes a true fall and catches a jump of a whole turn.
    for (fg::ext w = 1e-3L; w <= 1e6L; w *= 1.5L) {
        const fg::ext now = ChainPhaseDegrees(ticked, p, w);
        EXPECT_LE(now, previous);
        EXPECT_LT(previous - now, 45.0L);
        previous = now;
    }
    // 12/ω radians are still missing from the limit, about 7·10^−4 degrees at the last frequency,
    // so the tolerance is just wide enough.
    EXPECT_NEAR(double(previous), -270.0, 1e-3);
}

TEST(FrequencyResponse, NoPhaseWhereATickedGainIsZero) {
    TSystemParams p;
    // A zero gain makes the whole product zero, and zero has no argument. It counts only if its
    // element is ticked: DT1 alone has a phase although Kp_t1 stays 0.
    p.Kp_t1 = 0;
    p.KD_t1 = 1;
    EXPECT_TRUE(std::isnan(ChainPhaseDegrees({K::PT1, K::DT1}, p, 10.0L)));
    EXPECT_FALSE(std::isnan(ChainPhaseDegrees({K::DT1}, p, 10.0L)));
    EXPECT_FALSE(std::isnan(ChainPhaseDegrees({K::T}, p, 10.0L)));  // T has no gain
}

TEST(FrequencyResponse, IncrementsPlusOffsetAreTheTrueArgument) {
    TSystemParams p = sampleParams();
    // Both signs are needed, since for a negative T1_d the summed increments run half a turn below
    // the true argument and the offset has to make that up.
    for (fg::ext dt1 : {-0.4L, 0.4L}) {
        p.T1_d = dt1;
        for (const TSystemSet ticked :
             {TSystemSet{K::DT1}, TSystemSet{K::P, K::DT1, K::PT2}, TSystemSet{K::I, K::D, K::T},
              TSystemSet{K::P, K::PT1, K::I, K::D, K::T, K::DT1, K::PT2}}) {
            for (fg::ext w : {0.02L, 7.0L, 5e5L}) {
                // the same branch, not only the same angle: the margins
                // refine samples of the one with the other
                const ChainValue chain = ChainResponse(ticked, p, w);
                EXPECT_NEAR(double(chain.Phase + IncrementsOffset(ticked, p)),
                            double(ChainFrequencyResponse(ticked, p, w).Argument), 1e-10);
            }
        }
    }
}

TEST(FrequencyResponse, ExtremeParametersLeaveNoFaultFlag) {
    TSystemParams p;
    // Close to the largest value Real48 can hold. The product of the six gains is near 10^229, far
    // beyond Real48 but well inside the extended range, so the response must not pass through a
    // Real48 on its way.
    for (Real48* gain : {&p.KP, &p.Kp_t1, &p.Ki, &p.KD, &p.KD_t1, &p.KP_t2})
        *gain = 1.7e38L;
    for (Real48* t : {&p.T, &p.T1_p, &p.T11_p, &p.T12_P})
        *t = -1.7e38L;
    const TSystemSet all{K::P, K::PT1, K::I, K::D, K::T, K::DT1, K::PT2};
    x87::resetToStartState();
    for (fg::ext w : {1e-3L, 0.02L, 1.0L, 1e7L}) {
        const FrequencyResponse r = ChainFrequencyResponse(all, p, w);
        // A product that overflowed or was flushed to zero on the way would fail here, even if the
        // flags had been cleared afterwards.
        EXPECT_TRUE(std::isfinite(r.Magnitude) && r.Magnitude > 0.0L);
        EXPECT_TRUE(std::isfinite(r.Argument));
    }
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

}  // namespace
}  // namespace fg
