/*
 * Tests the parameter store and the frequency response built on it. Field texts go through
 * StoreParams into Real48 parameters, which ChainResponse then combines for the ticked kinds into
 * one magnitude and phase, and MagnitudeFactor evaluates for a single kind. The store tests fix
 * what survives a failure halfway through. The response tests compare with seven-digit reference
 * values and check that a failed calculation does not disturb the next one.
 */
#include "elements.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "exceptions.h"
#include "fields.h"
#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;

FieldTexts defaultTexts() { return DefaultFieldTexts(); }

// Goes through StoreParams, so a fault in the store also shows up in the response tests that start
// from these values.
TSystemParams defaultParams() {
    TSystemParams params;
    StoreParams(params, defaultTexts(), ".");
    return params;
}

// Relative agreement to 7 significant digits.
void expectSevenDigits(fg::ext got, double expected, const std::string& what) {
    // A ratio to zero is undefined, so an expected zero must be met exactly.
    if (expected == 0.0) {
        EXPECT_EQ(static_cast<double>(got), 0.0) << what;
        return;
    }
    // Half a unit in the seventh digit. As the ratio must be near +1, a wrong sign fails as well.
    EXPECT_NEAR(static_cast<double>(got) / expected, 1.0, 5e-7) << what << ": " << static_cast<double>(got);
}

// --- Parameter store ---------------------------------------------------------

TEST(ParameterStore, StartsAtZeroAndStoresTheDefaults) {
    TSystemParams params;
    for (int s = 0; s < kParamCount; ++s)
        EXPECT_EQ(Real48ToExtended(ParamOfStep(params, ParamStep(s))), 0.0L);

    params = defaultParams();
    // Names each member directly instead of going through ParamOfStep, so a text stored under the
    // wrong parameter is noticed.
    const struct { Real48 TSystemParams::*member; fg::ext value; } expected[] = {
        {&TSystemParams::KP, 2.0L},     {&TSystemParams::Kp_t1, 2.0L},  {&TSystemParams::KP_t2, 2.0L},
        {&TSystemParams::Ki, 2.0L},     {&TSystemParams::KD, 0.05L},    {&TSystemParams::KD_t1, 0.05L},
        {&TSystemParams::T, 0.01L},     {&TSystemParams::T1_p, 0.02L},  {&TSystemParams::T1_d, 0.0001L},
        {&TSystemParams::T11_p, 0.1L},  {&TSystemParams::T12_P, 0.1L}};
    // The expected value is rounded to Real48 as well; 0.05 or 0.1 in extended precision would not
    // equal its stored form.
    for (const auto& e : expected)
        EXPECT_EQ(Real48ToExtended(params.*e.member), Real48ToExtended(Real48(e.value)));
}

// A failure at one step keeps the earlier steps' new values and every later
// parameter's previous value.
struct StoreFailure {
    const char* name;
    ParamStep failingStep;
    const char* text;
    const char* message;
};
void PrintTo(const StoreFailure& c, std::ostream* os) { *os << c.name; }

class ParameterStoreFailure : public testing::TestWithParam<StoreFailure> {};

TEST_P(ParameterStoreFailure, StopsAtTheFailingStep) {
    const StoreFailure& f = GetParam();
    TSystemParams params;
    // Marks each parameter with its own whole number. These are exact in Real48 and far from the
    // defaults, which do not exceed 2, so an untouched parameter can be told from a rewritten one.
    for (int s = 0; s < kParamCount; ++s)
        ParamOfStep(params, ParamStep(s)) = 100.0L + s;

    auto texts = defaultTexts();
    texts[int(f.failingStep)] = f.text;
    // FAIL leaves the test body at once, so the checks below run only after the expected exception
    // was caught.
    try {
        StoreParams(params, texts, ".");
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), f.message);
    }
    const TSystemParams fresh = defaultParams();
    for (int s = 0; s < kParamCount; ++s) {
        const fg::ext got = Real48ToExtended(ParamOfStep(params, ParamStep(s)));
        // The failing step itself belongs to the else branch: it too must keep its old value, not
        // a partial or zero one.
        if (s < int(f.failingStep))
            EXPECT_EQ(got, Real48ToExtended(ParamOfStep(fresh, ParamStep(s))))
                << "step " << s;
        else
            EXPECT_EQ(got, 100.0L + s) << "step " << s;
    }
}

