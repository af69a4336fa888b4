// The frequencies of the Nyquist sweep, which the locus and the stability
// margins walk alike, and the end both diagrams' sweeps run to.
#pragma once

#include "real48.h"

namespace fg {

// The sweep runs from 0 in steps chosen by the current frequency, a band's
// lower bound belonging to it: 0.02 (the extended value nearest to it)
// below 10, then 1, 10, 100 and 1000 up to each next power of ten, and
// 10000 from 100000 on. Each sum is rounded to Real48, so 500 steps from 0
// end just below 10 and the next step is still 0.02. The first frequency
// is 0.02; the last is the first one above kSweepEnd (1000000.02…), the
// 951st. The Bode curve's sweep (bode.h) ends at the same bound.
inline constexpr fg::ext kSweepEnd = 1000000.0L;

// The step the sweep takes from `omega`.
inline fg::ext SweepStep(fg::ext omega) {
    struct Band {
        fg::ext Below;
        fg::ext Step;
    };
    static constexpr Band kBands[] = {
        {10.0L, 0.02L}, {100.0L, 1.0L}, {1000.0L, 10.0L}, {10000.0L, 100.0L}, {100000.0L, 1000.0L}};
    for (const Band& band : kBands)
        if (omega < band.Below)
            return band.Step;
    return 10000.0L;
}

// The sweep's frequency after `omega`, the sum stored as Real48 by `store`
// (elements.h: CheckedStores raises at once what the store raises,
// BlockStores leaves it for the block's check).
template <typename Stores>
[[gnu::always_inline]] inline Real48 NextSweepFrequency(Real48 omega, Stores&& store) {
    return store(omega + SweepStep(omega));
}

// The same, every store checked.
inline Real48 NextSweepFrequency(Real48 omega) {
    return NextSweepFrequency(omega, [](fg::ext sum) { return Real48(sum); });
}

}  // namespace fg
