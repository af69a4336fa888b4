// Stability margins of the chain of ticked elements, read off its complex
// response G(jω) = M·e^{jΦ} as the diagrams draw it.
//
// The chain: M is the product of the ticked elements' magnitude factors, Φ
// the sum of their phase increments (elements.h), in the evaluation order.
// Φ is continuous in ω, since every increment is. A negative M (a negative
// gain) turns the phase by 180°: arg G = Φ + 180°. The sign of M is that of
// the product of the ticked gains and does not change with ω.
//
// Search: the chain is evaluated at the 951 frequencies of the Nyquist
// sweep (sweep.h), from 0.02 rad/s to the first frequency above 10^6, by
// ChainResponse, with its stores into Real48 and their failures, as the
// Nyquist diagram evaluates it. A crossing lies between two sweep points
// where the quantity (|G| − 1, or arg G − (−180° + k·360°) for each k) is
// strictly below 0 on one side and strictly above on the other; sweep
// points where it is exactly 0 are passed over. It is then refined between
// those two frequencies by bisection on ω, G evaluated in the extended
// format from the factors and increments directly, until the interval no
// longer shrinks; the end whose value lies nearer 0 is the crossing.
//
// What is reported:
//   - Gain crossover: a frequency ω_c where |G| crosses 1, with the phase
//     margin 180° + arg G(ω_c), normalised into (−180°, 180°].
//   - Phase crossover: a frequency ω_180 where arg G crosses −180° (modulo
//     360°), with the gain margin −20·log10 |G(ω_180)| in dB.
//   - Where there are several crossings of a kind, the one with the
//     smallest margin (the most critical; a negative margin is smaller than
//     any positive one); of equal margins, the lowest frequency.
//   - None where the quantity does not change sides inside the range: a
//     crossing below 0.02 rad/s or beyond the last sweep frequency, a
//     response that only touches the line, and a response that stays on it
//     (no element ticked or P alone with KP = 1 has |G| = 1 at every
//     frequency, P alone with a negative KP has arg G = 180° at every
//     frequency): those have no isolated crossing, and any frequency named
//     would be arbitrary. A zero gain makes G = 0 at every frequency,
//     which has no phase: none for both.
//   - Two crossings between the same two neighbouring sweep points cancel
//     out and are not seen; the sweep's steps are fine enough for the
//     chains the elements can form.
//
// Failures travel as the chain response raises them: EZeroDivide for DT1
// ticked with T1_d = 0, EOverflow for a magnitude beyond Real48 at a sweep
// frequency. Arithmetic is in the extended format on a unit put into its
// start state; the result is checked for faults before it is returned.
#pragma once

#include <optional>

#include "elements.h"

namespace fg {

struct Crossover {
    long double Frequency;  // rad/s
    long double Margin;     // phase margin in degrees, or gain margin in dB
};

struct StabilityMargins {
    std::optional<Crossover> Gain;   // where |G| = 1: gain crossover frequency and phase margin
    std::optional<Crossover> Phase;  // where arg G = −180° (mod 360°): phase crossover frequency and gain margin
};

StabilityMargins ComputeMargins(TSystemSet ticked, const TSystemParams& params);

}  // namespace fg
