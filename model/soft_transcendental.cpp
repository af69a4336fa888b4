#include "soft_transcendental.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace fg::soft {

namespace {

using u128 = unsigned __int128;

// --- The wide format ------------------------------------------------------------
//
// sig/2^127 × 2^exp, sig with bit 127 set, or 0 for zero; the exponent
// unbounded. Operations truncate: each loses less than 2^−126 relative.

struct Wide {
    bool sign = false;
    int exp = 0;
    u128 sig = 0;
};

int countLeadingZeros(u128 x) {
    const auto high = std::uint64_t(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(std::uint64_t(x));
}

Wide normalizedWide(bool sign, int exp, u128 sig) {
    if (sig == 0)
        return {};
    const int shift = countLeadingZeros(sig);
    return {sign, exp - shift, sig << shift};
}

Wide wideOfInteger(std::int64_t i) {
    const std::uint64_t magnitude = i < 0 ? 0 - std::uint64_t(i) : std::uint64_t(i);
    return normalizedWide(i < 0, 127, magnitude);
}

// x finite.
Wide wideOf(SoftExtended x) {
    const int exponent = expOfExtended(x) == 0 ? 1 : expOfExtended(x);
    return normalizedWide(signOfExtended(x), exponent - kExponentBias, u128(x.significand) << 64);
}

Wide negated(Wide a) {
    a.sign = !a.sign;
    return a;
}

Wide magnitudeOf(Wide a) {
    a.sign = false;
    return a;
}

// floor(a·b / 2^128)
u128 multiplyHigh(u128 a, u128 b) {
    const u128 a1 = a >> 64, a0 = std::uint64_t(a);
    const u128 b1 = b >> 64, b0 = std::uint64_t(b);
    const u128 p11 = a1 * b1, p10 = a1 * b0, p01 = a0 * b1, p00 = a0 * b0;
    const u128 middle = (p00 >> 64) + std::uint64_t(p10) + std::uint64_t(p01);
    return p11 + (p10 >> 64) + (p01 >> 64) + (middle >> 64);
}

Wide operator*(Wide a, Wide b) {
    if (a.sig == 0 || b.sig == 0)
        return {};
    return normalizedWide(a.sign != b.sign, a.exp + b.exp + 1, multiplyHigh(a.sig, b.sig));
}

Wide operator+(Wide a, Wide b) {
    if (a.sig == 0)
        return b;
    if (b.sig == 0)
        return a;
    if (b.exp > a.exp || (b.exp == a.exp && b.sig > a.sig))
        std::swap(a, b);
    const int distance = a.exp - b.exp;
    if (distance >= 128)
        return a;
    const u128 larger = a.sig >> 1;
    const u128 smaller = (b.sig >> 1) >> distance;
    return normalizedWide(a.sign, a.exp + 1, a.sign == b.sign ? larger + smaller : larger - smaller);
}

Wide operator-(Wide a, Wide b) { return a + negated(b); }

Wide operator/(Wide n, Wide d) {
    if (n.sig == 0)
        return {};
    // restoring division, one quotient bit per step from 2^0 down to 2^−127;
    // a remainder shifted past bit 127 exceeds d for sure
    u128 remainder = n.sig;
    u128 quotient = 0;
    bool carried = false;
    for (int i = 0; i < 128; ++i) {
        quotient <<= 1;
        if (carried || remainder >= d.sig) {
            remainder -= d.sig;
            quotient |= 1;
        }
        carried = (remainder >> 127) != 0;
        remainder <<= 1;
    }
    return normalizedWide(n.sign != d.sign, n.exp - d.exp, quotient);
}

// a / k for a small positive k, in two steps of 64 bits.
Wide dividedBy(Wide a, std::uint64_t k) {
    if (a.sig == 0)
        return {};
    const u128 high = a.sig / k;
    const u128 low = ((a.sig % k) << 64) / k;
    const int shift = countLeadingZeros(high);
    const u128 sig = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
    return {a.sign, a.exp - shift, sig};
}

Wide timesInteger(Wide a, std::int64_t k) { return a * wideOfInteger(k); }

bool negligibleBeside(Wide term, Wide sum) { return term.sig == 0 || term.exp < sum.exp - 130; }

// A series' sum moved by less than its last bit toward the first term left
// out, so that the rounding sees which side of the sum the value lies on
// (and that it is inexact) where the sum itself is a short number.
Wide nudged(Wide sum, Wide omitted) {
    if (omitted.sig == 0 || sum.sig == 0)
        return sum;
    if (omitted.sign == sum.sign) {
        sum.sig |= 1;
        return sum;
    }
    const Wide below = normalizedWide(sum.sign, sum.exp, sum.sig - 1);
    return {below.sign, below.exp, below.sig | 1};
}

// --- Series ---------------------------------------------------------------------------

// atanh(s) = s + s³/3 + s⁵/5 + …
Wide atanhSeries(Wide s) {
    const Wide s2 = s * s;
    Wide power = s;
    Wide sum = s;
    for (std::uint64_t n = 3;; n += 2) {
        power = power * s2;
        const Wide term = dividedBy(power, n);
        if (negligibleBeside(term, sum))
            return nudged(sum, term);
        sum = sum + term;
    }
}

// atan(r) = r − r³/3 + r⁵/5 − …, for small r.
Wide atanSeries(Wide r) {
    const Wide minusR2 = negated(r * r);
    Wide power = r;
    Wide sum = r;
    for (std::uint64_t n = 3;; n += 2) {
        power = power * minusR2;
        const Wide term = dividedBy(power, n);
        if (negligibleBeside(term, sum))
            return nudged(sum, term);
        sum = sum + term;
    }
}

// atan(k/16) by Euler's series, whose terms shrink by k²/(256 + k²) at least.
Wide atanOfSixteenths(std::uint64_t k) {
    if (k == 0)
        return {};
    Wide term = dividedBy(wideOfInteger(std::int64_t(16 * k)), 256 + k * k);
    Wide sum = term;
    for (std::uint64_t n = 1;; ++n) {
        term = dividedBy(timesInteger(term, std::int64_t(2 * n * k * k)), (2 * n + 1) * (256 + k * k));
        if (negligibleBeside(term, sum))
            return nudged(sum, term);
        sum = sum + term;
    }
}

struct Constants {
    Wide atanTable[17];  // atan(k/16)
    Wide pi;
    Wide halfPi;
    Wide ln2;
    Wide invLn2;
    Wide one;
};

const Constants& constants() {
    static const Constants c = [] {
        Constants r;
        for (std::uint64_t k = 0; k <= 16; ++k)
            r.atanTable[k] = atanOfSixteenths(k);
        r.pi = timesInteger(r.atanTable[16], 4);
        r.halfPi = timesInteger(r.atanTable[16], 2);
        r.one = wideOfInteger(1);
        r.ln2 = timesInteger(atanhSeries(dividedBy(r.one, 3)), 2);
        r.invLn2 = r.one / r.ln2;
        return r;
    }();
    return c;
}

// π/2 from π rounded to 66 bits, as the unit reduces sine and cosine
// arguments with it.
const Wide kReductionHalfPi{false, 0, (u128(0xC90FDAA22168C234) << 64) | (u128(0xC) << 60)};

// atan(t) for 0 ≤ t ≤ 1: the nearest sixteenth c, then
// atan(t) = atan(c) + atan((t − c)/(1 + t·c)).
Wide atanUnit(Wide t) {
    std::uint64_t k = 0;
    if (t.sig != 0 && t.exp >= -5)
        k = std::uint64_t(((t.sig >> (122 - t.exp)) + 1) >> 1);
    if (k == 0)
        return atanSeries(t);
    const Wide c = dividedBy(wideOfInteger(std::int64_t(k)), 16);
    const Wide r = (t - c) / (constants().one + t * c);
    return constants().atanTable[k] + atanSeries(r);
}

// e^z − 1 = z + z²/2! + z³/3! + …
Wide expm1Series(Wide z) {
    Wide term = z;
    Wide sum = z;
    for (std::uint64_t n = 2;; ++n) {
        term = dividedBy(term * z, n);
        if (negligibleBeside(term, sum))
            return nudged(sum, term);
        sum = sum + term;
    }
}

Wide sinSeries(Wide r) {
    const Wide minusR2 = negated(r * r);
    Wide term = r;
    Wide sum = r;
    for (std::uint64_t n = 2;; n += 2) {
        term = dividedBy(term * minusR2, n * (n + 1));
        if (negligibleBeside(term, sum))
            return nudged(sum, term);
        sum = sum + term;
    }
}

Wide cosSeries(Wide r) {
    const Wide minusR2 = negated(r * r);
    Wide term = constants().one;
    Wide sum = term;
    for (std::uint64_t n = 1;; n += 2) {
        term = dividedBy(term * minusR2, n * (n + 1));
        if (negligibleBeside(term, sum))
            return nudged(sum, term);
        sum = sum + term;
    }
}

// --- Rounding and special operands -----------------------------------------------

SoftExtended rounded(Wide w) {
    if (w.sig == 0)
        return packToExtended(w.sign, 0, 0);
    return detail::roundPackExtended(w.sign, w.exp + kExponentBias, w.sig, 64);
}

// A constant as the unit loads it: rounded, no flag.
SoftExtended loadedConstant(Wide w) {
    const std::uint16_t flags = statusWord();
    const SoftExtended r = rounded(w);
    clearFlags();
    if (flags != 0)
        detail::raiseFlags(flags);
    return r;
}

enum class Kind { Zero, Denormal, Normal, Infinity, QuietNaN, SignallingNaN, Unsupported };

Kind kindOf(SoftExtended x) {
    const int exponent = expOfExtended(x);
    if (exponent == 0)
        return x.significand == 0 ? Kind::Zero : Kind::Denormal;
    if ((x.significand >> 63) == 0)
        return Kind::Unsupported;
    if (exponent != kMaxExponent)
        return Kind::Normal;
    if ((x.significand << 1) == 0)
        return Kind::Infinity;
    return (x.significand >> 62) & 1 ? Kind::QuietNaN : Kind::SignallingNaN;
}

bool isNaN(Kind k) { return k == Kind::QuietNaN || k == Kind::SignallingNaN; }

SoftExtended invalid() {
    detail::raiseFlags(kInvalidFlag);
    return kDefaultNaN;
}

// Unsupported operands and NaNs, as arithmetic treats them: through an
// addition of the two, whose outcome for these operands is exactly that.
bool settledByOperands(SoftExtended a, Kind ka, SoftExtended b, Kind kb, SoftExtended& result) {
    if (ka == Kind::Unsupported || kb == Kind::Unsupported || isNaN(ka) || isNaN(kb)) {
        result = add(a, b);
        return true;
    }
    if (ka == Kind::Denormal || kb == Kind::Denormal)
        detail::raiseFlags(kDenormalFlag);
    return false;
}

bool settledByOperand(SoftExtended a, Kind k, SoftExtended& result) {
    if (k == Kind::Unsupported || isNaN(k)) {
        result = add(a, a);
        return true;
    }
    if (k == Kind::Denormal)
        detail::raiseFlags(kDenormalFlag);
    return false;
}

SoftExtended signedZero(bool sign) { return packToExtended(sign, 0, 0); }
SoftExtended signedInfinity(bool sign) { return packToExtended(sign, kMaxExponent, 0x8000000000000000); }

// magnitude comparison of two finite values
bool magnitudeBelowOrEqual(Wide a, Wide b) {
    if (a.sig == 0)
        return true;
    if (b.sig == 0)
        return false;
    return a.exp < b.exp || (a.exp == b.exp && a.sig <= b.sig);
}

}  // namespace

// --- The instructions ---------------------------------------------------------------

SoftExtended atan2(SoftExtended y, SoftExtended x) {
    const Kind ky = kindOf(y);
    const Kind kx = kindOf(x);
    SoftExtended result;
    if (settledByOperands(y, ky, x, kx, result))
        return result;

    const Constants& c = constants();
    const bool signY = signOfExtended(y);
    const bool signX = signOfExtended(x);
    Wide angle;
    if (ky == Kind::Zero) {
        angle = signX ? c.pi : Wide{};
    } else if (kx == Kind::Zero) {
        angle = c.halfPi;
    } else if (ky == Kind::Infinity) {
        if (kx == Kind::Infinity)
            angle = signX ? timesInteger(c.atanTable[16], 3) : c.atanTable[16];
        else
            angle = c.halfPi;
    } else if (kx == Kind::Infinity) {
        angle = signX ? c.pi : Wide{};
    } else {
        const Wide wy = magnitudeOf(wideOf(y));
        const Wide wx = magnitudeOf(wideOf(x));
        angle = magnitudeBelowOrEqual(wy, wx) ? atanUnit(wy / wx) : c.halfPi - atanUnit(wx / wy);
        if (signX)
            angle = c.pi - angle;
    }
    angle.sign = signY;
    if (angle.sig == 0)
        return signedZero(signY);
    return rounded(angle);
}

SoftExtended yl2x(SoftExtended y, SoftExtended x) {
    const Kind ky = kindOf(y);
    const Kind kx = kindOf(x);
    SoftExtended result;
    if (settledByOperands(y, ky, x, kx, result))
        return result;

    const bool signY = signOfExtended(y);
    if (signOfExtended(x) && kx != Kind::Zero)
        return invalid();
    if (kx == Kind::Zero) {
        if (ky == Kind::Zero)
            return invalid();
        if (ky != Kind::Infinity)
            detail::raiseFlags(kZeroDivideFlag);
        return signedInfinity(!signY);
    }
    if (kx == Kind::Infinity) {
        if (ky == Kind::Zero)
            return invalid();
        return signedInfinity(signY);
    }

    // x = 2^e × m with √½ ≤ m < √2; log2 x = e + 2·atanh((m − 1)/(m + 1)) / ln 2
    Wide m = wideOf(x);
    int e = m.exp;
    m.exp = 0;
    if (m.sig >= u128(0xB504F333F9DE6484) << 64) {  // m ≥ √2: halved
        m.exp = -1;
        e += 1;
    }
    const Wide& one = constants().one;
    const Wide lnM = timesInteger(atanhSeries((m - one) / (m + one)), 2);
    const Wide log2X = wideOfInteger(e) + lnM * constants().invLn2;

    if (ky == Kind::Infinity) {
        if (log2X.sig == 0)
            return invalid();
        return signedInfinity(signY != log2X.sign);
    }
    if (ky == Kind::Zero || log2X.sig == 0)
        return signedZero(signY != log2X.sign);
    // the unit flags every such product inexact, also an exact one
    // (y × log2 of a power of two)
    const SoftExtended product = rounded(wideOf(y) * log2X);
    detail::raiseFlags(kPrecisionFlag);
    return product;
}

SoftExtended exp2m1(SoftExtended x) {
    const Kind k = kindOf(x);
    SoftExtended result;
    if (settledByOperand(x, k, result))
        return result;
    if (k == Kind::Zero)
        return x;
    if (k == Kind::Infinity)
        return signOfExtended(x) ? packToExtended(true, kExponentBias, 0x8000000000000000) : x;

    // the exact cases, 2^1 − 1 and 2^−1 − 1, which the unit flags inexact
    if (x.significand == 0x8000000000000000 && expOfExtended(x) == kExponentBias) {
        detail::raiseFlags(kPrecisionFlag);
        return signOfExtended(x) ? packToExtended(true, kExponentBias - 1, 0x8000000000000000) : x;
    }
    return rounded(expm1Series(wideOf(x) * constants().ln2));
}

SoftExtended scale(SoftExtended x, SoftExtended y) {
    const Kind kx = kindOf(x);
    const Kind ky = kindOf(y);
    SoftExtended result;
    if (settledByOperands(x, kx, y, ky, result))
        return result;

    if (ky == Kind::Infinity) {
        if (signOfExtended(y)) {
            if (kx == Kind::Infinity)
                return invalid();
            return signedZero(signOfExtended(x));
        }
        if (kx == Kind::Zero)
            return invalid();
        return signedInfinity(signOfExtended(x));
    }
    if (kx == Kind::Zero || kx == Kind::Infinity)
        return x;

    // y truncated, held within a range beyond which every result over- or
    // underflows alike
    const int exponentY = (expOfExtended(y) == 0 ? 1 : expOfExtended(y)) - kExponentBias;
    std::int64_t n = 0;
    if (exponentY >= 20)
        n = 1 << 20;
    else if (exponentY >= 0)
        n = std::int64_t(y.significand >> (63 - exponentY));
    if (signOfExtended(y))
        n = -n;
    const Wide w = wideOf(x);
    return detail::roundPackExtended(w.sign, w.exp + int(n) + kExponentBias, w.sig, 64);
}

namespace {

// sin (or cos, `quarter` = 1) of x, reduced as the unit reduces it.
SoftExtended sinOrCos(SoftExtended x, int quarter) {
    const Kind k = kindOf(x);
    SoftExtended result;
    if (settledByOperand(x, k, result))
        return result;
    if (k == Kind::Infinity)
        return invalid();
    if (k == Kind::Zero)
        return quarter == 0 ? x : rounded(constants().one);
    const Wide w = wideOf(x);
    if (w.exp >= 63)
        return x;

    // x = j·P + r, P the unit's π/2, |r| ≤ P/2
    std::int64_t j = 0;
    Wide r = w;
    const Wide ratio = magnitudeOf(w / kReductionHalfPi);
    if (ratio.exp >= -1) {
        const u128 twice = ratio.sig >> (126 - ratio.exp);  // 2·|x|/P, truncated
        j = std::int64_t((twice + 1) >> 1);
        if (w.sign)
            j = -j;
        r = w - timesInteger(kReductionHalfPi, j);
    }
    switch ((j + quarter) & 3) {
    case 0: return rounded(sinSeries(r));
    case 1: return rounded(cosSeries(r));
    case 2: return rounded(negated(sinSeries(r)));
    default: return rounded(negated(cosSeries(r)));
    }
}

}  // namespace

SoftExtended sin(SoftExtended x) { return sinOrCos(x, 0); }
SoftExtended cos(SoftExtended x) { return sinOrCos(x, 1); }

SoftExtended ln2() { return loadedConstant(constants().ln2); }
SoftExtended log2e() { return loadedConstant(constants().invLn2); }

SoftExtended ln(SoftExtended x) { return yl2x(ln2(), x); }
SoftExtended arctan(SoftExtended a) { return atan2(a, fromInt32(1)); }

SoftExtended exp(SoftExtended x) {
    const SoftExtended t = mul(x, log2e());
    const SoftExtended whole = roundToIntegral(t);
    const SoftExtended fraction = sub(t, whole);
    return scale(add(exp2m1(fraction), fromInt32(1)), whole);
}

}  // namespace fg::soft
