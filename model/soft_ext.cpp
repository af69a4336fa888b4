/*
 * Does the bit-level and multi-step work behind the inline functions of `ext`. Rounding, modulus
 * and neighbour values take the operand's bits or its `ext` operators and build a new value, while
 * powers and remainders pass through the C library's long double. The soft unit's control and
 * status words are shared state, so a function that changes the control word has to put it back
 * before returning.
 */
#include "ext.h"

#if FG_SOFT_X87

#include <cmath>

#include "complex_division.h"
#include "soft_int128.h"
#include "x87.h"

namespace fg {

namespace ext_detail {

ext roundIntegralQuietly(ext x, std::uint16_t mode) {
    const std::uint16_t control = soft::controlWord();
    const std::uint16_t status = soft::statusWord();
    soft::setControlWord(std::uint16_t((control & ~soft::kRoundingControl) | mode));
    const soft::SoftExtended r = soft::roundToIntegral(x.Bits());
    const std::uint16_t invalid = soft::statusWord() & soft::kInvalidFlag;
    soft::setControlWord(control);
    // Going back to the earlier flags drops the inexact flag that rounding may have raised; only
    // IE is carried over.
    soft::clearFlags();
    soft::detail::raiseFlags(status | invalid);
    return ext::FromBits(r);
}

long long roundHalfAway(ext x) {
    const soft::SoftExtended b = x.Bits();
    const int e = soft::expOfExtended(b) - soft::kExponentBias;
    if (soft::expOfExtended(b) == soft::kMaxExponent || e >= 63)
        return soft::truncToInt64(b);  // beyond the range: as (long long)x
    if (e < -1)
        return 0;
    const int shift = 63 - e;  // 1 … 64
    // Adding half a unit before the shift rounds ties away from zero. For 0.5, e = -1 and shift =
    // 64: 2^63 + 2^63 = 2^64, giving 1. The sum and a shift by 64 both need more than 64 bits.
    const soft::detail::u128 half = soft::detail::u128(1) << (shift - 1);
    const auto magnitude = static_cast<std::uint64_t>((b.significand + half) >> shift);
    return soft::signOfExtended(b) ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

ext log10(ext x) { return x87::log10(x); }

ext hypot(ext re, ext im) {
    const ext a = std::fabs(re), b = std::fabs(im);
    // Tested before NaN, so an infinite part wins over a NaN one.
    if (std::isinf(a) || std::isinf(b))
        return std::numeric_limits<ext>::infinity();
    if (std::isnan(a) || std::isnan(b))
        return a + b;
    const ext big = a < b ? b : a;
    const ext small = a < b ? a : b;
    // Keeps 0 / 0 out of the ratio below.
    if (big == ext(0))
        return ext(0);
    // At most 1, so its square cannot overflow. For 3 and 4: 4 × sqrt(1 + 0.75²) = 5.
    const ext ratio = small / big;
    return big * std::sqrt(ext(1) + ratio * ratio);
}

}  // namespace ext_detail

}  // namespace fg

namespace std {

complex<fg::ext>& complex<fg::ext>::operator/=(const complex<fg::ext>& z) {
    // Locals, because `z` may be this same object and its parts must stay intact until both
    // results exist.
    fg::ext x, y;
    fg::DivideComplex(m_re, m_im, z.m_re, z.m_im, x, y);
    m_re = x;
    m_im = y;
    return *this;
}

complex<fg::ext>& complex<fg::ext>::operator*=(const complex<fg::ext>& z) {
    fg::ext x, y;
    fg::MultiplyComplex(m_re, m_im, z.m_re, z.m_im, x, y);
    m_re = x;
    m_im = y;
    return *this;
}

fg::ext pow(fg::ext x, fg::ext y) {
    return fg::ext(::powl(static_cast<long double>(x), static_cast<long double>(y)));
}

fg::ext remainder(fg::ext x, fg::ext y) {
    return fg::ext(::remainderl(static_cast<long double>(x), static_cast<long double>(y)));
}

fg::ext nextafter(fg::ext x, fg::ext y) {
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    // Returns `y`, so from +0 towards -0 the result is -0.
    if (x == y)
        return y;
    fg::soft::SoftExtended b = x.Bits();
    if (x == fg::ext(0))
        return fg::ext::FromBits({1, std::uint16_t(std::signbit(y) ? 0x8000 : 0)});
    // True where the magnitude grows: upwards for positive x, downwards for negative x.
    const bool away = (x < y) != std::signbit(x);
    int exponent = fg::soft::expOfExtended(b);
    std::uint64_t sig = b.significand;
    if (away) {
        // All ones carries into the next binade; from the largest finite value this gives
        // infinity.
        if (++sig == 0) {
            sig = 0x8000000000000000;
            ++exponent;
        } else if (exponent == 0 && (sig >> 63) != 0) {
            // The largest denormal has become the smallest normal. Exponents 0 and 1 share one
            // scale, so only the field changes.
            exponent = 1;
        }
    } else {
        // Infinity steps down to the largest finite value here too.
        if (exponent > 1 && sig == 0x8000000000000000) {
            sig = 0xFFFFFFFFFFFFFFFF;
            --exponent;
        } else {
            --sig;
            if (exponent == 1 && (sig >> 63) == 0)
                exponent = 0;
        }
    }
    return fg::ext::FromBits(fg::soft::packToExtended(fg::soft::signOfExtended(b), exponent, sig));
}

}  // namespace std

#endif
