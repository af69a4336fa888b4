// Every assumption about the 80-bit x87 extended format lives here.
//
// All arithmetic of the program is done in `fg::ext`, which on x86-64
// is the x87 extended format: 64-bit significand with an explicit leading
// bit, 15-bit exponent biased by 16383. The arithmetic and the square root
// are the unit's instructions. The transcendental helpers (logarithm,
// arctangent, sine, cosine, exponential) are the software forms of
// soft_transcendental.h, correctly rounded, with the unit's flags: the
// unit's own microcode is within one unit in the last place only, and not
// the same on every processor, so the program takes the one answer that is
// the same everywhere, the browser included.
//
// Fault model: exceptions stay masked in the control word; a faulting
// instruction sets a sticky flag in the status word. `raiseOnFault` reads
// that word, restores the start state and throws the matching EMathError.
// It is called before every value is committed (a Real48 store, a pixel
// coordinate), so no faulty value ever becomes visible. Reading the status
// waits for every operation still in flight, so the diagrams' sweeps read
// it once per block of points instead (`faultPending`) and redo a block
// whose flags are set value by value, with a check before each store.
//
// Built with FG_SOFT_X87 the same names stand for the software forms
// (soft_extended.h, soft_transcendental.h) throughout: `ext` is then a value
// class, and the control and status words are the software environment's.
// Both builds give the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ext.h"

#include "soft_extended.h"
#include "soft_transcendental.h"

#if !FG_SOFT_X87
static_assert(std::numeric_limits<fg::ext>::digits == 64,
              "fg::ext must be the x87 extended format (64-bit significand)");
static_assert(sizeof(fg::ext) >= 10, "fg::ext must hold the 80-bit format");
#endif

namespace fg::x87 {

// Control word of the start state: all exceptions masked (faults are read
// from the status word), 64-bit precision, round to nearest even.
constexpr std::uint16_t kStartControlWord = 0x037F;

// Status-word flags that are faults. Underflow, denormal and precision
// (inexact) pass quietly.
constexpr std::uint16_t kInvalidFlag    = 0x0001;  // IE
constexpr std::uint16_t kZeroDivideFlag = 0x0004;  // ZE
constexpr std::uint16_t kOverflowFlag   = 0x0008;  // OE
constexpr std::uint16_t kFaultFlags     = kInvalidFlag | kZeroDivideFlag | kOverflowFlag;

// --- Bit access ------------------------------------------------------------

struct ExtendedBits {
    std::uint64_t significand;  // leading bit explicit (bit 63)
    std::uint16_t signExponent; // bit 15 sign, bits 0-14 biased exponent
};

#if FG_SOFT_X87
inline ExtendedBits bitsOfExtended(ext x) { return {x.Bits().significand, x.Bits().signExponent}; }

inline ext extendedOfBits(std::uint64_t significand, std::uint16_t signExponent) {
    return ext::FromBits({significand, signExponent});
}
#else
inline ExtendedBits bitsOfExtended(fg::ext x) {
    ExtendedBits b;
    std::memcpy(&b.significand, &x, 8);
    std::memcpy(&b.signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return b;
}

inline fg::ext extendedOfBits(std::uint64_t significand, std::uint16_t signExponent) {
    fg::ext x = 0.0L;
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &signExponent, 2);
    return x;
}
#endif

constexpr int kExponentBias = 16383;

inline std::uint64_t bitsOfDouble(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, 8);
    return bits;
}

inline double doubleOfBits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, 8);
    return x;
}

// --- Environment -----------------------------------------------------------

#if FG_SOFT_X87
// The software environment: one per thread, as the unit's registers are.
inline std::uint16_t controlWord() { return soft::controlWord(); }
inline std::uint16_t statusWord() { return soft::statusWord(); }
// Every software operation has set its flags when it returns.
inline std::uint16_t statusWordAfter(ext) { return soft::statusWord(); }
inline void resetToStartState() { soft::resetToStartState(); }
inline void clearFlags() { soft::clearFlags(); }
#else
inline std::uint16_t controlWord() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

inline std::uint16_t statusWord() {
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=a"(sw));
    return sw;
}

// Status word read after `x` has been computed: the operand ties the read
// to the computation, so the compiler cannot move the read before it.
inline std::uint16_t statusWordAfter(fg::ext x) {
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=a"(sw) : "f"(x));
    return sw;
}

// Puts the unit into the start state: pending flags cleared, start control
// word loaded. Values held in registers by the compiler stay untouched.
inline void resetToStartState() {
    const std::uint16_t cw = kStartControlWord;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}

// Clears the sticky flags; the control word stays.
inline void clearFlags() { asm volatile("fnclex"); }
#endif

