#include "soft_transcendental.h"

#include "soft_int128.h"
#include "soft_transcendental_last.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace fg::soft {

namespace {

using detail::u128;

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

// A term that the sum would lose whole (127 binades or more below it, where
// the addition above shifts it out) ends the series; the nudge below then
// keeps its sign. (Counting it as added while it vanished let the next,
// smaller term of the other sign nudge a short sum the wrong way.)
bool negligibleBeside(Wide term, Wide sum) { return term.sig == 0 || term.exp < sum.exp - 126; }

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

// ln m for √½ ≤ m < √2: 2·atanh((m − 1)/(m + 1)).
Wide accurateLn(Wide m) {
    const Wide& one = constants().one;
    return timesInteger(atanhSeries((m - one) / (m + one)), 2);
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
    return detail::roundPackExtended(w.sign, w.exp + kExponentBias, detail::highHalf(w.sig), detail::lowHalf(w.sig), 64);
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
// Otherwise DE for a denormal operand, unless `denormalFlagLater`.
bool settledByOperands(SoftExtended a, Kind ka, SoftExtended b, Kind kb, SoftExtended& result,
                       bool denormalFlagLater = false) {
    if (ka == Kind::Unsupported || kb == Kind::Unsupported || isNaN(ka) || isNaN(kb)) {
        result = add(a, b);
        return true;
    }
    if (!denormalFlagLater && (ka == Kind::Denormal || kb == Kind::Denormal))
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


// --- The fast path ----------------------------------------------------------------------
//
// The same functions with the argument reduced by a table and short
// polynomials of precomputed coefficients, evaluated in fixed point, the
// rest in the wide format; no division but one 64-bit division that starts
// a reciprocal, nothing WebAssembly lacks (it has no 128-bit division).
// Every product and sum of the wide format errs by less than 2^−124
// relative to its largest operand, and every table entry and coefficient
// comes from the accurate path (relative error below 2^−120). Each fast value below lies
// within 2^−108 of the true value, relatively; the comment at each says why.
// `decides` then tells whether that is enough to round it as the accurate
// path would round its own value; where not, the accurate path runs.

// floor(a·b / 2^Shift), 64 ≤ Shift ≤ 128, where the quotient fits.
template <int Shift>
u128 productShifted(u128 a, u128 b) {
    const u128 a1 = a >> 64, a0 = std::uint64_t(a);
    const u128 b1 = b >> 64, b0 = std::uint64_t(b);
    const u128 p11 = a1 * b1, p10 = a1 * b0, p01 = a0 * b1, p00 = a0 * b0;
    const u128 middle = (p00 >> 64) + std::uint64_t(p10) + std::uint64_t(p01);
    const u128 high = p11 + (p10 >> 64) + (p01 >> 64) + (middle >> 64);  // bits 128 … 255
    const std::uint64_t mid = std::uint64_t(middle);                      // bits 64 … 127
    if constexpr (Shift == 128)
        return high;
    else
        return (high << (128 - Shift)) | (mid >> (Shift - 64));
}

// Fixed point: a value v with |v| < 2 as v·2^126 in a signed 128-bit
// integer. The polynomials below run in it: their arguments are small,
// their coefficients at most 1, their values near 1, so an absolute error
// of 2^−126 per step is a relative one of the same order.
using Fixed = detail::i128;

// a·b, truncated toward zero (an error below 2^−126); |a·b| < 2.
Fixed fixedProduct(Fixed a, Fixed b) {
    const bool negative = (a < 0) != (b < 0);
    const u128 magnitude = productShifted<126>(u128(a < 0 ? -a : a), u128(b < 0 ? -b : b));
    return negative ? -Fixed(magnitude) : Fixed(magnitude);
}

// w with |w| < 2, truncated toward zero (an error below 2^−126).
Fixed fixedOf(Wide w) {
    const int shift = 1 - w.exp;  // sig/2^127 × 2^exp = (sig >> (1 − exp))/2^126
    if (w.sig == 0 || shift >= 128)
        return 0;
    const Fixed magnitude = Fixed(w.sig >> shift);
    return w.sign ? -magnitude : magnitude;
}

Wide wideOf(Fixed f) { return normalizedWide(f < 0, 1, u128(f < 0 ? -f : f)); }

// c[0] + c[1]·s + c[2]·s² + … in fixed point, |s| < 1: below N·2^−126
// from the exact value of the truncated coefficients. The last `Narrow`
// coefficients (the highest powers) run in 64-bit fixed point (v·2^62,
// truncated: one hardware product a step); their sum, good to 2^−59, enters
// multiplied by s^(N − Narrow), which the caller keeps below 2^−61.
template <std::size_t Narrow, std::size_t N>
Fixed horner(const Fixed (&c)[N], Fixed s) {
    static_assert(Narrow < N);
    const auto sNarrow = std::int64_t(s >> 64);
    std::int64_t q = 0;
    for (std::size_t i = N; i-- > N - Narrow;)
        q = std::int64_t((Fixed(q) * sNarrow) >> 62) + std::int64_t(c[i] >> 64);
    Fixed p = Fixed(q) << 64;
    for (std::size_t i = N - Narrow; i-- > 0;)
        p = fixedProduct(p, s) + c[i];
    return p;
}

// The same where the last `Small` coefficients are below 2^−63 (the
// factorials of sine and cosine): those run in 64-bit integers at the
// scale of 2^126 itself, the tail staying below 2^−62, one hardware product
// a step and no error beyond the 128-bit steps'.
template <std::size_t Small, std::size_t N>
Fixed hornerSmallTail(const Fixed (&c)[N], Fixed s) {
    static_assert(Small < N);
    const auto sNarrow = std::int64_t(s >> 64);
    std::int64_t q = 0;
    for (std::size_t i = N; i-- > N - Small;)
        q = std::int64_t((Fixed(q) * sNarrow) >> 62) + std::int64_t(c[i]);
    Fixed p = q;
    for (std::size_t i = N - Small; i-- > 0;)
        p = fixedProduct(p, s) + c[i];
    return p;
}

// 1/d, below 2^−120 relatively: with D = d's significand in [1, 2) and X ≈
// 1/D in (½, 1] as X·2^127, a first guess from the top 32 bits of D good
// to 2^−30.4 (an upper bound of them, a truncated 64-bit quotient), then
// two Newton steps X + X·(1 − D·X), each squaring the error and adding
// below 2^−125 of truncation.
Wide reciprocal(Wide d) {
    const std::uint64_t top = std::uint64_t(d.sig >> 96) + 1;  // ≤ 2^32
    u128 x = u128(~std::uint64_t{0} / top) << 94;               // X·2^127 from ≈ 2^33·X
    for (int step = 0; step < 2; ++step) {
        const Fixed error = (Fixed(1) << 126) - Fixed(productShifted<128>(d.sig, x));  // 1 − D·X
        const u128 correction = productShifted<126>(x, u128(error < 0 ? -error : error));
        x = error < 0 ? x - correction : x + correction;
    }
    return normalizedWide(d.sign, -d.exp, x);
}

struct FastTables {
    Wide atanOfSixtyFourths[65];  // atan(k/64)
    Fixed atanCoefficients[9];    // (−1)^i/(2i + 1)
    std::uint64_t inverse[182];   // R = 256/m rounded, for floor(256·m) = 181 + index
    Wide lnOfInverse[182];        // ln(R/256)
    Fixed ln1pCoefficients[15];   // (−1)^i/(i + 1)
    Wide exp2[129];               // 2^(k/64), k = −64 … 64
    Wide exp2m1[129];             // 2^(k/64) − 1
    Fixed expm1Coefficients[13];  // 1/(i + 1)!
    Fixed sinCoefficients[16];    // (−1)^i/(2i + 1)!, below 2^−65 from i = 10
    Fixed cosCoefficients[16];    // (−1)^i/(2i)!, below 2^−70 from i = 11
    Wide inverseReductionHalfPi;  // 1/P
};

const FastTables& fastTables() {
    static const FastTables t = [] {
        const Constants& c = constants();
        FastTables r;
        for (std::uint64_t k = 0; k <= 64; ++k)
            r.atanOfSixtyFourths[k] = k == 0 ? Wide{} : atanUnit(dividedBy(wideOfInteger(std::int64_t(k)), 64));
        for (std::uint64_t i = 0; i < 9; ++i) {
            const Wide q = dividedBy(c.one, 2 * i + 1);
            r.atanCoefficients[i] = fixedOf(i % 2 ? negated(q) : q);
        }
        for (std::uint64_t index = 0; index < 182; ++index) {
            const std::uint64_t j = 181 + index;
            // 65536/(j + ½) rounded; 256 (no reduction) on both sides of 1
            // so that ln m keeps its relative accuracy there
            const std::uint64_t inverse = j == 255 || j == 256 ? 256 : (262144 / (2 * j + 1) + 1) / 2;
            r.inverse[index] = inverse;
            r.lnOfInverse[index] = inverse == 256 ? Wide{} : accurateLn(dividedBy(wideOfInteger(std::int64_t(inverse)), 256));
        }
        for (std::uint64_t i = 0; i < 15; ++i) {
            const Wide q = dividedBy(c.one, i + 1);
            r.ln1pCoefficients[i] = fixedOf(i % 2 ? negated(q) : q);
        }
        for (std::int64_t k = -64; k <= 64; ++k) {
            const Wide m1 = k == 0 ? Wide{} : expm1Series(dividedBy(wideOfInteger(k), 64) * c.ln2);
            r.exp2m1[k + 64] = m1;
            r.exp2[k + 64] = m1 + c.one;
        }
        Wide factorial = c.one;
        for (std::uint64_t i = 0; i < 13; ++i) {
            factorial = dividedBy(factorial, i + 1);
            r.expm1Coefficients[i] = fixedOf(factorial);
        }
        Wide inverseFactorial = c.one;  // 1/n!
        for (std::uint64_t i = 0; i < 16; ++i) {
            r.cosCoefficients[i] = fixedOf(i % 2 ? negated(inverseFactorial) : inverseFactorial);
            inverseFactorial = dividedBy(inverseFactorial, 2 * i + 1);
            r.sinCoefficients[i] = fixedOf(i % 2 ? negated(inverseFactorial) : inverseFactorial);
            inverseFactorial = dividedBy(inverseFactorial, 2 * i + 2);
        }
        r.inverseReductionHalfPi = c.one / kReductionHalfPi;
        return r;
    }();
    return t;
}

// Whether the bits of v below half a unit in the last place of the 64-bit
// significand lie more than 2^marginBits from both ends: then a true value
// less than 2^marginBits units of v's last bit (2^−127 of its binade) from
// v lies strictly between the same two multiples of half a unit in the
// last place of v's binade, which hold every rounding boundary (those of
// the denormal results and of the range's ends too), and rounds as v
// does, with the same flags.
bool clearOfBoundaries(const Wide& v, int marginBits) {
    constexpr std::uint64_t kHalfUlp = std::uint64_t{1} << 63;
    const std::uint64_t margin = std::uint64_t{1} << marginBits;
    const std::uint64_t belowHalfUlp = std::uint64_t(v.sig) & (kHalfUlp - 1);
    return v.sig != 0 && belowHalfUlp > margin && belowHalfUlp < kHalfUlp - margin;
}

// The accurate path's values lie within 2^−120 of the true value,
// relatively: below 2^8 units of their last bit.
constexpr int kAccurateMargin = 9;

Wide wideOf(const detail::WideBits& b) { return {b.sign, b.exp, detail::fromHalves(b.high, b.low)}; }

// The fast value f, within 2^−108 of the true value t relatively, rounds
// as the accurate path's value (within 2^−120 of t) does, under every
// rounding control and with the same flags, where f lies farther than
// 2^21 units of its last bit (2^−127 of its binade) from every multiple of
// half a unit in the last place of the 64-bit significand: |f − t| is below
// 2^20 such units, the accurate path's distance from t below 2^8, so all
// three lie strictly between the same two multiples. Those are where the
// rounding to nearest changes (the midpoints) and where the directed
// roundings do (the representable values, the binade's ends among them): so
// all three round to the same value, inexactly (PE) and within one binade.
// Results that are not normal (underflow, denormal rounding, overflow) are
// left to the accurate path.
bool decides(const Wide& f) {
    if (f.sig == 0)
        return false;
    const int biased = f.exp + kExponentBias;
    if (biased < 1 || biased >= kMaxExponent)
        return false;
    return clearOfBoundaries(f, 21);
}

// Where the true value lies strictly below the magnitude of v, a value of
// 64 significant bits, by less than 2^−80 of it (sin r, atan r and cos r
// for a tiny r ≠ 0): v less 2^40 of its last bits lies between the same
// rounding boundaries (v itself, and half a unit in the last place below)
// and as far from them as `decides` asks, however close to v the value is.
bool representable(const Wide& v) { return std::uint64_t(v.sig) == 0; }
Wide justBelow(const Wide& v) { return normalizedWide(v.sign, v.exp, v.sig - (u128(1) << 40)); }

// Rounds f if it decides the result.
bool roundedFast(const Wide& f, SoftExtended& result) {
    if (!decides(f))
        return false;
    result = rounded(f);
    return true;
}

// Calls that took the accurate path with the fast one asked for: the
// fast path declined or did not cover the arguments.
thread_local std::uint64_t tl_fallbacks = 0;
void countFallback(bool fast) {
    if (fast)
        ++tl_fallbacks;
}

// atan(r) = r·(1 − r²/3 + r⁴/5 − …) to r¹⁷/17, for |r| ≤ 2^−6.9: the
// first term left out is below r·2^−124.
Wide atanPolynomial(Wide r) {
    const Fixed f = fixedOf(r);
    return r * wideOf(horner<4>(fastTables().atanCoefficients, fixedProduct(f, f)));  // s^5 < 2^−69
}

// atan(n/d) for 0 < n ≤ d, both with 64-bit significands: with c = k/64
// the nearest sixty-fourth to n/d, atan(n/d) = atan(c) + atan(r),
// r = (n − c·d)/(d + c·n), |r| ≤ 1/128 and a little. n − c·d and d + c·n
// are exact (at most 80 bits wide); the reciprocal, the product and the
// polynomial leave below 2^−118 of atan(r), and the table entry 2^−120 of
// atan(c); the sum at least half the larger (c ≥ 1/64 where |r| ≤ 1/128),
// so below 2^−116 of atan(n/d) in all.
// `shortcuts`: justBelow for tiny exact ratios (off only to measure the
// polynomial's own distance).
Wide fastAtanOfRatio(Wide n, Wide d, bool shortcuts = true) {
    const int apart = d.exp - n.exp;  // ≥ 0
    std::uint64_t k = 0;
    if (apart <= 8) {
        // ≈ 2^32·n/d, from a 64-bit division by an upper bound of d's top
        // 32 bits; only k's nearness matters
        const std::uint64_t q = (std::uint64_t(n.sig >> 64) >> apart) / (std::uint64_t(d.sig >> 96) + 1);
        k = (q + (std::uint64_t{1} << 25)) >> 26;
    }
    if (k == 0) {
        if (shortcuts && d.sig == u128(1) << 127 && n.exp - d.exp < -40)  // n/d exact and tiny
            return justBelow({false, n.exp - d.exp, n.sig});
        return atanPolynomial(n * reciprocal(d));
    }
    const Wide c = normalizedWide(false, 121, k);  // k/64
    const Wide r = (n - c * d) * reciprocal(d + c * n);
    return fastTables().atanOfSixtyFourths[k] + atanPolynomial(r);
}

// log2 x for a finite positive x, as e + log2 m with √½ ≤ m < √2. With
// R ≈ 256/m from the table (R = 256 where m is within 1/256 of 1), u =
// m·R/256 − 1 is exact and |u| ≤ 2^−7.5 (m within 1/512 of j/256 + 1/512,
// R within ½ of 65536/(j + ½)); ln m = ln(1 + u) − ln(R/256), ln(1 + u) =
// u·(1 − u/2 + u²/3 − …) to u¹⁵/15, the first term left out below u·2^−116.
// The difference cancels at most to 1/2.5 of its larger term (|ln m| ≥
// 1/256 where R ≠ 256), so ln m is good to 2^−114; the product with 1/ln 2
// and the sum with e (|e| ≥ 1 ≥ 2·|log2 m| where e ≠ 0) keep 2^−113.
Wide fastLog2(Wide m, int e) {
    const FastTables& t = fastTables();
    const std::uint64_t top = std::uint64_t(m.sig >> 64);
    const std::uint64_t index = (m.exp == 0 ? top >> 55 : top >> 56) - 181;  // floor(256·m) − 181
    // m·R/256 − 1 exactly: m's 64 bits times R's 9, at most 2^−72 apart
    const Fixed scaled = Fixed(u128(top) * t.inverse[index]) << (55 + m.exp);
    const Fixed u = scaled - (Fixed(1) << 126);
    const Wide lnM = wideOf(u) * wideOf(horner<6>(t.ln1pCoefficients, u)) - t.lnOfInverse[index];  // u^9 < 2^−67
    return wideOfInteger(e) + lnM * constants().invLn2;
}

// 2^x − 1 for 0 < |x| < 1: with k/64 the nearest sixty-fourth and g = x −
// k/64 (exact, |g| ≤ 1/128), 2^x − 1 = 2^(k/64)·(2^g − 1) + (2^(k/64) − 1);
// 2^g − 1 = z·(1 + z/2! + z²/3! + …) to z¹³/13!, z = g·ln 2, |z| ≤ 2^−7.5,
// the first term left out below z·2^−122. The sum of the two terms cancels
// at most to a quarter of their magnitudes (|2^x − 1| ≥ 0.0038 where k ≠ 0,
// the terms below 0.011 + 0.0056, or 1 + 0.011), so below 2^−115 in all.
Wide fastExp2m1(Wide x) {
    const FastTables& t = fastTables();
    std::int64_t k = 0;
    if (x.exp >= -7) {
        const std::uint64_t twice = std::uint64_t(x.sig >> 64) >> (56 - x.exp);  // floor(128·|x|)
        k = std::int64_t((twice + 1) >> 1);
        if (x.sign)
            k = -k;
    }
    const Wide g = k == 0 ? x : x - normalizedWide(k < 0, 121, std::uint64_t(k < 0 ? -k : k));
    const Wide z = g * constants().ln2;
    const Wide e = z * wideOf(horner<4>(t.expm1Coefficients, fixedOf(z)));  // z^9 < 2^−67
    if (k == 0)
        return e;
    return t.exp2[k + 64] * e + t.exp2m1[k + 64];
}

// sin (or cos, `quarter` = 1) of w, |w| < 2^20: x = j·P + r, j from the
// product with 1/P (where that rounds j the other way than the accurate
// path's quotient, r is the other one of two equally good remainders),
// r exact (at most 87 bits wide), |r| ≤ P/2 and a little. sin r =
// r·(1 − r²/3! + …) to r³¹/31!, cos r = 1 − r²/2! + … to r³⁰/30!, the
// first terms left out below 2^−116 of the result (r² ≤ 0.62); the
// alternating sums stay above 0.7 of their largest term.
Wide fastSinOrCos(Wide w, int quarter, bool shortcuts = true) {
    const FastTables& t = fastTables();
    std::int64_t j = 0;
    Wide r = w;
    const Wide ratio = magnitudeOf(w * t.inverseReductionHalfPi);
    if (ratio.exp >= -1) {
        const std::uint64_t twice = std::uint64_t(ratio.sig >> 64) >> (62 - ratio.exp);  // 2·|x|/P
        j = std::int64_t((twice + 1) >> 1);
        if (w.sign)
            j = -j;
        r = w - timesInteger(kReductionHalfPi, j);
    }
    // sin r just below a representable r (any tiny r is: its bits lie
    // between 2^−65 and 2^−40, or it is x itself), cos r just below 1
    const bool sine = ((j + quarter) & 1) == 0;
    if (shortcuts && r.exp < -40 && r.sig != 0 && (!sine || representable(r))) {
        const Wide near = justBelow(sine ? r : constants().one);
        return ((j + quarter) & 2) ? negated(near) : near;
    }
    const Fixed f = fixedOf(r);
    const Fixed s = fixedProduct(f, f);
    switch ((j + quarter) & 3) {
    case 0: return r * wideOf(hornerSmallTail<6>(t.sinCoefficients, s));
    case 1: return wideOf(hornerSmallTail<5>(t.cosCoefficients, s));
    case 2: return negated(r * wideOf(hornerSmallTail<6>(t.sinCoefficients, s)));
    default: return negated(wideOf(hornerSmallTail<5>(t.cosCoefficients, s)));
    }
}

}  // namespace

// --- The instructions ---------------------------------------------------------------
//
// Each with `fast`: the fast path first where it applies, else the
// accurate path alone.

namespace {

// The angle of (x, y) for finite nonzero operands of magnitudes wx, wy,
// in [0, π]; both paths.
Wide accurateAngle(Wide wy, Wide wx, bool signX) {
    const Constants& c = constants();
    Wide angle = magnitudeBelowOrEqual(wy, wx) ? atanUnit(wy / wx) : c.halfPi - atanUnit(wx / wy);
    return signX ? c.pi - angle : angle;
}

// The sums with a quarter or half turn add below 2^−124.
Wide fastAngle(Wide wy, Wide wx, bool signX, bool shortcuts = true) {
    const Constants& c = constants();
    Wide angle = magnitudeBelowOrEqual(wy, wx) ? fastAtanOfRatio(wy, wx, shortcuts)
                                               : c.halfPi - fastAtanOfRatio(wx, wy, shortcuts);
    return signX ? c.pi - angle : angle;
}

// x = 2^e × m with √½ ≤ m < √2, for a finite positive x.
void splitForLog(SoftExtended x, Wide& m, int& e) {
    m = wideOf(x);
    e = m.exp;
    m.exp = 0;
    if (m.sig >= u128(0xB504F333F9DE6484) << 64) {  // m ≥ √2: halved
        m.exp = -1;
        e += 1;
    }
}

// log2 x = e + 2·atanh((m − 1)/(m + 1)) / ln 2
Wide accurateLog2(Wide m, int e) { return wideOfInteger(e) + accurateLn(m) * constants().invLn2; }

// x = j·P + r, P the unit's π/2, |r| ≤ P/2 and a little, j the nearest
// integer to x/P; sin r or cos r by the quadrant. Below 2^20 the quotient
// here, within 2^−106 of x/P, tells j (x/P lies at least 2^−68 from every
// odd multiple of ½, x − (j + ½)·P being a nonzero multiple of 2^−68) and
// j·P fits (88 bits); above, the last stage's wider reduction does both.
Wide accurateSinOrCos(SoftExtended x, int quarter) {
    const Wide w = wideOf(x);
    std::int64_t j = 0;
    Wide r = w;
    if (w.exp >= 20) {
        detail::WideBits reduced;
        detail::reducedByUnitHalfPi(x, j, reduced);
        r = wideOf(reduced);
    } else if (const Wide ratio = magnitudeOf(w / kReductionHalfPi); ratio.exp >= -1) {
        const u128 twice = ratio.sig >> (126 - ratio.exp);  // 2·|x|/P, truncated
        j = std::int64_t((twice + 1) >> 1);
        if (w.sign)
            j = -j;
        r = w - timesInteger(kReductionHalfPi, j);
    }
    switch ((j + quarter) & 3) {
    case 0: return sinSeries(r);
    case 1: return cosSeries(r);
    case 2: return negated(sinSeries(r));
    default: return negated(cosSeries(r));
    }
}

SoftExtended atan2On(SoftExtended y, SoftExtended x, bool fast) {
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
        if (fast) {
            Wide f = fastAngle(wy, wx, signX);
            f.sign = signY;
            if (roundedFast(f, result))
                return result;
        }
        countFallback(fast);
        angle = accurateAngle(wy, wx, signX);
        if (!clearOfBoundaries(angle, kAccurateMargin))
            angle = wideOf(detail::decidedAtan2(y, x));
    }
    angle.sign = signY;
    if (angle.sig == 0)
        return signedZero(signY);
    return rounded(angle);
}

SoftExtended yl2xOn(SoftExtended y, SoftExtended x, bool fast) {
    const Kind ky = kindOf(y);
    const Kind kx = kindOf(x);
    SoftExtended result;
    if (settledByOperands(y, ky, x, kx, result, true))
        return result;

    // the unit reports a denormal operand only where the result is neither
    // invalid nor a division by zero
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
    if (ky == Kind::Denormal || kx == Kind::Denormal)
        detail::raiseFlags(kDenormalFlag);
    if (kx == Kind::Infinity) {
        if (ky == Kind::Zero)
            return invalid();
        return signedInfinity(signY);
    }

    Wide m;
    int e = 0;
    splitForLog(x, m, e);
    if (fast && ky != Kind::Infinity && ky != Kind::Zero) {
        if (e == 0 && m.exp == 0 && m.sig == u128(1) << 127)  // log2 1 = 0: exact, no flag
            return signedZero(signY);
        if (roundedFast(wideOf(y) * fastLog2(m, e), result))
            return result;  // inexact: PE set
    }
    if (ky != Kind::Infinity && ky != Kind::Zero)
        countFallback(fast);
    const Wide log2X = accurateLog2(m, e);

    if (ky == Kind::Infinity) {
        if (log2X.sig == 0)
            return invalid();
        return signedInfinity(signY != log2X.sign);
    }
    if (ky == Kind::Zero || log2X.sig == 0)
        return signedZero(signY != log2X.sign);
    // the unit flags every such product inexact, also an exact one
    // (y × log2 of a power of two)
    Wide exact = wideOf(y) * log2X;
    const bool powerOfTwo = m.sig == u128(1) << 127;
    if (!powerOfTwo && !clearOfBoundaries(exact, kAccurateMargin))
        exact = wideOf(detail::decidedYl2x(y, x));
    // … and so, where it is tiny, underflowing
    const SoftExtended product = rounded(exact);
    detail::raiseFlags(expOfExtended(product) == 0 ? kPrecisionFlag | kUnderflowFlag : kPrecisionFlag);
    return product;
}

// 2^x − 1 for |x| > 1, where the unit's result is not defined: the true
// value rounded all the same, in bounded time (the last stage reduces x to
// its fraction); PE also for the exact results (integers from −63 to 64),
// as the unit flags every result there.
Wide outsideUnitDomain(SoftExtended x) {
    const int exponent = expOfExtended(x) - kExponentBias;  // ≥ 0, x normal
    const bool integer = exponent >= 63 || (x.significand << (exponent + 1)) == 0;
    if (!integer)
        return wideOf(detail::decidedExp2m1(x));
    // beyond the range from 2^15 on; just below 2^i from 2^100 (2^i − 1 and
    // 2^i(1 − 2^−128) lie between the same boundaries), just above −1 from
    // −2^100 (likewise); exact below
    if (exponent >= 15)
        return signOfExtended(x) ? Wide{true, -1, ~u128(0)} : Wide{false, 1 << 16, u128(1) << 127};
    const int i = int(x.significand >> (63 - exponent));  // 2 … 2^15 − 1
    if (i >= 100)
        return signOfExtended(x) ? Wide{true, -1, ~u128(0)} : Wide{false, i - 1, ~u128(0)};
    return signOfExtended(x) ? negated(constants().one - normalizedWide(false, 127 - i, 1))
                             : normalizedWide(false, 127, (u128(1) << i) - 1);
}

SoftExtended exp2m1On(SoftExtended x, bool fast) {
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
    const Wide w = wideOf(x);
    if (w.exp >= 0) {  // flagged inexact also where exact, as the unit does there
        const SoftExtended r = rounded(outsideUnitDomain(x));
        detail::raiseFlags(kPrecisionFlag);
        return r;
    }
    if (fast && roundedFast(fastExp2m1(w), result))
        return result;
    countFallback(fast);
    const Wide value = expm1Series(w * constants().ln2);
    if (!clearOfBoundaries(value, kAccurateMargin))
        return rounded(wideOf(detail::decidedExp2m1(x)));
    return rounded(value);
}

}  // namespace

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
    return detail::roundPackExtended(w.sign, w.exp + int(n) + kExponentBias, detail::highHalf(w.sig),
                                      detail::lowHalf(w.sig), 64);
}

