// The chain's complex frequency response G(jω) itself, from the stored
// parameters, in the extended format.
//
// The factors, for ω > 0:
//   P    KP                         PT1  Kp_t1 / (1 + jω·T1_p)
//   I    Ki / (jω)                  D    KD · jω
//   T    1 / (1 + jω·T)             DT1  KD_t1 · jω / (1 + jω·T1_d)
//   PT2  KP_t2 / ((1 + jω·T11_p)(1 + jω·T12_P))
// A time constant of 0 makes its lag 1 (so DT1 with T1_d = 0 is KD_t1·jω).
//
// The argument is the sum of the factors' arguments, each continuous in ω:
// a real gain gives 0 or π (π for a negative one, once for the whole
// product), jω gives π/2, 1/(jω) −π/2, and every lag −atan(ω·T), which is
// continuous for either sign of T. The sum is therefore continuous in ω
// and equals arg G(jω) modulo 2π exactly, with no sampling and no
// unwrapping across jumps. Its value is a representative, not the
// principal one: PrincipalTurn gives the multiple of 2π that brings it
// into (−π, π] at a chosen frequency, and subtracting that one multiple at
// every frequency gives the phase unwrapped from there.
//
// How it relates to the Nyquist diagram's Φ (the sum of the elements'
// increments, elements.h): every lag adds the same atan(−ω·T) there, I and
// D the same ∓π/2; the gains' signs stay in the magnitude M; and DT1 adds
// atan(1/(ω·T1_d)), which is π/2 − atan(ω·T1_d) for T1_d > 0 but π below
// that for T1_d < 0. So arg G = Φ + IncrementsOffset modulo 2π, where M < 0
// adds π as well (see IncrementsOffset).
#pragma once

#include "elements.h"

namespace fg {

struct FrequencyResponse {
    long double Magnitude;  // |G(jω)| ≥ 0; 0 when a ticked gain is 0
    long double Argument;   // radians, continuous in ω; meaningless where Magnitude is 0
};

// The gain of an element (KP, Kp_t1, …) and true, or 0 and false for T,
// which has none.
Real48 ElementGain(TSystemKind kind, const TSystemParams& params, bool& hasGain);

// G(jω) of the ticked elements at ω > 0; no element ticked gives 1.
// Raises nothing and leaves no fault flag for any stored parameters and
// any ω from 10^−3 to 10^7: no quantity it forms comes near the extended
// range, and no lag divides by its time constant.
FrequencyResponse ChainFrequencyResponse(TSystemSet ticked, const TSystemParams& params,
                                         long double omega);

// Its two parts alone, for callers that need one: |G(jω)| and the argument,
// as ChainFrequencyResponse gives them.
long double ChainMagnitude(TSystemSet ticked, const TSystemParams& params, long double omega);
long double ChainArgument(TSystemSet ticked, const TSystemParams& params, long double omega);

// The multiple of 2π (as k·2π) that, taken from `argument`, leaves a value in
// (−π, π].
long double PrincipalTurn(long double argument);

// What to add to the Nyquist diagram's Φ (elements.h, the chain as
// ChainResponse applies it) so that it becomes arg G modulo 2π: π for a
// negative product of the ticked gains (M < 0), plus π for a ticked DT1
// with T1_d < 0. Constant in ω.
long double IncrementsOffset(TSystemSet ticked, const TSystemParams& params);

}  // namespace fg
