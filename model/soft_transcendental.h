// The x87 transcendental instructions that the program uses, in software,
// on the values of soft_extended.h (same environment, same flags).
//
// Each function is worked out in a wide format of 128-bit significands
// (relative error below 2^−120) and rounded once to the 64-bit significand
// with the control word's rounding: correctly rounded. Where that value
// lies too near a rounding boundary to tell, a last stage
// (soft_transcendental_last.h) works it out in 256 bits, 512, … until it
// can, and settles the few structures that come nearer than any width. A
// faster table-driven approximation (within 2^−108) comes first and gives
// the same rounding wherever it can tell that it does (see detail below). The
// unit's own results are within one unit in the last place of the true
// value and differ from these in a small share of arguments (see
// soft_transcendental_compare). The precision control does not apply, as
// on the unit. Flags: IE for invalid arguments and signalling NaNs (a NaN
// propagates as in arithmetic), DE for denormal operands (yl2x: only where
// the result is neither invalid nor a division by zero), ZE for the
// logarithm of zero, OE, UE and PE for the rounded result; like the unit,
// yl2x and exp2m1 set PE also for their few exact results (and yl2x UE
// where such a result is denormal).
//
// Sine and cosine reduce their argument as the unit does: by multiples of
// π/2 taken from π rounded to 66 bits (0xC90FDAA22168C234C × 2^−66), so
// that, like the unit's, sin(x) near a multiple of π follows that π.
// The reduction is exact over the unit's whole range, |x| < 2^63. Arguments
// of magnitude 2^63 or more are outside it: they come back unchanged, with
// the condition code C2 set, as on the unit (conditionCodes()).
#pragma once

#include "soft_extended.h"

namespace fg::soft {

// fpatan: atan(y / x) in (−π, π], with the signs of both deciding the
// quadrant (±0 and ±∞ as in atan2).
SoftExtended atan2(SoftExtended y, SoftExtended x);

// fyl2x: y × log2(x) with one rounding. x < 0 (or 0 and ∞ with y = 0,
// 1 with y = ±∞) invalid; x = 0 with finite nonzero y sets ZE, giving ∓∞.
SoftExtended yl2x(SoftExtended y, SoftExtended x);

// f2xm1: 2^x − 1 for −1 ≤ x ≤ 1 (the unit's domain). Outside it, where the
// unit's result is not defined, the result is 2^x − 1 all the same,
// correctly rounded (−1 or just above it far below, overflow far above),
// in bounded time; PE set also for the exact ones (2^n − 1 for an integer
// n), as the unit flags every result outside its domain.
SoftExtended exp2m1(SoftExtended x);

// fscale: x × 2^n, n = y truncated toward zero; rounds only where the
// result leaves the normal range.
SoftExtended scale(SoftExtended x, SoftExtended y);

// fsin, fcos.
SoftExtended sin(SoftExtended x);
SoftExtended cos(SoftExtended x);

// fldln2, fldl2e: the constants rounded with the control word's rounding;
// no flag.
SoftExtended ln2();
SoftExtended log2e();

// The compositions of x87.h: ln(x) = yl2x(ln 2, x); arctan(a) = atan2(a, 1);
// exp(x) as x·log2 e split into integer i and fraction f, then
// scale(exp2m1(f) + 1, i), each step rounded as the unit rounds it.
SoftExtended ln(SoftExtended x);
SoftExtended arctan(SoftExtended a);
SoftExtended exp(SoftExtended x);

namespace detail {
// The accurate path alone (the 128-bit series above), which the functions
// above follow bit for bit, value and flags, with a faster approximation
// in front: where that approximation cannot decide the rounding (a true
// value very close to a rounding boundary, a result outside the normal
// range) they fall back to this path.
SoftExtended accurateAtan2(SoftExtended y, SoftExtended x);
SoftExtended accurateYl2x(SoftExtended y, SoftExtended x);
SoftExtended accurateExp2m1(SoftExtended x);
SoftExtended accurateSin(SoftExtended x);
SoftExtended accurateCos(SoftExtended x);
// How many of this thread's calls took the accurate path because the fast
// one declined or does not cover the arguments (special operands, settled
// before either path, not counted), for measuring the share.
std::uint64_t accurateFallbacks();

// The distance between the fast approximation and the accurate path's
// value before rounding, in units of the approximation's last bit (2^−127
// of its binade): the fallback rule holds the fast value to below 2^20 of
// these. (Without the shortcut for tiny arguments, whose stand-in lies 2^40
// units from the value on purpose.) −1 where the fast path does not take the arguments (not finite
// and nonzero; yl2x: x not positive; exp2m1: |x| ≥ 1; sine and cosine:
// |x| ≥ 2^20).
enum class FastFunction { Atan2, Yl2x, Exp2m1, Sin, Cos };
double fastPathDistance(FastFunction f, SoftExtended a, SoftExtended b = {});
}  // namespace detail

}  // namespace fg::soft