namespace {

// sin (or cos, `quarter` = 1) of x, reduced as the unit reduces it.
SoftExtended sinOrCos(SoftExtended x, int quarter, bool fast) {
    const Kind k = kindOf(x);
    detail::setConditionCodes(0);
    SoftExtended result;
    if (settledByOperand(x, k, result))
        return result;
    if (k == Kind::Infinity)
        return invalid();
    if (k == Kind::Zero)
        return quarter == 0 ? x : rounded(constants().one);
    const Wide w = wideOf(x);
    if (w.exp >= 63) {
        detail::setConditionCodes(kConditionC2);
        return x;
    }
    if (fast && w.exp < 20 && roundedFast(fastSinOrCos(w, quarter), result))
        return result;
    countFallback(fast);
    const Wide value = accurateSinOrCos(x, quarter);
    if (!clearOfBoundaries(value, kAccurateMargin))
        return rounded(wideOf(detail::decidedSinOrCos(x, quarter)));
    return rounded(value);
}

// |f − a| in units of 2^−127 of f's binade.
double unitsApart(Wide f, Wide a) {
    const Wide d = f - a;
    if (d.sig == 0)
        return 0;
    return std::ldexp(double(std::uint64_t(d.sig >> 64)), d.exp - f.exp + 64);
}

}  // namespace

