// The program's long double literals as WebAssembly's build gets them: the
// compiler rounds the decimal text to binary128 (113 bits), fromBinary128
// rounds that to the extended format. Rounding twice gives the directly
// rounded value unless the 113-bit value lies exactly halfway between two
// extended neighbours; every literal of the program (collected from the
// sources when the build is configured, program_literals.h) is held here
// to the x87 value the unit's build has, with g++'s native binary128
// (__float128) standing in for WebAssembly's long double.
#include <bit>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "soft_extended.h"

namespace fg::soft {
namespace {

struct Literal {
    long double x87;
    __float128 binary128;
    const char* text;
};

#define FG_LITERAL(text) {text##L, text##Q, #text},
constexpr Literal kProgramLiterals[] = {
#include "program_literals.h"
};
#undef FG_LITERAL

SoftExtended bitsOf(long double x) {
    SoftExtended b;
    std::memcpy(&b.significand, &x, 8);
    std::memcpy(&b.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return b;
}

SoftExtended fromQuad(__float128 q) {
    std::uint64_t half[2];
    std::memcpy(half, &q, 16);
    return fromBinary128(half[1], half[0]);
}

TEST(ExtLiterals, EveryProgramLiteralRoundsFromBinary128ToItsX87Value) {
    ASSERT_GT(std::size(kProgramLiterals), 40u);
    for (const Literal& literal : kProgramLiterals)
        EXPECT_EQ(fromQuad(literal.binary128), bitsOf(literal.x87)) << literal.text;
}

// fromBinary128 itself, on the bit patterns where rounding decides: the 49
// dropped bits below, at and above half, ties to even, the carry into the
// exponent and onto infinity, subnormals onto the smallest normal.
TEST(ExtLiterals, Binary128RoundsToNearestEven) {
    constexpr std::uint64_t kOne = 0x3FFF000000000000;  // 1.0: exponent 16383, fraction 0
    constexpr std::uint64_t kHalfUlp = std::uint64_t{1} << 48;
    struct Row {
        const char* name;
        std::uint64_t high, low;
        SoftExtended want;
    };
    const Row rows[] = {
        {"exact", kOne, 0, {0x8000000000000000, 0x3FFF}},
        {"below_half", kOne, kHalfUlp - 1, {0x8000000000000000, 0x3FFF}},
        {"half_to_even_down", kOne, kHalfUlp, {0x8000000000000000, 0x3FFF}},
        {"above_half", kOne, kHalfUlp + 1, {0x8000000000000001, 0x3FFF}},
        {"half_to_even_up", kOne, (std::uint64_t{1} << 49) | kHalfUlp, {0x8000000000000002, 0x3FFF}},
        {"carry_into_exponent", kOne | 0xFFFFFFFFFFFF, ~std::uint64_t{0}, {0x8000000000000000, 0x4000}},
        {"carry_onto_infinity", 0x7FFEFFFFFFFFFFFF, ~std::uint64_t{0}, {0x8000000000000000, 0x7FFF}},
        {"negative", kOne | (std::uint64_t{1} << 63), 0, {0x8000000000000000, 0xBFFF}},
        {"infinity", 0x7FFF000000000000, 0, {0x8000000000000000, 0x7FFF}},
        {"nan_quietened", 0x7FFF000000000001, 0, {0xC000000000000000 | (std::uint64_t{1} << 15), 0x7FFF}},
        {"zero", 0, 0, {0, 0}},
        {"minus_zero", std::uint64_t{1} << 63, 0, {0, 0x8000}},
        {"subnormal", 0, std::uint64_t{1} << 49, {1, 0}},
        {"subnormal_half_to_zero", 0, kHalfUlp, {0, 0}},
        {"subnormal_onto_normal", 0x0000FFFFFFFFFFFF, ~std::uint64_t{0}, {0x8000000000000000, 0x0001}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fromBinary128(row.high, row.low), row.want) << row.name;
}

// Back to binary128 exactly, the denormals included.
TEST(ExtLiterals, ExtendedToBinary128AndBackIsExact) {
    for (const SoftExtended x : {SoftExtended{0x8000000000000000, 0x3FFF}, SoftExtended{0xFFFFFFFFFFFFFFFF, 0x7FFE},
                                 SoftExtended{1, 0}, SoftExtended{0x7FFFFFFFFFFFFFFF, 0x8000},
                                 SoftExtended{0xC90FDAA22168C235, 0x4000}}) {
        std::uint64_t high = 0, low = 0;
        toBinary128(x, high, low);
        EXPECT_EQ(fromBinary128(high, low), x);
    }
}

// fromBinary64 (the literals where long double is binary64) against the
// software format's own conversion of the double: normal, subnormal, the
// extremes, infinities, zeros; a NaN made quiet.
TEST(ExtLiterals, Binary64ToExtendedIsExact) {
    for (const double d : {1.0, -0.1, 1e308, -1.7976931348623157e308, 2.2250738585072014e-308, 4.9e-324,
                           -1.5e-310, 0.0, -0.0, 1.0 / 0.0, -1.0 / 0.0}) {
        resetToStartState();
        EXPECT_EQ(fromBinary64(std::bit_cast<std::uint64_t>(d)), fromDouble(d)) << d;
    }
    EXPECT_EQ(fromBinary64(0x7FF4000000000001), (SoftExtended{0xE000000000000800, 0x7FFF}));
}

}  // namespace
}  // namespace fg::soft
