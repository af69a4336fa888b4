#include "soft_transcendental_last.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fg::soft::detail {

namespace {

// --- A significand of any width ------------------------------------------------
//
// sig/2^(W−1) × 2^exp, W = 32·(limbs), sig's top bit set, or all limbs 0
// for zero; the exponent unbounded. Each operation truncates its exact
// result to W bits: it loses less than 2^−(W−1) relative.

using Limbs = std::vector<std::uint32_t>;  // least significant first

struct Big {
    bool sign = false;
    int exp = 0;
    Limbs sig;
};

std::size_t limbsOf(const Big& a) { return a.sig.size(); }
int widthOf(const Big& a) { return int(32 * a.sig.size()); }
bool isZero(const Big& a) { return a.sig.back() == 0; }
// the exponent of sig's lowest bit
int lowestExponent(const Big& a) { return a.exp - widthOf(a) + 1; }

Big zeroOf(std::size_t limbs) { return {false, 0, Limbs(limbs, 0)}; }

std::uint32_t limbAt(const Limbs& b, long i) { return i >= 0 && i < long(b.size()) ? b[std::size_t(i)] : 0; }

// bits start … start + 31 of b, those outside it 0
std::uint32_t bitsAt(const Limbs& b, long start) {
    const long q = start >= 0 ? start / 32 : -((31 - start) / 32);
    const int r = int(start - 32 * q);
    const std::uint64_t v = std::uint64_t(limbAt(b, q)) | (std::uint64_t(limbAt(b, q + 1)) << 32);
    return std::uint32_t(v >> r);
}

// The number b × 2^lowest truncated to `limbs` limbs.
Big packed(bool sign, const Limbs& b, long lowest, std::size_t limbs) {
    long top = long(b.size()) - 1;
    while (top >= 0 && b[std::size_t(top)] == 0)
        --top;
    if (top < 0)
        return zeroOf(limbs);
    const long topBit = 32 * top + 31 - std::countl_zero(b[std::size_t(top)]);
    const long width = long(32 * limbs);
    Big r{sign, int(lowest + topBit), Limbs(limbs)};
    for (std::size_t i = 0; i < limbs; ++i)
        r.sig[i] = bitsAt(b, topBit - width + 1 + long(32 * i));
    return r;
}

// Whether bits below `count` of b are all zero.
bool lowBitsZero(const Limbs& b, long count) {
    for (long i = 0; 32 * i < count && i < long(b.size()); ++i) {
        const long bits = count - 32 * i;
        const std::uint32_t mask = bits >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << bits) - 1;
        if ((b[std::size_t(i)] & mask) != 0)
            return false;
    }
    return true;
}

Big fromUnsigned(bool sign, std::uint64_t magnitude, long lowest, std::size_t limbs) {
    return packed(sign, Limbs{std::uint32_t(magnitude), std::uint32_t(magnitude >> 32)}, lowest, limbs);
}

Big fromInteger(std::int64_t i, std::size_t limbs) {
    return fromUnsigned(i < 0, i < 0 ? 0 - std::uint64_t(i) : std::uint64_t(i), 0, limbs);
}

// x finite.
Big fromExtended(SoftExtended x, std::size_t limbs) {
    const int exponent = expOfExtended(x) == 0 ? 1 : expOfExtended(x);
    return fromUnsigned(signOfExtended(x), x.significand, exponent - kExponentBias - 63, limbs);
}

Big negated(Big a) {
    a.sign = !a.sign;
    return a;
}

Big magnitudeOf(Big a) {
    a.sign = false;
    return a;
}

Big withExponent(Big a, int exp) {
    a.exp = exp;
    return a;
}

// |a| < |b|
bool magnitudeBelow(const Big& a, const Big& b) {
    if (isZero(a) || isZero(b))
        return !isZero(b);
    if (a.exp != b.exp)
        return a.exp < b.exp;
    for (std::size_t i = limbsOf(a); i-- > 0;)
        if (a.sig[i] != b.sig[i])
            return a.sig[i] < b.sig[i];
    return false;
}

