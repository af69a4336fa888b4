// Stability margins of chains whose crossings are known in closed form,
// and of chains without an isolated crossing.
#include "margins.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>

#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;
using Member = Real48 TSystemParams::*;

// A pointer to member names the parameter, so a case lists just those it needs.
struct Field {
    Member Parameter;
    fg::ext Value;
};
// Parameters not listed keep the defaults of TSystemParams. Some cases rest on this: the zero-gain
// chain sets only Ki and has P ticked with its default gain, and DT1 without a lag leaves T1_d
// unset.
TSystemParams paramsWith(std::initializer_list<Field> fields) {
    TSystemParams params;
    for (const Field& field : fields)
        params.*field.Parameter = field.Value;
    return params;
}

// Reads a parameter back as the program holds it. 0.1 has no exact Real48 form, and its rounding
// error of up to about 10^−12 would matter against the tolerances below if the formulas used the
// decimal value.
fg::ext stored(Real48 value) { return Real48ToExtended(value); }

constexpr fg::ext kDegrees = 180.0L / 3.14159265358979323846264338327950288L;

// --- The reference: the elements' textbook responses, standard library ----

struct Reference {
    fg::ext Magnitude;  // |G|
    fg::ext Angle;      // arg G in degrees, continuous, 180° taken for a negative gain
};

// Adds up the angle factor by factor and never takes it from the finished product, so it can run
// beyond ±180° and shows on which branch the phase lies. ω must be positive, because the
// integrator divides by it.
Reference reference(TSystemSet ticked, const TSystemParams& p, fg::ext w) {
    fg::ext gain = 1.0L;
    fg::ext angle = 0.0L;
    // Changes both gain and angle through the captured references. The square hides the sign of t
    // from the gain, while the arctangent carries it into the angle, so a negative t raises the
    // phase.
    const auto lag = [&](Real48 t) {
        gain /= std::sqrt(1.0L + (w * stored(t)) * (w * stored(t)));
        angle -= std::atan(w * stored(t)) * kDegrees;
    };
    if (ticked.Contains(K::P))
        gain *= stored(p.KP);
    if (ticked.Contains(K::PT1)) {
        gain *= stored(p.Kp_t1);
        lag(p.T1_p);
    }
    if (ticked.Contains(K::I)) {
        gain *= stored(p.Ki) / w;
        angle -= 90.0L;
    }
    if (ticked.Contains(K::D)) {
        gain *= stored(p.KD) * w;
        angle += 90.0L;
    }
    if (ticked.Contains(K::T))
        lag(p.T);
    if (ticked.Contains(K::DT1)) {
        const fg::ext t = stored(p.T1_d);
        gain *= stored(p.KD_t1) * w / std::sqrt(1.0L + (w * t) * (w * t));
        angle += 90.0L - std::atan(w * t) * kDegrees;
    }
    if (ticked.Contains(K::PT2)) {
        gain *= stored(p.KP_t2);
        lag(p.T11_p);
        lag(p.T12_P);
    }
    // Looks at the sign of the whole product, so two negative gains cancel and leave the angle
    // alone, and an odd number of them costs 180° once.
    if (gain < 0.0L)
        angle -= 180.0L;
    return {std::abs(gain), angle};
}

// How far an angle lies from −180° + k·360°, the nearest k.
fg::ext offMinus180(fg::ext degrees) {
    // Takes out the nearest whole number of turns: −190° gives −10°, and −540° gives −360° + 360°
    // = 0, so a crossing one turn further down counts as well.
    const fg::ext off = degrees + 180.0L;
    return off - 360.0L * std::round(off / 360.0L);
}

// --- Cases -----------------------------------------------------------------

// A closed form of a case's parameters; kNone where no crossing of that
// kind exists, kAny where one exists but only its defining equation is
// checked.
using ClosedForm = fg::ext (*)(const TSystemParams&);
constexpr ClosedForm kNone = nullptr;
// Serves as a marker by its address; the test compares pointers and does not call it. Were it
// called, the NaN would fail every comparison.
fg::ext anyValue(const TSystemParams&) { return std::numeric_limits<fg::ext>::quiet_NaN(); }
constexpr ClosedForm kAny = anyValue;

