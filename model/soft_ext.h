// `fg::ext` of the software build: the extended format as a value class
// over soft::SoftExtended, for platforms without the x87 unit. Included
// through ext.h only, when FG_SOFT_X87 is set.
//
// Each operation rounds and sets the sticky flags as the instruction that
// g++ emits for `long double` on x86-64 does: + − × ÷ as fadd, fsub, fmul,
// fdiv; == and != as fucomi (quiet); <, <=, >, >= as fcomi, which is
// signalling (IE for a NaN operand), as g++ compares long doubles;
// conversions to an integer truncate as fisttp, to a double round as fstp.
//
// Constants. A `long double` literal (0.5L) becomes the extended value the
// unit's build has for it: where long double is the x87 format its bits are
// taken over; where it is IEEE binary128 (WebAssembly) the 113-bit value is
// rounded to 64 bits, nearest with ties to even (fromBinary128). A decimal
// literal is then rounded twice, decimal → 113 bits → 64 bits; that gives
// the directly rounded value except where the 113-bit value lies exactly
// halfway between two 64-bit neighbours (bit 64 set, the 48 below it clear)
// while the decimal number does not: then the second rounding goes to even,
// which may be the wrong neighbour. The literals of the program are held to
// their x87 values by a test (ext_literals_test).
//
// Arithmetic in a constant expression (constexpr ext k = 2.0L * kHalfPi)
// is done in `long double` at compile time. With the x87 format that is the
// unit's rounding; with binary128 only results exact in 64 bits are
// accepted (anything else fails to compile): such constants are written
// as literals instead.
//
// The <cmath> functions and std::complex<ext> get overloads in namespace
// std, so that the program's qualified calls (std::fabs(x)) find them as
// they find the long double ones.
#pragma once

#include <bit>  // std::countl_zero; the casts use the builtin, which older libraries lack as std::bit_cast
#include <cfloat>
#include <complex>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "soft_decimal.h"
#include "soft_extended.h"
#include "soft_transcendental.h"

namespace fg {

namespace ext_detail {

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

// Called only where a constant expression would round: calling it there
// makes the expression non-constant, so the build fails.
inline long double inexactConstant(long double x) { return x; }

#if LDBL_MANT_DIG == 64
struct LongDoubleLayout {
    std::uint64_t significand;
    std::uint16_t signExponent;
    unsigned char padding[sizeof(long double) - 10];
};

constexpr soft::SoftExtended fromLongDouble(long double x) {
    const LongDoubleLayout b = __builtin_bit_cast(LongDoubleLayout, x);
    return {b.significand, b.signExponent};
}

constexpr long double toLongDouble(soft::SoftExtended x) {
    LongDoubleLayout b{};
    b.significand = x.significand;
    b.signExponent = x.signExponent;
    return __builtin_bit_cast(long double, b);
}
#elif LDBL_MANT_DIG == 113
struct LongDoubleLayout {  // little-endian
    std::uint64_t low;
    std::uint64_t high;
};

constexpr soft::SoftExtended fromLongDouble(long double x) {
    const LongDoubleLayout b = __builtin_bit_cast(LongDoubleLayout, x);
    return soft::fromBinary128(b.high, b.low);
}

constexpr long double toLongDouble(soft::SoftExtended x) {
    std::uint64_t high = 0, low = 0;
    soft::toBinary128(x, high, low);
    return __builtin_bit_cast(long double, LongDoubleLayout{low, high});
}
#elif LDBL_MANT_DIG == 53 && DBL_MANT_DIG == 53
// long double is binary64 (MSVC, 32-bit ARM, Apple's AArch64): every value
// is exact in the extended format, but a literal carries binary64's 53
// bits, so those of the program's literals not exact in 53 bits take other
// values than the unit's build has (ext_literals_test lists them), and
// arithmetic in a constant expression is accepted only where its operands
// are exact in 53 bits.
constexpr soft::SoftExtended fromLongDouble(long double x) {
    return soft::fromBinary64(__builtin_bit_cast(std::uint64_t, static_cast<double>(x)));
}

// Exact where the value fits binary64 (zeros, infinities and normal values
// of at most 53 significant bits); otherwise rounded as a store to double
// does, which a constant expression rejects.
constexpr long double toLongDouble(soft::SoftExtended x) {
    const int exponent = soft::expOfExtended(x) - soft::kExponentBias;
    const std::uint64_t sign = std::uint64_t(soft::signOfExtended(x)) << 63;
    if (soft::expOfExtended(x) == 0 && x.significand == 0)
        return __builtin_bit_cast(double, sign);
    if (soft::expOfExtended(x) == soft::kMaxExponent && x.significand == kIntegerBit)
        return __builtin_bit_cast(double, sign | 0x7FF0000000000000);
    if ((x.significand >> 63) != 0 && (x.significand & 0x7FF) == 0 && exponent >= -1022 && exponent <= 1023)
        return __builtin_bit_cast(double, sign | (std::uint64_t(exponent + 1023) << 52) |
                                              ((x.significand >> 11) & 0x000FFFFFFFFFFFFF));
    return inexactConstant(soft::toDouble(x));
}
#else
#error "long double is neither the x87 extended format, IEEE binary128 nor binary64"
#endif

// An integer's magnitude as the exact extended value; no flag.
constexpr soft::SoftExtended fromMagnitude(bool negative, std::uint64_t magnitude) {
    if (magnitude == 0)
        return soft::packToExtended(negative, 0, 0);
    const int shift = std::countl_zero(magnitude);
    return soft::packToExtended(negative, soft::kExponentBias + 63 - shift, magnitude << shift);
}


}  // namespace ext_detail

class ext {
public:
    constexpr ext() = default;