Big operator*(const Big& a, const Big& b) {
    const std::size_t n = limbsOf(a);
    if (isZero(a) || isZero(b))
        return zeroOf(n);
    Limbs product(2 * n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t t = std::uint64_t(a.sig[i]) * b.sig[k] + product[i + k] + carry;
            product[i + k] = std::uint32_t(t);
            carry = t >> 32;
        }
        product[i + n] = std::uint32_t(carry);
    }
    return packed(a.sign != b.sign, product, long(lowestExponent(a)) + lowestExponent(b), n);
}

Big operator+(Big a, Big b) {
    if (isZero(a))
        return b;
    if (isZero(b))
        return a;
    if (magnitudeBelow(a, b))
        std::swap(a, b);
    const std::size_t n = limbsOf(a);
    const long distance = long(a.exp) - b.exp;
    if (distance > widthOf(a) + 32)
        return a;
    // a at limbs 1 … n, b shifted into place, truncated below limb 0; one
    // limb of headroom
    Limbs sum(n + 2, 0);
    for (std::size_t i = 0; i < n; ++i)
        sum[i + 1] = a.sig[i];
    std::uint64_t carry = 0;
    std::int64_t borrow = 0;
    for (std::size_t j = 0; j < n + 2; ++j) {
        const std::uint64_t bj = bitsAt(b.sig, long(32 * j) - 32 + distance);
        if (a.sign == b.sign) {
            const std::uint64_t t = std::uint64_t(sum[j]) + bj + carry;
            sum[j] = std::uint32_t(t);
            carry = t >> 32;
        } else {
            const std::int64_t t = std::int64_t(sum[j]) - std::int64_t(bj) - borrow;
            sum[j] = std::uint32_t(t);
            borrow = t < 0 ? 1 : 0;
        }
    }
    return packed(a.sign, sum, long(lowestExponent(a)) - 32, n);
}

Big operator-(const Big& a, const Big& b) { return a + negated(b); }

// a / b, b ≠ 0; `exact` tells whether no remainder was left.
Big quotient(const Big& a, const Big& b, bool* exact = nullptr) {
    const std::size_t n = limbsOf(a);
    if (isZero(a)) {
        if (exact != nullptr)
            *exact = true;
        return zeroOf(n);
    }
    // restoring division, one bit of a.sig/b.sig a step from 2^0 down to
    // 2^−W: q = floor(a.sig·2^W / b.sig)
    Limbs remainder(a.sig);
    remainder.push_back(0);
    Limbs divisor(b.sig);
    divisor.push_back(0);
    const long width = widthOf(a);
    Limbs q(n + 1, 0);
    for (long bit = width; bit >= 0; --bit) {
        bool atLeast = true;
        for (std::size_t i = n + 1; i-- > 0;)
            if (remainder[i] != divisor[i]) {
                atLeast = remainder[i] > divisor[i];
                break;
            }
        if (atLeast) {
            std::int64_t borrow = 0;
            for (std::size_t i = 0; i <= n; ++i) {
                const std::int64_t t = std::int64_t(remainder[i]) - divisor[i] - borrow;
                remainder[i] = std::uint32_t(t);
                borrow = t < 0 ? 1 : 0;
            }
            q[std::size_t(bit / 32)] |= std::uint32_t{1} << (bit % 32);
        }
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i <= n; ++i) {
            const std::uint32_t next = remainder[i] >> 31;
            remainder[i] = (remainder[i] << 1) | carry;
            carry = next;
        }
    }
    if (exact != nullptr)
        *exact = lowBitsZero(remainder, long(32 * (n + 1)));
    return packed(a.sign != b.sign, q, long(a.exp) - b.exp - width, n);
}

