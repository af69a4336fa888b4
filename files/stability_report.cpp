/*
 * Builds the text on the closed loop at gain 1: the verdict, the critical gains, then the poles,
 * each number as the shortest text that reads back to the same value.
 */
#include "stability_report.h"

#include <charconv>

#include "stability.h"

namespace fg {

namespace {

std::string Number(fg::ext value) {
    char text[64];
    // to_chars writes no terminating zero, so the string ends at the returned pointer.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string PoleText(Complex pole) {
    if (pole.imag() == 0.0L)
        return Number(pole.real());
    // The sign becomes the operator and the magnitude follows, so -0.5 - 2j does not come out as
    // -0.5 + -2j.
    const bool below = pole.imag() < 0.0L;
    return Number(pole.real()) + (below ? " - " : " + ") +
           Number(below ? -pole.imag() : pole.imag()) + "j";
}

}  // namespace

std::string StabilityReport(TSystemSet ticked, const TSystemParams& params) {
    const OpenLoop loop = OpenLoopOf(ticked, params);
    const StabilityVerdict verdict = VerdictFromPoles(loop, 1.0L);
    std::string report = VerdictText(verdict) + "\n";
    const std::vector<CriticalGain> gains = CriticalGains(loop);
    if (gains.empty())
        report += "V_krit: keine\n";
    for (const CriticalGain& gain : gains)
        report += "V_krit = " + Number(gain.V) + " bei \u03C9 = " + Number(gain.Omega) + " rad/s\n";
    if (verdict.Kind != LoopStability::Undefined)
        for (Complex pole : ClosedLoopPoles(loop, 1.0L))
            report += "Pol bei V = 1: " + PoleText(pole) + "\n";
    return report;
}

}  // namespace fg
