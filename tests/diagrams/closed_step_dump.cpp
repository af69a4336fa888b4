// Prints what DrawStep computes for the closed loop of chains read from
// standard input, for the independent high-precision check of
// closed_step_reference.py. A line is
//   CHAIN [ELEMENT.FIELD=TEXT …]
// with CHAIN as "PT1,DT1" ("-" for none) and the other fields at their
// default texts. For each line it prints the stored parameters, the closed
// loop's impulse, doublet and final value, its characteristics and every
// sample of its curve:
//   param NAME VALUE     the stored Real48 value, shortest text of its double
//   defined 0|1 / impulse W / doublet W / final V|none
//   rise T|none / settle T|none / peak T H|none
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
        DrawStep(surface, ticked, params, ".", &curve, StepLoops{false, true});
        const unsigned status = x87::statusWord() & x87::kFaultFlags;

        reference::PrintStoredParams(params);
        const ClosedStepTrace& closed = curve.Closed;
        const StepCharacteristics& figures = closed.Characteristics;
        const bool relative = closed.HasFinalValue && figures.Relative;
        std::cout << "defined " << int(closed.Defined) << '\n'
                  << "impulse " << reference::ExtendedText(closed.ImpulseWeight, 21) << '\n'
                  << "doublet " << reference::ExtendedText(closed.DoubletWeight, 21) << '\n'
                  << "final " << (closed.HasFinalValue ? reference::ExtendedText(closed.FinalValue, 21) : "none")
                  << '\n'
                  << "rise "
                  << (relative && figures.Risen ? reference::ExtendedText(figures.RiseTime, 21) : "none") << '\n'
                  << "settle "
                  << (relative && figures.Settled ? reference::ExtendedText(figures.SettlingTime, 21) : "none")
                  << '\n'
                  << "peak "
                  << (relative && figures.HasPeak
                          ? reference::ExtendedText(figures.PeakTime, 21) + ' ' + reference::ExtendedText(figures.PeakValue, 21)
                          : "none")
                  << '\n';
        for (const StepSample& sample : closed.Samples)
            std::cout << "sample " << reference::ExtendedText(sample.T, 25) << ' ' << reference::ExtendedText(sample.H, 21) << ' '
                      << int(sample.BeyondRange) << '\n';
        std::cout << "x87 " << status << "\nend-of-chain\n";
    }
    return 0;
}