// a / k, 0 < k < 2^32.
Big dividedBy(const Big& a, std::uint64_t k) {
    const std::size_t n = limbsOf(a);
    Limbs q(n + 1, 0);
    std::uint64_t rest = 0;
    for (std::size_t i = n + 1; i-- > 0;) {
        const std::uint64_t current = (rest << 32) | (i == 0 ? 0 : a.sig[i - 1]);
        q[i] = std::uint32_t(current / k);
        rest = current % k;
    }
    return packed(a.sign, q, long(lowestExponent(a)) - 32, n);
}

// a·k, 0 ≤ k < 2^32.
Big timesSmall(const Big& a, std::uint64_t k) {
    const std::size_t n = limbsOf(a);
    Limbs p(n + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t t = std::uint64_t(a.sig[i]) * k + carry;
        p[i] = std::uint32_t(t);
        carry = t >> 32;
    }
    p[n] = std::uint32_t(carry);
    return packed(a.sign, p, lowestExponent(a), n);
}

// A term below a quarter of the sum's last bit ends a series whose terms at
// least halve: the rest adds less than one last bit.
bool negligibleBeside(const Big& term, const Big& sum) {
    return isZero(term) || long(term.exp) < long(sum.exp) - widthOf(sum) - 1;
}

// --- The functions at one width ----------------------------------------------------

// s + s³/3 + s⁵/5 + … (atanh s, |s| ≤ 0.18) or, alternating, s − s³/3 +
// s⁵/5 − … (atan s, |s| ≤ 1/32 and a little)
Big oddPowersOverOdd(const Big& s, bool alternating) {
    const Big s2 = alternating ? negated(s * s) : s * s;
    Big power = s;
    Big sum = s;
    for (std::uint64_t n = 3;; n += 2) {
        power = power * s2;
        const Big term = dividedBy(power, n);
        if (negligibleBeside(term, sum))
            return sum;
        sum = sum + term;
    }
}
Big atanhSeries(const Big& s) { return oddPowersOverOdd(s, false); }
Big atanSeries(const Big& s) { return oddPowersOverOdd(s, true); }

// atan(k/16), 1 ≤ k ≤ 16, by Euler's series: terms shrink by k²/(256 + k²)
// ≤ ½, all positive.
Big atanOfSixteenths(std::uint64_t k, std::size_t limbs) {
    Big term = dividedBy(fromInteger(std::int64_t(16 * k), limbs), 256 + k * k);
    Big sum = term;
    for (std::uint64_t n = 1;; ++n) {
        term = dividedBy(timesSmall(term, 2 * n * k * k), (2 * n + 1) * (256 + k * k));
        if (negligibleBeside(term, sum))
            return sum;
        sum = sum + term;
    }
}

// e^z − 1 = z + z²/2! + …, |z| < 0.7
Big expm1Series(const Big& z) {
    Big term = z;
    Big sum = z;
    for (std::uint64_t n = 2;; ++n) {
        term = dividedBy(term * z, n);
        if (negligibleBeside(term, sum))
            return sum;
        sum = sum + term;
    }
}

// sin r (first = r, start 2) or cos r (first = 1, start 1), |r| ≤ 0.79:
// alternating, the sum at least 0.7 of its first term.
Big sinOrCosSeries(const Big& r, const Big& first, std::uint64_t start) {
    const Big minusR2 = negated(r * r);
    Big term = first;
    Big sum = first;
    for (std::uint64_t n = start;; n += 2) {
        term = dividedBy(term * minusR2, n * (n + 1));
        if (negligibleBeside(term, sum))
            return sum;
        sum = sum + term;
    }
}

struct Constants {
    explicit Constants(std::size_t limbs) {
        one = fromInteger(1, limbs);
        atanTable[0] = zeroOf(limbs);
        for (std::uint64_t k = 1; k <= 16; ++k)
            atanTable[k] = atanOfSixteenths(k, limbs);
        halfPi = withExponent(atanTable[16], atanTable[16].exp + 1);
        pi = withExponent(atanTable[16], atanTable[16].exp + 2);
        const Big atanhThird = atanhSeries(dividedBy(one, 3));
        ln2 = withExponent(atanhThird, atanhThird.exp + 1);  // 2·atanh(1/3)
        invLn2 = quotient(one, ln2);
    }
    Big one, pi, halfPi, ln2, invLn2;
    Big atanTable[17];  // atan(k/16)
};