    // NOLINTBEGIN(google-explicit-constructor): numbers convert as to long double.
    constexpr ext(long double x) : m_bits(ext_detail::fromLongDouble(x)) {}
    constexpr ext(double d) : m_bits() {
        if (std::is_constant_evaluated())
            m_bits = ext_detail::fromLongDouble(static_cast<long double>(d));
        else
            m_bits = soft::fromDouble(d);
    }
    constexpr ext(float f) : ext(static_cast<double>(f)) {}
    template <std::integral I>
    constexpr ext(I i) : m_bits() {
        if constexpr (std::is_signed_v<I>)
            m_bits = ext_detail::fromMagnitude(i < 0, i < 0 ? std::uint64_t(0) - std::uint64_t(i) : std::uint64_t(i));
        else
            m_bits = ext_detail::fromMagnitude(false, std::uint64_t(i));
    }
    // NOLINTEND(google-explicit-constructor)

    // A volatile ext (kept in memory, as a test keeps the unit's values)
    // reads and writes like any other. Templates, so that ext stays
    // trivially copyable.
    template <class V>
        requires(std::is_same_v<std::remove_cv_t<V>, ext> && std::is_volatile_v<V>)
    ext(V& x) : m_bits{x.m_bits.significand, x.m_bits.signExponent} {}  // NOLINT(google-explicit-constructor)
    template <class T>
        requires std::is_same_v<T, ext>
    void operator=(T x) volatile {
        m_bits.significand = x.m_bits.significand;
        m_bits.signExponent = x.m_bits.signExponent;
    }

    static constexpr ext FromBits(soft::SoftExtended bits) {
        ext x;
        x.m_bits = bits;
        return x;
    }
    constexpr soft::SoftExtended Bits() const { return m_bits; }