// Whether a fault flag is set. The read stays behind every conversion to an
// integer and every Real48 rounding (volatile as it is), and every other
// operation of the caller feeds one of those.
inline bool faultPending() { return (statusWord() & kFaultFlags) != 0; }

// Throws the EMathError for the first fault flag set in `statusWord`, after
// restoring the start state. Defined in fpenv.cpp.
[[noreturn]] void raiseFault(std::uint16_t statusWord);

inline void raiseOnFault(ext justComputed) {
    const std::uint16_t sw = statusWordAfter(justComputed);
    if (sw & kFaultFlags) [[unlikely]]
        raiseFault(sw);
}

inline void raiseOnFault() {
    const std::uint16_t sw = statusWord();
    if (sw & kFaultFlags) [[unlikely]]
        raiseFault(sw);
}

// --- Operations --------------------------------------------------------------

#if FG_SOFT_X87
inline ext ln2() { return ext::FromBits(soft::ln2()); }
inline ext yl2x(ext y, ext x) { return ext::FromBits(soft::yl2x(y.Bits(), x.Bits())); }
inline ext ln(ext x) { return ext::FromBits(soft::ln(x.Bits())); }
inline ext atan2(ext y, ext x) { return ext::FromBits(soft::atan2(y.Bits(), x.Bits())); }
inline ext arctan(ext a) { return ext::FromBits(soft::arctan(a.Bits())); }
inline ext sin(ext x) { return ext::FromBits(soft::sin(x.Bits())); }
inline ext cos(ext x) { return ext::FromBits(soft::cos(x.Bits())); }
inline ext sqrt(ext x) { return ext::FromBits(soft::sqrt(x.Bits())); }
inline ext exp(ext x) { return ext::FromBits(soft::exp(x.Bits())); }
inline double toDouble(ext x) { return soft::toDouble(x.Bits()); }
inline std::int32_t truncToInt32(ext x) { return soft::truncToInt32(x.Bits()); }
inline std::int32_t roundToInt32(ext x) { return soft::toInt32(x.Bits()); }
#else
// The unit's own transcendental instructions. The program does not use
// them (see below); they stay for holding the software forms to the unit
// (the comparisons in tests/model and bench_soft_extended).
namespace unit {

inline fg::ext ln2() {
    fg::ext r;
    asm("fldln2" : "=t"(r));
    return r;
}

// y × log2(x), one instruction, one rounding.
inline fg::ext yl2x(fg::ext y, fg::ext x) {
    fg::ext r;
    asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

// Natural logarithm as ln 2 × log2(x). A negative x sets IE, 0 sets ZE.
inline fg::ext ln(fg::ext x) { return yl2x(ln2(), x); }

// Two-argument arctangent atan(y / x) in (−π, π].
inline fg::ext atan2(fg::ext y, fg::ext x) {
    fg::ext r;
    asm("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

// Principal arctangent of a single argument, as atan2(a, 1).
inline fg::ext arctan(fg::ext a) { return atan2(a, 1.0L); }

inline fg::ext sin(fg::ext x) {
    fg::ext r;
    asm("fsin" : "=t"(r) : "0"(x));
    return r;
}

inline fg::ext cos(fg::ext x) {
    fg::ext r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
}

// e^x as 2^(x·log2 e): split into integer and fraction, f2xm1 on the
// fraction, fscale by the integer.
inline fg::ext exp(fg::ext x) {
    fg::ext r;
    asm("fldl2e\n\t"
        "fmulp\n\t"
        "fld %%st(0)\n\t"
        "frndint\n\t"
        "fsubr %%st, %%st(1)\n\t"  // AT&T spelling of st(1) := st(1) − st(0)
        "fxch\n\t"
        "f2xm1\n\t"
        "fld1\n\t"
        "faddp\n\t"
        "fscale\n\t"
        "fstp %%st(1)"
        : "=t"(r)
        : "0"(x));
    return r;
}

}  // namespace unit

// The program's transcendentals are the software forms, correctly rounded,
// on the unit's values: the unit's microcode is off by one unit in the
// last place for one argument in a hundred or so, and not the same on
// every processor, while the software gives the same bits on every one of
// them and in the browser. They read the rounding from the unit's control
// word and leave their flags in its status word, as the instructions do,
// so the fault checks see them where they saw the unit's.
namespace detail {

inline soft::SoftExtended softOf(fg::ext x) {
    const ExtendedBits b = bitsOfExtended(x);
    return {b.significand, b.signExponent};
}

inline fg::ext unitOf(soft::SoftExtended x) { return extendedOfBits(x.significand, x.signExponent); }

// Sets `flags` in the unit's status word (all exceptions masked, so
// nothing traps). Defined in fpenv.cpp.
void raiseOnUnit(std::uint16_t flags);

template <class Function>
fg::ext onSoftware(Function function) {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    soft::setControlWord(cw);
    soft::clearFlags();
    const fg::ext r = unitOf(function());
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=a"(sw));
    // the sticky flags mostly stand already (PE from the first inexact
    // result on): the status word is written only for a new one
    if (const std::uint16_t fresh = soft::statusWord() & ~sw) [[unlikely]]
        raiseOnUnit(fresh);
    return r;
}

}  // namespace detail

inline fg::ext ln2() { return detail::unitOf(soft::ln2()); }

// y × log2(x) with one rounding. A negative x sets IE, 0 sets ZE.
inline fg::ext yl2x(fg::ext y, fg::ext x) {
    return detail::onSoftware([&] { return soft::yl2x(detail::softOf(y), detail::softOf(x)); });
}

// Natural logarithm as ln 2 × log2(x).
inline fg::ext ln(fg::ext x) {
    return detail::onSoftware([&] { return soft::ln(detail::softOf(x)); });
}

// Two-argument arctangent atan(y / x) in (−π, π].
inline fg::ext atan2(fg::ext y, fg::ext x) {
    return detail::onSoftware([&] { return soft::atan2(detail::softOf(y), detail::softOf(x)); });
}

// Principal arctangent of a single argument, as atan2(a, 1).
inline fg::ext arctan(fg::ext a) {
    return detail::onSoftware([&] { return soft::arctan(detail::softOf(a)); });
}

inline fg::ext sin(fg::ext x) {
    return detail::onSoftware([&] { return soft::sin(detail::softOf(x)); });
}

inline fg::ext cos(fg::ext x) {
    return detail::onSoftware([&] { return soft::cos(detail::softOf(x)); });
}

inline fg::ext sqrt(fg::ext x) {
    fg::ext r;
    asm("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

// e^x as 2^(x·log2 e): split into integer and fraction, 2^f − 1 on the
// fraction, scaled by the integer, each step rounded as the unit rounds it.
inline fg::ext exp(fg::ext x) {
    return detail::onSoftware([&] { return soft::exp(detail::softOf(x)); });
}

// x rounded to a double in the control word's rounding mode (one fstl). It
// stays behind every earlier status read, so the flags that rounding raises
// (overflow beyond the double range, underflow, inexact) are never taken for
// the caller's own.
inline double toDouble(fg::ext x) {
    double d;
    asm volatile("fstl %0" : "=m"(d) : "t"(x));
    return d;
}

#endif

// log10 as the C library answers it for long double on x86-64: 0 and
// negative arguments in its wrapper (−∞ and NaN, no flag on the unit), the
// others as log10(2) × log2(x) with one rounding, log10(2) as fldlg2 loads
// it.
inline ext log10(ext x) {
    if (x == ext(0))
        return -std::numeric_limits<ext>::infinity();
    if (std::signbit(x) && !std::isnan(x))
        return std::numeric_limits<ext>::quiet_NaN();
    return yl2x(extendedOfBits(0x9A209A84FBCFF799, 0x3FFD), x);
}

// π/2 as the extended value nearest to it (1.5707963267948966192…).
constexpr ext kHalfPi = 0x1.921fb54442d1846ap+0L;
// π, and degrees per radian as 90/(π/2): every angle of the program turns
// into degrees through this one factor, so a page, a CSV column and a
// readout give the same bits for the same radians. The factor is written
// out (90/(π/2) rounded once to 64 bits), so that no platform's compiler
// has to divide in the extended format.
constexpr ext kPi = 2.0L * kHalfPi;
constexpr ext kDegreesPerRadian = 0xe.52ee0d31e0fbdc3p+2L;
#if !FG_SOFT_X87
static_assert(kDegreesPerRadian == 90.0L / kHalfPi);
#endif

#if !FG_SOFT_X87
// Conversion to a signed 32-bit integer, truncating toward zero. A value
// outside the range gives the integer indefinite (INT32_MIN) and sets IE,
// which the caller's next fault check reports. Volatile, so that it stays
// ahead of that check even where nothing ties the check to its result.
inline std::int32_t truncToInt32(fg::ext x) {
    std::int32_t i;
    asm volatile("fisttpl %0" : "=m"(i) : "t"(x) : "st");
    return i;
}

// Conversion to a signed 32-bit integer, nearest with ties to even (the
// start state's rounding); out of range as truncToInt32.
inline std::int32_t roundToInt32(fg::ext x) {
    std::int32_t i;
    asm volatile("fistpl %0" : "=m"(i) : "t"(x) : "st");
    return i;
}
#endif

}  // namespace fg::x87
