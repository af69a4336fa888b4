// The 128-bit integers of the software extended format's own files
// (soft_extended.cpp, soft_transcendental.cpp, soft_decimal.cpp,
// soft_ext.cpp): the compiler's where it has them (GCC and Clang on 64-bit
// targets, WebAssembly included), else two 64-bit halves with the same
// semantics (wrap-around, two's complement, truncating division,
// arithmetic right shift of the signed one), so that the layer builds
// wherever C++20 does (MSVC, 32-bit targets). FG_SOFT_PORTABLE_INT128
// forces the halves, for the test that holds them to the compiler's.
// Internal to the software layer: no public header includes it.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace fg::soft::detail {

#if defined(__SIZEOF_INT128__) && !defined(FG_SOFT_PORTABLE_INT128)

using u128 = unsigned __int128;
using i128 = __int128;

#else

// The value is m_high·2^64 + m_low, and arithmetic is modulo 2^128. The binary operators build a
// fresh value from two halves, and the compound forms assign that result back, so the carry, shift
// and division rules each live in one place.
class u128 {
public:
    constexpr u128() = default;
    // A negative signed v is sign-extended: int −1 sets both halves to all ones, while an unsigned
    // 64-bit value of the same low bits leaves the high half 0. The argument's type therefore
    // matters, not just its bits.
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr u128(T v)  // NOLINT(google-explicit-constructor): as the builtin converts
        : m_low(std::uint64_t(v)), m_high(negative(v) ? ~std::uint64_t{0} : 0) {}
    // High comes first here, although the fields are declared low first; swapped arguments would
    // still compile.
    static constexpr u128 fromHalves(std::uint64_t high, std::uint64_t low) {
        u128 r;
        r.m_high = high;
        r.m_low = low;
        return r;
    }
    constexpr std::uint64_t high() const { return m_high; }
    constexpr std::uint64_t low() const { return m_low; }

    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr explicit operator T() const {
        // bool must look at both halves, or 2^64 would convert to false. Other types keep just the
        // low bits.
        if constexpr (std::is_same_v<T, bool>)
            return (m_low | m_high) != 0;
        else
            return T(m_low);
    }

    friend constexpr u128 operator+(u128 a, u128 b) {
        const std::uint64_t low = a.m_low + b.m_low;
        // An unsigned sum wrapped exactly when it is below either operand: low halves 2^64 − 1 and
        // 1 give 0, so 1 carries into the high half.
        return fromHalves(a.m_high + b.m_high + (low < a.m_low ? 1 : 0), low);
    }
    friend constexpr u128 operator-(u128 a, u128 b) {
        // A smaller low half borrows 1 from the high one: 0 − 1 gives all ones in both halves.
        return fromHalves(a.m_high - b.m_high - (a.m_low < b.m_low ? 1 : 0), a.m_low - b.m_low);
    }
    friend constexpr u128 operator-(u128 a) { return u128{} - a; }
    friend constexpr u128 operator*(u128 a, u128 b) {
        const u128 low = product(a.m_low, b.m_low);
        // The cross products have weight 2^64, so only their low 64 bits count; a.m_high·b.m_high
        // has weight 2^128 and drops out.
        return fromHalves(low.m_high + a.m_high * b.m_low + a.m_low * b.m_high, low.m_low);
    }
    friend constexpr u128 operator<<(u128 a, int n) {
        // n must lie in 0 … 127. Zero returns early because the last line would otherwise shift a
        // 64-bit word by 64, which is undefined.
        if (n == 0)
            return a;
        // Here the low half lands wholly in the high one: n = 70 moves it up by 6.
        if (n >= 64)
            return fromHalves(a.m_low << (n - 64), 0);
        return fromHalves((a.m_high << n) | (a.m_low >> (64 - n)), a.m_low << n);
    }
    friend constexpr u128 operator>>(u128 a, int n) {
        if (n == 0)
            return a;
        if (n >= 64)
            return fromHalves(0, a.m_high >> (n - 64));
        return fromHalves(a.m_high >> n, (a.m_low >> n) | (a.m_high << (64 - n)));
    }
    friend constexpr u128 operator|(u128 a, u128 b) { return fromHalves(a.m_high | b.m_high, a.m_low | b.m_low); }
    friend constexpr u128 operator&(u128 a, u128 b) { return fromHalves(a.m_high & b.m_high, a.m_low & b.m_low); }
    friend constexpr u128 operator^(u128 a, u128 b) { return fromHalves(a.m_high ^ b.m_high, a.m_low ^ b.m_low); }
    friend constexpr u128 operator~(u128 a) { return fromHalves(~a.m_high, ~a.m_low); }
    friend constexpr bool operator==(u128 a, u128 b) { return a.m_high == b.m_high && a.m_low == b.m_low; }
    friend constexpr bool operator<(u128 a, u128 b) {
        return a.m_high != b.m_high ? a.m_high < b.m_high : a.m_low < b.m_low;
    }
    friend constexpr bool operator>(u128 a, u128 b) { return b < a; }
    friend constexpr bool operator<=(u128 a, u128 b) { return !(b < a); }
    friend constexpr bool operator>=(u128 a, u128 b) { return !(a < b); }
    // b must not be zero, as for the builtin.
    friend constexpr u128 operator/(u128 a, u128 b) {
        u128 remainder;
        return divided(a, b, remainder);
    }
    friend constexpr u128 operator%(u128 a, u128 b) {
        u128 remainder;
        divided(a, b, remainder);
        return remainder;
    }

