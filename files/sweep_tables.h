// The points of the two curves, value by value, as the exporter writes them
// to CSV: the numbers the diagrams compute at each sweep frequency, and the
// pixel each point is drawn at on a box of the given size.
#pragma once

#include <string>
#include <vector>

#include "bode.h"
#include "elements.h"
#include "nyquist.h"
#include "phase.h"
#include "real48.h"
#include "step.h"
#include "surface.h"

namespace fg {

// One point of the Bode curve: the values DrawBode keeps of it (BodeCurve)
// and the chain's phase there.
struct BodeSweepPoint {
    fg::ext Omega;         // rad/s, a whole number
    fg::ext Magnitude;     // the product of the stored factors (1 with none ticked)
    fg::ext LogMagnitude;  // the curve's sum of their Log10OrZero
    Point Pixel;
    // the chain's phase φ(ω) in degrees, as the phase page draws it
    // (ChainPhaseDegrees); NaN where a ticked gain of 0 leaves no phase
    fg::ext PhaseDegrees;
};

// The points of a curve as DrawBode left it, each with its phase. The
// parameters must be those it was drawn with. Raises nothing.
std::vector<BodeSweepPoint> BodeSweepPoints(const BodeCurve& curve, TSystemSet ticked,
                                            const TSystemParams& params);

// One point of the Nyquist locus: the frequency, the chain's magnitude and
// phase (radians) as the element steps leave them, the real part M·cos Φ and
// the imaginary part M·sin Φ, all as stored (Real48), and the pixel.
struct NyquistSweepPoint {
    Real48 Omega;
    Real48 Magnitude;
    Real48 Phase;
    Real48 Real;
    Real48 Imag;
    Point Pixel;
};

// The points of a locus as DrawNyquist left it: its values and the pixels
// it drew them at.
std::vector<NyquistSweepPoint> NyquistSweepPoints(const NyquistLocus& locus);

// The CSV texts: a header line, then one line per point, '\n' at the end of
// each. Extended values (Bode: magnitude, log10_magnitude, phase_deg) with
// 21 significant digits (phase_deg empty where there is no phase), the Bode frequency (a whole number) and the pixels
// as integers, Real48 values (every Nyquist value) as the shortest text that
// reads back as the same double; see number_text.h.
//   omega,magnitude,log10_magnitude,x,y,phase_deg
//   omega,magnitude,phase,re,im,x,y
std::string BodeCsv(const std::vector<BodeSweepPoint>& points);
std::string NyquistCsv(const std::vector<NyquistSweepPoint>& points);

// The phase page's points as DrawPhase left them: each Bode sweep
// frequency, the phase there in degrees and its pixel, numbers as above
// (extended ones with 21 digits, the frequency's text being its whole
// number). Where the phase has no value (a ticked gain of 0: G = 0 has no
// argument) the page draws no curve, and the text is the header alone.
//   omega,phase_deg,x,y
std::string PhaseCsv(const PhaseCurve& curve);

// The step page's samples as DrawStep left them, one line per pixel column
// of its plot, t rising from 0 to the page's end:
//   t,h,x,y,impulse,h_closed,impulse_closed
// h is the regular part of the response; at t = 0 the value just after the
// step, so that a first h other than 0 is the jump from h(0−) = 0 the page
// draws. A sample beyond the page's range (kStepRangeLimit, or no finite
// value) has t and empty cells for h, x and y: the page draws no point
// there. The impulse w·δ(t) the page marks with an arrow has no value at
// t = 0: its weight w stands in the last column of the first line (0 when
// there is none), whose cell is empty on every other line. (A δ′(t) term
// needs DT1 with T1_d = 0, whose Nyquist diagram fails before the page is
// drawn.) h_closed is the closed loop's response at the same t (the chain
// in a unity negative feedback loop), its regular part as h's, empty
// beyond the range and on every line where the loop leaves nothing to
// compute (1 + G = 0 throughout); impulse_closed is the weight of the
// closed loop's impulse, as impulse is the chain's: on the first line (0
// when there is none; one where 1 + G(∞) = 0, the page's arrow "Impuls
// w·δ(t)" of the closed loop), empty below it and where the loop leaves
// nothing to compute. All numbers are extended values with 21 digits, the
// pixels integers.
std::string StepCsv(const StepCurve& curve);

}  // namespace fg
