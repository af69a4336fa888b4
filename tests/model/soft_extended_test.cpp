/*
 * Checks the software extended arithmetic bit for bit and flag for flag, first on drawn operands
 * run both ways, then on a table of edge cases with the expected result written out. A table row's
 * operands go through `onHardware` and `inSoftware`, and both outcomes must equal the row, so the
 * table itself is held against the unit too. Small constexpr builders pack values, integers,
 * orderings and Real48 stores into the one `Outcome` layout that is compared. The last test covers
 * the control word and sticky flags, which persist from one operation to the next and so are reset
 * before and after use.
 */
#include "soft_extended.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "soft_extended_oracle.h"

namespace fg::soft::oracle {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `Outcome` and outside the unnamed one below. Without it a failed comparison would show raw
// bytes.
void PrintTo(const Outcome& o, std::ostream* os) {
    char buf[64];
    // Sign and exponent come first, then the significand, the order in which the rows write their
    // operands: one prints as 3FFF:8000000000000000 flags 00. The longest text is 32 characters,
    // with four flag digits, so 64 bytes leave room.
    std::snprintf(buf, sizeof buf, "%04X:%016" PRIX64 " flags %02X", o.high, o.low, o.flags);
    *os << buf;
}

namespace {

// --- Drawn operands against the unit ---------------------------------------

class AgainstTheUnit : public testing::TestWithParam<Operation> {};

TEST_P(AgainstTheUnit, DrawnOperandsGiveTheSameBitsAndFlags) {
    std::vector<std::string> differences;
    // The seed is fixed, so a failure comes back with the same operands on the next run. With 17
    // operations in `kAllOperations` this makes 1.7 million cases in all.
    const std::uint64_t differing = compareWithHardware(GetParam(), 100000, 20261216, differences);
    std::string first;
    for (const std::string& d : differences)
        first += "\n  " + d;
    // The count decides, not the list: `differences` holds at most the default five descriptions,
    // however many cases differ.
    EXPECT_EQ(differing, 0u) << first;
}

// An operation added to `kAllOperations` is tested here without further change. Its `nameOf` text
// becomes part of the test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, AgainstTheUnit, testing::ValuesIn(kAllOperations),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// --- Edge cases, value and flags ----------------------------------------------

constexpr SoftExtended x(std::uint16_t signExponent, std::uint64_t significand) {
    // The arguments are swapped on purpose: rows read sign and exponent first, while
    // `SoftExtended` is initialised with the significand first.
    return {significand, signExponent};
}
constexpr Outcome value(SoftExtended v, std::uint16_t flags) {
    return {v.significand, v.signExponent, flags};
}
constexpr Outcome integer(std::int64_t i, std::uint16_t flags) {
    // The conversion extends the sign to 64 bits, so INT32_MIN is expected as FFFFFFFF80000000 and
    // a 32-bit result has to be widened the same way to match.
    return {std::uint64_t(i), 0, flags};
}
constexpr Outcome ordering(Ordering o, std::uint16_t flags) { return {std::uint64_t(o), 0, flags}; }
// The double bits of a Real48 store and whether it succeeded.
constexpr Outcome real48(std::uint64_t doubleBits, bool stored, std::uint16_t flags) {
    // The success of the store travels in `high` as 1 or 0; the failing rows expect 0 there and
    // the bits of 0.25 in `low`. Real48 keeps 40 significant bits, so 24 are dropped: 800000 in
    // them is exactly half and rounds away from zero, 7FFFFF rounds down. The first raises no flag
    // although bits are lost, as it fits a double; the second does not fit and expects PE.
    return {doubleBits, std::uint16_t(stored), flags};
}
// The bits are carried unconverted in the significand field, as `Case` lays down for a double
// operand; the sign and exponent field stays zero.
constexpr SoftExtended doubleOperand(std::uint64_t bits) { return {bits, 0}; }

// The exponent is biased by 3FFF and the top bit of the significand is an explicit integer bit, so
// this is 1.0 × 2^0 and `kThree` is 1.5 × 2^1.
constexpr SoftExtended kOne       = x(0x3FFF, 0x8000000000000000);
constexpr SoftExtended kTwo       = x(0x4000, 0x8000000000000000);
constexpr SoftExtended kThree     = x(0x4000, 0xC000000000000000);
constexpr SoftExtended kPlusZero  = x(0x0000, 0);
constexpr SoftExtended kMinusZero = x(0x8000, 0);
constexpr SoftExtended kPlusInf   = x(0x7FFF, 0x8000000000000000);
constexpr SoftExtended kMinusInf  = x(0xFFFF, 0x8000000000000000);
// Bit 62 set makes a NaN quiet. The low digits differ between the NaNs so that a result shows
// which operand came through: of 1234 and 5678 the larger significand is expected.
constexpr SoftExtended kQuiet     = x(0x7FFF, 0xC000000000001234);
constexpr SoftExtended kQuietBig  = x(0x7FFF, 0xC000000000005678);
// Bit 62 is clear and the fraction is not zero, which makes it signalling. Made quiet it gains bit
// 62 and keeps the rest, C000000000009999; stored as a double it loses the low 11 bits, and 9999
// becomes 13.
constexpr SoftExtended kSignal    = x(0x7FFF, 0x8000000000009999);
// Doubling this needs exponent 7FFF, which is kept for infinities and NaNs. Rounding to nearest
// therefore gives infinity, and rounding toward zero gives this value back, both with OE and PE.
constexpr SoftExtended kLargest   = x(0x7FFE, 0xFFFFFFFFFFFFFFFF);
// Half of it is an exact denormal, 4000000000000000, and raises nothing, because underflow is
// flagged here when a result is both tiny and inexact. A third of it is rounded to
// 2AAAAAAAAAAAAAAB and sets UE and PE.
constexpr SoftExtended kTiniest   = x(0x0001, 0x8000000000000000);  // smallest normal
constexpr SoftExtended kDenormal  = x(0x0000, 0x0000000000000001);
// Exponent 0 has the same scale as exponent 1, so with the integer bit set this equals `kTiniest`.
// Adding zero gives that normal encoding, with DE for the operand.
constexpr SoftExtended kPseudoDenormal = x(0x0000, 0x8000000000000000);
// A nonzero exponent with the integer bit clear is an encoding the unit refuses: this one and
// `kPseudoInf` yield the default NaN with IE, not a number or an infinity.
constexpr SoftExtended kUnnormal  = x(0x3FFF, 0x4000000000000000);
constexpr SoftExtended kPseudoInf = x(0x7FFF, 0x0000000000000000);
constexpr SoftExtended kDefault   = kDefaultNaN;

// Bits 10 and 11 choose the rounding (0 nearest, 1 down, 2 up, 3 toward zero), bits 8 and 9 the
// precision (0 for 24 bits, 2 for 53, 3 for 64). The low 7F masks the six exceptions, so they
// leave flags and a default result instead of trapping.
constexpr std::uint16_t kNearest = 0x037F;
constexpr std::uint16_t kDown    = 0x077F;
constexpr std::uint16_t kUp      = 0x0B7F;
constexpr std::uint16_t kZero    = 0x0F7F;
// At 24 bits the last place of 1.0 is 2^-23, so adding 2^-24 to 8000010000000000 is a tie and goes
// to the even 8000020000000000.
constexpr std::uint16_t k24Bits  = 0x007F;
// The largest value at 53 bits has its low 11 significand bits clear, hence FFFFFFFFFFFFF800 in
// the row that overflows toward zero.
constexpr std::uint16_t k53TowardZero = 0x0E7F;

// A row lists the complete set of flags. `Outcome` compares the whole word, so a flag too many
// fails just as a missing one does.
constexpr std::uint16_t IE = kInvalidFlag, DE = kDenormalFlag, ZE = kZeroDivideFlag,
                        OE = kOverflowFlag, UE = kUnderflowFlag, PE = kPrecisionFlag;

// Rows are filled by position, the operands as a, b and control word. Operations with one operand
// leave b as {}.
struct EdgeCase {
    const char* name;
    Operation op;
    Case operands;
    Outcome expected;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class EdgeCases : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCases, SoftwareAndUnitAgreeWithTheRow) {
    const EdgeCase& c = GetParam();
    // Both checks are EXPECT, so the second runs even if the first fails. If both fail with the
    // same result, suspect the row; if the software alone fails, the arithmetic differs from the
    // unit.
    EXPECT_EQ(onHardware(c.op, c.operands), c.expected) << "the unit";
    EXPECT_EQ(inSoftware(c.op, c.operands), c.expected) << "the software";
}

// Tininess is judged after rounding to the precision in force, as if the exponent had no limit.
// Smallest normal times (1 − 2^-64) needs no rounding at 64 bits and stays below the limit, so it
// sets UE although the denormal tie then lands on the smallest normal. The 24-bit quotient, about
// 1 − 2^-34 of it, rounds up to the limit first and sets PE alone.
const EdgeCase kEdgeCases[] = {
    // signed zeros
    {"zeros_of_both_signs_sum_to_plus_zero", Operation::Add, {kPlusZero, kMinusZero, kNearest},
     value(kPlusZero, 0)},
    {"zeros_of_both_signs_sum_to_minus_zero_rounding_down", Operation::Add,
     {kPlusZero, kMinusZero, kDown}, value(kMinusZero, 0)},
    {"exact_cancellation_is_minus_zero_rounding_down", Operation::Sub, {kThree, kThree, kDown},
     value(kMinusZero, 0)},
    {"minus_zero_times_three_is_minus_zero", Operation::Mul, {kMinusZero, kThree, kNearest},
     value(kMinusZero, 0)},
    {"root_of_minus_zero_is_minus_zero", Operation::Sqrt, {kMinusZero, {}, kNearest},
     value(kMinusZero, 0)},
    {"minus_half_rounds_to_minus_zero", Operation::RoundToIntegral,
     {x(0xBFFE, 0x8000000000000000), {}, kNearest}, value(kMinusZero, PE)},

    // invalid operations give the negative default NaN
    {"infinity_minus_infinity", Operation::Add, {kPlusInf, kMinusInf, kNearest},
     value(kDefault, IE)},
    {"zero_times_infinity", Operation::Mul, {kMinusZero, kPlusInf, kNearest}, value(kDefault, IE)},
    {"zero_over_zero", Operation::Div, {kPlusZero, kMinusZero, kNearest}, value(kDefault, IE)},
    {"infinity_over_infinity", Operation::Div, {kPlusInf, kMinusInf, kNearest},
     value(kDefault, IE)},
    {"root_of_minus_one", Operation::Sqrt, {x(0xBFFF, 0x8000000000000000), {}, kNearest},
     value(kDefault, IE)},
    {"unnormal_operand", Operation::Add, {kUnnormal, kOne, kNearest}, value(kDefault, IE)},
    {"pseudo_infinity_operand", Operation::Mul, {kOne, kPseudoInf, kNearest},
     value(kDefault, IE)},

    // division by zero
    {"one_over_minus_zero", Operation::Div, {kOne, kMinusZero, kNearest},
     value(kMinusInf, ZE)},
    {"infinity_over_zero_raises_nothing", Operation::Div, {kPlusInf, kPlusZero, kNearest},
     value(kPlusInf, 0)},

    // NaNs
    {"quiet_nan_passes_without_flag", Operation::Add, {kOne, kQuiet, kNearest}, value(kQuiet, 0)},
    {"signalling_nan_made_quiet_with_invalid", Operation::Mul, {kSignal, kOne, kNearest},
     value(x(0x7FFF, 0xC000000000009999), IE)},
    {"larger_significand_of_two_quiet_nans", Operation::Sub, {kQuiet, kQuietBig, kNearest},
     value(kQuietBig, 0)},
    {"quiet_nan_wins_over_signalling_one", Operation::Div, {kSignal, kQuiet, kNearest},
     value(kQuiet, IE)},
    {"equal_nans_give_the_positive_one", Operation::Add,
     {x(0xFFFF, 0xC000000000001234), kQuiet, kNearest}, value(kQuiet, 0)},
    {"quiet_nan_hides_a_denormal_operand", Operation::Add, {kDenormal, kQuiet, kNearest},
     value(kQuiet, 0)},
    {"root_of_signalling_nan", Operation::Sqrt, {kSignal, {}, kNearest},
     value(x(0x7FFF, 0xC000000000009999), IE)},

    // overflow, by rounding direction and precision
    {"overflow_to_infinity", Operation::Mul, {kLargest, kTwo, kNearest}, value(kPlusInf, OE | PE)},
    {"overflow_toward_zero_keeps_the_largest", Operation::Mul, {kLargest, kTwo, kZero},
     value(kLargest, OE | PE)},
    {"negative_overflow_rounding_up_keeps_the_largest", Operation::Mul,
     {kLargest, x(0xC000, 0x8000000000000000), kUp}, value(x(0xFFFE, 0xFFFFFFFFFFFFFFFF), OE | PE)},
    {"overflow_at_53_bits_keeps_its_largest", Operation::Add, {kLargest, kLargest, k53TowardZero},
     value(x(0x7FFE, 0xFFFFFFFFFFFFF800), OE | PE)},
    {"rounding_up_to_infinity", Operation::Add, {kLargest, x(0x3FFF, 0x8000000000000000), kUp},
     value(kPlusInf, OE | PE)},

    // underflow: tiny and inexact; tiny after rounding at the precision
    {"third_of_smallest_normal_underflows", Operation::Div, {kTiniest, kThree, kNearest},
     value(x(0x0000, 0x2AAAAAAAAAAAAAAB), UE | PE)},
    {"exact_denormal_result_raises_no_underflow", Operation::Mul,
     {kTiniest, x(0x3FFE, 0x8000000000000000), kNearest}, value(x(0x0000, 0x4000000000000000), 0)},
    {"denormal_tie_onto_smallest_normal_underflows", Operation::Mul,
     {kTiniest, x(0x3FFE, 0xFFFFFFFFFFFFFFFF), kNearest}, value(kTiniest, UE | PE)},
    {"rounding_onto_smallest_normal_at_24_bits_is_not_tiny", Operation::Div,
     {x(0x3F80, 0xFFFFFFFFC0000000), x(0xFF7E, 0xFFFFFFFFFFC00000), k24Bits},
     value(x(0x8001, 0x8000000000000000), PE)},
    {"tiniest_denormal_halved_rounds_to_zero", Operation::Mul,
     {kDenormal, x(0x3FFE, 0x8000000000000000), kNearest}, value(kPlusZero, DE | UE | PE)},

    // denormal operands
    {"denormal_operand_flagged", Operation::Add, {kDenormal, kOne, kNearest},
     value(x(0x3FFF, 0x8000000000000000), DE | PE)},
    {"pseudo_denormal_read_with_exponent_one", Operation::Add, {kPseudoDenormal, kPlusZero, kNearest},
     value(kTiniest, DE)},
    {"denormal_over_zero_divides_by_zero_only", Operation::Div, {kDenormal, kPlusZero, kNearest},
     value(kPlusInf, ZE)},

    // ties to even at each precision
    {"tie_at_64_bits_stays_even", Operation::Add, {kOne, x(0x3FBF, 0x8000000000000000), kNearest},
     value(kOne, PE)},
    {"tie_at_64_bits_rounds_up_to_even", Operation::Add,
     {x(0x3FFF, 0x8000000000000001), x(0x3FBF, 0x8000000000000000), kNearest},
     value(x(0x3FFF, 0x8000000000000002), PE)},
    {"tie_at_24_bits_rounds_up_to_even", Operation::Add,
     {x(0x3FFF, 0x8000010000000000), x(0x3FE7, 0x8000000000000000), k24Bits},
     value(x(0x3FFF, 0x8000020000000000), PE)},
    {"integral_tie_goes_to_even", Operation::RoundToIntegral,
     {x(0x4000, 0xA000000000000000), {}, kNearest}, value(kTwo, PE)},

    // comparisons
    {"minus_zero_equals_plus_zero", Operation::CompareSignalling, {kMinusZero, kPlusZero, kNearest},
     ordering(Ordering::Equal, 0)},
    {"quiet_compare_of_quiet_nan_is_silent", Operation::CompareQuiet, {kQuiet, kOne, kNearest},
     ordering(Ordering::Unordered, 0)},
    {"signalling_compare_of_quiet_nan_is_invalid", Operation::CompareSignalling,
     {kOne, kQuiet, kNearest}, ordering(Ordering::Unordered, IE)},
    {"quiet_compare_of_signalling_nan_is_invalid", Operation::CompareQuiet,
     {kSignal, kOne, kNearest}, ordering(Ordering::Unordered, IE)},
    {"denormal_compared_flags_denormal", Operation::CompareQuiet, {kDenormal, kPlusZero, kNearest},
     ordering(Ordering::Greater, DE)},
    {"minus_infinity_below_everything", Operation::CompareQuiet, {kMinusInf, x(0xFFFE, ~0ull), kNearest},
     ordering(Ordering::Less, 0)},

    // integer conversions
    {"int32_rounding_past_the_top_is_invalid", Operation::ToInt32,
     {x(0x401D, 0xFFFFFFFF00000000), {}, kNearest}, integer(INT32_MIN, IE)},
    {"int32_bottom_tie_rounds_to_even_bottom", Operation::ToInt32,
     {x(0xC01E, 0x8000000080000000), {}, kNearest}, integer(INT32_MIN, PE)},
    {"int32_truncates_toward_zero", Operation::TruncToInt32,
     {x(0xC01E, 0x80000000FFFFFFFF), {}, kUp}, integer(INT32_MIN, PE)},
    {"int32_rounding_up", Operation::ToInt32, {x(0x3FFD, 0x8000000000000000), {}, kUp},
     integer(1, PE)},
    {"int64_of_two_to_the_63_is_invalid", Operation::TruncToInt64,
     {x(0x403E, 0x8000000000000000), {}, kNearest}, integer(INT64_MIN, IE)},
    {"int64_of_nan_is_invalid", Operation::ToInt64, {kQuiet, {}, kNearest}, integer(INT64_MIN, IE)},
    {"int32_of_denormal_is_zero_inexact", Operation::ToInt32, {kDenormal, {}, kNearest},
     integer(0, PE)},
    {"most_negative_int64_loads_exactly", Operation::FromInt64, {{0x8000000000000000, 0}, {}, kZero},
     value(x(0xC03E, 0x8000000000000000), 0)},

    // doubles
    {"subnormal_double_loads_with_denormal", Operation::FromDouble,
     {doubleOperand(0x8000000000000001), {}, kNearest}, value(x(0xBBCD, 0x8000000000000000), DE)},
    {"signalling_double_nan_loads_quiet_with_invalid", Operation::FromDouble,
     {doubleOperand(0x7FF0000000000001), {}, kNearest}, value(x(0x7FFF, 0xC000000000000800), IE)},
    {"double_overflow_to_infinity", Operation::ToDouble, {x(0x43FF, 0x8000000000000000), {}, kNearest},
     value(x(0, 0x7FF0000000000000), OE | PE)},
    {"double_overflow_toward_zero", Operation::ToDouble, {x(0xC3FF, 0x8000000000000000), {}, kZero},
     value(x(0, 0xFFEFFFFFFFFFFFFF), OE | PE)},
    {"double_subnormal_inexact_underflows", Operation::ToDouble,
     {x(0x3BCD, 0xC000000000000000), {}, kNearest}, value(x(0, 0x0000000000000002), UE | PE)},
    {"double_of_signalling_nan_keeps_its_top_bits", Operation::ToDouble, {kSignal, {}, kNearest},
     value(x(0, 0x7FF8000000000013), IE)},
    {"double_of_unnormal_is_the_default_nan", Operation::ToDouble, {kUnnormal, {}, kNearest},
     value(x(0, 0xFFF8000000000000), IE)},

    // Real48 stores
    {"real48_half_of_41st_bit_rounds_away", Operation::ToReal48,
     {x(0xBFFF, 0x8000000000800000), {}, kNearest}, real48(0xBFF0000000002000, true, 0)},
    {"real48_just_below_the_half_rounds_down", Operation::ToReal48,
     {x(0x3FFF, 0x80000000007FFFFF), {}, kNearest}, real48(0x3FF0000000000000, true, PE)},
    {"real48_below_two_to_minus_128_is_plus_zero", Operation::ToReal48,
     {x(0xBF7E, 0xFFFFFFFFFF000000), {}, kNearest}, real48(0x0000000000000000, true, 0)},
    {"real48_rounding_up_to_two_to_minus_128", Operation::ToReal48,
     {x(0x3F7E, 0xFFFFFFFFFF800000), {}, kNearest}, real48(0x37F0000000000000, true, 0)},
    {"real48_two_to_the_127_fails", Operation::ToReal48, {x(0x407E, 0x8000000000000000), {}, kNearest},
     real48(0x3FD0000000000000, false, 0)},
    {"real48_beyond_doubles_fails_with_overflow", Operation::ToReal48,
     {x(0x7000, 0x8000000000000000), {}, kNearest}, real48(0x3FD0000000000000, false, OE | PE)},
    {"real48_of_nan_fails", Operation::ToReal48, {kSignal, {}, kNearest},
     real48(0x3FD0000000000000, false, IE)},
};

// The row's name becomes the test name, so names must be unique and free of spaces and punctuation
// other than underscores.
INSTANTIATE_TEST_SUITE_P(Table, EdgeCases, testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The environment -----------------------------------------------------------

TEST(SoftEnvironment, FlagsAreStickyUntilClearedAndResetRestoresTheStart) {
    // Clears whatever flags and control word earlier tests in the same process have left, since
    // the checks below compare the whole status word.
    resetToStartState();
    setControlWord(kRoundUp | kPrecision53 | 0x7F);
    // A third has no finite binary form, so the quotient is inexact at any precision. The results
    // are dropped here; the flags are what is tested.
    div(x(0x3FFF, 0x8000000000000000), kThree);
    EXPECT_EQ(statusWord(), kPrecisionFlag);
    div(kOne, kPlusZero);
    add(kOne, kOne);  // exact: clears nothing
    // PE from the first division must still be there beside the new ZE, even after an exact sum
    // that raises nothing.
    EXPECT_EQ(statusWord(), kPrecisionFlag | kZeroDivideFlag);
    clearFlags();
    EXPECT_EQ(statusWord(), 0);
    // Clearing the flags must leave rounding and precision alone; it takes the full reset below to
    // bring back the start control word.
    EXPECT_EQ(controlWord(), kRoundUp | kPrecision53 | 0x7F);
    resetToStartState();
    EXPECT_EQ(controlWord(), kStartControlWord);
}

}  // namespace
}  // namespace fg::soft::oracle
