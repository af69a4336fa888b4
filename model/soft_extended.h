// The 80-bit extended format's arithmetic in software, bit for bit as the
// x87 unit does it, for platforms without that unit.
//
// It stands beside x87.h behind the same small set of operations and holds
// no assumption about the machine it runs on: plain integers only (128-bit
// ones, the compiler's or two 64-bit halves, inside its own files), no
// `long double`, no inline assembly, so it builds wherever C++20 does.
//
// Format: sign, 15-bit exponent biased by 16383, 64-bit significand with an
// explicit integer bit (bit 63).
//   exponent 0, significand 0          zero
//   exponent 0, bit 63 clear           denormal, value sig × 2^(1−16383−63)
//   exponent 0, bit 63 set             pseudo-denormal: read as exponent 1
//   exponent 1…0x7FFE, bit 63 set      normal
//   exponent 0x7FFF, bit 63 set        infinity (fraction 0), NaN otherwise;
//                                      bit 62 set: quiet, clear: signalling
//   exponent ≠ 0, bit 63 clear         unsupported (unnormal, pseudo-
//                                      infinity, pseudo-NaN)
// Results are never pseudo-denormal or unsupported: a denormal that rounds
// up to 2^−16382 gets exponent 1. The program's own arithmetic never makes
// the last two kinds; met as an operand, they are handled as the unit
// handles them since the 80387: an invalid operation, giving the default
// NaN (the "real indefinite": negative, quiet, fraction 0) or the integer
// indefinite, or "unordered".
//
// Environment: one per thread, as the unit's registers are. The control
// word and the status word use the unit's bits: exception masks are
// ignored (everything behaves masked, the program's start state), the
// precision control (bits 8-9: 00 24 bits, 10 53 bits, 11 64 bits; 01
// reserved, read as 64) applies to addition, subtraction, multiplication,
// division and square root only, the rounding control (bits 10-11: nearest
// even, down, up, toward zero) to every rounding. The six sticky flags are
// set as the unit sets them, never cleared by an operation.
#pragma once

#include <cstdint>

namespace fg::soft {

// --- Control and status words --------------------------------------------

constexpr std::uint16_t kStartControlWord = 0x037F;  // all masked, 64 bits, nearest

constexpr std::uint16_t kInvalidFlag    = 0x0001;  // IE
constexpr std::uint16_t kDenormalFlag   = 0x0002;  // DE: a denormal operand
constexpr std::uint16_t kZeroDivideFlag = 0x0004;  // ZE
constexpr std::uint16_t kOverflowFlag   = 0x0008;  // OE
constexpr std::uint16_t kUnderflowFlag  = 0x0010;  // UE: tiny and inexact
constexpr std::uint16_t kPrecisionFlag  = 0x0020;  // PE: inexact
constexpr std::uint16_t kStickyFlags    = 0x003F;

constexpr std::uint16_t kPrecisionControl = 0x0300;
constexpr std::uint16_t kPrecision24      = 0x0000;
constexpr std::uint16_t kPrecision53      = 0x0200;
constexpr std::uint16_t kPrecision64      = 0x0300;

constexpr std::uint16_t kRoundingControl = 0x0C00;
constexpr std::uint16_t kRoundNearest    = 0x0000;
constexpr std::uint16_t kRoundDown       = 0x0400;
constexpr std::uint16_t kRoundUp         = 0x0800;
constexpr std::uint16_t kRoundTowardZero = 0x0C00;

std::uint16_t controlWord();
void setControlWord(std::uint16_t cw);
// The sticky flags set since they were last cleared (kStickyFlags bits only).
std::uint16_t statusWord();
void clearFlags();
// The status word's condition code C2 as fsin and fcos leave it: set where
// the argument lay outside the unit's range (|x| ≥ 2^63, returned
// unchanged), clear after every other argument. The other condition codes
// (bits 8, 9 and 14) are not modelled and read 0.
constexpr std::uint16_t kConditionC2 = 0x0400;
std::uint16_t conditionCodes();

// Flags cleared, start control word loaded.
void resetToStartState();

// --- The value ------------------------------------------------------------

// The format's 80 bits, as they lie in memory (significand first).
struct SoftExtended {
    std::uint64_t significand = 0;   // integer bit explicit (bit 63)
    std::uint16_t signExponent = 0;  // bit 15 sign, bits 0-14 biased exponent

