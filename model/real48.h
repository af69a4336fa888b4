// Real48: the 6-byte real in which parameters and stored diagram values live.
//
// Layout, ascending address order:
//   byte 0      exponent e, biased by 129; e = 0 means the value 0
//   bytes 1..5  39 fraction bits, least significant first (byte 5 bits 0-6)
//   byte 5 b7   sign
// Value (−1)^s × (1 + f/2^39) × 2^(e−129). Range 2^−128 … (2 − 2^−39) × 2^126;
// no subnormals, no infinities, no NaN, no negative zero.
//
// In memory a Real48 is held as the double of the same value: every Real48
// value is exactly a double, so the representation has the same set of
// values, and reading it into the extended format is a plain load.
#pragma once

#include <array>
#include <cstdint>

#include "x87.h"

namespace fg {

class Real48;

namespace detail {
// Raises EOverflow for an infinity or an out-of-range store, EInvalidOp for
// a NaN. Kept out of line so the store stays small.
[[noreturn]] void raiseNonFinite(bool overflow);
}  // namespace detail

// Rounds x to the nearest Real48: keep the upper 40 significand bits, add 1
// when the 41st is set (ties away from zero on the magnitude), carry into the
// exponent. A rounded magnitude below 2^−128 gives 0 (sign dropped); 2^127 or
// more, or an infinity, raises EOverflow and writes nothing. A fault still
// pending from the computation of x (invalid, zero divide, overflow) is
// raised first, with its own kind.
Real48 ExtendedToReal48(long double x);

// The extended value equal to r. Exact; never fails.
long double Real48ToExtended(Real48 r);

class Real48 {
public:
    using Bytes = std::array<std::uint8_t, 6>;

    constexpr Real48() = default;

    // A store: rounds as ExtendedToReal48.
    Real48(long double x) : Real48(ExtendedToReal48(x)) {}  // NOLINT(google-explicit-constructor)

    // A read: exact.
    operator long double() const { return m_value; }  // NOLINT(google-explicit-constructor)

    Bytes ToBytes() const;
    // Bytes whose exponent byte is 0 read as 0, whatever the others hold.
    static Real48 FromBytes(const Bytes& bytes);

    friend Real48 ExtendedToReal48(long double x);

private:
    static Real48 fromExactDouble(double v) {
        Real48 r;
        r.m_value = v;
        return r;
    }

    double m_value = 0.0;
};

inline Real48 ExtendedToReal48(long double x) {
    x87::raiseOnFault(x);

    const x87::ExtendedBits b = x87::bitsOfExtended(x);
    const int biased = b.signExponent & 0x7FFF;
    const bool negative = (b.signExponent & 0x8000) != 0;

    // infinity overflows; a NaN only comes from an invalid operation
    if (biased == 0x7FFF)
        detail::raiseNonFinite(b.significand << 1 == 0);
    // zero and subnormal: nothing of 40 bits survives
    if (biased == 0 || (b.significand >> 63) == 0)
        return Real48();

    // round the magnitude to 40 bits: the 41st bit decides
    std::uint64_t sig = b.significand + (std::uint64_t{1} << 23);
    int exponent = biased - x87::kExponentBias;
    if (sig < b.significand) {  // carried out of the 64 bits
        sig = std::uint64_t{1} << 63;
        ++exponent;
    }
    sig &= ~((std::uint64_t{1} << 24) - 1);

    const int exponentByte = exponent + 129;
    if (exponentByte <= 0)
        return Real48();
    if (exponentByte >= 256)
        detail::raiseNonFinite(true);

    const std::uint64_t doubleBits = (negative ? std::uint64_t{1} << 63 : 0) |
                                     (std::uint64_t(exponent + 1023) << 52) |
                                     ((sig >> 11) & ((std::uint64_t{1} << 52) - 1));
    double v;
    std::memcpy(&v, &doubleBits, 8);
    return Real48::fromExactDouble(v);
}

inline long double Real48ToExtended(Real48 r) { return static_cast<long double>(r); }

}  // namespace fg
