// Prints what DrawStep computes for chains read from standard input, for
// the independent high-precision check of step_reference.py. A line is
//   CHAIN [ELEMENT.FIELD=TEXT …]
// with CHAIN as "PT1,DT1" ("-" for none) and the other fields at their
// default texts. For each line it prints the stored parameters, the
// impulse, doublet and final value, and every sample of the curve:
//   param NAME VALUE     the stored Real48 value, shortest text of its double
//   impulse W / doublet W / final V|none / end T
//   sample T H BEYOND    T with 25 significant digits, H with 21
//   x87 STATUS           the fault flags left set (0 when clean)
// followed by "end-of-chain".
#include <charconv>
#include <iostream>
#include <sstream>
#include <string>

#include "elements.h"
#include "fields.h"
#include "recording_surface.h"
#include "step.h"
#include "x87.h"
#include "../model/reference_dump.h"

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
        RecordingSurface surface(kStepWidth, kStepHeight);
        StepCurve curve;
        DrawStep(surface, ticked, params, ".", &curve);
        const unsigned status = x87::statusWord() & x87::kFaultFlags;

        reference::PrintStoredParams(params);
        std::cout << "impulse " << reference::ExtendedText(curve.ImpulseWeight, 21) << '\n'
                  << "doublet " << reference::ExtendedText(curve.DoubletWeight, 21) << '\n'
                  << "final " << (curve.HasFinalValue ? reference::ExtendedText(curve.FinalValue, 21) : "none")
                  << '\n'
                  << "end " << reference::ExtendedText(curve.TimeEnd.Value(), 25) << '\n';
        for (const StepSample& sample : curve.Samples)
            std::cout << "sample " << reference::ExtendedText(sample.T, 25) << ' ' << reference::ExtendedText(sample.H, 21) << ' '
                      << int(sample.BeyondRange) << '\n';
        std::cout << "x87 " << status << "\nend-of-chain\n";
    }
    return 0;
}
