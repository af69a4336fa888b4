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
#include <type_traits>

#include "x87.h"

namespace fg {

class Real48;

namespace detail {
// The rounding worked out bit by bit on the extended value: for the few
// values the quick path through the nearest double cannot decide. Reads,
// sets and clears no flag. False where the store fails (a rounded magnitude
// of 2^127 or more, an infinity, a NaN); `out` then keeps its value.
bool roundFromExtendedBits(fg::ext x, Real48& out);
// The store's failure for a value that roundFromExtendedBits rejects:
// EOverflow, or EInvalidOp for a NaN. Clears the flags that rounding to a
// double may have raised (none was pending before).
[[noreturn]] void raiseStoreFailure(fg::ext x);
}  // namespace detail

// The rounding of ExtendedToReal48 without its check of pending faults, for
// a sweep that reads the status once for a whole block of values. The
// stored bits are those ExtendedToReal48 gives. False where ExtendedToReal48
// would raise from its range check (rounded magnitude 2^127 or more, an
// infinity, a NaN); `out` then keeps its value and the overflow flag may be
// set. It reads and clears no flag, so a fault pending before it, or raised
// by computing x, stays pending for the caller's check.
bool StoreWithoutFaultCheck(fg::ext x, Real48& out);

// Rounds x to the nearest Real48: keep the upper 40 significand bits, add 1
// when the 41st is set (ties away from zero on the magnitude), carry into the
// exponent. A rounded magnitude below 2^−128 gives 0 (sign dropped); 2^127 or
// more, or an infinity, raises EOverflow and writes nothing. A fault still
// pending from the computation of x (invalid, zero divide, overflow) is
// raised first, with its own kind.
Real48 ExtendedToReal48(fg::ext x);

// The extended value equal to r. Exact; never fails.
fg::ext Real48ToExtended(Real48 r);

class Real48 {
public:
    using Bytes = std::array<std::uint8_t, 6>;

    constexpr Real48() = default;

    // A store: rounds as ExtendedToReal48.
    Real48(fg::ext x) : Real48(ExtendedToReal48(x)) {}  // NOLINT(google-explicit-constructor)
#if FG_SOFT_X87
    // A literal stored as it is on the unit (0.5L): one conversion, not two.
    template <class T>
        requires std::is_floating_point_v<T>
    Real48(T x) : Real48(ExtendedToReal48(fg::ext(x))) {}  // NOLINT(google-explicit-constructor)
#endif

    // A read: exact.
    operator fg::ext() const { return m_value; }  // NOLINT(google-explicit-constructor)

    Bytes ToBytes() const;
    // Bytes whose exponent byte is 0 read as 0, whatever the others hold.
    static Real48 FromBytes(const Bytes& bytes);

    friend bool StoreWithoutFaultCheck(fg::ext x, Real48& out);
    friend bool detail::roundFromExtendedBits(fg::ext x, Real48& out);

private:
    static Real48 fromExactDouble(double v) {
        Real48 r;
        r.m_value = v;
        return r;
    }

    double m_value = 0.0;
};

namespace detail {

// The 52 fraction bits of a double, of which a Real48 keeps the upper 39.
constexpr std::uint64_t kDoubleSign     = std::uint64_t{1} << 63;
constexpr std::uint64_t kDroppedBits    = (std::uint64_t{1} << 13) - 1;  // the 13 below
constexpr std::uint64_t kHalfway        = std::uint64_t{1} << 12;        // the 41st bit
// Biased double exponents of the Real48 range 2^-128 ... 2^127 (exclusive).
constexpr std::uint64_t kLowestExponent  = 1023 - 128;
constexpr std::uint64_t kHighestExponent = 1023 + 126;

}  // namespace detail

inline bool StoreWithoutFaultCheck(fg::ext x, Real48& out) {
    // Rounded through the double nearest to x, which needs no trip through
    // the 80-bit memory format. Rounding x to 53 bits first changes the
    // 40-bit result only where it moves x onto a point exactly halfway
    // between two Real48 values (x may have lain just below it): those,
    // like values out of range, infinities and NaNs, take the extended
    // value's own bits.
    const std::uint64_t bits = x87::bitsOfDouble(x87::toDouble(x));
    std::uint64_t magnitude = bits & ~detail::kDoubleSign;
    if ((magnitude & detail::kDroppedBits) == detail::kHalfway) [[unlikely]]
        return detail::roundFromExtendedBits(x, out);

    // ties away from zero; a carry runs on into the exponent
    magnitude = (magnitude + detail::kHalfway) & ~detail::kDroppedBits;
    const std::uint64_t exponent = magnitude >> 52;
    if (exponent < detail::kLowestExponent) {
        out = Real48();
        return true;
    }
    if (exponent > detail::kHighestExponent) [[unlikely]]
        return detail::roundFromExtendedBits(x, out);
    out = Real48::fromExactDouble(x87::doubleOfBits((bits & detail::kDoubleSign) | magnitude));
    return true;
}

inline Real48 ExtendedToReal48(fg::ext x) {
    x87::raiseOnFault(x);
    Real48 stored;
    if (!StoreWithoutFaultCheck(x, stored)) [[unlikely]]
        detail::raiseStoreFailure(x);
    return stored;
}

inline fg::ext Real48ToExtended(Real48 r) { return static_cast<fg::ext>(r); }

}  // namespace fg