// The two crossover fields decide whether a crossing is expected at all. A margin field is looked
// at only when its crossing exists, so next to a kNone crossover it has no effect.
struct MarginCase {
    const char* Name;
    TSystemSet Ticked;
    TSystemParams Params;
    ClosedForm GainCrossover;   // ω_c
    ClosedForm PhaseMargin;     // degrees
    ClosedForm PhaseCrossover;  // ω_180
    ClosedForm GainMargin;      // dB
};
void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.Name; }

// Ki·Kp / (ω·√(1 + ω²T²)) = 1: ω² = (−1 + √(1 + 4K²T²)) / (2T²).
fg::ext integratorLagCrossover(const TSystemParams& p) {
    // Squaring the condition gives T²u² + u − K² = 0 for u = ω², whose other root is negative. For
    // K = 2 and T = 0.1, u = (−1 + √1.16) / 0.02 = 3.852 and ω = 1.963 rad/s.
    const fg::ext k = stored(p.Ki) * stored(p.Kp_t1), t = stored(p.T1_p);
    return std::sqrt((-1.0L + std::sqrt(1.0L + 4.0L * k * k * t * t)) / (2.0L * t * t));
}

// atan(ωT11) + atan(ωT12) = 90°: ω = 1 / √(T11·T12).
fg::ext twoLagsPhaseCrossover(const TSystemParams& p) {
    // Two arctangents add up to 90° when the product of their arguments is 1. For 0.1 s and 0.05 s
    // this gives 1/√0.005 = 14.14 rad/s. Both time constants must be positive.
    return 1.0L / std::sqrt(stored(p.T11_p) * stored(p.T12_P));
}

// KD·ω / (1 + ω²T²) = 1 (KD = KP_t2 = 1, T11 = T12 = T): T²ω² − ω + 1 = 0.
fg::ext peakCrossover(const TSystemParams& p, fg::ext side) {
    // side picks the root, +1 the upper and −1 the lower crossing, and both are real only for 2T ≤
    // 1. For T = 0.01 they lie at about 9999 and 1.0001 rad/s.
    const fg::ext t = stored(p.T11_p);
    return (1.0L + side * std::sqrt(1.0L - 4.0L * t * t)) / (2.0L * t * t);
}

// K·ω / (1 + ω²T²) = 1 (KD = K, KP_t2 = 1, T11 = T12 = T): T²ω² − Kω + 1 = 0.
fg::ext humpCrossover(const TSystemParams& p, fg::ext side) {
    // Real only while the peak K/(2T) reaches 1. A peak of 1.0001 at 15.5 rad/s puts the crossings
    // at about 15.28 and 15.72, both between the neighbouring sweep points 15 and 16.
    const fg::ext k = stored(p.KD), t = stored(p.T11_p);
    return (k + side * std::sqrt(k * k - 4.0L * t * t)) / (2.0L * t * t);
}

// −90° − 2·atan(aω) + 2·atan(bω) = −180° (T11 = T12 = a, T1_p = T = −b):
// ab·ω² − (a − b)·ω + 1 = 0.
fg::ext leadLagPhaseCrossover(const TSystemParams& p, fg::ext side) {
    // The stored T is negative, so b is turned positive here. The condition is atan(aω) − atan(bω)
    // = 45°, and the tangent of the difference gives the quadratic. For a = 0.1 and b = 0.001 the
    // roots are about 10.2 and 980 rad/s.
    const fg::ext a = stored(p.T11_p), b = -stored(p.T);
    return ((a - b) + side * std::sqrt((a - b) * (a - b) - 4.0L * a * b)) / (2.0L * a * b);
}

