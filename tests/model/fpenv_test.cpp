/*
 * Exercises the x87 unit's state around the program's arithmetic: the control word it starts with,
 * the faults that turn into exceptions, and the bits and flags of the transcendental functions. A
 * fault in an extended expression is to surface as an EMathError when the result is stored into a
 * Real48, and the unit must then be back in its start state. Control word and sticky status flags
 * outlive a single operation, so tests that look at them call resetToStartState first. Operands
 * pass through opaque to keep the arithmetic at run time.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "exceptions.h"
#include "real48.h"
#include "x87.h"

namespace fg {
namespace {

// Opaque to the optimiser, so the faulting operations really run.
long double opaque(long double x) {
    // The empty assembly claims to read and write x in memory, so the compiler has to forget what
    // it knew of the value and cannot fold a division by zero or a product into a constant.
    asm volatile("" : "+m"(x));
    return x;
}

TEST(Exceptions, KindsAndMessages) {
    // The hierarchy decides what a handler sees: one for EMathError takes the three arithmetic
    // faults but lets a conversion error pass, one for Exception takes all four.
    static_assert(std::is_base_of_v<Exception, EConvertError>);
    static_assert(std::is_base_of_v<EMathError, EOverflow>);
    static_assert(std::is_base_of_v<EMathError, EInvalidOp>);
    static_assert(std::is_base_of_v<EMathError, EZeroDivide>);
    static_assert(std::is_base_of_v<Exception, EMathError>);
    static_assert(!std::is_base_of_v<EMathError, EConvertError>);

    EXPECT_STREQ(EConvertError("1,5x").what(), "'1,5x' ist kein gültiger Fließkommawert");
    EXPECT_STREQ(EOverflow().what(), "Überlauf bei Fließkommaoperation");
    EXPECT_STREQ(EInvalidOp().what(), "Fehler bei Fließkommaoperation");
    EXPECT_STREQ(EZeroDivide().what(), "Fließkommadivision durch Null");
}

TEST(ArithmeticEnvironment, StartStateIsExtendedPrecisionRoundToNearest) {
    x87::resetToStartState();
    EXPECT_EQ(x87::controlWord(), x87::kStartControlWord);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
    // ties to even at the 64th bit
    const long double one = opaque(1.0L);
    // The last bit of 1.0 is worth 2^−63, so 2^−64 is half of it and the tie goes down to the even
    // 1.0. Three halves lie between 1 + 2^−63, which is odd, and 1 + 2^−62, which is even, and go
    // up. With precision cut to 53 bits the second sum would give 1.0 as well, so it also proves
    // the full 64 bits.
    EXPECT_EQ(one + std::ldexp(1.0L, -64), 1.0L);
    EXPECT_EQ(one + 3 * std::ldexp(1.0L, -64), 1.0L + std::ldexp(1.0L, -62));
}

// compute is a plain function pointer, so the lambdas given for it must not capture anything.
// message is compared with the whole text of the exception.
struct FaultCase {
    const char* name;
    long double (*compute)();
    const char* message;
};
// GoogleTest finds this overload by the argument's type and prints the name instead of the bytes
// of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ArithmeticFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(ArithmeticFaults, RaiseAtTheStoreAndLeaveNoTrace) {
    x87::resetToStartState();
    // Computed before the fault and again after it; a changed precision, rounding or register
    // stack would show in the second quotient.
    const long double before = x87::ln(opaque(10.0L)) / x87::ln(opaque(3.0L));

    // The 5 is there to be kept: a store that wrote its target before raising would fail the
    // comparison below.
    Real48 destination = 5.0L;
    try {
        destination = GetParam().compute();
        FAIL() << "no fault raised";
    } catch (const EMathError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_EQ(Real48ToExtended(destination), 5.0L);
    EXPECT_EQ(x87::controlWord(), x87::kStartControlWord);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);

    const long double after = x87::ln(opaque(10.0L)) / x87::ln(opaque(3.0L));
    // Only 10 bytes of a long double carry the 80-bit value; the rest is padding and may differ
    // between equal values.
    EXPECT_EQ(std::memcmp(&before, &after, 10), 0);
    // An ordinary store has to succeed again after the fault. The tolerance is set by Real48,
    // whose neighbours near 2.1 lie about 3.6·10^−12 apart.
    const Real48 next = after;
    EXPECT_NEAR(static_cast<double>(next), 2.0959032742893846, 1e-11);
}

// The arctangent of 1/0 is the case that needs the sticky flag: the quotient is infinite, but its
// arctangent is the finite π/2, so nothing in the stored value tells of the division by zero.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArithmeticFaults,
    testing::Values(
        FaultCase{"logarithm_of_negative", [] { return x87::ln(opaque(-2.0L)); },
                  "Fehler bei Fließkommaoperation"},
        FaultCase{"zero_over_zero", [] { return opaque(0.0L) / opaque(0.0L); },
                  "Fehler bei Fließkommaoperation"},
        FaultCase{"nonzero_over_zero", [] { return opaque(1.0L) / opaque(0.0L); },
                  "Fließkommadivision durch Null"},
        FaultCase{"arctangent_of_reciprocal_zero",
                  [] { return x87::arctan(opaque(1.0L) / opaque(0.0L)); },
                  "Fließkommadivision durch Null"},
        FaultCase{"extended_overflow",
                  [] { return opaque(std::numeric_limits<long double>::max()) * opaque(2.0L); },
                  "Überlauf bei Fließkommaoperation"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ArithmeticEnvironment, UnderflowAndInexactPassQuietly) {
    x87::resetToStartState();
    // A third of the smallest normal number is subnormal and inexact, which sets the underflow and
    // precision flags. Neither is a fault here: the store gives zero, and the rounded 1/3 below
    // passes too.
    const long double tiny = opaque(std::numeric_limits<long double>::min()) / opaque(3.0L);
    const Real48 stored = tiny;
    EXPECT_EQ(Real48ToExtended(stored), 0.0L);
    const Real48 third = opaque(1.0L) / opaque(3.0L);
    EXPECT_NEAR(static_cast<double>(third), 1.0 / 3.0, 1e-12);
}

TEST(ArithmeticEnvironment, StoreOverflowChangesNoSetting) {
    x87::resetToStartState();
    const std::uint16_t statusBefore = x87::statusWord() & x87::kFaultFlags;
    // 2^200 is an ordinary extended value but far above Real48's limit of about 2^127, so this
    // overflow comes from the conversion alone and must leave the unit's flags as they were.
    EXPECT_THROW(Real48 r = std::ldexp(1.0L, 200); (void)r, EOverflow);
    EXPECT_EQ(x87::controlWord(), x87::kStartControlWord);
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, statusBefore);
}

TEST(ExtendedHelpers, MatchTheirMathematicalValues) {
    EXPECT_NEAR(static_cast<double>(x87::ln(opaque(10.0L))), 2.302585092994046, 1e-15);
    EXPECT_NEAR(static_cast<double>(x87::atan2(opaque(1.0L), opaque(1.0L))), 0.7853981633974483, 1e-16);
    EXPECT_EQ(x87::arctan(opaque(std::numeric_limits<long double>::infinity())), x87::kHalfPi);
    EXPECT_NEAR(static_cast<double>(x87::sin(opaque(0.5L))), 0.479425538604203, 1e-15);
    EXPECT_NEAR(static_cast<double>(x87::cos(opaque(0.5L))), 0.8775825618903728, 1e-15);
    // Exact comparison is right here, since 2.25 and its root 1.5 both have short binary forms and
    // nothing is rounded.
    EXPECT_EQ(x87::sqrt(opaque(2.25L)), 1.5L);
    EXPECT_EQ(x87::exp(opaque(0.0L)), 1.0L);
    EXPECT_NEAR(static_cast<double>(x87::exp(3 * x87::ln(opaque(10.0L)))), 1000.0, 1e-12);
    EXPECT_EQ(x87::kHalfPi, 1.5707963267948966192313216916397514L);
}

// The program's transcendentals are the software forms: the same bits under
// every rounding of the unit's control word, and their flags in the unit's
// status word (where the fault checks look), on arguments of all sizes and
// the special ones. The unit's own instructions differ from them on some of
// these arguments, so the comparison can tell the two apart.
TEST(ExtendedHelpers, TranscendentalsAreTheSoftwareFormsWithTheirFlagsOnTheUnit) {
    using Unit = std::function<long double(long double)>;
    using Soft = std::function<soft::SoftExtended(soft::SoftExtended)>;
    // program is the function under test, software gives the expected bits and flags, and unit is
    // only the control that shows the comparison can fail.
    struct Function {
        const char* name;
        std::function<long double(long double)> program;
        Unit unit;
        Soft software;
    };
    const Function functions[] = {
        {"arctan", [](long double x) { return x87::arctan(x); }, [](long double x) { return x87::unit::arctan(x); },
         [](soft::SoftExtended x) { return soft::arctan(x); }},
        {"atan2(x, 3)", [](long double x) { return x87::atan2(x, 3.0L); },
         [](long double x) { return x87::unit::atan2(x, 3.0L); },
         [](soft::SoftExtended x) { return soft::atan2(x, x87::detail::softOf(3.0L)); }},
        {"ln", [](long double x) { return x87::ln(x); }, [](long double x) { return x87::unit::ln(x); },
         [](soft::SoftExtended x) { return soft::ln(x); }},
        {"exp", [](long double x) { return x87::exp(x); }, [](long double x) { return x87::unit::exp(x); },
         [](soft::SoftExtended x) { return soft::exp(x); }},
        {"sin", [](long double x) { return x87::sin(x); }, [](long double x) { return x87::unit::sin(x); },
         [](soft::SoftExtended x) { return soft::sin(x); }},
        {"cos", [](long double x) { return x87::cos(x); }, [](long double x) { return x87::unit::cos(x); },
         [](soft::SoftExtended x) { return soft::cos(x); }},
    };
    // Compares the encodings and not the values, because a NaN is unequal to itself and −0 equals
    // +0 under the ordinary operator.
    const auto bitsEqual = [](long double a, soft::SoftExtended b) {
        const x87::ExtendedBits bits = x87::bitsOfExtended(a);
        return bits.significand == b.significand && bits.signExponent == b.signExponent;
    };
    // Besides zeros, infinities and NaN: −2 is outside the domain of ln, 1e−4940 is subnormal, and
    // ±12000 drive exp into overflow and underflow, as its result leaves the extended range at
    // about 11356.
    std::vector<long double> arguments = {0.0L, -0.0L, 1.0L, -1.0L, -2.0L, 1e-4940L, 12000.0L, -12000.0L,
                                          std::numeric_limits<long double>::infinity(),
                                          -std::numeric_limits<long double>::infinity(),
                                          std::numeric_limits<long double>::quiet_NaN()};
    std::mt19937_64 random(20261216);
    // Drawing the exponent spreads the sizes evenly from 2^−40 to 2^40, where drawing the value
    // itself would give almost only large ones. The fixed seed repeats the same arguments in each
    // run.
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    for (int i = 0; i < 3000; ++i)
        arguments.push_back((i % 2 ? -1.0L : 1.0L) * std::exp2(static_cast<long double>(exponent(random))));
    // The four settings of the rounding field: to nearest, down, up and toward zero, all with
    // 64-bit precision and every exception masked.
    const std::uint16_t roundings[] = {0x037F, 0x077F, 0x0B7F, 0x0F7F};
    for (const Function& f : functions) {
        int unitDiffers = 0;
        for (const std::uint16_t cw : roundings)
            for (const long double x : arguments) {
                // Flags are sticky, so both the software state and the unit are cleared for each
                // argument; otherwise an earlier argument's flags would be counted for this one.
                soft::setControlWord(cw);
                soft::clearFlags();
                const soft::SoftExtended expected = f.software(x87::detail::softOf(x));
                const std::uint16_t expectedFlags = soft::statusWord();
                asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
                long double got = f.program(opaque(x));
                // Forces the result to be complete in memory before the status word is read on the
                // next line.
                asm volatile("" : "+m"(got));
                const std::uint16_t flags = x87::statusWord() & soft::kStickyFlags;
                // Runs after the program's flags have been read, so the flags of the unit's own
                // instruction cannot mix with them.
                long double unit = f.unit(opaque(x));
                asm volatile("" : "+m"(unit));
                // Comes before the assertions: they convert x to double for the message and may
                // leave the test, and both should happen in the start state, not under this
                // round's rounding.
                x87::resetToStartState();
                ASSERT_TRUE(bitsEqual(got, expected)) << f.name << " of " << static_cast<double>(x) << ", cw " << cw;
                ASSERT_EQ(flags, expectedFlags) << f.name << " of " << static_cast<double>(x) << ", cw " << cw;
                if (!bitsEqual(unit, expected))
                    ++unitDiffers;
            }
        // If the instruction agreed with the software form everywhere, the test would also pass
        // for a program that used the instruction.
        EXPECT_GT(unitDiffers, 0) << f.name;
    }
    soft::resetToStartState();
}

TEST(ExtendedHelpers, IntegerConversions) {
    struct Row { long double x; std::int32_t trunc, round; };
    // Exact halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, while truncation goes toward
    // zero for both signs.
    const Row rows[] = {{-0.7L, 0, -1}, {0.7L, 0, 1}, {2.5L, 2, 2}, {3.5L, 3, 4},
                        {-2.5L, -2, -2}, {-3.5L, -3, -4}, {212.999L, 212, 213}};
    for (const Row& r : rows) {
        EXPECT_EQ(x87::truncToInt32(opaque(r.x)), r.trunc) << static_cast<double>(r.x);
        EXPECT_EQ(x87::roundToInt32(opaque(r.x)), r.round) << static_cast<double>(r.x);
    }
}

}  // namespace
}  // namespace fg
