// Complex division of the extended type against g++'s own for
// std::complex<long double> (libgcc's __divxc3 on the unit), bit for bit:
// DivideComplex in both builds, and std::complex<fg::ext> itself in the
// software build, where it divides with DivideComplex's steps.
#include "complex_division.h"

#include <complex>
#include <cstdint>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "ext.h"
#include "x87.h"

namespace fg {
namespace {

long double extendedOf(std::uint64_t significand, std::uint16_t signExponent) {
    long double x = 0.0L;
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &signExponent, 2);
    return x;
}

// The same value, or both NaN (the library's NaN payloads are not the point).
bool sameResult(ext got, long double want) {
    const long double g = static_cast<long double>(got);
    if (std::isnan(g) && std::isnan(want))
        return true;
    return std::memcmp(&g, &want, 10) == 0;
}

// Operands from every region __divxc3 treats apart: ordinary magnitudes,
// parts near the top of the range (halved first) and near the bottom
// (scaled up by 2^63), ratios below the smallest normal, zeros, infinities
// and NaNs.
long double drawOperand(std::mt19937_64& random) {
    const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    std::uint16_t exponent;
    switch (random() % 8) {
    case 0: exponent = std::uint16_t(0x7FFE - random() % 70); break;
    case 1: exponent = std::uint16_t(1 + random() % 70); break;
    case 2: return (random() & 1) ? 0.0L : -0.0L;
    case 3: exponent = std::uint16_t(random() % 0x7FFF); break;
    case 4:
        return (random() & 3) == 0 ? std::numeric_limits<long double>::quiet_NaN()
                                   : std::numeric_limits<long double>::infinity();
    default: exponent = std::uint16_t(16383 - 40 + random() % 80); break;
    }
    const long double x = extendedOf(significand, exponent);
    return (random() & 1) ? -x : x;
}

TEST(ComplexDivision, EqualsTheCompilersDivisionOnTheUnit) {
    std::mt19937_64 random(20261216);
    int differing = 0;
    for (int i = 0; i < 400000; ++i) {
        const long double a = drawOperand(random), b = drawOperand(random);
        const long double c = drawOperand(random), d = drawOperand(random);
        const std::complex<long double> want = std::complex<long double>(a, b) / std::complex<long double>(c, d);
        ext x, y;
        DivideComplex<ext>(a, b, c, d, x, y);
        const std::complex<ext> got = std::complex<ext>(a, b) / std::complex<ext>(c, d);
        if (!sameResult(x, want.real()) || !sameResult(y, want.imag()) || !sameResult(got.real(), want.real()) ||
            !sameResult(got.imag(), want.imag())) {
            if (++differing <= 5)
                ADD_FAILURE() << "(" << double(a) << ", " << double(b) << ") / (" << double(c) << ", " << double(d)
                              << ")";
        }
    }
    EXPECT_EQ(differing, 0);
    x87::resetToStartState();  // the NaN and infinite operands leave their flags
}

// A real over a complex divides as (a + j0) / (c + jd); a complex over a
// real takes the parts as g++ does; a product recovers infinities from
// NaN parts as libgcc's __mulxc3 does.
TEST(ComplexDivision, MixedOperandsAsTheCompilerFormsThem) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const long double a = drawOperand(random), c = drawOperand(random), d = drawOperand(random);
        const long double e = drawOperand(random);
        const std::complex<long double> z(c, d);
        const std::complex<ext> w(c, d);
        const std::complex<long double> quotient = a / z, scaled = z / e, product = z * std::complex<long double>(a, e);
        const std::complex<ext> q = ext(a) / w, s = w / ext(e), p = w * std::complex<ext>(a, e);
        EXPECT_TRUE(sameResult(q.real(), quotient.real()) && sameResult(q.imag(), quotient.imag())) << i;
        EXPECT_TRUE(sameResult(s.real(), scaled.real()) && sameResult(s.imag(), scaled.imag())) << i;
        EXPECT_TRUE(sameResult(p.real(), product.real()) && sameResult(p.imag(), product.imag())) << i;
    }
    x87::resetToStartState();
}

}  // namespace
}  // namespace fg