    // Exact: the value itself (the unit's format, or binary128, holds it).
    constexpr explicit operator long double() const { return ext_detail::toLongDouble(m_bits); }
    // Rounded as fstp to a double does.
    explicit operator double() const { return soft::toDouble(m_bits); }
    explicit operator float() const { return static_cast<float>(soft::toDouble(m_bits)); }
    // Truncated toward zero, as C++ converts; beyond the range the integer
    // indefinite and IE, as the unit's conversion gives.
    template <std::integral I>
    explicit operator I() const {
        if constexpr (std::is_same_v<I, bool>) {
            return soft::compareQuiet(m_bits, soft::SoftExtended{}) != soft::Ordering::Equal;
        } else if constexpr (std::is_signed_v<I> && sizeof(I) <= 4) {
            return static_cast<I>(soft::truncToInt32(m_bits));
        } else if constexpr (std::is_signed_v<I> || sizeof(I) <= 4) {
            return static_cast<I>(soft::truncToInt64(m_bits));
        } else {
            // as g++ converts to a 64-bit unsigned: from 2^63 on, through
            // the signed range shifted down by 2^63
            const soft::SoftExtended two63 = ext_detail::fromMagnitude(false, ext_detail::kIntegerBit);
            if (soft::compareQuiet(m_bits, two63) == soft::Ordering::Less)
                return static_cast<I>(soft::truncToInt64(m_bits));
            return static_cast<I>(std::uint64_t(soft::truncToInt64(soft::sub(m_bits, two63))) ^
                                  ext_detail::kIntegerBit);
        }
    }

    constexpr ext& operator+=(ext b);
    constexpr ext& operator-=(ext b);
    constexpr ext& operator*=(ext b);
    constexpr ext& operator/=(ext b);

private:
    soft::SoftExtended m_bits{};
};

static_assert(std::is_trivially_copyable_v<ext> && sizeof(ext) == 16);

namespace ext_detail {

// The result of a constant expression's operation done in long double.
constexpr ext constantResult(long double x) {
#if LDBL_MANT_DIG == 113
    if (toLongDouble(fromLongDouble(x)) != x)
        x = inexactConstant(x);
#endif
    return ext(x);
}

}  // namespace ext_detail

constexpr ext operator+(ext a, ext b) {
    if (std::is_constant_evaluated())
        return ext_detail::constantResult(static_cast<long double>(a) + static_cast<long double>(b));
    return ext::FromBits(soft::add(a.Bits(), b.Bits()));
}
constexpr ext operator-(ext a, ext b) {
    if (std::is_constant_evaluated())
        return ext_detail::constantResult(static_cast<long double>(a) - static_cast<long double>(b));
    return ext::FromBits(soft::sub(a.Bits(), b.Bits()));
}
constexpr ext operator*(ext a, ext b) {
    if (std::is_constant_evaluated())
        return ext_detail::constantResult(static_cast<long double>(a) * static_cast<long double>(b));
    return ext::FromBits(soft::mul(a.Bits(), b.Bits()));
}
constexpr ext operator/(ext a, ext b) {
    if (std::is_constant_evaluated())
        return ext_detail::constantResult(static_cast<long double>(a) / static_cast<long double>(b));
    return ext::FromBits(soft::div(a.Bits(), b.Bits()));
}
constexpr ext operator-(ext a) { return ext::FromBits(soft::negate(a.Bits())); }
constexpr ext operator+(ext a) { return a; }

constexpr ext& ext::operator+=(ext b) { return *this = *this + b; }
constexpr ext& ext::operator-=(ext b) { return *this = *this - b; }
constexpr ext& ext::operator*=(ext b) { return *this = *this * b; }
constexpr ext& ext::operator/=(ext b) { return *this = *this / b; }

// == and != are quiet, the order comparisons signalling (see above).
constexpr bool operator==(ext a, ext b) {
    if (std::is_constant_evaluated())
        return static_cast<long double>(a) == static_cast<long double>(b);
    return soft::compareQuiet(a.Bits(), b.Bits()) == soft::Ordering::Equal;
}
constexpr bool operator<(ext a, ext b) {
    if (std::is_constant_evaluated())
        return static_cast<long double>(a) < static_cast<long double>(b);
    return soft::compareSignalling(a.Bits(), b.Bits()) == soft::Ordering::Less;
}
constexpr bool operator>(ext a, ext b) { return b < a; }
constexpr bool operator<=(ext a, ext b) {
    if (std::is_constant_evaluated())
        return static_cast<long double>(a) <= static_cast<long double>(b);
    const soft::Ordering o = soft::compareSignalling(a.Bits(), b.Bits());
    return o == soft::Ordering::Less || o == soft::Ordering::Equal;
}
constexpr bool operator>=(ext a, ext b) { return b <= a; }

namespace ext_detail {

constexpr bool isNaN(ext x) {
    const soft::SoftExtended b = x.Bits();
    return soft::expOfExtended(b) == soft::kMaxExponent && (b.significand << 1) != 0;
}
constexpr bool isInfinite(ext x) {
    const soft::SoftExtended b = x.Bits();
    return soft::expOfExtended(b) == soft::kMaxExponent && (b.significand << 1) == 0;
}
constexpr ext magnitude(ext x) {
    const soft::SoftExtended b = x.Bits();
    return ext::FromBits({b.significand, std::uint16_t(b.signExponent & 0x7FFF)});
}

// x rounded to an integral value with rounding `mode` (soft_extended.h's
// kRound…), as glibc's floorl and ceill do it: frndint under a changed
// control word, then the environment restored but for IE.
ext roundIntegralQuietly(ext x, std::uint16_t mode);

// round-half-away-from-zero to a 64-bit integer, as glibc's llroundl (its
// integer code: no flag but IE beyond the range).
long long roundHalfAway(ext x);

// log10 as glibc's log10l on x86-64: log10(2) × log2(x) with one rounding.
ext log10(ext x);

// The modulus of re + j·im, without overflow for large parts.
ext hypot(ext re, ext im);

}  // namespace ext_detail

}  // namespace fg

