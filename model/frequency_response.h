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
// The phase φ(ω) = arg G(jω) has many branches; the program shows one, the
// textbook one, defined by its limit ω → 0⁺ and continuity, and computed
// here once for every page, file and readout:
//   - each factor contributes its own argument, continuous in ω: a positive
//     gain 0, jω (I's 1/(jω), D, DT1's numerator) ±π/2, every lag
//     1/(1 + jω·T) −atan(ω·T), which is 0 at ω → 0 and continuous for
//     either sign of T (a negative T, an unstable lag, turns it to +π/2);
//   - a negative product of the ticked gains adds −π, once for the whole
//     product: the inverting gain lags by half a turn, so that the phase
//     margin 180° + φ(ω_c) (margins.h) is negative for a lag chain behind a
//     negative gain, whose closed loop is unstable.
// So φ starts at ω → 0⁺ at the sum of the factors' own values (−90° for
// I, +90° for D and DT1, 0° for lags) and moves only by the lags' turning,
// with no sampling and no unwrapping across jumps. It equals arg G(jω)
// modulo 2π exactly.
//
// How it relates to the Nyquist diagram's Φ (the sum of the elements'
// increments, elements.h): every lag adds the same atan(−ω·T) there, I and
// D the same ∓π/2; the gains' signs stay in the magnitude M; and DT1 adds
// atan(1/(ω·T1_d)), which is π/2 − atan(ω·T1_d) for T1_d > 0 but π below
// that for T1_d < 0. So for DT1 with T1_d < 0 the locus (M·e^{jΦ}) and the
// phase differ by 180°: the locus keeps its own formula, the phase is the
// true argument. arg G = Φ + IncrementsOffset, where M < 0 adds −π as well
// (see IncrementsOffset).
#pragma once

#include "elements.h"

namespace fg {

struct FrequencyResponse {
    fg::ext Magnitude;  // |G(jω)| ≥ 0; 0 when a ticked gain is 0
    fg::ext Argument;   // radians, φ(ω) as above; meaningless where Magnitude is 0
};

// The gain of an element (KP, Kp_t1, …) and true, or 0 and false for T,
// which has none.
Real48 ElementGain(TSystemKind kind, const TSystemParams& params, bool& hasGain);

// G(jω) of the ticked elements at ω > 0; no element ticked gives 1.
// Raises nothing and leaves no fault flag for any stored parameters and
// any ω from 10^−3 to 10^7: no quantity it forms comes near the extended
// range, and no lag divides by its time constant.
FrequencyResponse ChainFrequencyResponse(TSystemSet ticked, const TSystemParams& params,
                                         fg::ext omega);

// Its two parts alone, for callers that need one: |G(jω)| and the phase
// φ(ω) in radians on the branch above, as ChainFrequencyResponse gives them.
fg::ext ChainMagnitude(TSystemSet ticked, const TSystemParams& params, fg::ext omega);
fg::ext ChainArgument(TSystemSet ticked, const TSystemParams& params, fg::ext omega);

// The phase φ(ω) in degrees, as every page, CSV file and readout shows it:
// ChainArgument times kDegreesPerRadian, bit for bit. NaN where a ticked
// gain is 0: G = 0 at every frequency has no phase. Raises nothing.
fg::ext ChainPhaseDegrees(TSystemSet ticked, const TSystemParams& params, fg::ext omega);

// What to add to the Nyquist diagram's Φ (elements.h, the chain as
// ChainResponse applies it) so that it becomes ChainArgument: −π for a
// negative product of the ticked gains (M < 0), plus π for a ticked DT1
// with T1_d < 0. Constant in ω.
fg::ext IncrementsOffset(TSystemSet ticked, const TSystemParams& params);

}  // namespace fg
