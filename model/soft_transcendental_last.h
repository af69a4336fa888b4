// The last stage of the software transcendentals (soft_transcendental.cpp),
// for the arguments whose 128-bit value lies too near a rounding boundary to
// tell the rounding: the same functions in a significand of 256 bits, then
// 512, 1024, … until the value's error bound stays clear of every boundary,
// and the few structures that come closer than any such width handled
// exactly. Plain 32-bit limbs, nothing the platform might lack.
//
// It always decides: none of these functions' true values lies on a
// boundary (a multiple of half a unit in the last place of the 64-bit
// significand) except the exact results its callers settle first, so some
// width tells. sin r and cos r for a dyadic r ≠ 0 and atan q, π/2 − atan q,
// π − atan q for a rational q ≠ 0 are transcendental (Lindemann); log2 x for
// a rational x not a power of two is transcendental (Gelfond–Schneider), so
// y·log2 x is not dyadic for y ≠ 0; 2^x − 1 for a dyadic x that is not an
// integer is irrational.
//
// Internal to the software layer: only soft_transcendental.cpp includes it.
#pragma once

#include <cstdint>

#include "soft_extended.h"

namespace fg::soft::detail {

// sig/2^127 × 2^exp, sig = high·2^64 + low with high's bit 63 set: a value
// that rounds to 64 bits as the true value does under every rounding
// control, with the same flags (it lies strictly between the same two
// boundaries, the lowest bit of low set where the true value is not this
// value exactly).
struct WideBits {
    bool sign = false;
    int exp = 0;
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

// atan2 for finite nonzero y and x: the angle, with y's sign.
WideBits decidedAtan2(SoftExtended y, SoftExtended x);
// y·log2 x for finite nonzero y and finite positive x, not a power of two.
WideBits decidedYl2x(SoftExtended y, SoftExtended x);
// 2^x − 1 for finite x, not an integer.
WideBits decidedExp2m1(SoftExtended x);
// sin x (quarter 0) or cos x (quarter 1) for finite nonzero |x| < 2^63,
// after the reduction by the unit's π/2.
WideBits decidedSinOrCos(SoftExtended x, int quarter);

// x = j·P + r exactly, P = 0xC90FDAA22168C234C × 2^−67 (π rounded to 66
// bits, halved), j the nearest integer to x/P, for finite |x| < 2^63; r
// truncated to 128 bits (the lowest set where bits were dropped; zero as
// high = 0).
void reducedByUnitHalfPi(SoftExtended x, std::int64_t& j, WideBits& r);

}  // namespace fg::soft::detail