SoftExtended atan2(SoftExtended y, SoftExtended x) { return atan2On(y, x, true); }
SoftExtended yl2x(SoftExtended y, SoftExtended x) { return yl2xOn(y, x, true); }
SoftExtended exp2m1(SoftExtended x) { return exp2m1On(x, true); }
SoftExtended sin(SoftExtended x) { return sinOrCos(x, 0, true); }
SoftExtended cos(SoftExtended x) { return sinOrCos(x, 1, true); }

namespace detail {
SoftExtended accurateAtan2(SoftExtended y, SoftExtended x) { return atan2On(y, x, false); }
SoftExtended accurateYl2x(SoftExtended y, SoftExtended x) { return yl2xOn(y, x, false); }
SoftExtended accurateExp2m1(SoftExtended x) { return exp2m1On(x, false); }
SoftExtended accurateSin(SoftExtended x) { return sinOrCos(x, 0, false); }
SoftExtended accurateCos(SoftExtended x) { return sinOrCos(x, 1, false); }
std::uint64_t accurateFallbacks() { return tl_fallbacks; }

double fastPathDistance(FastFunction f, SoftExtended a, SoftExtended b) {
    const auto finiteNonzero = [](SoftExtended v) {
        const Kind k = kindOf(v);
        return k == Kind::Normal || k == Kind::Denormal;
    };
    if (!finiteNonzero(a))
        return -1;
    const Wide wa = wideOf(a);
    switch (f) {
    case FastFunction::Atan2: {
        if (!finiteNonzero(b))
            return -1;
        const Wide wb = wideOf(b);
        return unitsApart(fastAngle(magnitudeOf(wa), magnitudeOf(wb), wb.sign, false),
                          accurateAngle(magnitudeOf(wa), magnitudeOf(wb), wb.sign));
    }
    case FastFunction::Yl2x: {
        if (!finiteNonzero(b) || signOfExtended(b))
            return -1;
        Wide m;
        int e = 0;
        splitForLog(b, m, e);
        return unitsApart(wa * fastLog2(m, e), wa * accurateLog2(m, e));
    }
    case FastFunction::Exp2m1:
        if (wa.exp >= 0)
            return -1;
        return unitsApart(fastExp2m1(wa), expm1Series(wa * constants().ln2));
    case FastFunction::Sin:
    case FastFunction::Cos: {
        if (wa.exp >= 20)
            return -1;
        const int quarter = f == FastFunction::Cos ? 1 : 0;
        return unitsApart(fastSinOrCos(wa, quarter, false), accurateSinOrCos(a, quarter));
    }
    }
    return -1;
}
}  // namespace detail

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
