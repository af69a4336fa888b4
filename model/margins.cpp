#include "margins.h"

#include <vector>

#include "sweep.h"
#include "x87.h"

namespace fg {

namespace {

constexpr long double kPi = 2.0L * x87::kHalfPi;
constexpr long double kDegreesPerRadian = 90.0L / x87::kHalfPi;

long double absolute(long double x) { return x < 0.0L ? -x : x; }

// G in the extended format, M and Φ straight from the factors and the
// increments, without the Real48 stores of the sweep.
struct Response {
    long double Magnitude;
    long double Phase;
};

Response extendedResponse(TSystemSet ticked, const TSystemParams& params, long double omega) {
    return {ExtendedChainMagnitude(ticked, params, omega),
            ExtendedChainPhase(ticked, params, omega)};
}

// One sweep point as the chain response stores it.
struct Sample {
    Real48 Omega;
    long double Magnitude;  // |M|
    long double Angle;      // arg G, continuous: Φ, plus π for a negative M
};

// The pairs of sweep points (i, j), i < j, between which `value` goes from
// strictly one side of 0 to strictly the other, every point between them
// being exactly 0.
template <typename Value>
std::vector<std::pair<std::size_t, std::size_t>> sideChanges(std::size_t count, Value value) {
    std::vector<std::pair<std::size_t, std::size_t>> changes;
    bool haveSide = false;
    bool above = false;
    std::size_t last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const long double v = value(i);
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
// values at the ends do not differ in sign (the stored sweep values did,
// the crossing lies within their rounding of an end), that end.
template <typename Value>
long double refine(long double low, long double high, Value value) {
    long double atLow = value(low);
    long double atHigh = value(high);
    if ((atLow > 0.0L) != (atHigh > 0.0L) && atLow != 0.0L && atHigh != 0.0L) {
        while (true) {
            const long double middle = low + (high - low) / 2.0L;
            if (!(middle > low && middle < high))
                break;
            const long double atMiddle = value(middle);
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

// Keeps the crossing with the smaller margin; of equal ones the one with
// the lower frequency.
void keepMostCritical(std::optional<Crossover>& kept, Crossover found) {
    if (!kept || found.Margin < kept->Margin ||
        (found.Margin == kept->Margin && found.Frequency < kept->Frequency))
        kept = found;
}

// An angle in degrees, brought into (−180°, 180°].
long double normalisedDegrees(long double degrees) {
    while (degrees > 180.0L)
        degrees -= 360.0L;
    while (degrees <= -180.0L)
        degrees += 360.0L;
    return degrees;
}

}  // namespace

StabilityMargins ComputeMargins(TSystemSet ticked, const TSystemParams& params) {
    x87::resetToStartState();

    // the sweep, as the Nyquist diagram evaluates the chain
    std::vector<Sample> samples;
    samples.reserve(1000);
    Real48 omega = 0.0L;
    do {
        omega = NextSweepFrequency(omega);
        const ChainValue chain = ChainResponse(ticked, params, omega);
        samples.push_back({omega, absolute(chain.Magnitude), chain.Phase});
    } while (!(omega > kSweepEnd));

    // G = 0 everywhere has neither crossing; otherwise M keeps its sign
    const long double sign = extendedResponse(ticked, params, samples.front().Omega).Magnitude;
    if (sign == 0.0L)
        return {};
    const long double turn = sign < 0.0L ? kPi : 0.0L;
    for (Sample& sample : samples)
        sample.Angle += turn;
    const auto angleAt = [&](long double w) {
        return extendedResponse(ticked, params, w).Phase + turn;
    };
    const auto magnitudeAt = [&](long double w) {
        return absolute(extendedResponse(ticked, params, w).Magnitude);
    };

    StabilityMargins margins;

    // gain crossovers: |G| − 1 changes sides
    for (const auto& [i, j] : sideChanges(samples.size(), [&](std::size_t k) {
             return samples[k].Magnitude - 1.0L;
         })) {
        const long double crossover = refine(samples[i].Omega, samples[j].Omega, [&](long double w) {
            return magnitudeAt(w) - 1.0L;
        });
        const long double margin = normalisedDegrees(180.0L + angleAt(crossover) * kDegreesPerRadian);
        keepMostCritical(margins.Gain, {crossover, margin});
    }

    // phase crossovers: arg G passes −180° + k·360°; |Φ| stays below 3.5π
    // (five elements of up to π/2, PT2 of up to π), and the turn adds π
    const long double lnTen = x87::ln(10.0L);
    for (int k = -2; k <= 3; ++k) {
        const long double line = -kPi + 2.0L * kPi * k;
        for (const auto& [i, j] : sideChanges(samples.size(), [&](std::size_t s) {
                 return samples[s].Angle - line;
             })) {
            const long double crossover = refine(samples[i].Omega, samples[j].Omega,
                                                 [&](long double w) { return angleAt(w) - line; });
            const long double margin = -20.0L * x87::ln(magnitudeAt(crossover)) / lnTen;
            keepMostCritical(margins.Phase, {crossover, margin});
        }
    }

    x87::raiseOnFault();
    return margins;
}

}  // namespace fg
