#include "margins.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "frequency_response.h"
#include "sweep.h"
#include "x87.h"

namespace fg {

namespace {

using x87::kDegreesPerRadian;
using x87::kPi;

fg::ext absolute(fg::ext x) { return x < 0.0L ? -x : x; }

// A point of a sampled quantity.
struct Sample {
    fg::ext Omega;
    fg::ext Value;
};

// |G| and arg G along the sweep.
struct Sweep {
    std::vector<Sample> Magnitudes;
    std::vector<Sample> Arguments;
};

// The pairs of points (i, j), i < j, between which `value` goes from
// strictly one side of 0 to strictly the other, every point between them
// being exactly 0.
template <typename Value>
std::vector<std::pair<std::size_t, std::size_t>> sideChanges(std::size_t count, Value value) {
    std::vector<std::pair<std::size_t, std::size_t>> changes;
    bool haveSide = false;
    bool above = false;
    std::size_t last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const fg::ext v = value(i);
        if (v == 0.0L)
            continue;
        if (haveSide && (v > 0.0L) != above)
            changes.emplace_back(last, i);
        haveSide = true;
        above = v > 0.0L;
        last = i;
    }
    return changes;
}

// Bisects [low, high] for a sign change of `value` until the interval no
// longer shrinks; the end whose value lies nearer 0. Where the extended
// values at the ends do not differ in sign (the samples did, the crossing
// lies within their rounding of an end), that end.
template <typename Value>
fg::ext bisect(fg::ext low, fg::ext high, Value value) {
    fg::ext atLow = value(low);
    fg::ext atHigh = value(high);
    if ((atLow > 0.0L) != (atHigh > 0.0L) && atLow != 0.0L && atHigh != 0.0L) {
        while (true) {
            const fg::ext middle = low + (high - low) / 2.0L;
            if (!(middle > low && middle < high))
                break;
            const fg::ext atMiddle = value(middle);
            if (atMiddle == 0.0L)
                return middle;
            if ((atMiddle > 0.0L) == (atLow > 0.0L)) {
                low = middle;
                atLow = atMiddle;
            } else {
                high = middle;
                atHigh = atMiddle;
            }
        }
    }
    return absolute(atLow) <= absolute(atHigh) ? low : high;
}

// The largest (or, with `lowest`, the smallest) value of `value` on
// [low, high] by golden-section search, for a quantity with one extremum
// there; the search stops when the inner points no longer lie strictly
// inside the interval.
template <typename Value>
Sample extremum(fg::ext low, fg::ext high, bool lowest, Value value) {
    const fg::ext shrink = (x87::sqrt(5.0L) - 1.0L) / 2.0L;
    const auto better = [lowest](fg::ext a, fg::ext b) { return lowest ? a < b : a > b; };
    fg::ext c = high - shrink * (high - low);
    fg::ext d = low + shrink * (high - low);
    fg::ext atC = value(c);
    fg::ext atD = value(d);
    while (low < c && c < d && d < high) {
        if (better(atC, atD)) {
            high = d;
            d = c;
            atD = atC;
            c = high - shrink * (high - low);
            atC = value(c);
        } else {
            low = c;
            c = d;
            atC = atD;
            d = low + shrink * (high - low);
            atD = value(d);
        }
    }
    return better(atD, atC) ? Sample{d, atD} : Sample{c, atC};
}

// The samples with the extremum of `value` inserted around every local
// extremum they show (a point or a run of equal points above, or below,
// both neighbours; a run at an end of the range needs only the one
// neighbour; a run that is the whole sweep is none) for which
// worth(sampled value, lowest, low end, high end) holds, in rising
// frequency.
template <typename Value, typename Worth>
std::vector<Sample> withExtrema(std::vector<Sample> samples, Value value, Worth worth) {
    std::vector<Sample> found;
    const std::size_t n = samples.size();
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first;
        while (last + 1 < n && samples[last + 1].Value == samples[first].Value)
            ++last;
        const bool hasLeft = first > 0, hasRight = last + 1 < n;
        const fg::ext v = samples[first].Value;
        if (hasLeft || hasRight) {
            const bool highest = (!hasLeft || samples[first - 1].Value < v) &&
                                 (!hasRight || samples[last + 1].Value < v);
            const bool lowest = (!hasLeft || samples[first - 1].Value > v) &&
                                (!hasRight || samples[last + 1].Value > v);
            const fg::ext low = samples[hasLeft ? first - 1 : first].Omega;
            const fg::ext high = samples[hasRight ? last + 1 : last].Omega;
            if ((highest || lowest) && worth(v, lowest, low, high))
                found.push_back(extremum(low, high, lowest, value));
        }
        first = last + 1;
    }
    if (found.empty())
        return samples;
    // the samples rise in frequency already; the few extrema are merged in
    const auto earlier = [](const Sample& a, const Sample& b) { return a.Omega < b.Omega; };
    std::sort(found.begin(), found.end(), earlier);
    std::vector<Sample> refined;
    refined.reserve(samples.size() + found.size());
    std::merge(samples.begin(), samples.end(), found.begin(), found.end(),
               std::back_inserter(refined), earlier);
    refined.erase(std::unique(refined.begin(), refined.end(),
                              [](const Sample& a, const Sample& b) { return a.Omega == b.Omega; }),
                  refined.end());
    return refined;
}

