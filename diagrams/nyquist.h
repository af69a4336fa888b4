// The Nyquist locus.
#pragma once

#include <array>

#include "elements.h"
#include "real48.h"
#include "surface.h"
#include "sweep.h"

namespace fg {

inline constexpr int kNyquistCapacity = 1000;

// The first pass of the locus: every point's frequency, the chain's
// magnitude and phase there, its real and imaginary part, all as stored, and
// the largest absolute coordinate among them. Point i (1 ≤ i ≤ Count) is
// (RealParts[i − 1], ImagParts[i − 1]). DrawNyquist adds the pixel each
// point was drawn at (Pixels, as far as it drew).
struct NyquistLocus {
    int Count = 0;
    Real48 LargestCoordinate;
    std::array<Real48, kNyquistCapacity> Frequencies;
    std::array<Real48, kNyquistCapacity> Magnitudes;
    std::array<Real48, kNyquistCapacity> Phases;
    std::array<Real48, kNyquistCapacity> RealParts;
    std::array<Real48, kNyquistCapacity> ImagParts;
    std::array<Point, kNyquistCapacity> Pixels;
};

// Sweeps the 951 frequencies from 0.02 to the first one above 10^6
// (NextSweepFrequency, sweep.h). At each,
// magnitude and phase start at 1 and 0, and every ticked element (in the
// evaluation order) multiplies the magnitude and adds to the phase, each
// stored as Real48; then the real part M·cos Φ and the imaginary part
// M·sin Φ are stored as Real48, and each raises the largest coordinate when
// its absolute value is strictly greater. Raises what the stores and the
// element responses raise (EZeroDivide for DT1 with T1_d = 0, EOverflow for
// a value beyond Real48); `locus` then holds the points stored so far.
void SweepNyquist(TSystemSet ticked, const TSystemParams& params, NyquistLocus& locus);

// Blanks the surface (white brush, outline with the pen it finds) and draws
// the two axes with that pen, sweeps the 951 frequencies and draws the locus
// in a red pen 3 pixels wide as one polyline, scaled so that the largest
// coordinate (100 when it is 0) lies Width/2 − 12 pixels from the centre
// horizontally and Height/2 − 12 vertically; the two scales are stored as
// Real48 and the scaled coordinates truncated toward zero. On return the
// brush is white, the pen black, width 1. When a failure passes through
// (EZeroDivide, or EOverflow from a value or a scale beyond Real48), what
// was drawn stays, the pen is put back to black, width 1, and the failure
// travels on.
void DrawNyquist(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params);

// The same, leaving the locus it drew in `locus` (its largest coordinate as
// the scale took it: 100 for a locus all at 0) for callers that want the
// numbers behind the drawing too.
void DrawNyquist(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                 NyquistLocus& locus);

}  // namespace fg
