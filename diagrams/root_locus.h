// The root locus page ("Wurzelortskurve"): the closed loop's poles as the
// factor V on the open loop runs from 0 to ∞ (model/pole_locus.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elements.h"
#include "pole_locus.h"
#include "surface.h"

namespace fg {

// The window's box for the page, as the Nyquist diagram's.
inline constexpr int kRootLocusWidth = 450;
inline constexpr int kRootLocusHeight = 441;

// What DrawRootLocus computed and drew, for a readout and the CSV writer.
struct RootLocusCurve {
    RootLocus Locus;
    // The plot and its scale: s = ReLeft + (x − PlotLeft)·UnitsPerPixel
    // + j·(ImTop − (y − PlotTop)·UnitsPerPixel), the same units per pixel
    // on both axes.
    int PlotLeft = 0, PlotTop = 0, PlotWidth = 1, PlotHeight = 1;
    fg::ext ReLeft = 0.0L, ImTop = 0.0L, UnitsPerPixel = 1.0L;
    LocusBox View;  // the s-plane rectangle of the plot
    // Parallel to Locus.Branches[b].Points: the pixel of each point, for
    // the points inside the plot; outside it, nullopt.
    std::vector<std::vector<std::optional<Point>>> Pixels;
    std::vector<std::string> Notes;  // what the page says besides the axes
};

// The pixel of s on the page (rounded to nearest); s must be within a few
// million pixels of the plot.
Point PixelOfLocusPoint(const RootLocusCurve& curve, Complex s);

// The locus point drawn nearest to `pixel`, with what a readout shows of
// it: V, s, and for the pole at s its damping ratio D = −Re s/|s| and
// natural frequency ω0 = |s|. None where nothing was drawn.
struct LocusReadout {
    fg::ext V = 0.0L;
    Complex S;
    fg::ext Damping = 0.0L;
    fg::ext NaturalFrequency = 0.0L;
    Point Pixel;
};
std::optional<LocusReadout> NearestLocusPoint(const RootLocusCurve& curve, Point pixel);

// Blanks the surface and draws the chain's root locus:
//   - a plot of equal scale on both axes holding every finite feature (open
//     loop poles and zeros, the poles at V = 1, meetings, crossings of the
//     imaginary axis, the asymptotes' centre, the origin) with a margin of
//     an eighth of their span on each side, round grid lines with labels,
//     the real axis and, 2 pixels wide, the imaginary axis, captions "Re"
//     and "Im";
//   - the asymptotes as grey lines from their centre;
//   - each branch as a blue polyline 2 pixels wide, cut where it leaves the
//     plot or passes through infinity;
//   - the open-loop poles as black ×, the zeros as black ○, the meetings
//     as small black squares, the poles at V = 1 as red squares;
//   - a legend line above the plot; below it, in German, the critical
//     gains ("V_krit = 2,45 bei ω = 31,6 rad/s"), the asymptotes, and what
//     lies outside the plot (branches going to infinity).
// Numbers with `decimalSeparator`, locale-free. Raises nothing but
// std::bad_alloc and leaves no x87 fault flag set. On return the pen is
// black, width 1, the brush white, the font colour black. Fills `record`
// when given.
void DrawRootLocus(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                   std::string_view decimalSeparator, RootLocusCurve* record = nullptr);

// The critical gain as the page writes it: "V_krit = 2,45 bei ω = 31,6 rad/s",
// three significant digits.
std::string CriticalGainText(const CriticalGain& gain, std::string_view decimalSeparator);

// The branches' points as CSV: a header "branch,V,re,im", then one line per
// point (branches numbered from 1, V = 0 for the open-loop poles), every
// number with all the digits that give back its extended value; locale-free.
std::string RootLocusCsv(const RootLocusCurve& curve);

}  // namespace fg
