// What a diagram says at a place of its picture: the lines of the readout
// under the pointer and the curve's point they describe, computed from the
// chain and the curve records (never from the pixels) and written with the
// given decimal separator. The window paints them in a box beside its
// pointer (app/readout.h), the web page in its own; both take them from
// here, so that the two say the same, character for character.
//
// Positions are in the picture's pixels, fractions allowed (a pointer on a
// screen with more device pixels than logical ones lies between them).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "elements.h"
#include "ext.h"
#include "nyquist.h"
#include "root_locus.h"
#include "step.h"
#include "surface.h"

namespace fg {

struct ReadoutText {
    std::vector<std::string> Lines;  // UTF-8
    std::optional<Point> Marked;     // the curve's point the lines describe
};

// A number with four significant digits, trailing zeros dropped, with the
// given decimal separator and, below 10^-4 or from 10^4 on, an exponent in
// the program's way ("3,162E+04", "2E-05").
std::string ReadoutNumber(fg::ext value, const std::string& separator);
// A number with `decimals` digits after the separator.
std::string ReadoutFixed(fg::ext value, int decimals, const std::string& separator);
// An angle in radians, in degrees with two decimals and the degree sign.
std::string ReadoutDegrees(fg::ext radians, const std::string& separator);

// The frequency at x of a Bode-type diagram `width` pixels wide, on the
// diagram's own axis (BodeDecadeWidth, BodeFrequencyAtX): nothing left of
// ω = 1, beyond the sweep's last frequency or where the decade has no
// width.
std::optional<fg::ext> BodeFrequencyAt(double x, int width);

// Bode: ω at x, and the chain's |G| there, also in dB.
std::optional<ReadoutText> BodeReadoutText(TSystemSet ticked, const TSystemParams& params,
                                           int width, double x, const std::string& separator);

// Ortskurve: the locus point drawn nearest to (x, y) (the lowest frequency
// of equally near ones), marked, with ω, Re, Im, |G| and φ.
std::optional<ReadoutText> NyquistReadoutText(const NyquistLocus& locus, double x, double y,
                                              const std::string& separator);

// Phasengang: ω and the chain's phase φ there in degrees, as the page draws
// it (ChainPhaseDegrees); nothing where G(jω) = 0 has no phase.
std::optional<ReadoutText> PhaseReadoutText(TSystemSet ticked, const TSystemParams& params,
                                            fg::ext omega, const std::string& separator);

// Sprungantwort: the time t and the step response h(t) as given.
ReadoutText StepReadoutText(fg::ext t, fg::ext h, const std::string& separator);
// Sprungantwort: the sample of the pixel column at x (the nearest one
// drawn) on the curve shown there nearer (x, y), its t and h(t) as the
// model computed them, and that point marked; where both loops are shown,
// a first line names the curve ("offener Kreis", "geschlossener Kreis").
// Nothing left or right of the curves.
std::optional<ReadoutText> StepReadoutTextAt(const StepCurve& curve, double x, double y,
                                             const std::string& separator);

// Wurzelortskurve: the locus point drawn nearest to (x, y), marked, with its
// factor V, the pole s = σ ± jω, and that pole's damping ratio D and
// natural frequency ω0.
std::optional<ReadoutText> RootLocusReadoutText(const RootLocusCurve& curve, double x, double y,
                                                const std::string& separator);

}  // namespace fg
