/*
 * Builds the report in one expression: each optional crossover feeds two neighbouring lines, its
 * frequency and its margin, and is dereferenced only where it holds a value.
 */
#include "margins_report.h"

#include "number_format.h"

namespace fg {

namespace {

// `decimals` places after a '.', whatever the locale, and the unit.
std::string Fixed(fg::ext value, int decimals, const char* unit) {
    // The unit follows the last digit directly, so " rad/s" and " dB" bring their own space while
    // "°" does not: 50.89°.
    return FormatFixed(value, decimals, ".") + unit;
}

}  // namespace

std::string MarginsReport(const StabilityMargins& margins) {
    const std::optional<Crossover>& gain = margins.Gain;
    const std::optional<Crossover>& phase = margins.Phase;
    const std::string none = "keine";
    return "Durchtrittsfrequenz:   " + (gain ? Fixed(gain->Frequency, 4, " rad/s") : none) +
           "\nPhasenreserve:         " + (gain ? Fixed(gain->Margin, 2, "°") : none) +
           "\nPhasenschnittfrequenz: " + (phase ? Fixed(phase->Frequency, 4, " rad/s") : none) +
           "\nAmplitudenreserve:     " + (phase ? Fixed(phase->Margin, 2, " dB") : none) + "\n";
}

}  // namespace fg
