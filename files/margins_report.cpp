#include "margins_report.h"

#include <charconv>

namespace fg {

namespace {

// `decimals` places after a '.', whatever the locale; a value that rounds
// to zero is "0.00", not "-0.00".
std::string Fixed(long double value, int decimals, const char* unit) {
    char text[128];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string number(text, written.ptr);
    if (number.starts_with('-') && number.find_first_not_of("-0.") == std::string::npos)
        number.erase(0, 1);
    return number + unit;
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
