/*
 * Checks how an extended is stored in the six bytes of a Real48 and read back: layout, rounding,
 * flushing to zero and overflow. Hand-worked bytes fix single cases, and a sweep compares both the
 * checking store and StoreWithoutFaultCheck with a plain reference. The x87 status word outlives a
 * single store, so the sweep and the last test put it into its start state where earlier flags
 * would disturb them.
 */
#include "real48.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "exceptions.h"

namespace fg {
namespace {

using Bytes = Real48::Bytes;

std::string hex(const Bytes& b) {
    std::string s;
    // Two digits, a space and the terminating zero fill the buffer exactly.
    char buf[4];
    for (auto v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    return s;
}

// 1 + 2^-40 and friends, built exactly.
fg::ext pow2(int e) { return std::ldexp(1.0L, e); }

struct ByteCase {
    const char* name;
    fg::ext value;
    // The exponent comes first, with 0x81 for 2^0; the last byte holds the sign in its top bit and
    // the highest seven fraction bits below it, and the leading 1 is not stored. Ten is 1.25 *
    // 2^3, hence 0x81 + 3 = 0x84 and 0.25 * 128 = 0x20.
    Bytes bytes;
};
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class Real48Bytes : public testing::TestWithParam<ByteCase> {};

TEST_P(Real48Bytes, StoresAndReadsBack) {
    const ByteCase& c = GetParam();
    const Real48 stored = c.value;
    EXPECT_EQ(hex(stored.ToBytes()), hex(c.bytes));
    const fg::ext back = Real48ToExtended(Real48::FromBytes(c.bytes));
    // Compared with the stored value, not with c.value, which rounding may have changed.
    EXPECT_EQ(back, Real48ToExtended(stored));
}

// Forty significant bits put the neighbours of 1 at 2^-39, so 1 + 2^-40 is a tie and goes away
// from zero. Rounding comes before the range check: 2^-128 - 2^-169 is still below the smallest
// value, but its tie rounds up to 2^-128 and is kept.
INSTANTIATE_TEST_SUITE_P(
    Examples, Real48Bytes,
    testing::Values(
        ByteCase{"one", 1.0L, {0x81, 0, 0, 0, 0, 0x00}},
        ByteCase{"minus_one", -1.0L, {0x81, 0, 0, 0, 0, 0x80}},
        ByteCase{"half", 0.5L, {0x80, 0, 0, 0, 0, 0x00}},
        ByteCase{"two", 2.0L, {0x82, 0, 0, 0, 0, 0x00}},
        ByteCase{"three", 3.0L, {0x82, 0, 0, 0, 0, 0x40}},
        ByteCase{"ten", 10.0L, {0x84, 0, 0, 0, 0, 0x20}},
        ByteCase{"hundred", 100.0L, {0x87, 0, 0, 0, 0, 0x48}},
        ByteCase{"extended_0_1", 0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
        ByteCase{"extended_0_02", 0.02L, {0x7B, 0x71, 0x3D, 0x0A, 0xD7, 0x23}},
        ByteCase{"tie_rounds_away_up", 1.0L + pow2(-40), {0x81, 0x01, 0, 0, 0, 0x00}},
        ByteCase{"negative_tie_rounds_away_down", -(1.0L + pow2(-40)), {0x81, 0x01, 0, 0, 0, 0x80}},
        ByteCase{"just_below_tie_rounds_down", 1.0L + pow2(-40) - pow2(-63), {0x81, 0, 0, 0, 0, 0x00}},
        ByteCase{"carry_into_exponent", 2.0L - pow2(-41), {0x82, 0, 0, 0, 0, 0x00}},
        ByteCase{"largest_below_overflow_tie", pow2(127) - pow2(86) - pow2(63),
                 {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        ByteCase{"largest_negative", -(pow2(127) - pow2(87)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        ByteCase{"rounds_up_into_smallest", pow2(-128) - pow2(-169), {0x01, 0, 0, 0, 0, 0x00}},
        ByteCase{"smallest", pow2(-128), {0x01, 0, 0, 0, 0, 0x00}},
        ByteCase{"below_smallest_flushes", pow2(-129), {0, 0, 0, 0, 0, 0}},
        ByteCase{"negative_below_smallest_drops_sign", -pow2(-129), {0, 0, 0, 0, 0, 0}},
        ByteCase{"extended_subnormal_flushes", std::numeric_limits<fg::ext>::denorm_min(),
                 {0, 0, 0, 0, 0, 0}},
        ByteCase{"negative_zero", -0.0L, {0, 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

TEST(Real48, NegativeZeroReadsBackAsPositiveZero) {
    const Real48 r = -0.0L;
    EXPECT_FALSE(std::signbit(Real48ToExtended(r)));
}

// The exponent byte alone decides: fraction bits and even a set sign bit are ignored.
TEST(Real48, ExponentByteZeroReadsAsZeroWhateverTheOtherBytes) {
    const fg::ext v = Real48ToExtended(Real48::FromBytes({0x00, 0x12, 0x34, 0x56, 0x78, 0xFF}));
    EXPECT_EQ(v, 0.0L);
    EXPECT_FALSE(std::signbit(v));
}

TEST(Real48, OverflowRaisesAndKeepsTheDestination) {
    // The first value is the tie between the largest Real48, 2^127 - 2^87, and 2^127; rounding
    // away from zero takes it out of range.
    const fg::ext overflowing[] = {pow2(127) - pow2(86), -(pow2(127) - pow2(86)), pow2(127),
                                       pow2(200), std::numeric_limits<fg::ext>::infinity(),
                                       -std::numeric_limits<fg::ext>::infinity()};
    for (fg::ext x : overflowing) {
        // A fresh known value for each round shows that the exception comes before the destination
        // is written.
        Real48 destination = 7.0L;
        EXPECT_THROW(destination = x, EOverflow) << static_cast<double>(x);
        EXPECT_EQ(Real48ToExtended(destination), 7.0L);
    }
}

TEST(Real48, FiveHundredStoresOfTwoHundredthsStayBelowTen) {
    Real48 omega = 0.0L;
    for (int i = 0; i < 500; ++i)
        omega = omega + 0.02L;
    // 0.02 has no exact binary form and each sum is rounded again when stored. The result ends
    // 0x100 - 0xF5 = 11 units of 2^-36 below ten, about 1.6E-10, so a loop running while the value
    // is below ten would take one more step.
    EXPECT_EQ(hex(omega.ToBytes()), hex({0x84, 0xF5, 0xFF, 0xFF, 0xFF, 0x1F}));
    EXPECT_EQ(static_cast<double>(omega), 9.999999999839929);
    EXPECT_LT(Real48ToExtended(omega), 10.0L);
}

// An obviously correct reference: scale the magnitude to a 40-bit integer
// part, round half away from zero, scale back, then apply the range rules.
bool referenceStore(fg::ext x, fg::ext& out) {
    // Zero has no exponent for ilogb to find, so it is handled first; -0.0 also leaves here as
    // +0.0.
    if (x == 0.0L) {
        out = 0.0L;
        return true;
    }
    const int e = std::ilogb(x);
    // The scaled magnitude lies in [2^39, 2^40), so its integer part is the 40 bits kept. For 1 +
    // 2^-40 it is 2^39 + 0.5, which roundl takes to 2^39 + 1.
    const fg::ext scaled = std::roundl(std::ldexp(std::fabs(x), 39 - e));
    const fg::ext magnitude = std::ldexp(scaled, e - 39);
    // Tested after rounding, since a carry can reach 2^127 from below.
    if (magnitude >= pow2(127))
        return false;
    out = magnitude < pow2(-128) ? 0.0L : std::copysign(magnitude, x);
    return true;
}

TEST(Real48, AgreesWithReferenceAcrossExponentsAndSignificandPatterns) {
    std::mt19937_64 random(20261215);
    // The low 24 of the 64 bits are dropped, so 0x800000 there is exactly half a unit and 0x7FFFFF
    // just less. With all kept bits set, the tie also carries into the exponent.
    const std::uint64_t patterns[] = {
        0x8000000000000000, 0xFFFFFFFFFFFFFFFF, 0x8000000000800000, 0x80000000007FFFFF,
        0xFFFFFFFFFF800000, 0xFFFFFFFFFF7FFFFF, 0x8000000001800000, 0xAAAAAAAAAAAAAAAA,
        0xC000000000800001, 0x8000000000FFFFFF,
        // below the 41st bit, but halfway once rounded to a double's 53 bits
        0x80000000007FFC00, 0xFFFFFFFFFF7FFC00, 0x80000000007FFA00, 0x80000000007FFBFF};
    constexpr int kPatterns = int(std::size(patterns));
    int checked = 0;
    for (int exponent = -140; exponent <= 130; ++exponent) {
        for (int k = 0; k < 40; ++k) {
            // The top bit is the extended format's explicit leading 1, which a normal number must
            // have set.
            const std::uint64_t sig =
                k < kPatterns ? patterns[k] : (random() | 0x8000000000000000);
            for (int sign = 0; sign < 2; ++sign) {
                const fg::ext x = x87::extendedOfBits(
                    sig, std::uint16_t((sign << 15) | (exponent + x87::kExponentBias)));
                fg::ext expected = 0.0L;
                const bool fits = referenceStore(x, expected);
                // the block store rounds to the same bits and rejects the same values
                Real48 quiet = 7.0L;
                const bool accepted = StoreWithoutFaultCheck(x, quiet);
                // A flag left by the quiet store would otherwise be raised by the checking store
                // below.
                x87::resetToStartState();
                ASSERT_EQ(accepted, fits) << "exponent " << exponent << " significand " << std::hex << sig;
                if (fits) {
                    const Real48 r = x;
                    ASSERT_EQ(Real48ToExtended(r), expected)
                        << "exponent " << exponent << " significand " << std::hex << sig;
                    ASSERT_EQ(hex(quiet.ToBytes()), hex(r.ToBytes()));
                } else {
                    ASSERT_THROW(Real48 r = x; (void)r, EOverflow) << "exponent " << exponent;
                    ASSERT_EQ(Real48ToExtended(quiet), 7.0L);
                }
                ++checked;
            }
        }
    }
    // Exponents -140 to 130 are 271 values, reaching past both ends of the Real48 range.
    EXPECT_EQ(checked, 271 * 40 * 2);
}

// A sweep that stores a block of values without checking reads the faults
// once after them: a fault raised before or between the stores must still
// be pending then, whatever the stores rounded (ties and flushes included).
TEST(Real48, StoreWithoutFaultCheckLeavesPendingFaultsPending) {
    x87::resetToStartState();
    // Volatile keeps the division at run time; folded by the compiler, it would set no flag.
    volatile fg::ext zero = 0.0L;
    const fg::ext infinite = 1.0L / zero;  // sets the zero-divide flag
    Real48 stored;
    const fg::ext values[] = {2.0L, 1.0L + pow2(-40), pow2(-129), -0.0L};
    for (fg::ext x : values)
        EXPECT_TRUE(StoreWithoutFaultCheck(x, stored));
    EXPECT_TRUE(x87::faultPending());
    EXPECT_EQ(x87::statusWordAfter(infinite) & x87::kZeroDivideFlag, x87::kZeroDivideFlag);
    // 3.0 itself fits exactly; the checking store raises the earlier division's fault, and raising
    // it clears the pending state.
    EXPECT_THROW(stored = 3.0L, EZeroDivide);
    EXPECT_FALSE(x87::faultPending());
}

}  // namespace
}  // namespace fg
