// The step response page: h(t) over a linear time axis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "elements.h"
#include "number_format.h"  // FormatStepNumber, the page's labels
#include "step_characteristics.h"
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
    fg::ext T = 0.0L;
    fg::ext H = 0.0L;
    bool BeyondRange = false;
    Point Pixel;
};

// The vertical axis: ticks at First·Step … Last·Step, First ≤ 0 ≤ Last.
struct StepValueAxis {
    RoundNumber Step;
    int First = 0;
    int Last = 1;
};

// Which loops the page shows: the chain itself (the open loop) and the
// chain in a unity negative feedback loop (the closed loop).
struct StepLoops {
    bool Open = true;
    bool Closed = true;
    friend bool operator==(const StepLoops&, const StepLoops&) = default;
};

// The closed loop's curve, sampled at the open curve's times. Its samples
// are computed whether shown or not (the CSV file takes them); their
// pixels only where shown.
struct ClosedStepTrace {
    std::vector<StepSample> Samples;
    bool Defined = true;     // 1 + G(∞) ≠ 0
    bool Computable = true;  // a + b is not the zero polynomial
    fg::ext ImpulseWeight = 0.0L;
    fg::ext DoubletWeight = 0.0L;
    fg::ext Jump = 0.0L;
    bool HasFinalValue = false;  // a stable loop: the characteristics below hold
    fg::ext FinalValue = 0.0L;
    StepCharacteristics Characteristics;
};

// What DrawStep computed and drew, for the CSV writer and a pointer readout.
struct StepCurve {
    std::vector<StepSample> Samples;  // t ascending from 0 to TimeEnd, one per pixel column
    RoundNumber TimeEnd;
    StepValueAxis Axis;
    fg::ext ImpulseWeight = 0.0L;  // the arrow's δ(t) weight; 0 when none
    fg::ext DoubletWeight = 0.0L;  // a δ′(t) term the page names; 0 when none
    fg::ext Jump = 0.0L;           // h(0+), from h(0−) = 0
    bool HasFinalValue = false;
    fg::ext FinalValue = 0.0L;
    std::vector<std::string> Notes;    // what the page says besides the axes
    StepLoops Shown;
    ClosedStepTrace Closed;
    std::vector<std::string> Legend;   // the legend's names, then the characteristics' lines
};

// Round ticks for values from `lowest` to `highest` (lowest ≤ 0 ≤ highest,
// finite): the smallest step 1, 2 or 5 × 10^k that covers them in at most
// eight intervals; 0 to 1 in steps of 0.2 when both are 0.
StepValueAxis ChooseStepValueAxis(fg::ext lowest, fg::ext highest);

// Blanks the surface and draws the chain's step response and its closed
// loop's, as `loops` asks: the time axis from 0 to StepTimeEnd with round
// ticks (where the closed loop is shown, the round number nearest to six
// times the slower of the chain's largest time constant and the closed
// loop's SlowestTime; in either case no later than the round number
// nearest to the time a growing curve shown leaves the range,
// TimeToLeaveRange of its FastestGrowth), the value axis from the curve's
// minimum to its maximum with 0 and the final value included (where there
// is one), a grid in black, captions "t in s" and "h(t)", and the curve in
// a red pen 3 pixels wide sampled at every pixel column of the plot, rising
// from h(0−) = 0 at t = 0 as a jump where h(0+) ≠ 0. An impulse w·δ(t) is
// an arrow at t = 0 from 0 to the plot's edge with the note "Impuls w·δ(t)"
// beside its tip; the value axis is the regular part's (−1 to 1 where that
// is 0), so that the arrow's height reads as no value. What cannot be drawn (a
// δ′(t) term, values beyond kStepRangeLimit) is said on the page in German.
// The closed loop's curve is drawn in dark blue 3 pixels wide, its impulse
// as a dark blue arrow; a legend in the top margin names the shown curves
// ("offener Kreis", "geschlossener Kreis"), and for a stable closed loop its
// characteristics ("Endwert", "Überschwingweite", "Anregelzeit",
// "Ausregelzeit (±2 %)") stand in two rows below the time axis' caption,
// the plot made lower by them. What the closed loop cannot show is said
// with "Geschlossener Kreis: " before it.
// Any surface size works. Raises nothing but std::bad_alloc, and leaves no
// x87 fault flag set. On return the pen is black, width 1, the brush white,
// the font colour black. Fills `record` when given.
void DrawStep(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              std::string_view decimalSeparator, StepCurve* record = nullptr,
              StepLoops loops = {});

// The closed loop's curve's colour.
inline constexpr TColor kClosedLoopColor = 0xA00000;  // dark blue

}  // namespace fg
