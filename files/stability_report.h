// The closed loop as the exporter prints it.
#pragma once

#include <string>

#include "elements.h"

namespace fg {

// The verdict at V = 1, every critical gain with its crossing frequency,
// and the closed loop's poles at V = 1, one a line, German labels, numbers
// with '.' and all the digits that give back their extended value, on any
// locale:
//   Geschlossener Regelkreis: stabil
//   V_krit = 2 bei ω = 1 rad/s        ("V_krit: keine" where no pole crosses)
//   Pol bei V = 1: -2
//   Pol bei V = 1: -0.5 + 0.8660254037844386468j
// A loop that is not defined (1 + G(∞) = 0) has no poles to list.
std::string StabilityReport(TSystemSet ticked, const TSystemParams& params);

}  // namespace fg
