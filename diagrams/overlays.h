// What the Bode and phase pages can show over their curve on request: each
// ticked element's own curve, and the chain's straight-line approximation.
// Drawn after the page, on the same surface; a page drawn without them is
// the page alone.
#pragma once

#include <string_view>
#include <vector>

#include "elements.h"
#include "phase.h"
#include "surface.h"

namespace fg {

// Which additions a page shows; none by default.
struct DiagramOverlays {
    bool Elements = false;    // "Einzelglieder anzeigen"
    bool Asymptotes = false;  // "Asymptoten anzeigen"
    bool Any() const { return Elements || Asymptotes; }
    friend constexpr bool operator==(DiagramOverlays, DiagramOverlays) = default;
};

// Each element's own colour, apart from the chain's red, and the
// asymptote's dark grey.
TColor ElementColor(TSystemKind kind);
inline constexpr TColor kAsymptoteColor = 0x404040;

// The corner frequencies 1/|T| of the ticked elements' lags (a time
// constant of 0 has none), ascending, each once.
std::vector<fg::ext> CornerFrequencies(TSystemSet ticked, const TSystemParams& params);

// The straight-line approximation of log10 |G(jω)| at ω > 0: each gain's
// log10 |K|, ±log10 ω for I, D and DT1's ω, and for each lag 0 below its
// corner and −log10(ω·|T|) above it. Piecewise linear in log10 ω with its
// breaks at the corners; NaN where a ticked gain is 0.
fg::ext AsymptoteLog10Magnitude(TSystemSet ticked, const TSystemParams& params,
                                    fg::ext omega);

// Its slope in decades per decade just above ω (the sum of the elements'
// slopes: −1 for I and each lag past its corner, +1 for D and DT1's ω).
int AsymptoteSlope(TSystemSet ticked, const TSystemParams& params, fg::ext omega);

// The ramp approximation of arg G(jω) in radians, on ChainArgument's
// branch and formed as it forms it, but with each lag's −atan(ω·T) replaced by 0 up to a decade below the
// corner, ∓π/2 (the sign of −T) from a decade above it, and a straight line
// in log10 ω between them, through ∓π/4 at the corner.
fg::ext AsymptoteArgument(TSystemSet ticked, const TSystemParams& params, fg::ext omega);

// Over a Bode page drawn of `ticked` and `params` (DrawBode), on a surface
// of the page's size: with overlays.Elements each ticked element's
// magnitude |MagnitudeFactor| as a thin curve in its own colour, with
// overlays.Asymptotes the chain's asymptote as a dark line, its corners
// marked and labelled "ω=…" and each segment's slope labelled, and a legend
// naming what is drawn, framed round its longest name. Each label goes
// beside its place where its cell hides no curve (the chain's, an
// element's, the asymptote) and no other text, and is left out where no
// such place is near; the legend takes the corner, or else the place along
// the plot's top or bottom edge, that hides least. Numbers with `decimalSeparator`.
// On a unit with no fault pending, raises nothing and leaves no fault
// flag; pen, brush and font are on return as they were.
void DrawBodeOverlays(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                      DiagramOverlays overlays, std::string_view decimalSeparator);

// The same over a phase page, on the axis DrawPhase left in `curve`: each
// element's own true phase (ChainPhaseDegrees of it alone, on the same
// branch as the chain's, so that the elements' curves add up to the
// chain's) and the chain's ramp asymptote, with the corners marked. Nothing where the page
// has no phase (curve.Count = 0). Parts outside the plot's rows are left
// out.
void DrawPhaseOverlays(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                       const PhaseCurve& curve, DiagramOverlays overlays,
                       std::string_view decimalSeparator);

}  // namespace fg
