/*
 * Checks the path from ticked elements and their parameters to the poles of the closed loop, stage
 * by stage. The open loop's polynomials are compared with coefficients worked out by hand. The
 * root finder is tested the other way round: known roots are multiplied out to a polynomial, and
 * the finder has to give them back. The last test runs all stages together on a loop whose poles
 * are known. Coefficients stand lowest power first throughout, and tolerances are loosened where
 * roots coincide.
 */
#include "closed_loop.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fields.h"

namespace fg {
namespace {

using K = TSystemKind;

// Goes through the field texts, so these are the values a user gets without typing anything. The
// point passed here is the decimal separator.
TSystemParams defaultParams() {
    TSystemParams params;
    StoreParams(params, DefaultFieldTexts(), ".");
    return params;
}

// Returns Degree + 1 values, the constant term first, so comparing with a list checks the degree
// as well. The zero polynomial, of degree -1, gives an empty list.
std::vector<fg::ext> coefficients(const Polynomial& p) {
    return {p.Coefficients.begin(), p.Coefficients.begin() + (p.Degree + 1)};
}

// The monic polynomial with the given roots (conjugates listed both).
Polynomial fromRoots(const std::vector<Complex>& roots, fg::ext lead = 1.0L) {
    // Each root multiplies c by (s - r). With lead 2 and roots -1 and -2, c goes from {2} to {2,
    // 2} to {4, 6, 2}, which is 2s² + 6s + 4.
    std::vector<Complex> c{lead};
    for (Complex r : roots) {
        c.push_back(0.0L);
        // Runs downwards because c[i - 1] must still hold its value from before this root.
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] = c[i - 1] - r * c[i];
        c[0] = -r * c[0];
    }
    Polynomial p;
    // With both conjugates listed the imaginary parts cancel except for rounding, so dropping them
    // loses nothing. A complex root without its partner would give a wrong polynomial here.
    for (std::size_t i = 0; i < c.size(); ++i)
        p.Coefficients[i] = c[i].real();
    p.Trim();
    return p;
}

// --- The open loop ------------------------------------------------------------------

TEST(OpenLoop, IntegratorWithSecondOrderLag) {
    TSystemParams p;
    p.Ki = 3.0L;
    p.KP_t2 = 0.5L;
    p.T11_p = 2.0L;
    p.T12_P = 0.25L;
    const OpenLoop loop = OpenLoopOf({K::I, K::PT2}, p);
    // The gain is 3 · 0.5 = 1.5, and the lags multiply to 1 + (2 + 0.25)s + 2 · 0.25s², shifted up
    // one power by the integrator. These values are exact in binary, so equality can be asked for.
    EXPECT_EQ(coefficients(loop.Numerator), (std::vector<fg::ext>{1.5L}));
    EXPECT_EQ(coefficients(loop.Denominator), (std::vector<fg::ext>{0.0L, 1.0L, 2.25L, 0.5L}));
    EXPECT_EQ(loop.PolePower, 1);
    EXPECT_EQ(loop.ZeroPower, 0);
}

TEST(OpenLoop, SharedPowersOfSCancelAndZeroTimeConstantsDropTheirLag) {
    TSystemParams p;
    p.Ki = 2.0L;
    p.KD = -3.0L;
    p.KD_t1 = 5.0L;
    p.T1_d = 0.5L;
    p.T = 0.0L;
    // I·D·DT1·T: s²/s leaves one zero at 0; T = 0 is no lag.
    const OpenLoop loop = OpenLoopOf({K::I, K::D, K::DT1, K::T}, p);
    EXPECT_EQ(loop.ZeroPower, 1);
    EXPECT_EQ(loop.PolePower, 0);
    // The gain 2 · (-3) · 5 = -30 stands at s¹ for the zero that is left. The only lag remaining
    // is DT1's, 1 + 0.5s.
    EXPECT_EQ(coefficients(loop.Numerator), (std::vector<fg::ext>{0.0L, -30.0L}));
    EXPECT_EQ(coefficients(loop.Denominator), (std::vector<fg::ext>{1.0L, 0.5L}));
    EXPECT_EQ(loop.LagCount, 1);
}

TEST(OpenLoop, NothingTickedIsOneAndAZeroGainIsTheZeroPolynomial) {
    const TSystemParams p = defaultParams();
    // An empty product is 1, so without elements both polynomials are the constant 1.
    const OpenLoop none = OpenLoopOf({}, p);
    EXPECT_EQ(coefficients(none.Numerator), (std::vector<fg::ext>{1.0L}));
    EXPECT_EQ(coefficients(none.Denominator), (std::vector<fg::ext>{1.0L}));

    TSystemParams zero = p;
    zero.KP = 0.0L;
    const OpenLoop open = OpenLoopOf({K::P, K::PT1}, zero);
    // Degree -1 marks the zero polynomial, as distinct from a constant of degree 0. The
    // characteristic polynomial is then the denominator alone, here PT1's single lag.
    EXPECT_EQ(open.Numerator.Degree, -1);
    EXPECT_EQ(CharacteristicPolynomial(open, 1.0L).Degree, 1);
}

TEST(OpenLoop, AllSevenGiveDegreeFiveOverFiveLags) {
    const TSystemParams p = defaultParams();
    const OpenLoop loop = OpenLoopOf({K::P, K::T, K::PT1, K::PT2, K::I, K::D, K::DT1}, p);
    // The integrator's pole at 0 cancels against one of the two zeros from D and DT1. The five
    // lags are one each from T, PT1 and DT1 and two from PT2.
    EXPECT_EQ(loop.PolePower, 0);
    EXPECT_EQ(loop.ZeroPower, 1);
    EXPECT_EQ(loop.LagCount, 5);
    EXPECT_EQ(loop.Denominator.Degree, 5);
    // The first factor is widened so that the whole product is formed in ext. The comparison below
    // is exact, so a product rounded to a narrower type could fail it.
    const fg::ext gain = static_cast<fg::ext>(p.KP) * p.Kp_t1 * p.KP_t2 * p.Ki * p.KD * p.KD_t1;
    EXPECT_EQ(loop.Gain, gain);
    // a(−1/T) = 0 for each lag's pole.
    for (fg::ext t : {static_cast<fg::ext>(p.T), static_cast<fg::ext>(p.T1_p),
                          static_cast<fg::ext>(p.T1_d)})
        EXPECT_LT(BackwardError(loop.Denominator, -1.0L / t), 1e-18L);
}

TEST(OpenLoop, CharacteristicPolynomialAddsTheScaledNumerator) {
    TSystemParams p;
    p.Ki = 3.0L;
    p.KP_t2 = 0.5L;
    p.T11_p = 2.0L;
    p.T12_P = 0.25L;
    const Polynomial c = CharacteristicPolynomial(OpenLoopOf({K::I, K::PT2}, p), 4.0L);
    // Only the constant term changes, from 0 to 4 · 1.5 = 6, because the numerator has degree 0.
    EXPECT_EQ(coefficients(c), (std::vector<fg::ext>{6.0L, 1.0L, 2.25L, 0.5L}));
}

// --- Roots -------------------------------------------------------------------------

// Matches each expected root to a distinct computed one, nearest first.
void expectRoots(const Roots& roots, std::vector<Complex> expected, fg::ext tolerance) {
    ASSERT_EQ(roots.Count, int(expected.size()));
    // A matched root is taken out of this list, so a double root needs two computed values and
    // cannot be satisfied twice by one.
    std::vector<Complex> left(roots.begin(), roots.end());
    for (Complex e : expected) {
        auto nearest = std::min_element(left.begin(), left.end(), [&](Complex x, Complex y) {
            return std::abs(x - e) < std::abs(y - e);
        });
        // The tolerance is relative above modulus 1 and absolute below it: at 1e-16, a root at
        // -1e5 may be off by 1e-11 and one at -1e-5 by 1e-16.
        EXPECT_LE(std::abs(*nearest - e), tolerance * std::max(1.0L, std::abs(e)))
            << "expected " << double(e.real()) << " + j" << double(e.imag()) << ", nearest "
            << double(nearest->real()) << " + j" << double(nearest->imag());
        left.erase(nearest);
    }
}

// Conjugates are compared exactly: each non-real root must have its mirror image to the last bit,
// and as often as it occurs itself. Real roots are their own conjugates and are skipped.
void expectSymmetricAndSmallBackwardError(const Polynomial& p, const Roots& roots) {
    for (Complex z : roots) {
        EXPECT_LE(BackwardError(p, z), 1e-17L) << double(z.real()) << " + j" << double(z.imag());
        if (z.imag() != 0.0L) {
            EXPECT_EQ(std::count(roots.begin(), roots.end(), std::conj(z)),
                      std::count(roots.begin(), roots.end(), z));
        }
    }
}

struct RootCase {
    const char* name;
    std::vector<Complex> roots;
    fg::ext lead;
    // An error e in the coefficients moves an m-fold root by about the m-th root of e. For e =
    // 1e-18 that is 1e-9 for a double root, 1e-6 for a triple one and 1e-3 for a six-fold one, so
    // repeated roots need far wider limits.
    fg::ext tolerance;  // relative to max(1, |root|)
};
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class PolynomialRoots : public ::testing::TestWithParam<RootCase> {};

TEST_P(PolynomialRoots, FoundWithMultiplicity) {
    const RootCase& c = GetParam();
    const Polynomial p = fromRoots(c.roots, c.lead);
    const Roots roots = RootsOf(p);
    expectRoots(roots, c.roots, c.tolerance);
    expectSymmetricAndSmallBackwardError(p, roots);
}

const Complex j(0.0L, 1.0L);

INSTANTIATE_TEST_SUITE_P(
    Table, PolynomialRoots,
    ::testing::Values(
        RootCase{"simple_real", {-1.0L, -2.0L, -3.0L}, 2.0L, 1e-17L},
        RootCase{"imaginary_pair_and_zero", {j, -j, 0.0L}, 1.0L, 1e-17L},
        RootCase{"double_real_root_at_a_breakaway", {-0.5L, -0.5L, -3.0L}, 1.0L, 1e-9L},
        RootCase{"triple_root", {-2.0L, -2.0L, -2.0L, 1.0L}, 0.25L, 1e-5L},
        RootCase{"six_fold_root", {-1.0L, -1.0L, -1.0L, -1.0L, -1.0L, -1.0L}, 1.0L, 1e-2L},
        RootCase{"double_complex_pair", {-1.0L + 2.0L * j, -1.0L - 2.0L * j, -1.0L + 2.0L * j,
                                         -1.0L - 2.0L * j}, 1.0L, 1e-8L},
        RootCase{"ten_decades",
                 {-1e-5L, -1e-2L, -1.0L, -1e2L, -1e5L}, 1.0L, 1e-16L},
        RootCase{"lightly_damped_pair",
                 {-0.001L + 0.9999995L * j, -0.001L - 0.9999995L * j, 4.0L}, 3.0L, 1e-16L},
        RootCase{"two_zeros_at_the_origin", {0.0L, 0.0L, -7.0L, 7.0L}, 1.0L, 1e-17L}));

TEST(PolynomialRoots, ConstantAndLinear) {
    Polynomial constant;
    constant.Coefficients[0] = 3.0L;
    constant.Trim();
    EXPECT_EQ(RootsOf(constant).Count, 0);
    // The zero polynomial vanishes everywhere, but it too has to report no roots.
    EXPECT_EQ(RootsOf(Polynomial{}).Count, 0);
    Polynomial linear;
    linear.Coefficients = {3.0L, -4.0L};
    linear.Trim();
    const Roots roots = RootsOf(linear);
    ASSERT_EQ(roots.Count, 1);
    // 3 - 4s is zero at exactly 0.75.
    EXPECT_EQ(roots.Values[0], Complex(0.75L));
}

// Seeded random polynomials of every degree, from roots that include
// repeated ones and conjugate pairs, with leading coefficients and scales
// over many decades.
TEST(PolynomialRoots, RandomPolynomialsBackwardStableAndComplete) {
    // The fixed seed lets the trial number in a failure message lead to the same polynomial on the
    // next run.
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int trial = 0; trial < 3000; ++trial) {
        // Degrees 2 to 6 in turn, 600 trials of each.
        const int degree = 2 + trial % 5;
        const fg::ext scale = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 4.0));
        std::vector<Complex> roots;
        // Kind 0 adds a conjugate pair and kind 1 a double real root, if two places are left.
        // Otherwise a single real root is added, so the list never grows past degree.
        while (int(roots.size()) < degree) {
            const fg::ext re = static_cast<fg::ext>(unit(rng)) * scale;
            const fg::ext im = static_cast<fg::ext>(unit(rng)) * scale;
            const int kind = int(rng() % 4);
            if (kind == 0 && int(roots.size()) + 2 <= degree) {
                roots.push_back({re, im});
                roots.push_back({re, -im});
            } else if (kind == 1 && int(roots.size()) + 2 <= degree) {
                roots.push_back(re);
                roots.push_back(re);
            } else {
                roots.push_back(re);
            }
        }
        const fg::ext lead = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 6.0));
        const Polynomial p = fromRoots(roots, lead);
        const Roots found = RootsOf(p);
        ASSERT_EQ(found.Count, degree);
        // A small backward error alone would also hold if one root were reported several times in
        // place of others, which is why the polynomial is rebuilt afterwards. Distances to the
        // original roots are not checked, as repeated ones may move far.
        for (Complex z : found)
            ASSERT_LE(BackwardError(p, z), 1e-17L) << "trial " << trial;
        // Complete: the product of (s − root) gives back p, each coefficient
        // weighed as it counts at the largest root's modulus.
        const Polynomial rebuilt = fromRoots({found.begin(), found.end()}, lead);
        fg::ext largest = 0.0L;
        for (Complex z : found)
            largest = std::max(largest, std::abs(z));
        const fg::ext size = p.MagnitudeSum(largest);
        // Holds largest to the power i, and is advanced in the loop head together with i.
        fg::ext power = 1.0L;
        for (int i = 0; i <= degree; ++i, power *= largest)
            ASSERT_LE(std::fabs(rebuilt[i] - p[i]) * power / size, 1e-13L) << "trial " << trial;
    }
}

TEST(ClosedLoopPoles, IntegratorWithEqualLagsAtItsCriticalGain) {
    // s(1 + s)² + 2: poles ±j and −2.
    TSystemParams p;
    p.Ki = 2.0L;
    p.KP_t2 = 1.0L;
    p.T11_p = 1.0L;
    p.T12_P = 1.0L;
    // The sum s³ + 2s² + s + 2 factors into (s + 2)(s² + 1). The open loop has a double pole at
    // -1, but the closed loop's three are distinct, so the narrow tolerance is fair.
    const Roots poles = ClosedLoopPoles(OpenLoopOf({K::I, K::PT2}, p), 1.0L);
    expectRoots(poles, {-2.0L, j, -j}, 1e-17L);
}

}  // namespace
}  // namespace fg