    // Bit equality (so +0 differs from −0, and a NaN equals itself).
    friend bool operator==(const SoftExtended&, const SoftExtended&) = default;
};

constexpr int kExponentBias = 16383;
constexpr std::uint16_t kMaxExponent = 0x7FFF;

constexpr bool signOfExtended(SoftExtended x) { return (x.signExponent >> 15) != 0; }
constexpr int expOfExtended(SoftExtended x) { return x.signExponent & 0x7FFF; }
constexpr SoftExtended packToExtended(bool sign, int exponent, std::uint64_t significand) {
    return {significand, std::uint16_t((sign ? 0x8000 : 0) | exponent)};
}

// The real indefinite: what an invalid operation gives.
constexpr SoftExtended kDefaultNaN = packToExtended(true, kMaxExponent, 0xC000000000000000);

// IEEE binary128 (the `long double` of WebAssembly), given as its high and
// low 64 bits, rounded to the extended format: nearest with ties to even,
// the start state's rounding, no flag (it converts the program's literals,
// at compile time where it can). The exponent's bias is the same; the
// 113-bit significand loses its lowest 49 bits. A result that rounds past
// the largest finite value is infinite; binary128's subnormals below the
// extended range round to zero or to the smallest denormal; a NaN keeps
// the top 63 bits of its fraction and is made quiet.
constexpr SoftExtended fromBinary128(std::uint64_t high, std::uint64_t low) {
    const bool sign = (high >> 63) != 0;
    const int exponent = int((high >> 48) & 0x7FFF);
    const std::uint64_t fractionHigh = high & 0xFFFFFFFFFFFF;  // 48 of the 112 bits
    // the 112-bit fraction as 63 kept bits and 49 dropped ones
    const std::uint64_t kept = (fractionHigh << 15) | (low >> 49);
    const std::uint64_t dropped = low & ((std::uint64_t{1} << 49) - 1);
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 48;
    if (exponent == kMaxExponent) {
        if (fractionHigh == 0 && low == 0)
            return packToExtended(sign, kMaxExponent, 0x8000000000000000);
        return packToExtended(sign, kMaxExponent, 0xC000000000000000 | kept);
    }
    // the significand with its integer bit: 0 for zero and subnormals
    std::uint64_t significand = (exponent == 0 ? 0 : 0x8000000000000000) | kept;
    int biased = exponent;
    if (dropped > kHalf || (dropped == kHalf && (significand & 1) != 0)) {
        ++significand;
        if (significand == 0) {  // carried out of the integer bit
            significand = 0x8000000000000000;
            ++biased;
        } else if (biased == 0 && (significand >> 63) != 0) {
            biased = 1;  // a subnormal rounded up onto the smallest normal
        }
        if (biased == kMaxExponent)
            return packToExtended(sign, kMaxExponent, 0x8000000000000000);
    }
    return packToExtended(sign, biased, significand);
}

// IEEE binary64 (the `long double` where it is `double`), given as its
// bits, as the extended value: exact, every binary64 value has one; a NaN
// keeps its fraction and is made quiet. No flag.
constexpr SoftExtended fromBinary64(std::uint64_t bits) {
    const bool sign = (bits >> 63) != 0;
    const int exponent = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFF;
    if (exponent == 0x7FF)
        return packToExtended(sign, kMaxExponent, fraction == 0 ? 0x8000000000000000 : 0xC000000000000000 | (fraction << 11));
    if (exponent == 0) {
        if (fraction == 0)
            return packToExtended(sign, 0, 0);
        int shift = 0;  // a subnormal, fraction × 2^−1074: normalized
        while (((fraction << shift) >> 63) == 0)
            ++shift;
        return packToExtended(sign, kExponentBias + 63 - 1074 - shift, fraction << shift);
    }
    return packToExtended(sign, exponent - 1023 + kExponentBias, 0x8000000000000000 | (fraction << 11));
}

// The extended value as binary128 (high and low 64 bits): exact, every
// extended value has one (the denormals as binary128 subnormals).
constexpr void toBinary128(SoftExtended x, std::uint64_t& high, std::uint64_t& low) {
    const std::uint64_t sign = std::uint64_t(signOfExtended(x)) << 63;
    const int exponent = expOfExtended(x);
    if (exponent == 0) {  // the same significand bits, 49 places up; a set
                          // integer bit (pseudo-denormal) lands on exponent 1
        high = sign | (x.significand >> 15);
        low = x.significand << 49;
        return;
    }
    const std::uint64_t fraction = x.significand & 0x7FFFFFFFFFFFFFFF;
    high = sign | (std::uint64_t(exponent) << 48) | (fraction >> 15);
    low = fraction << 49;
}

// --- Arithmetic -----------------------------------------------------------
//
// Each rounds once, to the precision and with the rounding of the control
// word. An operand that is a signalling NaN, unsupported, or an invalid
// combination (∞ − ∞, 0 × ∞, 0/0, ∞/∞, the root of a negative number)
// sets IE. A NaN operand gives that NaN made quiet; of two NaNs the quiet
// one, of two of a kind the one with the larger significand (the positive
// one where they are equal); then no DE. A denormal operand sets DE. A
// nonzero finite value over zero sets ZE and gives ∞. A result beyond the
// range sets OE and PE and gives ∞ or the largest finite value of the
// precision, as the rounding direction says; a tiny inexact result sets UE.

SoftExtended add(SoftExtended a, SoftExtended b);
SoftExtended sub(SoftExtended a, SoftExtended b);
SoftExtended mul(SoftExtended a, SoftExtended b);
SoftExtended div(SoftExtended a, SoftExtended b);
SoftExtended sqrt(SoftExtended a);
// The sign flipped, whatever the value (a NaN too); no flag.
constexpr SoftExtended negate(SoftExtended a) {
    return {a.significand, std::uint16_t(a.signExponent ^ 0x8000)};
}

// a rounded to an integral value with the control word's rounding (not its
// precision); the sign of a zero result is that of a. PE when inexact.
SoftExtended roundToIntegral(SoftExtended a);

// --- Comparisons ----------------------------------------------------------

enum class Ordering { Less, Equal, Greater, Unordered };

// −0 equals +0. Quiet: IE only for a signalling NaN or an unsupported
// operand. Signalling: IE for every NaN too. DE for a denormal operand.
Ordering compareQuiet(SoftExtended a, SoftExtended b);
Ordering compareSignalling(SoftExtended a, SoftExtended b);

// --- Conversions ----------------------------------------------------------

// Exact; no flag.
SoftExtended fromInt32(std::int32_t i);
SoftExtended fromInt64(std::int64_t i);

// With the control word's rounding, or truncated toward zero. A NaN, an
// infinity or a value that rounds outside the range gives the integer
// indefinite (the most negative value) and sets IE; an inexact result
// sets PE.
std::int32_t toInt32(SoftExtended a);
std::int64_t toInt64(SoftExtended a);
std::int32_t truncToInt32(SoftExtended a);
std::int64_t truncToInt64(SoftExtended a);

// Exact. A denormal double sets DE; a signalling NaN sets IE and is made
// quiet; a NaN's fraction moves to the top of the significand.
SoftExtended fromDouble(double d);

// Rounded with the control word's rounding to the double format (its range
// and subnormals; the precision control does not apply). Overflow,
// underflow and inexact as for arithmetic; a NaN keeps the top 52 bits of
// its fraction and is made quiet (IE if it was signalling).
double toDouble(SoftExtended a);

// The rounding of a Real48 store (real48.h): the upper 40 significand bits,
// the 41st rounding away from zero, magnitudes below 2^−128 to +0. Gives
// the bits of the double holding the Real48 value and true, or false for a
// rounded magnitude of 2^127 or more, an infinity or a NaN (`doubleBits`
// then keeps its value). The flags are those the store's conversion to a
// double leaves: toDouble's with the control word's rounding.
bool roundToReal48(SoftExtended a, std::uint64_t& doubleBits);

// --- For the transcendental functions (soft_transcendental.h) -----------------

namespace detail {
// The value sig/2^127 × 2^(exponent − bias), sig = high·2^64 + low with
// bit 63 of high set (the exponent unbounded), rounded to `precision` bits with the control word's
// rounding: the bits below act as guard and sticky bits. Overflow,
// underflow and inexact raised as for arithmetic.
SoftExtended roundPackExtended(bool sign, int exponent, std::uint64_t high, std::uint64_t low, int precision);
// Sets sticky flags, as an operation does.
void raiseFlags(std::uint16_t flags);
// Sets the condition codes (conditionCodes()), as fsin and fcos do.
void setConditionCodes(std::uint16_t codes);
}  // namespace detail

// --- Operators --------------------------------------------------------------

inline SoftExtended operator+(SoftExtended a, SoftExtended b) { return add(a, b); }
inline SoftExtended operator-(SoftExtended a, SoftExtended b) { return sub(a, b); }
inline SoftExtended operator*(SoftExtended a, SoftExtended b) { return mul(a, b); }
inline SoftExtended operator/(SoftExtended a, SoftExtended b) { return div(a, b); }
constexpr SoftExtended operator-(SoftExtended a) { return negate(a); }

}  // namespace fg::soft
