// The phase diagram: the argument of the chain's complex response over the
// Bode diagram's frequency axis, with the stability margins.
#pragma once

#include <array>
#include <string_view>

#include "bode.h"
#include "elements.h"
#include "margins.h"
#include "nyquist.h"
#include "surface.h"
#include "x87.h"

namespace fg {

// The page's vertical axis: from Low to High degrees (multiples of 45°)
// over the plot's rows Top … Bottom.
struct PhaseAxis {
    fg::ext Low = -180.0L;
    fg::ext High = 0.0L;
    int Top = 0;
    int Bottom = 1;

    // The row of `degrees`, as the page places its curve.
    int Y(fg::ext degrees) const {
        const fg::ext fraction = (High - degrees) / (High - Low);
        return Top + x87::roundToInt32(fraction * (Bottom - Top));
    }
};

// What DrawPhase drew: point i (0 ≤ i < Count) at the Bode sweep's
// frequency Frequencies[i], the phase there in degrees, and its pixel, on
// the axis Axis. Count is 0 where the phase has no value (a ticked gain of
// 0); the axis is then not set.
struct PhaseCurve {
    int Count = 0;
    PhaseAxis Axis;
    std::array<fg::ext, kBodeSweepPoints> Frequencies;
    std::array<fg::ext, kBodeSweepPoints> Degrees;
    std::array<Point, kBodeSweepPoints> Pixels;
};

// The margins of the chain from the locus the Nyquist diagram stored
// (ComputeMargins on its points), without sweeping the chain again.
StabilityMargins MarginsOfLocus(TSystemSet ticked, const TSystemParams& params,
                                const NyquistLocus& locus);

// Blanks the surface (white brush, outline in the pen it finds) and draws:
//   - the frequency axis of the Bode diagram: its decade lines and labels,
//     and at its 3701 frequencies the same x for every frequency;
//   - the phase φ(ω) = arg G(jω) in degrees on its textbook branch, from
//     each factor's own argument at ω → 0⁺ (ChainPhaseDegrees,
//     frequency_response.h), as a red polyline 3 pixels wide;
//   - a vertical axis from a multiple of 45° to a multiple of 45°, at least
//     180° apart, holding the curve and the −180° line below; grid lines
//     with labels ("−90°") every 45°, or every 90°, 180°, … where 45° would
//     put the labels closer than a text line;
//   - the line of −180° + k·360° that the phase margin is measured from (the
//     one nearest φ(ω_c) where a gain crossover lies on the axis, else
//     nearest φ(ω_180) where a phase crossover does, else nearest the
//     middle of the curve's range), black, 2 pixels wide, and a blue
//     vertical line at ω_c from that line to φ(ω_c);
//   - above the plot, on white that the frequency grid does not cross,
//     "Durchtrittsfrequenz", "Phasenreserve" (followed by its definition,
//     "(180° + φ(ωc))"), "Phasenschnittfrequenz", "Amplitudenreserve" of
//     `margins`, "keine" where none, the numbers with `decimalSeparator`;
//     a crossover outside
//     the frequency axis is named in the text only, marked "(außerhalb)".
// Where the phase has no value the page says so in German and draws the
// axis alone. Raises nothing and leaves no fault flag on the arithmetic
// unit. On return the pen is black, width 1, the brush white and the font
// colour black. With `curve`, the points drawn are left there.
// With `withVerdict`, two more lines follow the margins' four: the closed
// loop's verdict (VerdictText, stability.h) and, where the margins' signs
// would mislead, the note which decides (DecidingNote); the plot begins
// two lines lower.
void DrawPhase(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
               const StabilityMargins& margins, std::string_view decimalSeparator,
               PhaseCurve* curve = nullptr, bool withVerdict = false);

}  // namespace fg
