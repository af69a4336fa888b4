#include "soft_extended.h"

#include "soft_int128.h"

#include <bit>
#include <utility>

namespace fg::soft {

namespace {

using detail::u128;

struct Environment {
    std::uint16_t control = kStartControlWord;
    std::uint16_t status = 0;
    std::uint16_t conditions = 0;
};

thread_local Environment tl_environment;

void raise(std::uint16_t flags) { tl_environment.status |= flags; }

int precisionBits() {
    switch (tl_environment.control & kPrecisionControl) {
    case kPrecision24: return 24;
    case kPrecision53: return 53;
    default: return 64;
    }
}

std::uint16_t roundingMode() { return tl_environment.control & kRoundingControl; }

// --- Fields and kinds --------------------------------------------------------

constexpr std::uint64_t kIntegerBit = 0x8000000000000000;
constexpr std::uint64_t kQuietBit   = 0x4000000000000000;

enum class Kind { Zero, Denormal, Normal, Infinity, QuietNaN, SignallingNaN, Unsupported };

Kind kindOf(SoftExtended x) {
    const int exponent = expOfExtended(x);
    if (exponent == 0)
        return x.significand == 0 ? Kind::Zero : Kind::Denormal;  // pseudo-denormals too
    if ((x.significand & kIntegerBit) == 0)
        return Kind::Unsupported;
    if (exponent != kMaxExponent)
        return Kind::Normal;
    if ((x.significand << 1) == 0)
        return Kind::Infinity;
    return (x.significand & kQuietBit) ? Kind::QuietNaN : Kind::SignallingNaN;
}

bool isNaN(Kind k) { return k == Kind::QuietNaN || k == Kind::SignallingNaN; }

// The exponent a finite value is scaled by: a denormal (pseudo or not)
// has that of the smallest normal.
int effectiveExponent(SoftExtended x) { return expOfExtended(x) == 0 ? 1 : expOfExtended(x); }

SoftExtended quieted(SoftExtended x) {
    x.significand |= kQuietBit;
    return x;
}

constexpr SoftExtended zeroOf(bool sign) { return packToExtended(sign, 0, 0); }
constexpr SoftExtended infinityOf(bool sign) { return packToExtended(sign, kMaxExponent, kIntegerBit); }

// The NaN that an operation with a NaN operand gives.
SoftExtended propagateNaN(SoftExtended a, Kind ka, SoftExtended b, Kind kb) {
    if (ka == Kind::SignallingNaN || kb == Kind::SignallingNaN)
        raise(kInvalidFlag);
    if (!isNaN(kb))
        return quieted(a);
    if (!isNaN(ka))
        return quieted(b);
    if (ka != kb)
        return quieted(ka == Kind::QuietNaN ? a : b);
    if (a.significand != b.significand)
        return quieted(a.significand > b.significand ? a : b);
    return quieted(signOfExtended(a) ? b : a);
}

// Unsupported operands and NaNs settle a two-operand result alone; a
// denormal operand is noted. True where `result` is settled.
bool settledByOperands(SoftExtended a, Kind ka, SoftExtended b, Kind kb, SoftExtended& result) {
    if (ka == Kind::Unsupported || kb == Kind::Unsupported) {
        raise(kInvalidFlag);
        result = kDefaultNaN;
        return true;
    }
    if (isNaN(ka) || isNaN(kb)) {
        result = propagateNaN(a, ka, b, kb);
        return true;
    }
    return false;
}

void noteDenormals(Kind ka, Kind kb) {
    if (ka == Kind::Denormal || kb == Kind::Denormal)
        raise(kDenormalFlag);
}

SoftExtended invalid() {
    raise(kInvalidFlag);
    return kDefaultNaN;
}

// --- Rounding ------------------------------------------------------------------

int countLeadingZeros(u128 x) {
    const auto high = std::uint64_t(x >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(std::uint64_t(x));
}

u128 shiftRightJamming(u128 x, int count) {
    if (count <= 0)
        return x;
    if (count >= 128)
        return x != 0;
    return (x >> count) | u128((x << (128 - count)) != 0);
}

// Whether a magnitude whose dropped part is `rest` (of `half` at the
// rounding point's half) moves up to the next step.
bool roundsUp(bool sign, bool lastKeptOdd, u128 rest, u128 half) {
    if (rest == 0)
        return false;
    switch (roundingMode()) {
    case kRoundNearest: return rest > half || (rest == half && lastKeptOdd);
    case kRoundDown: return sign;
    case kRoundUp: return !sign;
    default: return false;
    }
}

// Whether rounding sig (bit 127 set) to `precision` bits carries out of
// bit 127.
bool carriesOut(bool sign, u128 sig, int precision) {
    const u128 unit = u128(1) << (128 - precision);
    const u128 rest = sig & (unit - 1);
    const u128 kept = sig - rest;
    return kept + unit == 0 && roundsUp(sign, true, rest, unit >> 1);
}

struct Rounded {
    u128 significand;  // bit 127 set, or clear for a subnormal result (exponent 1)
    int exponent;      // biased; may exceed the format's largest
    bool inexact;
    bool tiny;         // below the smallest normal magnitude, see roundMagnitude
};

// Rounds the magnitude sig/2^127 × 2^(exponent − bias) (bit 127 of sig set)
// to `precision` bits, in a format whose smallest normal exponent is biased
// 1: a smaller one is first shifted down to it.
Rounded roundMagnitude(bool sign, int exponent, u128 sig, int precision) {
    Rounded r{sig, exponent, false, false};
    if (r.exponent <= 0) {
        // tiny when below the smallest normal after rounding to the
        // precision as if the exponent had no lower bound: only a result
        // just below it can round up onto it
        r.tiny = r.exponent < 0 || !carriesOut(sign, sig, precision);
        r.significand = shiftRightJamming(r.significand, 1 - r.exponent);
        r.exponent = 1;
    }
    const int drop = 128 - precision;
    const u128 unit = u128(1) << drop;
    const u128 rest = r.significand & (unit - 1);
    r.significand -= rest;
    r.inexact = rest != 0;
    if (roundsUp(sign, (r.significand & unit) != 0, rest, unit >> 1)) {
        r.significand += unit;
        if (r.significand == 0) {  // carried out of the top
            r.significand = u128(1) << 127;
            ++r.exponent;
        }
    }
    return r;
}

// Whether an overflowing result becomes ∞ (else the largest finite value).
bool overflowsToInfinity(bool sign) {
    switch (roundingMode()) {
    case kRoundNearest: return true;
    case kRoundDown: return sign;
    case kRoundUp: return !sign;
    default: return false;
    }
}

// The extended value nearest to sig/2^127 × 2^(exponent − bias), bit 127
// of sig set, rounded to the control word's precision, flags raised.
SoftExtended roundPack(bool sign, int exponent, u128 sig, int precision) {
    const Rounded r = roundMagnitude(sign, exponent, sig, precision);
    if (r.exponent >= kMaxExponent) {
        raise(kOverflowFlag | kPrecisionFlag);
        if (overflowsToInfinity(sign))
            return infinityOf(sign);
        return packToExtended(sign, kMaxExponent - 1, ~std::uint64_t{0} << (64 - precision));
    }
    if (r.inexact) {
        raise(kPrecisionFlag);
        if (r.tiny)
            raise(kUnderflowFlag);
    }
    const auto significand = std::uint64_t(r.significand >> 64);
    return packToExtended(sign, (significand & kIntegerBit) ? r.exponent : 0, significand);
}

// The same for sig/2^126 × 2^(exponent − bias), sig nonzero with any
// number of leading zeros.
SoftExtended normalizeRoundPack(bool sign, int exponent, u128 sig) {
    const int shift = countLeadingZeros(sig);
    return roundPack(sign, exponent + 1 - shift, sig << shift, precisionBits());
}

// --- Addition and subtraction ------------------------------------------------

SoftExtended addSigned(SoftExtended a, SoftExtended b, bool negateB) {
    const Kind ka = kindOf(a);
    const Kind kb = kindOf(b);
    SoftExtended result;
    if (settledByOperands(a, ka, b, kb, result))
        return result;

    bool signA = signOfExtended(a);
    bool signB = signOfExtended(b) != negateB;
    if (ka == Kind::Infinity || kb == Kind::Infinity) {
        if (ka == Kind::Infinity && kb == Kind::Infinity && signA != signB)
            return invalid();
        noteDenormals(ka, kb);
        return infinityOf(ka == Kind::Infinity ? signA : signB);
    }
    noteDenormals(ka, kb);
    if (ka == Kind::Zero && kb == Kind::Zero)
        return zeroOf(signA == signB ? signA : roundingMode() == kRoundDown);

    // the larger magnitude first; the smaller one aligned to it
    int expA = effectiveExponent(a);
    int expB = effectiveExponent(b);
    u128 sigA = u128(a.significand) << 63;
    u128 sigB = u128(b.significand) << 63;
    if (expA < expB || (expA == expB && sigA < sigB)) {
        std::swap(expA, expB);
        std::swap(sigA, sigB);
        std::swap(signA, signB);
    }
    sigB = shiftRightJamming(sigB, expA - expB);

    const u128 sum = signA == signB ? sigA + sigB : sigA - sigB;
    if (sum == 0)
        return zeroOf(roundingMode() == kRoundDown);
    return normalizeRoundPack(signA, expA, sum);
}

// The significand with its leading bit at bit 63 and the exponent that
// goes with it (below 1 for a denormal); x finite and nonzero.
std::pair<int, std::uint64_t> normalized(SoftExtended x) {
    const int shift = std::countl_zero(x.significand);
    return {effectiveExponent(x) - shift, x.significand << shift};
}

// --- Square root -----------------------------------------------------------------

// floor(√m), digit by digit.
std::uint64_t integerSquareRoot64(std::uint64_t m) {
    std::uint64_t root = 0;
    std::uint64_t remainder = 0;
    for (int i = 0; i < 32; ++i) {
        root <<= 1;
        remainder = (remainder << 2) | (m >> 62);
        m <<= 2;
        const std::uint64_t trial = (root << 1) | 1;
        if (remainder >= trial) {
            remainder -= trial;
            root |= 1;
        }
    }
    return root;
}

// floor(√m) and m − floor(√m)², for 2^126 ≤ m < 2^128: the root of the top
// 64 bits as a start (32 good bits), two Newton steps (64, then all), and
// the last unit settled exactly.
std::pair<std::uint64_t, u128> integerSquareRoot(u128 m) {
    u128 root = u128(integerSquareRoot64(std::uint64_t(m >> 64))) << 32;
    root = (root + m / root) >> 1;
    root = (root + m / root) >> 1;
    if (root >> 64)
        root = ~std::uint64_t{0};
    while (root * root > m)
        --root;
    while (root < ~std::uint64_t{0} && (root + 1) * (root + 1) <= m)
        ++root;
    return {std::uint64_t(root), m - root * root};
}

// --- Conversions to integers ----------------------------------------------------

// The magnitude of a finite nonzero x rounded to an integer with `mode`,
// or false where it is 2^64 or more. Sets `inexact`.
bool roundedMagnitude(SoftExtended x, std::uint16_t mode, std::uint64_t& magnitude, bool& inexact) {
    const bool sign = signOfExtended(x);
    const int exponent = effectiveExponent(x) - kExponentBias;
    if (exponent > 63)
        return false;
    const int shift = 63 - exponent;

    std::uint64_t whole = 0;
    bool roundBit = false;
    bool sticky = false;
    if (shift == 0) {
        whole = x.significand;
    } else if (shift <= 64) {
        whole = shift == 64 ? 0 : x.significand >> shift;
        const std::uint64_t rest = x.significand << (64 - shift);
        roundBit = (rest & kIntegerBit) != 0;
        sticky = (rest << 1) != 0;
    } else {
        sticky = x.significand != 0;
    }
    inexact = roundBit || sticky;

    bool up = false;
    if (inexact) {
        switch (mode) {
        case kRoundNearest: up = roundBit && (sticky || (whole & 1)); break;
        case kRoundDown: up = sign; break;
        case kRoundUp: up = !sign; break;
        default: break;
        }
    }
    if (up && ++whole == 0)
        return false;
    magnitude = whole;
    return true;
}

std::int64_t toInteger(SoftExtended a, int bits, std::uint16_t mode) {
    const std::int64_t indefinite = bits == 64 ? INT64_MIN : INT32_MIN;
    const Kind k = kindOf(a);
    if (k == Kind::Zero)
        return 0;
    if (k != Kind::Normal && k != Kind::Denormal) {
        raise(kInvalidFlag);
        return indefinite;
    }

    std::uint64_t magnitude = 0;
    bool inexact = false;
    const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
    const bool sign = signOfExtended(a);
    if (!roundedMagnitude(a, mode, magnitude, inexact) || magnitude > limit ||
        (magnitude == limit && !sign)) {
        raise(kInvalidFlag);
        return indefinite;
    }
    if (inexact)
        raise(kPrecisionFlag);
    return sign ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

SoftExtended fromMagnitude(bool sign, std::uint64_t magnitude) {
    if (magnitude == 0)
        return zeroOf(sign);
    const int shift = std::countl_zero(magnitude);
    return packToExtended(sign, kExponentBias + 63 - shift, magnitude << shift);
}

// --- The double format -------------------------------------------------------------

constexpr int kDoubleBias = 1023;
constexpr std::uint64_t kDoubleSign = 0x8000000000000000;
constexpr std::uint64_t kDoubleFraction = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t kDoubleDefaultNaN = 0xFFF8000000000000;

double doubleOfBits(std::uint64_t bits) { return __builtin_bit_cast(double, bits); }

}  // namespace

SoftExtended detail::roundPackExtended(bool sign, int exponent, std::uint64_t high, std::uint64_t low, int precision) {
    return roundPack(sign, exponent, fromHalves(high, low), precision);
}

void detail::raiseFlags(std::uint16_t flags) { raise(flags); }

// --- Environment ------------------------------------------------------------------

std::uint16_t controlWord() { return tl_environment.control; }
void setControlWord(std::uint16_t cw) { tl_environment.control = cw; }
std::uint16_t statusWord() { return tl_environment.status; }
std::uint16_t conditionCodes() { return tl_environment.conditions; }
void detail::setConditionCodes(std::uint16_t codes) { tl_environment.conditions = codes; }
void clearFlags() { tl_environment.status = 0; }
void resetToStartState() { tl_environment = Environment{}; }

// --- Arithmetic ---------------------------------------------------------------------

SoftExtended add(SoftExtended a, SoftExtended b) { return addSigned(a, b, false); }
SoftExtended sub(SoftExtended a, SoftExtended b) { return addSigned(a, b, true); }

SoftExtended mul(SoftExtended a, SoftExtended b) {
    const Kind ka = kindOf(a);
    const Kind kb = kindOf(b);
    SoftExtended result;
    if (settledByOperands(a, ka, b, kb, result))
        return result;

    const bool sign = signOfExtended(a) != signOfExtended(b);
    if (ka == Kind::Infinity || kb == Kind::Infinity) {
        if (ka == Kind::Zero || kb == Kind::Zero)
            return invalid();
        noteDenormals(ka, kb);
        return infinityOf(sign);
    }
    noteDenormals(ka, kb);
    if (ka == Kind::Zero || kb == Kind::Zero)
        return zeroOf(sign);

    const u128 product = u128(a.significand) * b.significand;
    return normalizeRoundPack(sign, effectiveExponent(a) + effectiveExponent(b) - kExponentBias,
                              product);
}

SoftExtended div(SoftExtended a, SoftExtended b) {
    const Kind ka = kindOf(a);
    const Kind kb = kindOf(b);
    SoftExtended result;
    if (settledByOperands(a, ka, b, kb, result))
        return result;

    const bool sign = signOfExtended(a) != signOfExtended(b);
    if (ka == Kind::Infinity) {
        if (kb == Kind::Infinity)
            return invalid();
        noteDenormals(ka, kb);
        return infinityOf(sign);
    }
    if (kb == Kind::Infinity) {
        noteDenormals(ka, kb);
        return zeroOf(sign);
    }
    if (kb == Kind::Zero) {
        if (ka == Kind::Zero)
            return invalid();
        raise(kZeroDivideFlag);
        return infinityOf(sign);
    }
    noteDenormals(ka, kb);
    if (ka == Kind::Zero)
        return zeroOf(sign);

    // floor(A·2^127 / B) in two steps of 64 bits, the remainder as sticky bit
    const auto [expA, sigA] = normalized(a);
    const auto [expB, sigB] = normalized(b);
    const u128 high = (u128(sigA) << 63) / sigB;
    const u128 rest = (u128(sigA) << 63) % sigB;
    const u128 low = (rest << 64) / sigB;
    const bool sticky = (rest << 64) % sigB != 0;
    const u128 quotient = (high << 64) | low | u128(sticky);
    return normalizeRoundPack(sign, expA - expB - 1 + kExponentBias, quotient);
}

SoftExtended sqrt(SoftExtended a) {
    const Kind k = kindOf(a);
    if (k == Kind::Unsupported)
        return invalid();
    if (isNaN(k)) {
        if (k == Kind::SignallingNaN)
            raise(kInvalidFlag);
        return quieted(a);
    }
    if (k == Kind::Zero)
        return a;
    if (signOfExtended(a))
        return invalid();
    if (k == Kind::Infinity)
        return a;
    noteDenormals(k, k);

    // a = A × 2^t with A of 64 bits; the radicand A × 2^s of 127 or 128 bits
    // with s of t's parity, so that its root has 64 bits
    const auto [exponent, sig] = normalized(a);
    const int t = exponent - kExponentBias - 63;
    const int s = (t & 1) ? 63 : 64;
    const auto [root, remainder] = integerSquareRoot(u128(sig) << s);
    // √m lies above root + 1/2 exactly when the remainder exceeds root
    // (it can never be root + 1/2 itself)
    u128 below = 0;
    if (remainder > root)
        below = (u128(1) << 63) | 1;
    else if (remainder != 0)
        below = 1;
    const int rootExponent = (t - s) / 2 + 63;
    return roundPack(false, rootExponent + kExponentBias, (u128(root) << 64) | below,
                     precisionBits());
}

SoftExtended roundToIntegral(SoftExtended a) {
    const Kind k = kindOf(a);
    if (k == Kind::Unsupported)
        return invalid();
    if (isNaN(k)) {
        if (k == Kind::SignallingNaN)
            raise(kInvalidFlag);
        return quieted(a);
    }
    if (k == Kind::Zero || k == Kind::Infinity)
        return a;
    noteDenormals(k, k);
    if (effectiveExponent(a) - kExponentBias >= 63)
        return a;

    std::uint64_t magnitude = 0;
    bool inexact = false;
    roundedMagnitude(a, roundingMode(), magnitude, inexact);
    if (inexact)
        raise(kPrecisionFlag);
    return fromMagnitude(signOfExtended(a), magnitude);
}

// --- Comparisons -------------------------------------------------------------------

namespace {

Ordering compare(SoftExtended a, SoftExtended b, bool signalling) {
    const Kind ka = kindOf(a);
    const Kind kb = kindOf(b);
    if (ka == Kind::Unsupported || kb == Kind::Unsupported) {
        raise(kInvalidFlag);
        return Ordering::Unordered;
    }
    if (isNaN(ka) || isNaN(kb)) {
        if (signalling || ka == Kind::SignallingNaN || kb == Kind::SignallingNaN)
            raise(kInvalidFlag);
        return Ordering::Unordered;
    }
    noteDenormals(ka, kb);
    if (ka == Kind::Zero && kb == Kind::Zero)
        return Ordering::Equal;

    const bool signA = signOfExtended(a);
    if (signA != signOfExtended(b))
        return signA ? Ordering::Less : Ordering::Greater;
    const std::pair magnitudeA{effectiveExponent(a), a.significand};
    const std::pair magnitudeB{effectiveExponent(b), b.significand};
    if (magnitudeA == magnitudeB)
        return Ordering::Equal;
    return (magnitudeA < magnitudeB) != signA ? Ordering::Less : Ordering::Greater;
}

}  // namespace

Ordering compareQuiet(SoftExtended a, SoftExtended b) { return compare(a, b, false); }
Ordering compareSignalling(SoftExtended a, SoftExtended b) { return compare(a, b, true); }

// --- Conversions ----------------------------------------------------------------------

SoftExtended fromInt32(std::int32_t i) { return fromInt64(i); }

SoftExtended fromInt64(std::int64_t i) {
    const std::uint64_t magnitude = i < 0 ? 0 - std::uint64_t(i) : std::uint64_t(i);
    return fromMagnitude(i < 0, magnitude);
}

std::int32_t toInt32(SoftExtended a) { return std::int32_t(toInteger(a, 32, roundingMode())); }
std::int64_t toInt64(SoftExtended a) { return toInteger(a, 64, roundingMode()); }
std::int32_t truncToInt32(SoftExtended a) { return std::int32_t(toInteger(a, 32, kRoundTowardZero)); }
std::int64_t truncToInt64(SoftExtended a) { return toInteger(a, 64, kRoundTowardZero); }

SoftExtended fromDouble(double d) {
    const auto bits = __builtin_bit_cast(std::uint64_t, d);
    const bool sign = (bits & kDoubleSign) != 0;
    const int exponent = int(bits >> 52) & 0x7FF;
    const std::uint64_t fraction = bits & kDoubleFraction;

    if (exponent == 0x7FF) {
        if (fraction == 0)
            return infinityOf(sign);
        SoftExtended nan = packToExtended(sign, kMaxExponent, kIntegerBit | (fraction << 11));
        if ((nan.significand & kQuietBit) == 0) {
            raise(kInvalidFlag);
            nan = quieted(nan);
        }
        return nan;
    }
    if (exponent == 0) {
        if (fraction == 0)
            return zeroOf(sign);
        raise(kDenormalFlag);
        const int shift = std::countl_zero(fraction);
        return packToExtended(sign, kExponentBias + 63 - 1074 - shift, fraction << shift);
    }
    return packToExtended(sign, exponent - kDoubleBias + kExponentBias,
                          kIntegerBit | (fraction << 11));
}

double toDouble(SoftExtended a) {
    const Kind k = kindOf(a);
    const bool sign = signOfExtended(a);
    const std::uint64_t signBit = sign ? kDoubleSign : 0;
    switch (k) {
    case Kind::Unsupported: raise(kInvalidFlag); return doubleOfBits(kDoubleDefaultNaN);
    case Kind::SignallingNaN: raise(kInvalidFlag); [[fallthrough]];
    case Kind::QuietNaN:
        return doubleOfBits(signBit | 0x7FF8000000000000 | ((a.significand >> 11) & kDoubleFraction));
    case Kind::Infinity: return doubleOfBits(signBit | 0x7FF0000000000000);
    case Kind::Zero: return doubleOfBits(signBit);
    default: break;
    }

    const auto [exponent, sig] = normalized(a);
    const Rounded r =
        roundMagnitude(sign, exponent - kExponentBias + kDoubleBias, u128(sig) << 64, 53);
    if (r.exponent >= 0x7FF) {
        raise(kOverflowFlag | kPrecisionFlag);
        return doubleOfBits(signBit | (overflowsToInfinity(sign) ? 0x7FF0000000000000
                                                                  : 0x7FEFFFFFFFFFFFFF));
    }
    if (r.inexact) {
        raise(kPrecisionFlag);
        if (r.tiny)
            raise(kUnderflowFlag);
    }
    const auto significand = std::uint64_t(r.significand >> 75);  // 53 bits
    const std::uint64_t biased = (significand >> 52) ? std::uint64_t(r.exponent) : 0;
    return doubleOfBits(signBit | (biased << 52) | (significand & kDoubleFraction));
}

// --- Real48 ---------------------------------------------------------------------------------

namespace {

// The 52 fraction bits of a double, of which a Real48 keeps the upper 39.
constexpr std::uint64_t kDroppedBits = (std::uint64_t{1} << 13) - 1;  // the 13 below
constexpr std::uint64_t kHalfway     = std::uint64_t{1} << 12;        // the 41st bit
// Biased double exponents of the Real48 range 2^-128 ... 2^127 (exclusive).
constexpr std::uint64_t kLowestExponent  = 1023 - 128;
constexpr std::uint64_t kHighestExponent = 1023 + 126;

// The rounding worked out on the extended value's own bits.
bool real48FromExtendedBits(SoftExtended x, std::uint64_t& doubleBits) {
    const int biased = expOfExtended(x);
    if (biased == kMaxExponent)
        return false;
    if (biased == 0 || (x.significand & kIntegerBit) == 0) {
        doubleBits = 0;
        return true;
    }

    // the 41st bit decides, a carry running on into the exponent
    std::uint64_t sig = x.significand + (std::uint64_t{1} << 23);
    int exponent = biased - kExponentBias;
    if (sig < x.significand) {
        sig = kIntegerBit;
        ++exponent;
    }
    sig &= ~((std::uint64_t{1} << 24) - 1);

    const int exponentByte = exponent + 129;
    if (exponentByte <= 0) {
        doubleBits = 0;
        return true;
    }
    if (exponentByte >= 256)
        return false;
    doubleBits = (signOfExtended(x) ? kDoubleSign : 0) |
                 (std::uint64_t(exponent + kDoubleBias) << 52) | ((sig >> 11) & kDoubleFraction);
    return true;
}

}  // namespace

bool roundToReal48(SoftExtended a, std::uint64_t& doubleBits) {
    // through the nearest double, as the store does; the few values that
    // rounding to 53 bits could move onto a tie, and those out of range,
    // take the extended value's own bits
    const auto bits = __builtin_bit_cast(std::uint64_t, toDouble(a));
    std::uint64_t magnitude = bits & ~kDoubleSign;
    if ((magnitude & kDroppedBits) == kHalfway)
        return real48FromExtendedBits(a, doubleBits);

    magnitude = (magnitude + kHalfway) & ~kDroppedBits;
    const std::uint64_t exponent = magnitude >> 52;
    if (exponent < kLowestExponent) {
        doubleBits = 0;
        return true;
    }
    if (exponent > kHighestExponent)
        return real48FromExtendedBits(a, doubleBits);
    doubleBits = (bits & kDoubleSign) | magnitude;
    return true;
}

}  // namespace fg::soft