// Keeps the crossing with the smaller margin; of equal ones the one with
// the lower frequency.
void keepMostCritical(std::optional<Crossover>& kept, Crossover found) {
    if (!kept || found.Margin < kept->Margin ||
        (found.Margin == kept->Margin && found.Frequency < kept->Frequency))
        kept = found;
}

StabilityMargins marginsOf(TSystemSet ticked, const TSystemParams& params, Sweep sweep) {
    const auto magnitudeAt = [&](fg::ext w) { return ChainMagnitude(ticked, params, w); };
    const auto argumentAt = [&](fg::ext w) { return ChainArgument(ticked, params, w); };
    // G = 0 everywhere has neither crossing
    if (magnitudeAt(sweep.Magnitudes.front().Omega) == 0.0L)
        return {};

    StabilityMargins margins;

    // gain crossovers: |G| − 1 changes sides
    // Between two frequencies ω1 < ω2, ln|G| changes by at most 8·ln(ω2/ω1)
    // (the slope of ln|G| over ln ω is at most 1 for each of I, D, DT1's jω
    // and the five lags), and arg G by at most 2.5·ln(ω2/ω1) (the five lags
    // turn by ωT/(1 + ω²T²) ≤ 1/2 each per unit of ln ω): an extremum
    // farther from the line than that cannot reach it, and the rounding
    // noise of a flat stretch is never searched. |G| has no interior
    // minimum, so only its maxima below 1 can hide crossings.
    const auto lnRatio = [](fg::ext low, fg::ext high) {
        return x87::ln(high / low);
    };
    const std::vector<Sample> magnitudes =
        withExtrema(std::move(sweep.Magnitudes), magnitudeAt,
                    [&](fg::ext v, bool lowest, fg::ext low, fg::ext high) {
                        return !lowest && v > 0.0L && v < 1.0L &&
                               -x87::ln(v) <= 8.0L * lnRatio(low, high);
                    });
    for (const auto& [i, j] : sideChanges(magnitudes.size(), [&](std::size_t k) {
             return magnitudes[k].Value - 1.0L;
         })) {
        const fg::ext crossover = bisect(magnitudes[i].Omega, magnitudes[j].Omega,
                                             [&](fg::ext w) { return magnitudeAt(w) - 1.0L; });
        // on the phase's own branch, not folded: see margins.h
        const fg::ext margin = 180.0L + argumentAt(crossover) * kDegreesPerRadian;
        keepMostCritical(margins.Gain, {crossover, margin});
    }

    // phase crossovers: arg G passes −180° + k·360°, for every k whose line
    // lies within the arguments met
    const std::vector<Sample> arguments = withExtrema(
        std::move(sweep.Arguments), argumentAt, [&](fg::ext v, bool lowest, fg::ext low, fg::ext high) {
            // the distance to the nearest line −π + 2πk in the extremum's direction
            const fg::ext turns = (v + kPi) / (2.0L * kPi);
            const fg::ext line =
                -kPi + 2.0L * kPi * (lowest ? std::floor(turns) : std::ceil(turns));
            const fg::ext distance = lowest ? v - line : line - v;
            return distance <= 2.5L * lnRatio(low, high);
        });
    const auto [lowest, highest] = std::minmax_element(
        arguments.begin(), arguments.end(),
        [](const Sample& a, const Sample& b) { return a.Value < b.Value; });
    const fg::ext lnTen = x87::ln(10.0L);
    const auto turns = [](fg::ext angle) { return (angle + kPi) / (2.0L * kPi); };
    const int firstTurn = int(std::floor(turns(lowest->Value)));
    const int lastTurn = int(std::ceil(turns(highest->Value)));
    for (int k = firstTurn; k <= lastTurn; ++k) {
        const fg::ext line = -kPi + 2.0L * kPi * k;
        for (const auto& [i, j] : sideChanges(arguments.size(), [&](std::size_t s) {
                 return arguments[s].Value - line;
             })) {
            const fg::ext crossover = bisect(arguments[i].Omega, arguments[j].Omega,
                                                 [&](fg::ext w) { return argumentAt(w) - line; });
            const fg::ext margin = -20.0L * x87::ln(magnitudeAt(crossover)) / lnTen;
            keepMostCritical(margins.Phase, {crossover, margin});
        }
    }
    return margins;
}

}  // namespace

StabilityMargins ComputeMargins(TSystemSet ticked, const TSystemParams& params) {
    Sweep sweep;
    Real48 omega = 0.0L;
    do {
        omega = NextSweepFrequency(omega);
        sweep.Magnitudes.push_back({omega, ChainMagnitude(ticked, params, omega)});
        sweep.Arguments.push_back({omega, ChainArgument(ticked, params, omega)});
    } while (!(omega > kSweepEnd));
    return marginsOf(ticked, params, std::move(sweep));
}

StabilityMargins ComputeMargins(TSystemSet ticked, const TSystemParams& params,
                                const SweptChain& swept) {
    if (swept.Frequencies.size() < 2)
        return ComputeMargins(ticked, params);
    const fg::ext offset = IncrementsOffset(ticked, params);
    Sweep sweep;
    sweep.Magnitudes.reserve(swept.Frequencies.size());
    sweep.Arguments.reserve(swept.Frequencies.size());
    for (std::size_t i = 0; i < swept.Frequencies.size(); ++i) {
        sweep.Magnitudes.push_back({swept.Frequencies[i], absolute(swept.Magnitudes[i])});
        sweep.Arguments.push_back({swept.Frequencies[i], swept.Phases[i] + offset});
    }
    return marginsOf(ticked, params, std::move(sweep));
}

}  // namespace fg
