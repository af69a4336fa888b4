// Stability margins of the chain of ticked elements, read off its complex
// response G(jω) itself (frequency_response.h): |G| and arg G, the latter
// continuous in ω and taken modulo 360° where it is compared with −180°.
//
// Range: the 951 frequencies of the Nyquist sweep (sweep.h), from 0.02 rad/s
// to the first frequency above 10^6. The samples there are either the
// locus the Nyquist diagram stored (magnitudes and increments as
// ChainResponse applies them, turned into |G| and arg G with
// IncrementsOffset), or, where no locus exists (a diagram failed or none
// was drawn), the chain evaluated at the same frequencies in the extended
// format. The margins do not depend on whether a diagram can be drawn:
// negative gains, DT1 with T1_d = 0 and values the diagrams cannot store
// have margins like any other chain.
//
// Refinement: between two sweep points a quantity may rise above a line and
// fall back (a narrow resonance of |G| between two points that both lie
// below 1). So around every local extremum of the sampled |G| and of the
// sampled arg G (a point, or a run of equal points, above or below both
// neighbours, ends of the range included) that lies near enough to a line
// to reach it between its neighbours (ln|G| moves by at most 8, arg G by at
// most 2.5 radians per unit of ln ω), the extremum itself is searched
// between the neighbouring points by golden-section search on the extended
// response, until the interval no longer shrinks, and inserted between the
// samples. A crossing then lies between two neighbouring points of this
// refined sequence where the quantity (|G| − 1, or arg G − (−180° + k·360°)
// for each k) is strictly below 0 on one side and strictly above on the
// other; points where it is exactly 0 are passed over. Each is refined by
// bisection on ω until the interval no longer shrinks; the end whose value
// lies nearer 0 is the crossing.
//
// What that finds: ln|G| is concave in ln ω for every chain the elements
// form (each lag's ln|1/(1 + jωT)| is concave in ln ω, the rest linear), so
// |G| has at most one local maximum and the refinement finds it whenever
// the samples bracket it; a gain crossing is missed only where |G| exceeds
// 1 over less than the resolution of ω in the extended format or by less
// than the rounding of |G|. The phase can have up to three extrema (lags
// with time constants of both signs); each one the samples show is refined
// alike. Two extrema of the phase between the same two sweep points, which
// the samples cannot show, are not looked for.
//
// What is reported:
//   - Gain crossover: a frequency ω_c where |G| crosses 1, with the phase
//     margin 180° + φ(ω_c), φ on the textbook branch of ChainArgument
//     (frequency_response.h) and not folded into (−180°, 180°]: the phase
//     lag that could be added at ω_c before the locus passes through −1.
//     Folding would name the same point the other way round the circle and
//     turn the sign: a differentiating chain (φ(ω_c) = 78.4°) would show
//     −101.6° where 258.4° more lag are needed, and a lag chain with
//     φ(ω_c) between −540° and −360° a positive number. For the usual
//     chain (positive gains and time constants, one gain crossover) a
//     positive margin means a stable closed loop; for others the number is
//     the angle it names and no verdict on its own.
//   - Phase crossover: a frequency ω_180 where arg G crosses −180° (modulo
//     360°), with the gain margin −20·log10 |G(ω_180)| in dB.
//   - Where there are several crossings of a kind, the one with the
//     smallest margin (the most critical; a negative margin is smaller than
//     any positive one); of equal margins, the lowest frequency.
//   - None where the quantity does not change sides inside the range: a
//     crossing below 0.02 rad/s or beyond the last sweep frequency, a
//     response that only touches the line, and a response that stays on it
//     (no element ticked or P alone with KP = 1 has |G| = 1 at every
//     frequency, P alone with a negative KP has arg G = −180° at every
//     frequency): those have no isolated crossing, and any frequency named
//     would be arbitrary. A zero gain makes G = 0 at every frequency,
//     which has no phase: none for both.
//
// Neither function raises, and both leave the arithmetic unit without a
// fault flag; they do not reset it, so they may run between the steps of a
// draw command.
#pragma once

#include <optional>
#include <span>

#include "elements.h"

namespace fg {

struct Crossover {
    fg::ext Frequency;  // rad/s
    fg::ext Margin;     // phase margin in degrees, or gain margin in dB
};

struct StabilityMargins {
    std::optional<Crossover> Gain;   // where |G| = 1: gain crossover frequency and phase margin
    std::optional<Crossover> Phase;  // where arg G = −180° (mod 360°): phase crossover frequency and gain margin
};

// The chain at the sweep frequencies as the Nyquist sweep stored it
// (ChainResponse): point i at Frequencies[i], with the magnitude M and the
// sum of increments Φ. The three spans have the same length, the
// frequencies rise.
struct SweptChain {
    std::span<const Real48> Frequencies;
    std::span<const Real48> Magnitudes;
    std::span<const Real48> Phases;
};

// The margins from the chain's own sweep in the extended format.
StabilityMargins ComputeMargins(TSystemSet ticked, const TSystemParams& params);

// The margins from the points a Nyquist sweep stored (fewer than two points,
// as from a sweep cut short, give the chain's own sweep instead).
StabilityMargins ComputeMargins(TSystemSet ticked, const TSystemParams& params,
                                const SweptChain& swept);

}  // namespace fg