const TSystemParams kIntegratorLag =
    paramsWith({{&TSystemParams::Ki, 2}, {&TSystemParams::Kp_t1, 1}, {&TSystemParams::T1_p, 0.1L}});
const TSystemParams kIntegratorTwoLags =
    paramsWith({{&TSystemParams::Ki, 2}, {&TSystemParams::KP_t2, 1}, {&TSystemParams::T11_p, 0.1L},
                {&TSystemParams::T12_P, 0.05L}});
const TSystemParams kPeak = paramsWith({{&TSystemParams::KD, 1}, {&TSystemParams::KP_t2, 1},
                                        {&TSystemParams::T11_p, 0.01L}, {&TSystemParams::T12_P, 0.01L}});
const TSystemParams kLeadLag =
    paramsWith({{&TSystemParams::Ki, 2}, {&TSystemParams::KP_t2, 1}, {&TSystemParams::T11_p, 0.1L},
                {&TSystemParams::T12_P, 0.1L}, {&TSystemParams::Kp_t1, 1},
                {&TSystemParams::T1_p, -0.001L}, {&TSystemParams::T, -0.001L}});

// A resonance of D and PT2 with its peak |G| = K/(2T) = 1.0001 at 1/T = 15.5
// rad/s, between the sweep points 15 and 16, where |G| is 0.9996.
const TSystemParams kNarrowHump =
    paramsWith({{&TSystemParams::KD, 2.0002L / 15.5L}, {&TSystemParams::KP_t2, 1},
                {&TSystemParams::T11_p, 1.0L / 15.5L}, {&TSystemParams::T12_P, 1.0L / 15.5L}});
// I, T, PT1 and a DT1 with a negative time constant: arg G =
// −atan(0.1ω) − atan(0.1ω) + atan(ω) runs from 0° to −90° and never meets
// −180°, while the increments, 180° below it, cross −180°.
const TSystemParams kLeadingDt1 =
    paramsWith({{&TSystemParams::Ki, 1}, {&TSystemParams::Kp_t1, 1}, {&TSystemParams::T1_p, 0.1L},
                {&TSystemParams::T, 0.1L}, {&TSystemParams::KD_t1, 1}, {&TSystemParams::T1_d, -1}});

// The lead-lag phase −90° − 2·atan(aω) + 2·atan(bω) has its minimum at
// 1/√(ab) = 15.5 rad/s, between the sweep points 15 and 16, where it lies
// 10^−3 rad above −180°; the minimum itself lies 2·10^−6 rad below it.
const fg::ext kDipQ = std::tan(3.0L * 3.14159265358979323846264338327950288L / 8.0L + 1e-6L);
// With a = q/15.5 and b = 1/(15.5·q) the product ab is 1/15.5² for every q, which fixes the
// minimum at 15.5 rad/s. The phase there is 90° − 4·atan(q): exactly −180° for q = tan(3π/8), and
// just below it for the slightly larger q used. Changing one time constant alone moves the minimum
// and loses the dip.
const TSystemParams kNarrowDip =
    paramsWith({{&TSystemParams::Ki, 2}, {&TSystemParams::KP_t2, 1},
                {&TSystemParams::T11_p, kDipQ / 15.5L}, {&TSystemParams::T12_P, kDipQ / 15.5L},
                {&TSystemParams::Kp_t1, 1}, {&TSystemParams::T1_p, -1.0L / (15.5L * kDipQ)},
                {&TSystemParams::T, -1.0L / (15.5L * kDipQ)}});