    constexpr u128& operator+=(u128 b) { return *this = *this + b; }
    constexpr u128& operator-=(u128 b) { return *this = *this - b; }
    constexpr u128& operator|=(u128 b) { return *this = *this | b; }
    constexpr u128& operator&=(u128 b) { return *this = *this & b; }
    constexpr u128& operator<<=(int n) { return *this = *this << n; }
    constexpr u128& operator>>=(int n) { return *this = *this >> n; }
    constexpr u128& operator++() { return *this = *this + 1; }
    constexpr u128& operator--() { return *this = *this - 1; }

private:
    // a·b in full, from 32-bit halves
    static constexpr u128 product(std::uint64_t a, std::uint64_t b) {
        // Each partial product fits 64 bits, since (2^32 − 1)² = 2^64 − 2^33 + 1.
        const std::uint64_t a0 = std::uint32_t(a), a1 = a >> 32, b0 = std::uint32_t(b), b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        // Three terms below 2^32 cannot overflow 64 bits; what exceeds 32 bits carries into the
        // high half. For a = b = 2^64 − 1, middle is 2^32, which carries 1 and gives high 2^64 −
        // 2, low 1.
        const std::uint64_t middle = (p00 >> 32) + std::uint32_t(p01) + std::uint32_t(p10);
        return fromHalves(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | std::uint32_t(p00));
    }
    template <typename T>
    static constexpr bool negative(T v) {
        if constexpr (std::is_signed_v<T>)
            return v < 0;
        else
            return false;
    }
    static constexpr u128 divided(u128 a, u128 b, u128& remainder);

    std::uint64_t m_low = 0;
    std::uint64_t m_high = 0;
};

// restoring division, one bit a step from a's highest
constexpr u128 u128::divided(u128 a, u128 b, u128& remainder) {
    // When both fit 64 bits, one native division is enough.
    if (b.m_high == 0 && a.m_high == 0) {
        remainder = u128(a.m_low % b.m_low);
        return u128(a.m_low / b.m_low);
    }
    // The count of significant bits in a, so that leading zeros cost no steps: a = 2^64 gives 65.
    // For a = 0 it is 0, the loop is skipped and both results stay 0.
    const int bits = a.m_high != 0 ? 128 - std::countl_zero(a.m_high) : 64 - std::countl_zero(a.m_low);
    u128 quotient;
    remainder = u128();
    for (int i = bits; i-- > 0;) {
        // With b above 2^127 the remainder can already have its top bit set, and the shift drops
        // it. The flag records that the true value exceeds b; the wrapped subtraction below still
        // comes out right.
        const bool carried = (remainder.m_high >> 63) != 0;
        remainder = (remainder << 1) | ((a >> i) & u128(1));
        quotient = quotient << 1;
        // The remainder r was below b, so 2r + 1 is below 2b and one subtraction restores r < b.
        if (carried || remainder >= b) {
            remainder = remainder - b;
            quotient = quotient | u128(1);
        }
    }
    return quotient;
}

// Two's complement over the unsigned halves.
class i128 {
public:
    constexpr i128() = default;
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr i128(T v) : m_bits(v) {}  // NOLINT(google-explicit-constructor): as the builtin converts
    // Same bits, new reading: 2^128 − 1 becomes −1.
    constexpr explicit i128(u128 bits) : m_bits(bits) {}
    constexpr explicit operator u128() const { return m_bits; }
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr explicit operator T() const {
        return T(m_bits);
    }

    friend constexpr i128 operator+(i128 a, i128 b) { return i128(a.m_bits + b.m_bits); }
    friend constexpr i128 operator-(i128 a, i128 b) { return i128(a.m_bits - b.m_bits); }
    friend constexpr i128 operator-(i128 a) { return i128(-a.m_bits); }
    // The low 128 bits of a product do not depend on signedness: −2 is 2^128 − 2, and times 3 it
    // wraps to −6.
    friend constexpr i128 operator*(i128 a, i128 b) { return i128(a.m_bits * b.m_bits); }
    friend constexpr i128 operator<<(i128 a, int n) { return i128(a.m_bits << n); }
    friend constexpr i128 operator>>(i128 a, int n) {
        if (!negative(a) || n == 0)
            return i128(a.m_bits >> n);
        // The complement of a negative value has a clear top bit, so the logical shift brings in
        // zeros that the outer complement turns into sign bits. This rounds down: −5 >> 1 goes
        // through 4 and 2 to −3.
        return i128(~(~a.m_bits >> n));
    }
    friend constexpr bool operator==(i128 a, i128 b) { return a.m_bits == b.m_bits; }
    friend constexpr bool operator<(i128 a, i128 b) {
        // With equal signs the unsigned order is already right: −2 and −1 are 2^128 − 2 and 2^128
        // − 1.
        return negative(a) != negative(b) ? negative(a) : a.m_bits < b.m_bits;
    }
    friend constexpr bool operator>(i128 a, i128 b) { return b < a; }
    friend constexpr bool operator<=(i128 a, i128 b) { return !(b < a); }
    friend constexpr bool operator>=(i128 a, i128 b) { return !(a < b); }

private:
    static constexpr bool negative(i128 a) { return (a.m_bits.high() >> 63) != 0; }
    u128 m_bits;
};

#endif

// The halves, for the interfaces that pass 128 bits as two 64-bit words.
constexpr std::uint64_t highHalf(u128 x) { return std::uint64_t(x >> 64); }
constexpr std::uint64_t lowHalf(u128 x) { return std::uint64_t(x); }
// high is widened before the shift, since shifting a 64-bit word by 64 is undefined; low is
// unsigned and so enters without sign bits.
constexpr u128 fromHalves(std::uint64_t high, std::uint64_t low) { return (u128(high) << 64) | low; }

}  // namespace fg::soft::detail
