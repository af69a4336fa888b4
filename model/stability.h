// Whether the closed loop around the chain is stable, decided two ways that
// share nothing but the chain: from its poles (closed_loop.h) and from the
// Nyquist criterion on 1 + V·G(s) evaluated through the elements' own
// factors. And the critical gains: the factors V at which a pole crosses
// the imaginary axis.
//
// On the imaginary axis. The parameters are stored with 40 significant bits
// (relative spacing at most 2^−39 ≈ 1.8·10^−12), so a gain typed as the
// critical one lands up to 10^−12 (relative) beside it, and the crossing
// pole with it; the roots themselves are exact to about 10^−18. A pole s
// counts as on the axis when |Re s| ≤ kAxisTolerance·|s|, with
// kAxisTolerance = 10^−9: a thousand times the parameters' rounding, and
// far above the roots' own error. A pole at the origin has |s| = 0 there;
// it is taken as 0 when the constant coefficient a_0 + V·b_0 (that is
// 1 + V·G(0) without I) is below kAxisTolerance of |a_0| + V·|b_0|, the
// terms it is formed from: then a relative change of the terms that small
// puts a pole at 0.
//
// Not defined. Where the top coefficient of a + V·b vanishes against its
// terms (|a_n + V·b_n| ≤ 64·eps·(|a_n| + V·|b_n|), eps of the extended
// format, the rounding of the products that formed them), 1 + V·G(∞) = 0:
// the loop has no proper closed-loop transfer function, and neither way
// gives a verdict.
#pragma once

#include <string>
#include <vector>

#include "closed_loop.h"
#include "margins.h"

namespace fg {

inline constexpr fg::ext kAxisTolerance = 1e-9L;

enum class LoopStability { Stable, Marginal, Unstable, Undefined };

struct StabilityVerdict {
    LoopStability Kind = LoopStability::Stable;
    int RightPoles = 0;  // for Unstable: the poles with positive real part
    friend bool operator==(const StabilityVerdict&, const StabilityVerdict&) = default;
};

// 1 + V·G(∞) = 0, within the rounding of the top coefficients (see above).
bool LeadingTermCancels(const OpenLoop& loop, fg::ext v);

// From the closed loop's poles: Undefined where LeadingTermCancels;
// Unstable with the number of poles right of the axis where there are any;
// else Marginal where a pole lies on the axis; else Stable (also for a
// loop without poles).
StabilityVerdict VerdictFromPoles(const OpenLoop& loop, fg::ext v);

// From the Nyquist criterion: P, the open loop's poles on the right (the
// lags with a negative time constant), and N, the net clockwise turns of
// 1 + V·G(s) about 0 while s runs the contour up the imaginary axis, round
// a small half-circle to the right of the pole of I at 0, and back along a
// half-circle beyond every pole; Z = N + P. The argument is followed
// piecewise, each piece halved until its turn is small and its halves
// agree; a piece that still turns by much when shorter than kAxisTolerance
// of |s| has a zero of 1 + V·G on the axis (Marginal), and is passed on
// its right, so that the zero counts as not right. Where G ≡ 0 (a gain of
// 0), 1 + G = 1 does not turn and the poles are the open loop's own.
StabilityVerdict VerdictFromNyquist(TSystemSet ticked, const TSystemParams& params,
                                    fg::ext v);

// The verdict for the chain as typed (V = 1), from its poles.
StabilityVerdict ClosedLoopVerdict(TSystemSet ticked, const TSystemParams& params);

// "Geschlossener Regelkreis: stabil", "… instabil (2 Pole rechts)" ("1 Pol
// rechts"), "… grenzstabil", "… nicht definiert (1 + G(∞) = 0)".
std::string VerdictText(const StabilityVerdict& verdict);

// Where the margins' signs would tell the opposite of the verdict, or the
// open loop has poles on the right (where the margins' signs mean nothing
// by themselves), the line that says which decides; empty otherwise, and
// for a loop that is marginal or not defined. The margins suggest a stable
// loop when each that exists is positive.
std::string DecidingNote(const StabilityVerdict& verdict, const StabilityMargins& margins,
                         const OpenLoop& loop);

// G(s) of the ticked elements at a complex s, factor by factor (no element
// ticked: 1). At a pole of G the result is infinite or NaN.
Complex ChainTransfer(TSystemSet ticked, const TSystemParams& params, Complex s);

// A factor V > 0 at which a closed-loop pole lies on the imaginary axis, at
// s = ±jω (ω ≥ 0; ω = 0 for a real pole crossing at the origin).
struct CriticalGain {
    fg::ext V;
    fg::ext Omega;
};

// All of them, V ascending: where a(jω) + V·b(jω) = 0 for real ω ≥ 0 and
// V > 0. With b = K·s^m, a(jω)/(jω)^m must be real: Im a(jω) = 0 for even
// m, Re a(jω) = 0 for odd m, a polynomial in x = ω² of degree ≤ 3 whose
// positive roots are found and refined by Newton's method in the extended
// format; then V = −a(jω)/b(jω). None for K = 0, and none at ω = 0 where
// a is a constant: a + V·b then has no pole (P alone with KP = −0.5 is
// not defined at V = 2, rather than critical).
std::vector<CriticalGain> CriticalGains(const OpenLoop& loop);

}  // namespace fg