// An integrator alone crosses at ω = Ki and a differentiator at 1/KD. Ki = 0.01 and KD = 1e−7
// therefore put the crossing at 0.01 and 10^7 rad/s, outside the sweep, so no margin is expected;
// 0.03 and 2e−6 put it at 0.03 and 5·10^5, inside. Curves that lie on 1 or on −180° throughout
// count as having no crossing.
const MarginCase kCases[] = {
    {"integrator_and_lag_crosses_once_and_never_reaches_minus_180", {K::I, K::PT1}, kIntegratorLag,
     integratorLagCrossover,
     [](const TSystemParams& p) {
         // 180° − 90° for the integrator, less the lag's angle: atan(0.196) is 11.1°, which leaves
         // 78.9°.
         return 90.0L - std::atan(integratorLagCrossover(p) * stored(p.T1_p)) * kDegrees;
     },
     kNone, kNone},
    {"integrator_and_two_lags_reach_minus_180_at_reciprocal_geometric_mean", {K::I, K::PT2},
     kIntegratorTwoLags, kAny, kAny, twoLagsPhaseCrossover,
     [](const TSystemParams& p) {
         // At ω² = 200 the roots are √3 and √1.5, so |G| = 2 / (14.14 · 2.121) = 1/15 and the
         // margin is 20·log10(15), about 23.5 dB.
         const fg::ext w = twoLagsPhaseCrossover(p);
         const fg::ext g = stored(p.Ki) * stored(p.KP_t2) /
                               (w * std::sqrt(1.0L + w * w * stored(p.T11_p) * stored(p.T11_p)) *
                                std::sqrt(1.0L + w * w * stored(p.T12_P) * stored(p.T12_P)));
         return -20.0L * std::log10(g);
     }},
    {"p_above_one_never_reaches_one", {K::P}, paramsWith({{&TSystemParams::KP, 2}}), kNone, kNone, kNone, kNone},
    {"p_below_one_never_reaches_one", {K::P}, paramsWith({{&TSystemParams::KP, 0.5L}}), kNone, kNone, kNone, kNone},
    {"p_of_one_stays_on_the_unit_circle", {K::P}, paramsWith({{&TSystemParams::KP, 1}}), kNone, kNone, kNone, kNone},
    {"negative_p_stays_on_minus_180", {K::P}, paramsWith({{&TSystemParams::KP, -0.5L}}), kNone, kNone, kNone, kNone},
    {"nothing_ticked_is_one_everywhere", {}, kIntegratorLag, kNone, kNone, kNone, kNone},
    {"zero_gain_is_zero_everywhere", {K::P, K::I}, paramsWith({{&TSystemParams::Ki, 2}}), kNone, kNone, kNone, kNone},
    {"integrator_crossing_below_the_sweep", {K::I}, paramsWith({{&TSystemParams::Ki, 0.01L}}),
     kNone, kNone, kNone, kNone},
    {"integrator_crossing_just_inside_the_sweep", {K::I}, paramsWith({{&TSystemParams::Ki, 0.03L}}),
     [](const TSystemParams& p) { return stored(p.Ki); }, [](const TSystemParams&) { return 90.0L; },
     kNone, kNone},
    {"differentiator_crossing_beyond_the_sweep", {K::D}, paramsWith({{&TSystemParams::KD, 1e-7L}}),
     kNone, kNone, kNone, kNone},
    {"differentiator_crossing_near_its_end", {K::D}, paramsWith({{&TSystemParams::KD, 2e-6L}}),
     [](const TSystemParams& p) { return 1.0L / stored(p.KD); },
     [](const TSystemParams&) { return 270.0L; }, kNone, kNone},
    {"negative_gain_turns_the_phase_of_a_lag", {K::P, K::PT1},
     paramsWith({{&TSystemParams::KP, -2}, {&TSystemParams::Kp_t1, 1}, {&TSystemParams::T1_p, 0.1L}}),
     [](const TSystemParams& p) { return std::sqrt(3.0L) / stored(p.T1_p); },
     [](const TSystemParams&) { return -60.0L; }, kNone, kNone},
    {"negative_integrator_lags_by_270", {K::I}, paramsWith({{&TSystemParams::Ki, -2}}),
     [](const TSystemParams& p) { return -stored(p.Ki); }, [](const TSystemParams&) { return -90.0L; },
     kNone, kNone},
    // 90° − 2·atan(ωT): the upper crossing has less phase to lose
    {"two_gain_crossovers_the_smaller_phase_margin", {K::D, K::PT2}, kPeak,
     [](const TSystemParams& p) { return peakCrossover(p, 1.0L); },
     [](const TSystemParams& p) {
         // 270° is 180° plus the differentiator's lead of 90°. At the upper crossing ωT is near
         // 100 and the two lags take 178.9°, leaving 91.1°; at the lower one about 268.9° would
         // remain.
         return 270.0L - 2.0L * std::atan(peakCrossover(p, 1.0L) * stored(p.T11_p)) * kDegrees;
     },
     kNone, kNone},
    {"narrow_hump_between_two_sweep_points_crosses_twice", {K::D, K::PT2}, kNarrowHump,
     [](const TSystemParams& p) { return humpCrossover(p, 1.0L); },
     [](const TSystemParams& p) {
         // The two margins lie close together here, about 179.2° at the upper crossing and 180.8°
         // at the lower one, so the choice between them hangs on finding both.
         return 270.0L - 2.0L * std::atan(humpCrossover(p, 1.0L) * stored(p.T11_p)) * kDegrees;
     },
     kNone, kNone},
    {"dt1_with_negative_time_constant_takes_the_true_phase", {K::I, K::T, K::PT1, K::DT1},
     kLeadingDt1, kNone, kNone, kNone, kNone},
    {"dt1_with_negative_time_constant_crosses_with_its_true_phase", {K::DT1},
     paramsWith({{&TSystemParams::KD_t1, 0.5L}, {&TSystemParams::T1_d, -0.1L}}),
     [](const TSystemParams& p) {  // 0.5ω / √(1 + 0.01ω²) = 1
         // Real only for |k| > |t|, since |G| rises toward k/|t| and must get past 1. With 0.5 and
         // −0.1 the crossing is at 1/√0.24 = 2.04 rad/s.
         const fg::ext k = stored(p.KD_t1), t = stored(p.T1_d);
         return 1.0L / std::sqrt(k * k - t * t);
     },
     [](const TSystemParams& p) {  // arg G = 90° + atan(0.1ω)
         // t is negative, so −t/√(k² − t²) is ω·|t| = 0.204 at the crossing, and its arctangent
         // adds 11.5° to the 270°.
         const fg::ext k = stored(p.KD_t1), t = stored(p.T1_d);
         return 270.0L + std::atan(-t / std::sqrt(k * k - t * t)) * kDegrees;
     },
     kNone, kNone},
    {"dt1_without_lag_is_a_differentiator", {K::DT1}, paramsWith({{&TSystemParams::KD_t1, 0.05L}}),
     [](const TSystemParams& p) { return 1.0L / stored(p.KD_t1); },
     [](const TSystemParams&) { return 270.0L; }, kNone, kNone},
    // φ(ω_c) = −90° − 4·atan(10·ω_c) ≈ −441°: a margin of about −261°,
    // which folded into (−180°, 180°] would read as +99°
    {"integrator_and_four_slow_lags_more_than_a_turn_behind", {K::I, K::T, K::PT1, K::PT2},
     paramsWith({{&TSystemParams::Ki, 1e6L}, {&TSystemParams::Kp_t1, 1}, {&TSystemParams::KP_t2, 1},
                 {&TSystemParams::T, 10}, {&TSystemParams::T1_p, 10}, {&TSystemParams::T11_p, 10},
                 {&TSystemParams::T12_P, 10}}),
     kAny, kAny, kAny, kAny},
    {"gains_beyond_what_the_diagrams_store_stay_above_one", {K::P, K::D},
     paramsWith({{&TSystemParams::KP, 1e38L}, {&TSystemParams::KD, 1e38L}}), kNone, kNone, kNone, kNone},
    {"negative_gains_of_two_lags_and_an_integrator", {K::P, K::I, K::PT2},
     paramsWith({{&TSystemParams::KP, -1}, {&TSystemParams::Ki, 2}, {&TSystemParams::KP_t2, 1},
                 {&TSystemParams::T11_p, 0.1L}, {&TSystemParams::T12_P, 0.05L}}),
     kAny, kAny, kNone, kNone},
    {"narrow_phase_dip_between_two_sweep_points_crosses_twice", {K::I, K::PT2, K::PT1, K::T},
     kNarrowDip, kAny, kAny, [](const TSystemParams& p) { return leadLagPhaseCrossover(p, -1.0L); },
     [](const TSystemParams& p) {
         const fg::ext w = leadLagPhaseCrossover(p, -1.0L);
         // b keeps its negative sign, as only its square enters. The factors have no root because
         // the lags come in equal pairs and √x·√x = x.
         const fg::ext a = stored(p.T11_p), b = stored(p.T);
         return -20.0L * std::log10(stored(p.Ki) / (w * (1.0L + a * a * w * w) * (1.0L + b * b * w * w)));
     }},
    {"two_phase_crossovers_the_smaller_gain_margin", {K::I, K::PT2, K::PT1, K::T}, kLeadLag, kAny, kAny,
     [](const TSystemParams& p) { return leadLagPhaseCrossover(p, -1.0L); },
     [](const TSystemParams& p) {
         // The lower root, because |G| is larger there and so less gain is missing to reach 1. At
         // 10.2 rad/s |G| is about 0.096, a margin of 20.4 dB.
         const fg::ext w = leadLagPhaseCrossover(p, -1.0L);
         const fg::ext a = stored(p.T11_p), b = stored(p.T);
         return -20.0L * std::log10(stored(p.Ki) / (w * (1.0L + a * a * w * w) * (1.0L + b * b * w * w)));
     }},
};