namespace std {

// numeric_limits of the extended format, as for the unit's long double.
template <>
class numeric_limits<fg::ext> {
    static constexpr fg::ext bits(std::uint16_t signExponent, std::uint64_t significand) {
        return fg::ext::FromBits({significand, signExponent});
    }

public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr bool has_signaling_NaN = true;
    static constexpr float_denorm_style has_denorm = denorm_present;
    static constexpr bool has_denorm_loss = false;
    static constexpr float_round_style round_style = round_to_nearest;
    static constexpr bool is_iec559 = true;
    static constexpr bool is_bounded = true;
    static constexpr bool is_modulo = false;
    static constexpr int digits = 64;
    static constexpr int digits10 = 18;
    static constexpr int max_digits10 = 21;
    static constexpr int radix = 2;
    static constexpr int min_exponent = -16381;
    static constexpr int min_exponent10 = -4931;
    static constexpr int max_exponent = 16384;
    static constexpr int max_exponent10 = 4932;
    static constexpr bool traps = false;
    static constexpr bool tinyness_before = false;

    static constexpr fg::ext min() noexcept { return bits(0x0001, 0x8000000000000000); }
    static constexpr fg::ext max() noexcept { return bits(0x7FFE, 0xFFFFFFFFFFFFFFFF); }
    static constexpr fg::ext lowest() noexcept { return bits(0xFFFE, 0xFFFFFFFFFFFFFFFF); }
    static constexpr fg::ext epsilon() noexcept { return bits(0x3FFF - 63, 0x8000000000000000); }
    static constexpr fg::ext round_error() noexcept { return bits(0x3FFE, 0x8000000000000000); }
    static constexpr fg::ext infinity() noexcept { return bits(0x7FFF, 0x8000000000000000); }
    static constexpr fg::ext quiet_NaN() noexcept { return bits(0x7FFF, 0xC000000000000000); }
    static constexpr fg::ext signaling_NaN() noexcept { return bits(0x7FFF, 0xA000000000000000); }
    static constexpr fg::ext denorm_min() noexcept { return bits(0x0000, 0x0000000000000001); }
};

// --- <cmath> -------------------------------------------------------------

inline constexpr bool isnan(fg::ext x) { return fg::ext_detail::isNaN(x); }
inline constexpr bool isinf(fg::ext x) { return fg::ext_detail::isInfinite(x); }
inline constexpr bool isfinite(fg::ext x) {
    return fg::soft::expOfExtended(x.Bits()) != fg::soft::kMaxExponent;
}
inline constexpr bool signbit(fg::ext x) { return fg::soft::signOfExtended(x.Bits()); }
inline constexpr fg::ext fabs(fg::ext x) { return fg::ext_detail::magnitude(x); }
inline constexpr fg::ext abs(fg::ext x) { return fg::ext_detail::magnitude(x); }
inline constexpr fg::ext copysign(fg::ext x, fg::ext y) {
    const fg::soft::SoftExtended b = x.Bits();
    return fg::ext::FromBits(
        {b.significand, std::uint16_t((b.signExponent & 0x7FFF) | (y.Bits().signExponent & 0x8000))});
}
inline fg::ext sqrt(fg::ext x) { return fg::ext::FromBits(fg::soft::sqrt(x.Bits())); }
inline fg::ext floor(fg::ext x) { return fg::ext_detail::roundIntegralQuietly(x, fg::soft::kRoundDown); }
inline fg::ext ceil(fg::ext x) { return fg::ext_detail::roundIntegralQuietly(x, fg::soft::kRoundUp); }
inline fg::ext trunc(fg::ext x) { return fg::ext_detail::roundIntegralQuietly(x, fg::soft::kRoundTowardZero); }
inline long long llround(fg::ext x) { return fg::ext_detail::roundHalfAway(x); }
inline long lround(fg::ext x) { return static_cast<long>(fg::ext_detail::roundHalfAway(x)); }
// Whole already from 2^63 on (and infinities, NaNs): those come back as they are.
inline fg::ext round(fg::ext x) {
    if (fg::soft::expOfExtended(x.Bits()) >= fg::soft::kExponentBias + 63)
        return x;
    const fg::ext r(fg::ext_detail::roundHalfAway(x));
    return std::signbit(x) && r == fg::ext(0) ? -r : r;
}
inline fg::ext log10(fg::ext x) { return fg::ext_detail::log10(x); }
inline fg::ext log(fg::ext x) { return fg::ext::FromBits(fg::soft::ln(x.Bits())); }
inline fg::ext log2(fg::ext x) {
    return fg::ext::FromBits(fg::soft::yl2x(fg::ext(1).Bits(), x.Bits()));
}
inline fg::ext exp(fg::ext x) { return fg::ext::FromBits(fg::soft::exp(x.Bits())); }
inline fg::ext atan(fg::ext x) { return fg::ext::FromBits(fg::soft::arctan(x.Bits())); }
inline fg::ext atan2(fg::ext y, fg::ext x) { return fg::ext::FromBits(fg::soft::atan2(y.Bits(), x.Bits())); }
inline fg::ext sin(fg::ext x) { return fg::ext::FromBits(fg::soft::sin(x.Bits())); }
inline fg::ext cos(fg::ext x) { return fg::ext::FromBits(fg::soft::cos(x.Bits())); }
// x × 2^n, one rounding where it leaves the normal range.
inline fg::ext ldexp(fg::ext x, int n) {
    return fg::ext::FromBits(fg::soft::scale(x.Bits(), fg::ext(n).Bits()));
}
inline fg::ext hypot(fg::ext x, fg::ext y) { return fg::ext_detail::hypot(x, y); }
// x^y and the IEEE remainder: the C library's long double functions on the
// exact value, for the tests' reference values only (where long double is
// not the x87 format they are not the unit's).
fg::ext pow(fg::ext x, fg::ext y);
fg::ext remainder(fg::ext x, fg::ext y);
fg::ext nextafter(fg::ext x, fg::ext y);

// --- <algorithm>: std::max and std::min of an ext and a literal -----------
//
// With long double, std::max(x, 0.0L) names one type twice; here the
// literal is another type. These take it and compare as std::max and
// std::min do: max gives b only where a < b, min only where b < a.

template <class T>
    requires(std::is_arithmetic_v<T>)
constexpr fg::ext max(fg::ext a, T b) {
    return a < fg::ext(b) ? fg::ext(b) : a;
}
template <class T>
    requires(std::is_arithmetic_v<T>)
constexpr fg::ext max(T a, fg::ext b) {
    return fg::ext(a) < b ? b : fg::ext(a);
}
template <class T>
    requires(std::is_arithmetic_v<T>)
constexpr fg::ext min(fg::ext a, T b) {
    return fg::ext(b) < a ? fg::ext(b) : a;
}
template <class T>
    requires(std::is_arithmetic_v<T>)
constexpr fg::ext min(T a, fg::ext b) {
    return b < fg::ext(a) ? b : fg::ext(a);
}

// --- <charconv> ------------------------------------------------------------

inline std::to_chars_result to_chars(char* first, char* last, fg::ext value) {
    return fg::soft::ExtendedToCharsShortest(first, last, value.Bits());
}
inline std::to_chars_result to_chars(char* first, char* last, fg::ext value, std::chars_format format,
                                     int precision) {
    return fg::soft::ExtendedToChars(first, last, value.Bits(), format, precision);
}

// --- std::complex<fg::ext> ----------------------------------------------------
//
// As libstdc++'s complex<long double> computes with g++: the parts
// separately where one operand is real, products and quotients of two
// complex numbers as complex_division.h does them.

}  // namespace std

