/*
 * Lays out the stability margins as four German lines with aligned values; a crossover that is
 * absent puts "keine" in both of its lines, since its frequency and margin come from the same
 * optional.
 */
#include "margins_report.h"

#include <cstdio>

namespace fg {

namespace {

// The format needs exactly one conversion with the L modifier.
std::string Number(const char* format, long double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string MarginsReport(const StabilityMargins& margins) {
    const std::optional<Crossover>& gain = margins.Gain;
    const std::optional<Crossover>& phase = margins.Phase;
    const std::string none = "keine";
    return "Durchtrittsfrequenz:   " + (gain ? Number("%.4Lf rad/s", gain->Frequency) : none) +
           "\nPhasenreserve:         " + (gain ? Number("%.2Lf°", gain->Margin) : none) +
           "\nPhasenschnittfrequenz: " + (phase ? Number("%.4Lf rad/s", phase->Frequency) : none) +
           "\nAmplitudenreserve:     " + (phase ? Number("%.2Lf dB", phase->Margin) : none) + "\n";
}

}  // namespace fg