class Margins : public ::testing::TestWithParam<MarginCase> {};

// Compares by quotient, since the crossover frequencies range from 0.03 to 5·10^5 rad/s and no
// absolute tolerance would fit them all. expected must not be zero.
void expectRelative(fg::ext got, fg::ext expected, const char* what) {
    EXPECT_NEAR(double(got / expected), 1.0, 1e-9) << what << ": " << double(got) << " against "
                                                   << double(expected);
}

TEST_P(Margins, MatchTheClosedFormAndTheDefiningEquation) {
    const MarginCase& c = GetParam();
    const StabilityMargins margins = ComputeMargins(c.Ticked, c.Params);

    // An assertion and not an expectation: an unexpected or a lacking crossing ends the case
    // before any closed form, possibly a null pointer, is called.
    ASSERT_EQ(margins.Gain.has_value(), c.GainCrossover != kNone);
    if (margins.Gain) {
        const Crossover& gain = *margins.Gain;
        // The defining equation is checked for every crossing found, against formulas that do not
        // use the program's response. For the kAny cases it is the only check of the frequency.
        const Reference at = reference(c.Ticked, c.Params, gain.Frequency);
        EXPECT_NEAR(double(at.Magnitude), 1.0, 1e-12) << "|G| at the gain crossover";
        // 180° + φ(ω_c) on the phase's own branch, not folded
        EXPECT_NEAR(double(gain.Margin), double(180.0L + at.Angle), 1e-9);
        if (c.GainCrossover != kAny)
            expectRelative(gain.Frequency, c.GainCrossover(c.Params), "gain crossover");
        if (c.PhaseMargin != kAny) {
            EXPECT_NEAR(double(gain.Margin), double(c.PhaseMargin(c.Params)), 1e-9) << "phase margin";
        }
    }

    ASSERT_EQ(margins.Phase.has_value(), c.PhaseCrossover != kNone);
    if (margins.Phase) {
        const Crossover& phase = *margins.Phase;
        const Reference at = reference(c.Ticked, c.Params, phase.Frequency);
        // Whole turns are taken out here because any odd multiple of 180° is a phase crossover.
        // The phase margin above is compared unfolded, since there the branch is part of the
        // result.
        EXPECT_NEAR(double(offMinus180(at.Angle)), 0.0, 1e-9) << "arg G at the phase crossover";
        EXPECT_NEAR(double(phase.Margin), double(-20.0L * std::log10(at.Magnitude)), 1e-9);
        if (c.PhaseCrossover != kAny)
            expectRelative(phase.Frequency, c.PhaseCrossover(c.Params), "phase crossover");
        if (c.GainMargin != kAny) {
            EXPECT_NEAR(double(phase.Margin), double(c.GainMargin(c.Params)), 1e-9) << "gain margin";
        }
    }
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Chains, Margins, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The other crossing of the two-crossing chains lies where the closed form
// puts it and has the larger margin.
TEST(Margins, TheCrossingsPassedOverHaveLargerMargins) {
    // The result holds a single gain crossover, so the one not chosen is rebuilt from the lower
    // root, 1.0001 rad/s, where the margin is about 268.9° against 91.1° at the chosen one.
    const StabilityMargins peak = ComputeMargins({K::D, K::PT2}, kPeak);
    const fg::ext lower = peakCrossover(kPeak, -1.0L);
    const fg::ext lowerMargin =
        270.0L - 2.0L * std::atan(lower * stored(kPeak.T11_p)) * kDegrees;
    ASSERT_TRUE(peak.Gain);
    EXPECT_LT(peak.Gain->Margin, lowerMargin);
    EXPECT_GT(lower, 0.02L);  // the lower crossing lies inside the sweep as well

    const StabilityMargins leadLag = ComputeMargins({K::I, K::PT2, K::PT1, K::T}, kLeadLag);
    // The upper root near 980 rad/s, where |G| has dropped to about 10^−7 and the margin is some
    // 139 dB against 20.4 dB at the reported crossing.
    const fg::ext w = leadLagPhaseCrossover(kLeadLag, 1.0L);
    const Reference at = reference({K::I, K::PT2, K::PT1, K::T}, kLeadLag, w);
    ASSERT_TRUE(leadLag.Phase);
    // Shows first that this frequency is a true crossing; without that, the comparison of the
    // margins would say nothing about the choice made.
    EXPECT_NEAR(double(offMinus180(at.Angle)), 0.0, 1e-9);
    EXPECT_LT(leadLag.Phase->Margin, -20.0L * std::log10(at.Magnitude));
}

TEST(Margins, NeverRaiseAndLeaveNoFaultFlag) {
    // DT1 without a lag divides by zero in the increments, and these gains
    // overflow the diagrams' stores; the response itself has neither fault
    x87::resetToStartState();
    // The values sit at both ends of Real48's range, 1.7e38 near its largest and 3e−39 near its
    // smallest positive number, so products and quotients of them leave it in both directions.
    for (const auto& [ticked, params] :
         {std::pair{TSystemSet{K::DT1}, paramsWith({{&TSystemParams::KD_t1, 0.05L}})},
          std::pair{TSystemSet{K::P, K::D, K::PT1, K::DT1, K::PT2},
                    paramsWith({{&TSystemParams::KP, -1.7e38L}, {&TSystemParams::KD, 1.7e38L},
                                {&TSystemParams::Kp_t1, 1.7e38L}, {&TSystemParams::KD_t1, -1.7e38L},
                                {&TSystemParams::KP_t2, 1.7e38L}, {&TSystemParams::T11_p, 1.7e38L},
                                {&TSystemParams::T1_d, -3e-39L}})},
          std::pair{TSystemSet{K::I, K::D, K::PT1},
                    paramsWith({{&TSystemParams::Ki, 3e-39L}, {&TSystemParams::KD, 3e-39L},
                                {&TSystemParams::Kp_t1, -3e-39L}, {&TSystemParams::T1_p, -1.7e38L}})}}) {
        EXPECT_NO_THROW(ComputeMargins(ticked, params));
        // The flags are sticky and are reset only once before the loop, so one left by an early
        // chain also shows up in the checks of the later ones.
        EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
    }
}

}  // namespace
}  // namespace fg