// The widths: 256 bits at level 0, doubling; the first few kept.
std::size_t limbsAt(int level) { return std::size_t{8} << level; }

template <int Level>
const Constants& keptConstants() {
    static const Constants c(limbsAt(Level));
    return c;
}

// atan t for 0 < t ≤ 1: the nearest sixteenth c, then atan c + atan((t −
// c)/(1 + t·c)).
Big atanUnit(const Big& t, const Constants& c) {
    std::uint64_t k = 0;
    if (t.exp >= -5)  // floor(32·t) from the top bits, t ≤ 1
        k = ((bitsAt(t.sig, widthOf(t) - 32) >> (26 - t.exp)) + 1) >> 1;
    if (k == 0)
        return atanSeries(t);
    const Big ck = fromUnsigned(false, k, -4, limbsOf(t));
    return c.atanTable[k] + atanSeries(quotient(t - ck, c.one + t * ck));
}

// The angle of (x, y), both finite nonzero, in (−π, π].
Big angle(const Big& y, const Big& x, const Constants& c) {
    const Big wy = magnitudeOf(y);
    const Big wx = magnitudeOf(x);
    Big a = magnitudeBelow(wx, wy) ? c.halfPi - atanUnit(quotient(wx, wy), c) : atanUnit(quotient(wy, wx), c);
    if (x.sign)
        a = c.pi - a;
    a.sign = y.sign;
    return a;
}

// log2 x = e + 2·atanh((m − 1)/(m + 1))/ln 2, x = 2^e·m, √½ ≤ m < √2.
Big log2Of(SoftExtended x, const Constants& c) {
    Big m = fromExtended(x, limbsOf(c.one));
    int e = m.exp;
    m.exp = 0;
    if (bitsAt(m.sig, widthOf(m) - 32) >= 0xB504F334u) {  // m ≥ √2 (√2 = 0xB504F333F9…)
        m.exp = -1;
        e += 1;
    }
    const Big ln = atanhSeries(quotient(m - c.one, m + c.one));
    return fromInteger(e, limbsOf(c.one)) + withExponent(ln, ln.exp + 1) * c.invLn2;
}

// 2^x − 1 = 2^i·(2^f − 1) + (2^i − 1), i = floor(x), f = x − i in [0, 1),
// for −200 < x < 20000: no cancellation where i ≥ 0, at most to half the
// terms where i < 0 (the value then below −½, the terms above −1).
Big exp2m1Of(SoftExtended x, const Constants& c) {
    const std::size_t limbs = limbsOf(c.one);
    const Big wx = fromExtended(x, limbs);
    if (wx.exp < 0)
        return expm1Series(wx * c.ln2);
    // i = floor(x): |x| < 2^15, so its integer part is the top bits
    const std::int64_t whole = std::int64_t(bitsAt(wx.sig, widthOf(wx) - 1 - wx.exp));
    const std::int64_t i = wx.sign ? -whole - (lowBitsZero(wx.sig, widthOf(wx) - 1 - wx.exp) ? 0 : 1) : whole;
    const Big f = wx - fromInteger(i, limbs);
    const Big twoToI = fromUnsigned(false, 1, long(i), limbs);
    const Big e = expm1Series(f * c.ln2);
    return withExponent(e, int(e.exp + i)) + (twoToI - c.one);
}