// The rows cover the first, a middle and the last step. 1E50 is a well-formed number but exceeds
// Real48's largest value of about 1.7e38, hence the different message. The text with inner blanks
// is rejected, and the message quotes it with its blanks intact.
INSTANTIATE_TEST_SUITE_P(
    Steps, ParameterStoreFailure,
    testing::Values(
        StoreFailure{"rejected_text_in_third_field", ParamStep::Kp_t1, "2x",
                     "'2x' ist kein gültiger Fließkommawert"},
        StoreFailure{"overflow_in_third_field", ParamStep::Kp_t1, "1E50",
                     "Überlauf bei Fließkommaoperation"},
        StoreFailure{"empty_first_field", ParamStep::KP, "", "'' ist kein gültiger Fließkommawert"},
        StoreFailure{"rejected_last_field", ParamStep::T12_P, " 1 0 ",
                     "' 1 0 ' ist kein gültiger Fließkommawert"}),
    [](const testing::TestParamInfo<StoreFailure>& info) { return std::string(info.param.name); });

// Underflow, unlike overflow, is no failure: 1E-50 lies below Real48's smallest positive value of
// about 2.9e-39 and becomes 0. The check of the last field shows that the store carried on to the
// end.
TEST(ParameterStore, TinyValueStoresAsZero) {
    TSystemParams params;
    auto texts = defaultTexts();
    texts[int(ParamStep::Kp_t1)] = "1E-50";
    StoreParams(params, texts, ".");
    EXPECT_EQ(Real48ToExtended(params.Kp_t1), 0.0L);
    EXPECT_EQ(Real48ToExtended(params.T12_P), Real48ToExtended(Real48(0.1L)));
}

// --- Chain response ----------------------------------------------------------

