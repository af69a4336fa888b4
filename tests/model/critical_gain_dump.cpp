// Prints the closed loop of chains read from standard input, for the
// independent high-precision check of critical_gain_reference.py. A line is
//   CHAIN [ELEMENT.FIELD=TEXT …]
// with CHAIN as "PT1,DT1" ("-" for none) and the other fields at their
// default texts. For each line it prints
//   param NAME VALUE      the stored Real48 value, shortest text of its double
//   gain V OMEGA          each critical gain, 21 significant digits
//   verdict KIND RIGHT    at V = 1, from the poles (KIND stable, marginal,
//                         unstable or undefined) …
//   nyquist KIND RIGHT    … and from the Nyquist criterion
//   pole RE IM            each closed-loop pole at V = 1, 21 significant digits
//   x87 STATUS            the fault flags left set (0 when clean)
// followed by "end-of-chain".
#include <charconv>
#include <iostream>
#include <sstream>
#include <string>

#include "fields.h"
#include "stability.h"
#include "x87.h"
#include "reference_dump.h"

namespace {

const char* kindName(fg::LoopStability kind) {
    switch (kind) {
    case fg::LoopStability::Stable: return "stable";
    case fg::LoopStability::Marginal: return "marginal";
    case fg::LoopStability::Unstable: return "unstable";
    case fg::LoopStability::Undefined: return "undefined";
    }
    return "?";
}

}  // namespace

int main() {
    using namespace fg;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::optional<reference::DumpChain> read = reference::ReadDumpChain(line);
        if (!read)
            continue;
        const TSystemSet ticked = read->Ticked;
        const TSystemParams params = read->Params;

        x87::resetToStartState();
        const OpenLoop loop = OpenLoopOf(ticked, params);
        const std::vector<CriticalGain> gains = CriticalGains(loop);
        const StabilityVerdict poles = VerdictFromPoles(loop, 1.0L);
        const StabilityVerdict nyquist = VerdictFromNyquist(ticked, params, 1.0L);
        const Roots closedPoles = ClosedLoopPoles(loop, 1.0L);
        const unsigned status = x87::statusWord() & x87::kFaultFlags;

        reference::PrintStoredParams(params);
        for (const CriticalGain& g : gains)
            std::cout << "gain " << reference::ExtendedText(g.V, 21) << ' '
                      << reference::ExtendedText(g.Omega, 21) << '\n';
        std::cout << "verdict " << kindName(poles.Kind) << ' ' << poles.RightPoles << '\n'
                  << "nyquist " << kindName(nyquist.Kind) << ' ' << nyquist.RightPoles << '\n';
        for (const Complex& pole : closedPoles)
            std::cout << "pole " << reference::ExtendedText(pole.real(), 21) << ' '
                      << reference::ExtendedText(pole.imag(), 21) << '\n';
        std::cout
                  << "x87 " << status << '\n'
                  << "end-of-chain\n";
    }
    return 0;
}
