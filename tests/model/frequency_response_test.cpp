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
using Complex = std::complex<long double>;
constexpr long double kPi = 3.14159265358979323846264338327950288L;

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
Complex element(K kind, const TSystemParams& p, long double w) {
    const Complex s(0.0L, w);
    const auto lag = [&](Real48 t) { return 1.0L / (1.0L + s * static_cast<long double>(t)); };
    switch (kind) {
    case K::P: return static_cast<long double>(p.KP);
    case K::PT1: return static_cast<long double>(p.Kp_t1) * lag(p.T1_p);
    case K::I: return static_cast<long double>(p.Ki) / s;
    case K::D: return static_cast<long double>(p.KD) * s;
    case K::T: return lag(p.T);
    case K::DT1: return static_cast<long double>(p.KD_t1) * s * lag(p.T1_d);
    case K::PT2: return static_cast<long double>(p.KP_t2) * lag(p.T11_p) * lag(p.T12_P);
    }
    return 1.0L;
}

// How far two angles lie apart, modulo 2π.
long double angleApart(long double a, long double b) {
    const long double d = std::remainder(a - b, 2.0L * kPi);
    return std::abs(d);
}

TEST(FrequencyResponse, SingleElementsAndPairsMatchTheTransferFunctions) {
    const TSystemParams p = sampleParams();
    for (K first : kEvaluationOrder) {
        for (K second : kEvaluationOrder) {
            const TSystemSet ticked{first, second};
            for (long double w : {0.02L, 1.0L, 3.3L, 250.0L, 1e6L}) {
                Complex g = element(first, p, w);
                if (second != first)
                    g *= element(second, p, w);
                const FrequencyResponse r = ChainFrequencyResponse(ticked, p, w);
                EXPECT_NEAR(double(r.Magnitude / std::abs(g)), 1.0, 1e-15)
                    << int(first) << "," << int(second) << " at " << double(w);
                EXPECT_LT(double(angleApart(r.Argument, std::arg(g))), 1e-15)
                    << int(first) << "," << int(second) << " at " << double(w);
            }
        }
    }
}

TEST(FrequencyResponse, ArgumentIsContinuousAndUnwrapsFromTheFirstFrequency) {
    // I and PT2 with lags of 0.5 s and 0.1 s: from about −90° at 1 rad/s to
    // about −270° at 10^6 rad/s, through −180° without a jump
    TSystemParams p;
    p.Ki = 1;
    p.KP_t2 = 1;
    p.T11_p = 0.5L;
    p.T12_P = 0.1L;
    const TSystemSet ticked{K::I, K::PT2};
    const long double turn = PrincipalTurn(ChainFrequencyResponse(ticked, p, 1.0L).Argument);
    long double previous = ChainFrequencyResponse(ticked, p, 1.0L).Argument - turn;
    EXPECT_NEAR(double(previous * 180.0L / kPi), -90.0 - (std::atan(0.5) + std::atan(0.1)) * 180 / kPi,
                1e-9);
    for (long double w = 2.0L; w <= 1e6L; w *= 1.5L) {
        const long double now = ChainFrequencyResponse(ticked, p, w).Argument - turn;
        EXPECT_LT(now, previous);
        EXPECT_LT(previous - now, kPi / 4.0L);
        previous = now;
    }
    EXPECT_NEAR(double(previous * 180.0L / kPi), -270.0, 1e-3);
}

TEST(FrequencyResponse, PrincipalTurnBringsIntoTheHalfOpenInterval) {
    EXPECT_EQ(PrincipalTurn(0.5L), 0.0L);
    EXPECT_EQ(PrincipalTurn(2.0L * x87::kHalfPi), 0.0L);            // π stays
    EXPECT_EQ(PrincipalTurn(-2.0L * x87::kHalfPi), -4.0L * x87::kHalfPi);  // −π becomes π
    EXPECT_EQ(PrincipalTurn(7.0L), 4.0L * x87::kHalfPi);
    EXPECT_EQ(PrincipalTurn(-13.0L), -8.0L * x87::kHalfPi);
}

TEST(FrequencyResponse, IncrementsPlusOffsetAreTheTrueArgument) {
    TSystemParams p = sampleParams();
    for (long double dt1 : {-0.4L, 0.4L}) {
        p.T1_d = dt1;
        for (const TSystemSet ticked :
             {TSystemSet{K::DT1}, TSystemSet{K::P, K::DT1, K::PT2}, TSystemSet{K::I, K::D, K::T},
              TSystemSet{K::P, K::PT1, K::I, K::D, K::T, K::DT1, K::PT2}}) {
            for (long double w : {0.02L, 7.0L, 5e5L}) {
                const ChainValue chain = ChainResponse(ticked, p, w);
                EXPECT_LT(double(angleApart(chain.Phase + IncrementsOffset(ticked, p),
                                            ChainFrequencyResponse(ticked, p, w).Argument)),
                          1e-10);
            }
        }
    }
}

TEST(FrequencyResponse, ExtremeParametersLeaveNoFaultFlag) {
    TSystemParams p;
    for (Real48* gain : {&p.KP, &p.Kp_t1, &p.Ki, &p.KD, &p.KD_t1, &p.KP_t2})
        *gain = 1.7e38L;
    for (Real48* t : {&p.T, &p.T1_p, &p.T11_p, &p.T12_P})
        *t = -1.7e38L;
    const TSystemSet all{K::P, K::PT1, K::I, K::D, K::T, K::DT1, K::PT2};
    x87::resetToStartState();
    for (long double w : {1e-3L, 0.02L, 1.0L, 1e7L}) {
        const FrequencyResponse r = ChainFrequencyResponse(all, p, w);
        EXPECT_TRUE(std::isfinite(r.Magnitude) && r.Magnitude > 0.0L);
        EXPECT_TRUE(std::isfinite(r.Argument));
    }
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

}  // namespace
}  // namespace fg
