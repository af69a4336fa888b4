#include "step_characteristics.h"

#include <cstddef>
#include <utility>

namespace fg {

namespace {

fg::ext magnitude(fg::ext x) { return x < 0.0L ? -x : x; }

// The boundary between `outside` and `inside`, two times on either side of
// a crossing of `isInside`, narrowed until no time of the extended format
// lies between them; the first time inside.
template <typename Inside>
fg::ext bisect(fg::ext outside, fg::ext inside, Inside isInside) {
    // about 64 halvings reach the format's resolution; the bound is a guard
    for (int step = 0; step < 20000; ++step) {
        const fg::ext middle = outside + (inside - outside) / 2;
        if (middle == outside || middle == inside ||
            magnitude(inside - outside) <= magnitude(inside) * 0x1p-63L)
            return inside;
        (isInside(middle) ? inside : outside) = middle;
    }
    return inside;
}

}  // namespace

StepCharacteristics CharacteristicsOf(const ComplexStep& response, fg::ext finalValue,
                                      const std::vector<fg::ext>& times) {
    StepCharacteristics figures;
    figures.FinalValue = finalValue;
    figures.LastTime = times.empty() ? 0.0L : times.back();
    if (finalValue == 0.0L || times.size() < 2)
        return figures;
    figures.Relative = true;

    const auto ratio = [&](fg::ext t) { return response.At(t).Value / finalValue; };
    const auto isInside = [&](fg::ext t) {
        return magnitude(ratio(t) - 1.0L) <= kSettlingBand;
    };
    std::vector<fg::ext> y(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        y[i] = ratio(times[i]);
    const auto inside = [&](std::size_t i) { return magnitude(y[i] - 1.0L) <= kSettlingBand; };

    // rise: the first sample inside, or past the band on the other side
    // (an oscillation faster than the samples crosses the band between
    // two of them); the entry is where y reaches the near edge
    if (inside(0)) {
        figures.Risen = true;
    } else {
        for (std::size_t i = 1; i < times.size(); ++i) {
            const bool fromBelow = y[i - 1] < 1.0L;
            const bool reached = fromBelow ? y[i] >= 1.0L - kSettlingBand
                                           : y[i] <= 1.0L + kSettlingBand;
            if (!reached)
                continue;
            figures.Risen = true;
            figures.RiseTime = bisect(times[i - 1], times[i], [&](fg::ext t) {
                const fg::ext value = ratio(t);
                return fromBelow ? value >= 1.0L - kSettlingBand : value <= 1.0L + kSettlingBand;
            });
            break;
        }
    }

    // settling: after the last sample outside
    std::size_t last = times.size();
    for (std::size_t i = times.size(); i-- > 0;)
        if (!inside(i)) {
            last = i;
            break;
        }
    if (last == times.size()) {
        figures.Settled = true;
    } else if (last + 1 < times.size()) {
        figures.Settled = true;
        figures.SettlingTime = bisect(times[last], times[last + 1], isInside);
    }

    // the peak: the largest sample, refined between its neighbours
    std::size_t top = 0;
    for (std::size_t i = 1; i < times.size(); ++i)
        if (y[i] > y[top])
            top = i;
    if (!(y[top] > 1.0L))
        return figures;
    fg::ext peakTime = times[top];
    fg::ext peak = y[top];
    if (top > 0 && top + 1 < times.size()) {
        // golden section: the bracket shrinks by 0.618 per step while the
        // larger inner value stays inside it
        constexpr fg::ext kGolden = 0.61803398874989484820L;
        fg::ext a = times[top - 1];
        fg::ext b = times[top + 1];
        fg::ext c = b - kGolden * (b - a);
        fg::ext d = a + kGolden * (b - a);
        fg::ext yc = ratio(c);
        fg::ext yd = ratio(d);
        // (about 90 steps take the bracket below the format's resolution)
        for (int step = 0; step < 200 && c < d; ++step) {
            if (yc >= yd) {
                b = d;
                d = c;
                yd = yc;
                c = b - kGolden * (b - a);
                yc = ratio(c);
            } else {
                a = c;
                c = d;
                yc = yd;
                d = a + kGolden * (b - a);
                yd = ratio(d);
            }
        }
        for (const auto& [t, value] : {std::pair{c, yc}, std::pair{d, yd}})
            if (value > peak) {
                peak = value;
                peakTime = t;
            }
    }
    figures.HasPeak = true;
    figures.PeakTime = peakTime;
    figures.PeakValue = peak * finalValue;
    figures.OvershootPercent = (peak - 1.0L) * 100.0L;
    return figures;
}

}  // namespace fg
