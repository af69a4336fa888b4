// The figures of a settling step response: final value, overshoot, rise
// and settling time, each exact on the response itself.
//
// With y(t) = h(t)/h(∞) and the band |y − 1| ≤ kSettlingBand:
//   Überschwingweite  (max y − 1)·100 %, 0 where y never exceeds 1;
//   Anregelzeit       the first time y enters the band;
//   Ausregelzeit      the time after which y stays in the band.
// The events are found on the given sample times (the page's pixel
// columns) and then made exact on h: a crossing of the band's edge by
// bisection between the two samples around it, down to neighbouring values
// of the extended format; the largest sample's peak by a golden-section
// search between its neighbours, to the extended format's resolution of
// the peak's value. A rise through the whole band between two samples
// counts as entering it there. What happens between two samples and is
// undone before the next (a peak above the largest sample's, a brief exit
// from the band and back) is not seen.
#pragma once

#include <vector>

#include "complex_step.h"

namespace fg {

inline constexpr fg::ext kSettlingBand = 0.02L;

struct StepCharacteristics {
    fg::ext FinalValue = 0.0L;
    // Relative to a final value of 0 nothing below is defined.
    bool Relative = false;
    fg::ext OvershootPercent = 0.0L;
    bool HasPeak = false;  // y exceeds 1 somewhere: the peak's time and value
    fg::ext PeakTime = 0.0L;
    fg::ext PeakValue = 0.0L;
    bool Risen = false;  // false: y has not entered the band by the last sample
    fg::ext RiseTime = 0.0L;
    bool Settled = false;  // false: y is still outside the band at the last sample
    fg::ext SettlingTime = 0.0L;
    fg::ext LastTime = 0.0L;  // the last sample's time: how far was looked
};

// The figures of `response` (whose regular part settles at `finalValue`)
// on the sample times `times` (ascending from 0); at least two times.
StepCharacteristics CharacteristicsOf(const ComplexStep& response, fg::ext finalValue,
                                      const std::vector<fg::ext>& times);

}  // namespace fg
