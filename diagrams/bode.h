// The Bode magnitude diagram.
#pragma once

#include <array>
#include <string>

#include "elements.h"
#include "real48.h"
#include "surface.h"

namespace fg {

inline constexpr int kBodeX0 = 50;   // x pixel of ω = 1
inline constexpr int kBodeY0 = 210;  // y pixel of the magnitude 1
inline constexpr int kBodeSweepPoints = 3701;

// The sweep's frequency after `omega` (from 0: 1, 2, …): steps of 1 up to
// 1000, then a decade coarser with each decade; the last is
// kLastBodeFrequency.
constexpr fg::ext NextBodeFrequency(fg::ext omega) {
    if (omega < 1000.0L)
        return omega + 1.0L;
    if (omega < 10000.0L)
        return omega + 10.0L;
    if (omega < 100000.0L)
        return omega + 100.0L;
    return omega + 1000.0L;
}

// The sweep's last frequency, where the frequency axis of the Bode and the
// phase page ends (whole numbers: exact in any precision).
inline constexpr fg::ext kLastBodeFrequency = [] {
    fg::ext omega = 0.0L;
    for (int i = 0; i < kBodeSweepPoints; ++i)
        omega = NextBodeFrequency(omega);
    return omega;
}();
static_assert(kLastBodeFrequency == 1001000.0L);

// The numbers behind the magnitude curve, for callers that write them out
// beside the drawing. Point i (0 ≤ i < Count) is the sweep's (i + 1)st
// frequency; Count is 3701 after a diagram drawn without failure, and the
// number of points drawn before the failure otherwise.
struct BodeCurve {
    int Count = 0;
    // ω in rad/s, a whole number.
    std::array<fg::ext, kBodeSweepPoints> Frequencies;
    // The product of the ticked elements' magnitude factors, each as stored
    // (Real48), multiplied in the evaluation order in the extended format;
    // 1 with none ticked.
    std::array<fg::ext, kBodeSweepPoints> Magnitudes;
    // The curve's sum of those factors' Log10OrZero in the evaluation order,
    // before scaling: a factor stored as 0 adds 0, as a factor of 1 does.
    std::array<fg::ext, kBodeSweepPoints> LogMagnitudes;
    // The pixel the point was drawn at: (50 + Round(Log10OrZero(ω)·dx),
    // 210 − Round(sum·dy)).
    std::array<Point, kBodeSweepPoints> Pixels;
};

// Log10OrZero of every sweep frequency, in sweep order.
const std::array<Real48, kBodeSweepPoints>& BodeFrequencyLogarithms();

// 0 for x = 0; otherwise ln x / ln 10, each logarithm as ln 2 × log2 of its
// operand, the quotient rounded to Real48. A negative x raises EInvalidOp.
fg::ext Log10OrZero(Real48 x);

// The frequency axis, which the phase page shares with this diagram: the
// width of a decade for a box `width` wide (Width/5 − 20, truncated), and
// the x pixel of the sweep's point `point` (0 for ω = 1, 3700 for the last)
// at that decade width, as the curve puts it.
int BodeDecadeWidth(int width);
// The height of a decade of magnitude for a box `height` tall (Height/5 −
// 20, truncated): the magnitude m lies at y = 210 − Round(log10 m · that).
int BodeDecadeHeight(int height);
int BodeSweepPointX(int point, int decadeWidth);

// The x pixel of any frequency ω > 0 on that axis, for what is drawn beside
// the curve (a crossover, a corner, a label): x0 + Round(log10 ω · dx) with
// the logarithm in the extended format, not rounded to Real48 as the
// curve's own are (so it can differ from BodeSweepPointX by one pixel where
// the product lies within 2^−40 of a half), raising nothing even with a
// fault flag pending. And the frequency at x, 10^((x − x0)/dx), its
// inverse; both need dx > 0.
int BodeFrequencyX(fg::ext omega, int decadeWidth);
fg::ext BodeFrequencyAtX(fg::ext x, int decadeWidth);

// The six decade lines from the top to Height − 20 with their labels
// "1E+0" … "1E+5" below them, in the pen and font colour the surface holds.
void DrawBodeFrequencyGrid(DrawingSurface& surface, int height, int decadeWidth);

// The "0E+0" number text: one significant digit, "E", the exponent's sign
// always, the exponent without leading zeros ("1E+0", "5E+3", "2E-1").
std::string FormatExpLabel(fg::ext value);

// Blanks the surface, draws the labelled decade grid and the magnitude curve
// of the ticked elements over the 3701-point sweep. On return the pen is
// black, width 1, the brush white and the font colour red. When a failure
// passes through, what was drawn stays, the pen is put back to black,
// width 1, and the failure travels on.
void DrawBode(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params);

// The same, leaving the curve it drew in `curve`. Without a record the
// sweep keeps nothing but the pixels; this one keeps every point as it is
// drawn.
void DrawBode(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              BodeCurve& curve);

}  // namespace fg