// x = j·P + r for |x| < 2^63 (the product j·P at most 132 bits wide, so
// exact at 256 bits and more, as is the difference).
void reduced(SoftExtended x, std::size_t limbs, std::int64_t& j, Big& r) {
    const Big wx = magnitudeOf(fromExtended(x, limbs));
    // P = 0xC90FDAA22168C234C × 2^−67
    const Big p = packed(false, Limbs{0x168C234Cu, 0x90FDAA22u, 0xCu}, -67, limbs);
    const Big ratio = quotient(wx, p);
    std::uint64_t twice = 0;  // floor(2·x/P), x/P < 2^62.4
    if (ratio.exp >= -1) {
        const long start = widthOf(ratio) - 2 - ratio.exp;
        twice = std::uint64_t(bitsAt(ratio.sig, start)) | (std::uint64_t(bitsAt(ratio.sig, start + 32)) << 32);
    }
    // x/P lies at least 2^−68 from every odd multiple of ½ (x − (j + ½)·P is
    // a nonzero multiple of 2^−68), far beyond this quotient's error
    const std::uint64_t nearest = (twice + 1) >> 1;
    r = wx - fromUnsigned(false, nearest, 0, limbs) * p;
    j = std::int64_t(nearest);
    if (signOfExtended(x)) {
        j = -j;
        r = negated(r);
    }
}

Big sinOrCosOf(SoftExtended x, int quarter, const Constants& c) {
    std::int64_t j = 0;
    Big r;
    reduced(x, limbsOf(c.one), j, r);
    switch ((j + quarter) & 3) {
    case 0: return sinOrCosSeries(r, r, 2);
    case 1: return sinOrCosSeries(r, c.one, 1);
    case 2: return negated(sinOrCosSeries(r, r, 2));
    default: return negated(sinOrCosSeries(r, c.one, 1));
    }
}

// --- Deciding -------------------------------------------------------------------------

// Every value above lies within 2^(S − W) of the true value, relatively, S =
// 16 + 2·log2 W: every operation loses below 2^(1 − W); a series of T ≤ W
// terms each from at most 2T operations on terms that shrink at least
// geometrically, the few divisions, products and sums around it, and the
// constants (series of the same kind) add up to below 4W such losses, and
// no subtraction cancels to below a quarter of its operands except the
// exact ones (m − 1, x − j·P, f = x − i). So v and the true value lie
// strictly between the same two boundaries where the bits of v below half a
// unit in the last place of 64 bits keep a set and a clear bit above 2^(S +
// 1) of v's last bit. The boundaries of v's binade include those of the
// denormal results (a coarser grid) and of the range's ends.
int slackBits(int width) { return 16 + 2 * (31 - std::countl_zero(std::uint32_t(width))); }

bool decided(const Big& v) {
    if (isZero(v))
        return false;
    const int width = widthOf(v);
    const int from = slackBits(width) + 1;  // bits from … W − 66
    const int to = width - 66;
    bool set = false, clear = false;
    for (int bit = from; bit <= to; ++bit) {
        const bool b = ((v.sig[std::size_t(bit / 32)] >> (bit % 32)) & 1) != 0;
        set = set || b;
        clear = clear || !b;
        if (set && clear)
            return true;
    }
    return false;
}

// v to 128 bits, the lowest set where bits were dropped or `inexact`.
WideBits wideBitsOf(const Big& v, bool inexact = false) {
    const long width = widthOf(v);
    const auto word = [&](long start) {
        return std::uint64_t(bitsAt(v.sig, start)) | (std::uint64_t(bitsAt(v.sig, start + 32)) << 32);
    };
    WideBits w{v.sign, v.exp, word(width - 64), word(width - 128)};
    if (inexact || !lowBitsZero(v.sig, width - 128))
        w.low |= 1;
    return w;
}

// Just below the magnitude of w (exact, 64 significant bits or fewer): the
// true value lies below it by less than 2^−128 of it, so between the same
// boundaries (w itself and half a unit in the last place below).
WideBits justBelow(WideBits w) {
    if (w.low == 0)
        --w.high;
    --w.low;
    if ((w.high >> 63) == 0) {
        w.high = (w.high << 1) | (w.low >> 63);
        w.low = (w.low << 1) | 1;
        --w.exp;
    }
    return w;
}