namespace fg::ext_detail {
// A real operand of a complex operation: taken as it is (a template, so
// that 1.0L matches it better than it matches a complex).
template <class T>
concept Scalar = std::is_arithmetic_v<T> || std::is_same_v<T, fg::ext>;
template <class T>
concept Arithmetic = std::is_arithmetic_v<T>;
}  // namespace fg::ext_detail

namespace std {

template <>
class complex<fg::ext> {
public:
    using value_type = fg::ext;

    constexpr complex(fg::ext re = fg::ext(), fg::ext im = fg::ext()) : m_re(re), m_im(im) {}
    template <class T>
        requires std::is_arithmetic_v<T>
    constexpr complex(T re) : m_re(re), m_im() {}  // NOLINT(google-explicit-constructor)

    constexpr fg::ext real() const { return m_re; }
    constexpr fg::ext imag() const { return m_im; }
    constexpr void real(fg::ext v) { m_re = v; }
    constexpr void imag(fg::ext v) { m_im = v; }

    template <fg::ext_detail::Scalar T>
    constexpr complex& operator=(T scalar) {
        const fg::ext r(scalar);
        m_re = r;
        m_im = fg::ext();
        return *this;
    }
    template <fg::ext_detail::Scalar T>
    constexpr complex& operator+=(T scalar) {
        const fg::ext r(scalar);
        m_re += r;
        return *this;
    }
    template <fg::ext_detail::Scalar T>
    constexpr complex& operator-=(T scalar) {
        const fg::ext r(scalar);
        m_re -= r;
        return *this;
    }
    template <fg::ext_detail::Scalar T>
    constexpr complex& operator*=(T scalar) {
        const fg::ext r(scalar);
        m_re *= r;
        m_im *= r;
        return *this;
    }
    template <fg::ext_detail::Scalar T>
    constexpr complex& operator/=(T scalar) {
        const fg::ext r(scalar);
        m_re /= r;
        m_im /= r;
        return *this;
    }
    constexpr complex& operator+=(const complex& z) {
        m_re += z.m_re;
        m_im += z.m_im;
        return *this;
    }
    constexpr complex& operator-=(const complex& z) {
        m_re -= z.m_re;
        m_im -= z.m_im;
        return *this;
    }
    complex& operator*=(const complex& z);
    complex& operator/=(const complex& z);

private:
    fg::ext m_re;
    fg::ext m_im;
};

using fg_complex_ext = complex<fg::ext>;

inline constexpr fg_complex_ext operator+(const fg_complex_ext& a, const fg_complex_ext& b) {
    fg_complex_ext r = a;
    return r += b;
}
inline constexpr fg_complex_ext operator+(const fg_complex_ext& a, fg::ext b) {
    fg_complex_ext r = a;
    return r += b;
}
template <fg::ext_detail::Arithmetic T>
constexpr fg_complex_ext operator+(const fg_complex_ext& a, T b) {
    return a + fg::ext(b);
}
inline constexpr fg_complex_ext operator-(const fg_complex_ext& a, const fg_complex_ext& b) {
    fg_complex_ext r = a;
    return r -= b;
}
inline constexpr fg_complex_ext operator-(const fg_complex_ext& a, fg::ext b) {
    fg_complex_ext r = a;
    return r -= b;
}
template <fg::ext_detail::Arithmetic T>
constexpr fg_complex_ext operator-(const fg_complex_ext& a, T b) {
    return a - fg::ext(b);
}
inline fg_complex_ext operator*(const fg_complex_ext& a, const fg_complex_ext& b) {
    fg_complex_ext r = a;
    return r *= b;
}
inline constexpr fg_complex_ext operator*(const fg_complex_ext& a, fg::ext b) {
    fg_complex_ext r = a;
    return r *= b;
}
template <fg::ext_detail::Arithmetic T>
constexpr fg_complex_ext operator*(const fg_complex_ext& a, T b) {
    return a * fg::ext(b);
}
inline fg_complex_ext operator/(const fg_complex_ext& a, const fg_complex_ext& b) {
    fg_complex_ext r = a;
    return r /= b;
}
inline constexpr fg_complex_ext operator/(const fg_complex_ext& a, fg::ext b) {
    fg_complex_ext r = a;
    return r /= b;
}
template <fg::ext_detail::Arithmetic T>
constexpr fg_complex_ext operator/(const fg_complex_ext& a, T b) {
    return a / fg::ext(b);
}
// a real before a complex, as libstdc++ forms it: a + b and a × b as
// b + a and b × a, a − b as −b + a, a / b as (a + j0) / b
inline constexpr fg_complex_ext operator+(fg::ext a, const fg_complex_ext& b) {
    fg_complex_ext r = b;
    return r += a;
}
inline constexpr fg_complex_ext operator-(fg::ext a, const fg_complex_ext& b) {
    fg_complex_ext r(-b.real(), -b.imag());
    return r += a;
}
inline constexpr fg_complex_ext operator*(fg::ext a, const fg_complex_ext& b) {
    fg_complex_ext r = b;
    return r *= a;
}
inline fg_complex_ext operator/(fg::ext a, const fg_complex_ext& b) {
    fg_complex_ext r = a;
    return r /= b;
}
template <fg::ext_detail::Arithmetic T>
constexpr fg_complex_ext operator+(T a, const fg_complex_ext& b) {
    return fg::ext(a) + b;
}
template <fg::ext_detail::Arithmetic T>
constexpr fg_complex_ext operator-(T a, const fg_complex_ext& b) {
    return fg::ext(a) - b;
}
template <fg::ext_detail::Arithmetic T>
constexpr fg_complex_ext operator*(T a, const fg_complex_ext& b) {
    return fg::ext(a) * b;
}
template <fg::ext_detail::Arithmetic T>
fg_complex_ext operator/(T a, const fg_complex_ext& b) {
    return fg::ext(a) / b;
}
inline constexpr fg_complex_ext operator+(const fg_complex_ext& a) { return a; }
inline constexpr fg_complex_ext operator-(const fg_complex_ext& a) { return {-a.real(), -a.imag()}; }
inline constexpr bool operator==(const fg_complex_ext& a, const fg_complex_ext& b) {
    return a.real() == b.real() && a.imag() == b.imag();
}
inline constexpr bool operator==(const fg_complex_ext& a, fg::ext b) {
    return a.real() == b && a.imag() == fg::ext();
}
template <fg::ext_detail::Arithmetic T>
constexpr bool operator==(const fg_complex_ext& a, T b) {
    return a == fg::ext(b);
}
inline constexpr fg::ext real(const fg_complex_ext& z) { return z.real(); }
inline constexpr fg::ext imag(const fg_complex_ext& z) { return z.imag(); }
inline constexpr fg_complex_ext conj(const fg_complex_ext& z) { return {z.real(), -z.imag()}; }
inline constexpr fg::ext norm(const fg_complex_ext& z) { return z.real() * z.real() + z.imag() * z.imag(); }
inline fg::ext abs(const fg_complex_ext& z) { return fg::ext_detail::hypot(z.real(), z.imag()); }
inline fg::ext arg(const fg_complex_ext& z) { return std::atan2(z.imag(), z.real()); }

}  // namespace std
