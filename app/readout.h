// The values under the pointer: what a diagram says at the place the pointer
// is over, as a few lines of text in a small box beside the pointer, and,
// where the values belong to one point of the curve, that point marked.
//
// A paint box asks its readout provider at every pointer move; the provider
// takes the lines from the diagrams' readout texts (diagrams/readout_text.h),
// computed from the chain (never from the pixels) and formatted with the
// window's decimal separator, as the web page takes them. The box paints the result over
// its picture, never into it (TPaintBox::SetReadoutProvider).
#pragma once

#include <QPointF>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

#include "elements.h"
#include "nyquist.h"
#include "root_locus.h"
#include "step.h"

class QFont;
class QPainter;

namespace readout {

struct Readout {
    QStringList Lines;
    std::optional<QPointF> Marked;  // the curve's point the lines describe
};

// The readout at a pointer position in the box's logical coordinates;
// nothing where the diagram has no values.
using Provider = std::function<std::optional<Readout>(QPointF position)>;

// A number with four significant digits, trailing zeros dropped, with the
// given decimal separator and, below 10^-4 or from 10^4 on, an exponent in
// the program's way ("3,162E+04", "2E-05").
QString Number(fg::ext value, const std::string& separator);
// A number with `decimals` digits after the separator.
QString Fixed(fg::ext value, int decimals, const std::string& separator);
// An angle in radians, in degrees with two decimals and the degree sign.
QString Degrees(fg::ext radians, const std::string& separator);

// The frequency at x of a Bode-type diagram `width` pixels wide, on the
// diagram's own axis (BodeDecadeWidth, BodeFrequencyAtX): nothing left of
// ω = 1, beyond the sweep's last frequency or where the decade has no
// width.
std::optional<fg::ext> BodeFrequencyAt(qreal x, int width);

// Bode: ω at the pointer's x, and the chain's |G| there, also in dB.
std::optional<Readout> BodeReadout(fg::TSystemSet ticked, const fg::TSystemParams& params,
                                   int width, QPointF position, const std::string& separator);

// Ortskurve: the locus point drawn nearest to the pointer (the lowest
// frequency of equally near ones), marked, with ω, Re, Im, |G| and φ.
std::optional<Readout> NyquistReadout(const fg::NyquistLocus& locus, QPointF position,
                                      const std::string& separator);

// Phasengang: ω and the chain's phase φ there in degrees, as the page draws
// it (ChainPhaseDegrees); nothing where G(jω) = 0 has no phase.
std::optional<Readout> PhaseReadout(fg::TSystemSet ticked, const fg::TSystemParams& params,
                                    fg::ext omega, const std::string& separator);

// Sprungantwort: the time t and the step response h(t) as given.
Readout StepReadout(fg::ext t, fg::ext h, const std::string& separator);
// Sprungantwort: the sample of the pointer's pixel column (the nearest one
// drawn) on the curve shown there nearer the pointer, its t and h(t) as the
// model computed them, and that point marked; where both loops are shown,
// a first line names the curve ("offener Kreis", "geschlossener Kreis").
// Nothing left or right of the curves.
std::optional<Readout> StepReadoutAt(const fg::StepCurve& curve, QPointF position,
                                     const std::string& separator);

// Wurzelortskurve: the locus point drawn nearest to the pointer, marked,
// with its factor V, the pole s = σ ± jω, and that pole's damping ratio D
// and natural frequency ω0.
std::optional<Readout> RootLocusReadout(const fg::RootLocusCurve& curve, QPointF position,
                                        const std::string& separator);

// Where the readout's text box and its mark lie for a pointer at `pointer`
// in a paint box of `bounds`: the text beside the pointer, turned to the
// other side where it would leave `bounds`.
struct Placement {
    QRect TextBox;
    QRect Area;  // what the text box and the mark cover together
};
Placement Place(const Readout& readout, QPointF pointer, const QRect& bounds, const QFont& font);
// Paints the readout's text box and mark where `placement` puts them, in
// the painter's font (the one it was placed with). At any device pixel
// ratio it paints no device pixel outside placement.Area, so that
// repainting that area erases it.
void Paint(QPainter& painter, const Readout& readout, const Placement& placement);

}  // namespace readout