// The first width that decides.
template <typename Evaluate>
WideBits firstDecided(Evaluate evaluate) {
    for (int level = 0;; ++level) {
        Big v;
        switch (level) {
        case 0: v = evaluate(keptConstants<0>()); break;
        case 1: v = evaluate(keptConstants<1>()); break;
        case 2: v = evaluate(keptConstants<2>()); break;
        case 3: v = evaluate(keptConstants<3>()); break;
        default: v = evaluate(Constants(limbsAt(level))); break;
        }
        if (decided(v))
            return wideBitsOf(v);
    }
}

WideBits wideBitsOf(SoftExtended x) { return wideBitsOf(fromExtended(x, 4)); }

// |x| < n for a finite x and 0 < n < 2^15
bool magnitudeBelow(SoftExtended x, std::uint64_t n) {
    const int exponent = (expOfExtended(x) == 0 ? 1 : expOfExtended(x)) - kExponentBias;
    const int nExponent = 63 - std::countl_zero(n);
    return exponent < nExponent || (exponent == nExponent && x.significand < (n << (63 - nExponent)));
}

}  // namespace

WideBits decidedAtan2(SoftExtended y, SoftExtended x) {
    // y/x below 2^−100 with x > 0: atan q lies in (q − q³/3, q), nearer q
    // than 2^−200 of it, and a q = y/x that is not a boundary lies at least
    // 2^−130 of it from one (y − b·x is a nonzero multiple of y's last bit
    // or of b's and x's together): q's rounding from just below
    const Constants& c = keptConstants<0>();
    const Big wy = fromExtended(y, limbsOf(c.one));
    const Big wx = fromExtended(x, limbsOf(c.one));
    if (!wx.sign && long(wy.exp) - wx.exp < -101) {
        bool exact = false;
        const Big q = quotient(wy, wx, &exact);
        if (q.exp < -100)
            return exact ? justBelow(wideBitsOf(q)) : wideBitsOf(q, true);
    }
    return firstDecided([&](const Constants& k) {
        return angle(fromExtended(y, limbsOf(k.one)), fromExtended(x, limbsOf(k.one)), k);
    });
}

WideBits decidedYl2x(SoftExtended y, SoftExtended x) {
    return firstDecided([&](const Constants& k) { return fromExtended(y, limbsOf(k.one)) * log2Of(x, k); });
}

WideBits decidedExp2m1(SoftExtended x) {
    // 2^x − 1 just above −1 for x ≤ −200 (2^x below 2^−200), beyond the
    // range for x ≥ 20000: no width needed
    if (signOfExtended(x) && !magnitudeBelow(x, 200))
        return justBelow(WideBits{true, 0, std::uint64_t{1} << 63, 0});
    if (!signOfExtended(x) && !magnitudeBelow(x, 20000))
        return WideBits{false, 1 << 16, std::uint64_t{1} << 63, 1};
    return firstDecided([&](const Constants& k) { return exp2m1Of(x, k); });
}

WideBits decidedSinOrCos(SoftExtended x, int quarter) {
    const int exponent = (expOfExtended(x) == 0 ? 1 : expOfExtended(x)) - kExponentBias;
    if (exponent < -100 && x.significand != 0) {
        // |x| < 2^−100 (j = 0, r = x): sin x lies in (x − x³/6, x), cos x in
        // (1 − x²/2, 1), each nearer than 2^−199 to an exact value
        if (quarter == 0) {
            WideBits w = justBelow(wideBitsOf(packToExtended(false, expOfExtended(x), x.significand)));
            w.sign = signOfExtended(x);
            return w;
        }
        return justBelow(WideBits{false, 0, std::uint64_t{1} << 63, 0});
    }
    return firstDecided([&](const Constants& k) { return sinOrCosOf(x, quarter, k); });
}

void reducedByUnitHalfPi(SoftExtended x, std::int64_t& j, WideBits& r) {
    Big b;
    reduced(x, limbsOf(keptConstants<0>().one), j, b);
    r = isZero(b) ? WideBits{} : wideBitsOf(b);
}

}  // namespace fg::soft::detail
