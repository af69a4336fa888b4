// The step response page: h(t) over a linear time axis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "elements.h"
#include "step_response.h"
#include "surface.h"

namespace fg {

// The window's box for the page, as the Nyquist diagram's.
inline constexpr int kStepWidth = 450;
inline constexpr int kStepHeight = 441;

// One point of the curve: the time, the response there (its regular part:
// at t = 0 the value just after the step) and the pixel it was drawn at.
// A value beyond kStepRangeLimit is flagged and not drawn; its pixel is
// then (0, 0).
struct StepSample {
    long double T = 0.0L;
    long double H = 0.0L;
    bool BeyondRange = false;
    Point Pixel;
};

// The vertical axis: ticks at First·Step … Last·Step, First ≤ 0 ≤ Last.
struct StepValueAxis {
    RoundNumber Step;
    int First = 0;
    int Last = 1;
};

// What DrawStep computed and drew, for the CSV writer and a pointer readout.
struct StepCurve {
    std::vector<StepSample> Samples;  // t ascending from 0 to TimeEnd, one per pixel column
    RoundNumber TimeEnd;
    StepValueAxis Axis;
    long double ImpulseWeight = 0.0L;  // the arrow's δ(t) weight; 0 when none
    long double DoubletWeight = 0.0L;  // a δ′(t) term the page names; 0 when none
    long double Jump = 0.0L;           // h(0+), from h(0−) = 0
    bool HasFinalValue = false;
    long double FinalValue = 0.0L;
    std::vector<std::string> Notes;    // what the page says besides the axes
};

// Round ticks for values from `lowest` to `highest` (lowest ≤ 0 ≤ highest,
// finite): the smallest step 1, 2 or 5 × 10^k that covers them in at most
// eight intervals; 0 to 1 in steps of 0.2 when both are 0.
StepValueAxis ChooseStepValueAxis(long double lowest, long double highest);

// A number as the page labels it: up to four significant digits, trailing
// zeros dropped, the decimal separator given; as "2,5E-7" or "1E+6" outside
// 10^−4 … 10^6. Locale-free.
std::string FormatStepNumber(long double value, std::string_view decimalSeparator);

// Blanks the surface and draws the chain's step response: the time axis
// from 0 to StepTimeEnd with round ticks, the value axis from the curve's
// minimum to its maximum with 0 and the final value included (where there
// is one), a grid in black, captions "t in s" and "h(t)", and the curve in
// a red pen 3 pixels wide sampled at every pixel column of the plot, rising
// from h(0−) = 0 at t = 0 as a jump where h(0+) ≠ 0. An impulse w·δ(t) is
// an arrow at t = 0 from 0 to the plot's edge with the note "Impuls w·δ(t)"
// beside its tip; the value axis is the regular part's (−1 to 1 where that
// is 0), so that the arrow's height reads as no value. What cannot be drawn (a
// δ′(t) term, values beyond kStepRangeLimit) is said on the page in German.
// Any surface size works. Raises nothing but std::bad_alloc, and leaves no
// x87 fault flag set. On return the pen is black, width 1, the brush white,
// the font colour black. Fills `record` when given.
void DrawStep(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              std::string_view decimalSeparator, StepCurve* record = nullptr);

}  // namespace fg
