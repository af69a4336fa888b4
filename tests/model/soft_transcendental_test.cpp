/*
 * Holds the software transcendental functions to the x87 unit of the machine the tests run on.
 * Drawn arguments are compared by distance in the last place, fixed rows by exact bits and flags,
 * and arguments with results next to a representable value under the four rounding modes. The last
 * test compares the condition code that sine and cosine leave behind, which the other comparisons
 * do not look at. Where a test calls the software functions directly, it first resets their shared
 * state, because control word, flags and condition codes outlive a call.
 */
#include "soft_transcendental.h"

#include <string>

#include <gtest/gtest.h>

#include "soft_extended_oracle.h"

namespace fg::soft::oracle {
namespace {

// --- Drawn arguments against the unit ----------------------------------------
//
// The software results are correctly rounded; the unit's lie within one
// unit in the last place of the true value and differ from them in a few
// per cent of arguments. Flags agree everywhere; fscale is exact.

class TranscendentalAgainstTheUnit : public testing::TestWithParam<Function> {};

TEST_P(TranscendentalAgainstTheUnit, WithinOneUlpWithTheSameFlags) {
    const Distance d = measureAgainstHardware(GetParam(), 20000, 20261216);
    std::string first;
    for (const std::string& e : d.examples)
        first += "\n  " + e;
    EXPECT_LE(d.maxUlps, 1u) << first;
    EXPECT_EQ(d.flagsDiffering, 0u) << first;
    // Scaling multiplies by a power of two, which leaves no room for an approximation, so here the
    // one-ulp allowance shrinks to identical bits.
    if (GetParam() == Function::Scale) {
        EXPECT_EQ(d.differing, 0u) << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Functions, TranscendentalAgainstTheUnit, testing::ValuesIn(kAllFunctions),
                         [](const auto& info) {
                             std::string name(nameOf(info.param));
                             return name.substr(0, name.find(' '));
                         });

// --- Special arguments, value and flags ------------------------------------------

constexpr SoftExtended x(std::uint16_t signExponent, std::uint64_t significand) {
    return {significand, signExponent};
}
constexpr Outcome value(SoftExtended v, std::uint16_t flags) {
    return {v.significand, v.signExponent, flags};
}

constexpr SoftExtended kOne       = x(0x3FFF, 0x8000000000000000);
constexpr SoftExtended kMinusOne  = x(0xBFFF, 0x8000000000000000);
constexpr SoftExtended kPlusZero  = x(0x0000, 0);
constexpr SoftExtended kMinusZero = x(0x8000, 0);
constexpr SoftExtended kPlusInf   = x(0x7FFF, 0x8000000000000000);
constexpr SoftExtended kMinusInf  = x(0xFFFF, 0x8000000000000000);
// The smallest positive value, 2^-16445. Its base-2 logarithm is therefore −16445, which the row
// yl2x_of_one_times_log2_of_a_denormal expects as C00D:807A000000000000: 0x807A is 32890, and half
// of that is 16445.
constexpr SoftExtended kDenormal  = x(0x0000, 0x0000000000000001);
// π rounded up to 64 bits, a quarter of its last bit above the 66-bit π that the unit reduces by.
// The last bit is worth 2^-62, so the sine of this value comes out as −2^-64, the BFBF exponent in
// the table. Halving both gives −2^-65 for the cosine of kHalfPi.
constexpr SoftExtended kPi        = x(0x4000, 0xC90FDAA22168C235);  // fldpi
constexpr SoftExtended kHalfPi    = x(0x3FFF, 0xC90FDAA22168C235);

constexpr std::uint16_t IE = kInvalidFlag, DE = kDenormalFlag, ZE = kZeroDivideFlag,
                        OE = kOverflowFlag, UE = kUnderflowFlag, PE = kPrecisionFlag;

struct SpecialCase {
    const char* name;
    Function f;
    SoftExtended first;
    // Left empty in the rows of one-operand functions.
    SoftExtended second;
    Outcome expected;
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class TranscendentalSpecialCases : public testing::TestWithParam<SpecialCase> {};

// The row is checked against the unit as well as the software. If the unit's line fails, the
// expected value itself is in doubt; if the software's alone fails, the software departs from the
// unit.
TEST_P(TranscendentalSpecialCases, SoftwareAndUnitAgreeWithTheRow) {
    const SpecialCase& c = GetParam();
    const Case operands{c.first, c.second, kStartControlWord};
    EXPECT_EQ(onHardware(c.f, operands), c.expected) << "the unit";
    EXPECT_EQ(inSoftware(c.f, operands), c.expected) << "the software";
}

// Some rows worked out: 3·log2(1024) = 30 is 4003:F000000000000000, and PE is expected although it
// is exact. 2^x − 1 is about x·ln 2 for a denormal, so 0x100 = 256 units give 177.4, rounded to
// 0xB1. Scaling 3 by 2.9 uses the power 2 and gives 12. Scaling −1.5 by −16447.5 uses −16447, and
// the result lies below half the smallest denormal, hence −0. Scaling 1 by 16384 passes the
// largest exponent, 16383, and overflows.
const SpecialCase kSpecialCases[] = {
    // atan2(y, x)
    {"atan2_of_zero_over_plus_zero_is_zero", Function::Atan2, kMinusZero, kPlusZero,
     value(kMinusZero, 0)},
    {"atan2_of_zero_over_minus_zero_is_pi", Function::Atan2, kPlusZero, kMinusZero, value(kPi, PE)},
    {"atan2_of_one_over_zero_is_half_pi", Function::Atan2, kOne, kPlusZero, value(kHalfPi, PE)},
    {"atan2_of_infinities_is_three_quarters_pi", Function::Atan2, kPlusInf, kMinusInf,
     value(x(0x4000, 0x96CBE3F9990E91A8), PE)},
    {"atan2_of_minus_one_over_minus_one", Function::Atan2, kMinusOne, kMinusOne,
     value(x(0xC000, 0x96CBE3F9990E91A8), PE)},
    {"arctan_of_denormal_underflows", Function::Arctan, kDenormal, {}, value(kDenormal, DE | UE | PE)},
    {"arctan_of_minus_infinity", Function::Arctan, kMinusInf, {}, value(x(0xBFFF, 0xC90FDAA22168C235), PE)},

    // y·log2(x), ln
    {"yl2x_of_one_is_zero", Function::Yl2x, x(0x4001, 0xA000000000000000), kOne, value(kPlusZero, 0)},
    {"yl2x_of_a_power_of_two_is_exact_yet_flagged_inexact", Function::Yl2x,
     x(0x4000, 0xC000000000000000), x(0x4009, 0x8000000000000000),
     value(x(0x4003, 0xF000000000000000), PE)},
    {"yl2x_of_zero_times_a_logarithm", Function::Yl2x, kMinusZero, x(0x3FFD, 0x8000000000000000),
     value(kPlusZero, 0)},
    {"yl2x_of_zero_divides_by_zero", Function::Yl2x, kOne, kPlusZero, value(kMinusInf, ZE)},
    {"yl2x_of_negative_is_invalid", Function::Yl2x, kOne, kMinusOne, value(kDefaultNaN, IE)},
    {"yl2x_of_infinity_times_zero_is_invalid", Function::Yl2x, kPlusZero, kPlusInf,
     value(kDefaultNaN, IE)},
    {"yl2x_of_one_times_infinity_is_invalid", Function::Yl2x, kPlusInf, kOne, value(kDefaultNaN, IE)},
    // a denormal operand: DE only where the result is neither invalid nor a
    // division by zero; a tiny result underflows, exact as it is
    {"yl2x_of_denormal_over_negative_is_invalid_alone", Function::Yl2x, kDenormal, kMinusOne,
     value(kDefaultNaN, IE)},
    {"yl2x_of_zero_over_negative_denormal_is_invalid_alone", Function::Yl2x, kPlusZero, negate(kDenormal),
     value(kDefaultNaN, IE)},
    {"yl2x_of_denormal_over_zero_divides_by_zero_alone", Function::Yl2x, kDenormal, kPlusZero,
     value(kMinusInf, ZE)},
    {"yl2x_of_denormal_times_log2_of_four_is_exact_yet_underflows", Function::Yl2x, kDenormal,
     x(0x4001, 0x8000000000000000), value(x(0x0000, 0x0000000000000002), DE | UE | PE)},
    {"yl2x_of_denormal_times_log2_of_infinity", Function::Yl2x, kDenormal, kPlusInf, value(kPlusInf, DE)},
    {"yl2x_of_one_times_log2_of_a_denormal", Function::Yl2x, kOne, kDenormal,
     value(x(0xC00D, 0x807A000000000000), DE | PE)},
    {"ln_of_two_is_the_rounded_constant_times_one", Function::Ln, x(0x4000, 0x8000000000000000), {},
     value(x(0x3FFE, 0xB17217F7D1CF79AC), PE)},
    {"ln_of_zero", Function::Ln, kMinusZero, {}, value(kMinusInf, ZE)},

    // 2^x − 1, scale, exp
    {"exp2m1_of_minus_zero", Function::Exp2m1, kMinusZero, {}, value(kMinusZero, 0)},
    {"exp2m1_of_one_is_exact_yet_flagged_inexact", Function::Exp2m1, kOne, {}, value(kOne, PE)},
    {"exp2m1_of_minus_one_is_exact_yet_flagged_inexact", Function::Exp2m1, kMinusOne, {},
     value(x(0xBFFE, 0x8000000000000000), PE)},
    {"exp2m1_of_denormal_underflows", Function::Exp2m1, x(0x0000, 0x0000000000000100), {},
     value(x(0x0000, 0x00000000000000B1), DE | UE | PE)},
    {"scale_truncates_its_power", Function::Scale, x(0x4000, 0xC000000000000000),
     x(0x4000, 0xB999999999999800), value(x(0x4002, 0xC000000000000000), 0)},
    {"scale_overflows", Function::Scale, kOne, x(0x400D, 0x8000000000000000), value(kPlusInf, OE | PE)},
    {"scale_underflows_to_zero", Function::Scale, x(0xBFFF, 0xC000000000000000),
     x(0xC00D, 0x807F000000000000), value(kMinusZero, UE | PE)},
    {"scale_of_zero_by_infinity_is_invalid", Function::Scale, kPlusZero, kPlusInf,
     value(kDefaultNaN, IE)},
    {"exp_of_zero_is_one", Function::Exp, kPlusZero, {}, value(kOne, 0)},
    {"exp_of_one", Function::Exp, kOne, {}, value(x(0x4000, 0xADF85458A2BB4A9B), PE)},

    // sine and cosine
    {"sin_of_minus_zero", Function::Sin, kMinusZero, {}, value(kMinusZero, 0)},
    {"sin_of_infinity_is_invalid", Function::Sin, kPlusInf, {}, value(kDefaultNaN, IE)},
    {"sin_of_pi_follows_the_units_66_bit_pi", Function::Sin, kPi, {},
     value(x(0xBFBF, 0x8000000000000000), PE)},
    {"sin_of_tiny_is_itself_inexact", Function::Sin, x(0x3F00, 0x8000000000000001), {},
     value(x(0x3F00, 0x8000000000000001), PE)},
    {"cos_of_zero_is_exactly_one", Function::Cos, kPlusZero, {}, value(kOne, 0)},
    {"cos_of_half_pi_follows_the_units_66_bit_pi", Function::Cos, kHalfPi, {},
     value(x(0xBFBE, 0x8000000000000000), PE)},
    {"sin_beyond_two_to_the_63_comes_back", Function::Sin, x(0x403E, 0x8000000000000000), {},
     value(x(0x403E, 0x8000000000000000), 0)},
};

INSTANTIATE_TEST_SUITE_P(Table, TranscendentalSpecialCases, testing::ValuesIn(kSpecialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Results a hair from a representable value, under every rounding ---------------
//
// sin r and atan r just below a tiny r, cos r just below 1: the directed
// roundings show on which side of it the value was taken. Both the
// functions and their accurate path alone (which once lost a series term
// 127 to 130 binades below the sum and nudged the sum the wrong way).

struct NearRepresentableCase {
    const char* name;
    Function f;
    SoftExtended first;
    // For arctan this is 1, as atan2(y, 1) is arctan y. Sine and cosine rows put zero here, and
    // the accurate path is called without it.
    SoftExtended second;
};
void PrintTo(const NearRepresentableCase& c, std::ostream* os) { *os << c.name; }

class TranscendentalNearRepresentable : public testing::TestWithParam<NearRepresentableCase> {};

TEST_P(TranscendentalNearRepresentable, SideAsTheUnitTakesIt) {
    const NearRepresentableCase& c = GetParam();
    for (const std::uint16_t rounding : {kRoundNearest, kRoundDown, kRoundUp, kRoundTowardZero}) {
        // The OR selects the intended mode as long as the rounding field of the start control word
        // is zero.
        const Case operands{c.first, c.second, std::uint16_t(kStartControlWord | rounding)};
        const Outcome unit = onHardware(c.f, operands);
        EXPECT_EQ(inSoftware(c.f, operands), unit) << "rounding " << rounding;
        // The accurate functions are called directly here, so the state has to be prepared by
        // hand. Without the reset, flags left by the call above would still stand in the status
        // word compared below.
        resetToStartState();
        setControlWord(operands.controlWord);
        // Whatever is neither Atan2 nor Sin ends up at the cosine, so a row for a further function
        // needs its own branch here.
        const SoftExtended accurate = c.f == Function::Atan2 ? detail::accurateAtan2(c.first, c.second)
                                      : c.f == Function::Sin ? detail::accurateSin(c.first)
                                                             : detail::accurateCos(c.first);
        EXPECT_EQ((Outcome{accurate.significand, accurate.signExponent, statusWord()}), unit)
            << "accurate path, rounding " << rounding;
    }
}

// The cosine row has x of about 1.37·2^-63, so cos x is about 1 − 0.94·2^-126. Rounded to nearest
// or up that is 1; rounded down or toward zero it is 1 − 2^-64, the next value below. The second
// row divides by 2^17, so its quotient of about 2^-63 is exact and the rounding direction is
// decided by the arctangent's tiny shortfall alone.
const NearRepresentableCase kNearRepresentableCases[] = {
    {"arctan_of_minus_1_7_times_2_to_the_minus_65", Function::Atan2, x(0xBFBE, 0xDAA46A884686F3CE), kOne},
    {"atan2_of_a_tiny_exact_ratio", Function::Atan2, x(0xBFD1, 0x803BF8E3358AEDDD), x(0x4010, 0x8000000000000000)},
    {"sin_of_1_1_times_2_to_the_minus_63", Function::Sin, x(0x3FC0, 0x8E22F868E117638C), kPlusZero},
    {"cos_of_1_4_times_2_to_the_minus_63", Function::Cos, x(0x3FC0, 0xAF8A1A364687217A), kPlusZero},
    {"sin_of_minus_2_to_the_minus_70", Function::Sin, x(0xBFB9, 0x8000000000000000), kPlusZero},
};

INSTANTIATE_TEST_SUITE_P(Table, TranscendentalNearRepresentable, testing::ValuesIn(kNearRepresentableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The condition code C2 of fsin and fcos ---------------------------------------
//
// Set where the argument lies outside the unit's range, the operand then
// returned unchanged; clear after every other argument, infinities and NaNs
// included. Read straight after the instruction (a store leaves it
// undefined), after an instruction that set it.

std::uint16_t unitConditionC2(SoftExtended a, bool cosine) {
    // fldt reads ten bytes, eight of significand and then two of sign and exponent, so the order
    // of these members must stay. large is 2^63, the smallest magnitude outside the range of fsin
    // and fcos.
    struct {
        std::uint64_t significand;
        std::uint16_t signExponent;
    } operand{a.significand, a.signExponent}, large{0x8000000000000000, 0x403E};
    std::uint16_t status = 0;
    // The instruction first runs on 2^63, which sets C2, and its operand is popped. A clear bit
    // after the second run was thus cleared by that run and not merely left alone. fnstsw stands
    // before the last fstp because the store would leave the bit undefined. The x87 stack holds
    // one value at a time and is empty again at the end.
    if (cosine)
        asm volatile("fldt %[l]\n\tfcos\n\tfstp %%st(0)\n\tfldt %[a]\n\tfcos\n\tfnstsw %[sw]\n\tfstp %%st(0)"
                     : [sw] "=m"(status) : [a] "m"(operand), [l] "m"(large) : "st");
    else
        asm volatile("fldt %[l]\n\tfsin\n\tfstp %%st(0)\n\tfldt %[a]\n\tfsin\n\tfnstsw %[sw]\n\tfstp %%st(0)"
                     : [sw] "=m"(status) : [a] "m"(operand), [l] "m"(large) : "st");
    // Removes the sticky exception flags raised above, such as the invalid flag of an infinity, so
    // that they do not reach later tests.
    asm volatile("fnclex");
    return status & kConditionC2;
}

TEST(TranscendentalConditionC2, AsTheUnitLeavesIt) {
    const SoftExtended arguments[] = {
        x(0x403E, 0x8000000000000000),  // 2^63
        x(0xC03F, 0x8000000000000000),  // −2^64
        x(0x7FFE, 0xFFFFFFFFFFFFFFFF),  // the largest
        x(0x403D, 0xFFFFFFFFFFFFFFFF),  // 2^63 − 1
        kOne, kPlusZero, kDenormal, kPlusInf, x(0x7FFF, 0xC000000000000000),
    };
    for (const SoftExtended a : arguments)
        for (const bool cosine : {false, true}) {
            // Mirrors the sequence run on the unit: the first call, on 2^63, sets C2, and the
            // second has to set it again or clear it. The reset keeps codes of the previous round
            // out.
            resetToStartState();
            (void)(cosine ? cos(x(0x403E, 0x8000000000000000)) : sin(x(0x403E, 0x8000000000000000)));
            (void)(cosine ? cos(a) : sin(a));
            // The software's codes are compared unmasked, so a further bit set in them would fail
            // the test as well.
            EXPECT_EQ(conditionCodes(), unitConditionC2(a, cosine))
                << (cosine ? "cos " : "sin ") << std::hex << a.signExponent << ' ' << a.significand;
        }
}

}  // namespace
}  // namespace fg::soft::oracle