struct ChainCase {
    const char* name;
    TSystemSet ticked;
    // Null keeps the defaults. A plain function pointer takes only lambdas without captures; it
    // changes a copy made for that case.
    void (*adjust)(TSystemParams&);
    fg::ext omega;
    double magnitude;
    double phase;
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class Chain : public testing::TestWithParam<ChainCase> {};

// Magnitudes of the ticked kinds multiply and their phases add. For the defaults at ω = 100, PT1
// gives 2/√5 = 0.894427 and DT1 gives 5/√1.0001 = 4.99975, together 4.471912; the phase is
// −1.107149 + 1.560797 = 0.453648.
TEST_P(Chain, MagnitudeAndPhaseToSevenDigits) {
    const ChainCase& c = GetParam();
    TSystemParams params = defaultParams();
    if (c.adjust)
        c.adjust(params);
    const ChainValue v = ChainResponse(c.ticked, params, c.omega);
    expectSevenDigits(v.Magnitude, c.magnitude, "M");
    expectSevenDigits(v.Phase, c.phase, "phi");
}

const double kPi = 3.14159265358979323846;

// Several rows sit on a corner frequency, where the result is easy to verify: PT2 at ω = 10 has
// both lags at 1/√2 and −π/4, so 2·½ = 1 and −π/2.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Chain,
    testing::Values(
        ChainCase{"defaults_at_1", {K::PT1, K::DT1}, nullptr, 1.0L, 0.09998001, 1.550699},
        ChainCase{"defaults_at_100", {K::PT1, K::DT1}, nullptr, 100.0L, 4.471912, 0.4536479},
        ChainCase{"defaults_at_10000", {K::PT1, K::DT1}, nullptr, 10000.0L, 3.535490, -0.7803982},
        ChainCase{"T_alone_at_corner", {K::T}, nullptr, 100.0L, 0.7071068, -kPi / 4},
        ChainCase{"PT2_alone", {K::PT2}, nullptr, 10.0L, 1.0, -kPi / 2},
        ChainCase{"I_alone", {K::I}, nullptr, 10.0L, 0.2, -kPi / 2},
        ChainCase{"D_alone", {K::D}, nullptr, 10.0L, 0.5, kPi / 2},
        ChainCase{"DT1_alone", {K::DT1}, nullptr, 10.0L, 0.4999998, 1.569796},
        ChainCase{"DT1_negative_time_constant", {K::DT1},
                  [](TSystemParams& p) { p.T1_d = -0.0001L; }, 10.0L, 0.4999998, -1.569796},
        ChainCase{"P_zero_gain", {K::P}, [](TSystemParams& p) { p.KP = 0.0L; }, 3.0L, 0.0, 0.0},
        ChainCase{"nothing_ticked", {}, nullptr, 123.0L, 1.0, 0.0}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// Converts the polar result into the point of the locus: 4.471912·cos 0.4536479 = 4.019598, and
// likewise with the sine.
TEST(Chain, DefaultNyquistPointAtHundred) {
    const ChainValue v = ChainResponse({K::PT1, K::DT1}, defaultParams(), 100.0L);
    expectSevenDigits(v.Magnitude * x87::cos(v.Phase), 4.019598, "re");
    expectSevenDigits(v.Magnitude * x87::sin(v.Phase), 1.959804, "im");
}

// An empty product is 1 and an empty sum 0. Both are exact in Real48, so they are compared without
// tolerance.
TEST(Chain, NothingTickedIsOneAndZeroEverywhere) {
    const TSystemParams params = defaultParams();
    for (fg::ext omega : {0.02L, 1.0L, 1e6L}) {
        const ChainValue v = ChainResponse({}, params, omega);
        EXPECT_EQ(Real48ToExtended(v.Magnitude), 1.0L);
        EXPECT_EQ(Real48ToExtended(v.Phase), 0.0L);
    }
}

// Both gains fit Real48, but the chain's magnitude is 1e38·1e38·10 = 1e77. Extended precision
// could hold that; the Real48 result cannot, and an exception must be raised instead of returning
// a value.
TEST(Chain, MagnitudeBeyondReal48Overflows) {
    TSystemParams params = defaultParams();
    params.KP = 1e38L;
    params.KD = 1e38L;
    EXPECT_THROW(ChainResponse({K::P, K::D}, params, 10.0L), EOverflow);
}

// Takes a reference result first, provokes the failure on a copy of the parameters, then repeats
// the first calculation. Anything the exception left behind in the unit would show in the second
// result.
TEST(Chain, DT1WithoutTimeConstantDividesByZeroAndLeavesNoTrace) {
    TSystemParams params = defaultParams();
    const TSystemSet all{K::P, K::T, K::PT1, K::PT2, K::I, K::D, K::DT1};
    const ChainValue before = ChainResponse(all, params, 0.02L);

    TSystemParams broken = params;
    broken.T1_d = 0.0L;
    try {
        ChainResponse({K::PT1, K::DT1}, broken, 0.02L);
        FAIL() << "no failure";
    } catch (const EZeroDivide& e) {
        EXPECT_STREQ(e.what(), "Fließkommadivision durch Null");
    }
    // Unwinding must not leave a changed rounding, precision or exception mask, which would affect
    // later calculations.
    EXPECT_EQ(x87::controlWord(), x87::kStartControlWord);

    // Compares the stored bytes, so even a change in the last bit counts.
    const ChainValue after = ChainResponse(all, params, 0.02L);
    EXPECT_EQ(before.Magnitude.ToBytes(), after.Magnitude.ToBytes());
    EXPECT_EQ(before.Phase.ToBytes(), after.Phase.ToBytes());
}

// --- Whole factors, as the magnitude diagram takes them -----------------------

TEST(MagnitudeFactor, WholeFactorsOfEachKind) {
    const TSystemParams params = defaultParams();
    // The gain is part of each factor. PT1, T and DT1 are taken at their corners 1/0.02 = 50,
    // 1/0.01 = 100 and 1/0.0001 = 10000, which brings in the 1/√2; for DT1 the gain part is
    // 0.05·10000 = 500.
    const struct { K kind; fg::ext omega; double factor; } rows[] = {
        {K::P, 5.0L, 2.0},        {K::PT1, 50.0L, 2.0 / std::sqrt(2.0)},
        {K::I, 4.0L, 0.5},        {K::D, 4.0L, 0.2},
        {K::T, 100.0L, 1.0 / std::sqrt(2.0)},
        {K::DT1, 10000.0L, 500.0 / std::sqrt(2.0)},
        {K::PT2, 10.0L, 1.0}};
    for (const auto& r : rows)
        expectSevenDigits(MagnitudeFactor(r.kind, params, r.omega), r.factor,
                          "kind " + std::to_string(int(r.kind)));

    // Here a zero time constant is valid, unlike in ChainResponse, where it raises EZeroDivide:
    // the lag's part becomes 1 and 0.05·20 = 1 remains.
    TSystemParams zeroLag = params;
    zeroLag.T1_d = 0.0L;
    expectSevenDigits(MagnitudeFactor(K::DT1, zeroLag, 20.0L), 1.0, "DT1 without lag");
}

}  // namespace
}  // namespace fg
