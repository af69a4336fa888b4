// The stability margins as the exporter prints them.
#pragma once

#include <string>

#include "margins.h"

namespace fg {

// Four lines, German labels, fixed formats with '.' as the decimal point on
// any locale, and a value that rounds to zero without a sign ("0.00"):
//   Durchtrittsfrequenz:   3.5519 rad/s     (where |G| = 1; 4 decimals)
//   Phasenreserve:         50.89°           (2 decimals)
//   Phasenschnittfrequenz: 10.0000 rad/s    (where arg G = −180°)
//   Amplitudenreserve:     13.98 dB
// "keine" in place of a crossover that does not exist, and of its margin.
std::string MarginsReport(const StabilityMargins& margins);

}  // namespace fg
