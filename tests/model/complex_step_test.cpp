/*
 * Compares time responses computed from a factor, a power of s and a list of poles with formulas
 * worked out by hand. Each table case carries both the transform and its formula, and one
 * parameterised test walks them along a time axis. Separate tests cover transforms with impulse
 * parts and growth past the representable limit. The transform is that of the response itself, so
 * a unit step's 1/s has to appear as a pole at 0.
 */
#include "complex_step.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "x87.h"

namespace fg {
namespace {

using C = std::complex<fg::ext>;

// A transform with a closed-form step response, computed with the C
// library's functions in the extended format.
struct Case {
    const char* name;
    fg::ext factor;
    // The numerator is factor·s^zeroPower; a repeated pole is listed once for each multiplicity.
    int zeroPower;
    std::vector<C> poles;
    std::function<fg::ext(fg::ext)> h;
    fg::ext end;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ComplexStepClosedForm : public ::testing::TestWithParam<Case> {};

// Samples 401 points including both ends, so the value just after a jump at t = 0 is tested too.
TEST_P(ComplexStepClosedForm, AgreesAcrossTheTimeAxis) {
    const Case& c = GetParam();
    x87::resetToStartState();
    const ComplexStep step(c.factor, c.zeroPower, c.poles.data(), int(c.poles.size()));
    // The tolerance scales with the largest value on the axis, because a tolerance relative to
    // each point would shrink to nothing where the curve crosses zero.
    fg::ext largest = 0.0L;
    for (int i = 0; i <= 400; ++i)
        largest = std::max(largest, std::fabs(c.h(c.end * i / 400)));
    for (int i = 0; i <= 400; ++i) {
        const fg::ext t = c.end * i / 400;
        const StepValue value = step.At(t);
        EXPECT_FALSE(value.BeyondRange);
        EXPECT_NEAR(double(value.Value), double(c.h(t)), double(1e-14L * largest))
            << "t = " << double(t);
    }
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

// 1/(s·(s² + 2ζs + 1)): the unit second-order lag's step response
Case secondOrder(const char* name, fg::ext zeta, fg::ext end) {
    // Needs |ζ| < 1, otherwise wd is not a positive real number and the formula divides by it.
    // With ζ = 0.001 the axis to 6000 spans over 900 periods, while the envelope falls to e^(−6).
    const fg::ext wd = std::sqrt(1 - zeta * zeta);
    return {name, 1.0L, 0, {{0, 0}, {-zeta, wd}, {-zeta, -wd}},
            [zeta, wd](fg::ext t) {
                return 1 - std::exp(-zeta * t) * (std::cos(wd * t) + zeta / wd * std::sin(wd * t));
            },
            end};
}

INSTANTIATE_TEST_SUITE_P(
    Poles, ComplexStepClosedForm,
    ::testing::Values(
        secondOrder("damping_half", 0.5L, 20.0L),
        secondOrder("damping_one_thousandth", 0.001L, 6000.0L),
        // s/(s² + 1): cos t, a jump to 1 at t = 0
        Case{"undamped_pair_with_a_zero", 1.0L, 1, {{0, 1}, {0, -1}},
             [](fg::ext t) { return std::cos(t); }, 30.0L},
        // 1/(s·(s² + 1)²): 1 − cos t − t·sin t / 2
        Case{"repeated_pair", 1.0L, 0, {{0, 0}, {0, 1}, {0, -1}, {0, 1}, {0, -1}},
             [](fg::ext t) { return 1 - std::cos(t) - t * std::sin(t) / 2; }, 30.0L},
        // 1/(s·(s + 1e5)·(s² + 2·0.2·s + 1)) beside 1e-5 of the fast lag
        Case{"pair_beside_a_lag_five_decades_faster", 1e5L, 0,
             {{0, 0}, {-1e5L, 0}, {-0.2L, std::sqrt(0.96L)}, {-0.2L, -std::sqrt(0.96L)}},
             [](fg::ext t) {
                 // residues 1 at 0 and ra at −a; the pair's part
                 // e^(−zt)·(A·cos + B·sin) from h(0) = h′(0) = 0
                 const fg::ext a = 1e5L, z = 0.2L, wd = std::sqrt(0.96L);
                 // At s = −a the factor 1e5 cancels against s, leaving −1/(a² − 2za + 1), about
                 // −1e-10.
                 const fg::ext ra = -1 / (a * a - 2 * z * a + 1);
                 const fg::ext A = -1 - ra;
                 // Solves h′(0) = −a·ra − z·A + wd·B = 0 for B.
                 const fg::ext B = (a * ra + z * A) / wd;
                 return 1 + ra * std::exp(-a * t) +
                        std::exp(-z * t) * (A * std::cos(wd * t) + B * std::sin(wd * t));
             },
             40.0L}),
    [](const auto& info) { return std::string(info.param.name); });

// The excess of the numerator's degree over the pole count decides the singular part: 0 gives an
// impulse, 1 a doublet. With no poles, a null pointer and a count of 0 are passed.
TEST(ComplexStep, PolynomialTransformsAreImpulsesAndDoublets) {
    const C pole{-2, 0};
    const ComplexStep constant(3.0L, 0, nullptr, 0);
    EXPECT_EQ(constant.ImpulseWeight(), 3.0L);
    EXPECT_EQ(constant.At(1.0L).Value, 0.0L);
    const ComplexStep linear(3.0L, 1, nullptr, 0);
    EXPECT_EQ(linear.DoubletWeight(), 3.0L);
    // 3s/(s + 2) = 3 − 6/(s + 2)
    const ComplexStep biproper(3.0L, 1, &pole, 1);
    // The impulse is reported apart from At, which returns just the remaining −6·e^(−2t), about
    // −2.207 at t = 0.5.
    EXPECT_EQ(biproper.ImpulseWeight(), 3.0L);
    EXPECT_NEAR(double(biproper.At(0.5L).Value), -6 * std::exp(-1.0), 1e-15);
}

// The amplitude grows as 0.105·e^t. At 9000 that is near 1e3907 and still returned; at 9300 it is
// near 1e4038 and flagged, although the extended format itself reaches about 1e4932. The flag
// replaces a floating-point fault, so the status word must stay clear.
TEST(ComplexStep, GrowthBeyondTheRangeIsFlagged) {
    x87::resetToStartState();
    const std::vector<C> poles{{0, 0}, {1, 3}, {1, -3}};
    const ComplexStep step(1.0L, 0, poles.data(), 3);
    EXPECT_FALSE(step.At(9000.0L).BeyondRange);
    EXPECT_GT(std::fabs(step.At(9000.0L).Value), 1e3900L);
    EXPECT_TRUE(step.At(9300.0L).BeyondRange);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

}  // namespace
}  // namespace fg
