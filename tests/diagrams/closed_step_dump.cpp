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

namespace {

std::string extended(long double x, int digits) {
    char buffer[80];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific,
                                 digits - 1);
    return std::string(buffer, r.ptr);
}

std::string shortest(double x) {
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, r.ptr);
}

}  // namespace

int main() {
    using namespace fg;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        std::istringstream words(line);
        std::string chain;
        words >> chain;
        TSystemSet ticked;
        if (chain != "-") {
            std::istringstream names(chain);
            std::string name;
            while (std::getline(names, name, ','))
                ticked.Include(*SystemKindOfName(name));
        }
        FieldTexts texts = DefaultFieldTexts();
        std::string setting;
        while (words >> setting) {
            const std::size_t eq = setting.find('=');
            texts[std::size_t(*FieldOfName(setting.substr(0, eq)))] = setting.substr(eq + 1);
        }
        TSystemParams params;
        StoreParams(params, texts, ".");

        x87::resetToStartState();
        RecordingSurface surface(kStepWidth, kStepHeight);
        StepCurve curve;
        DrawStep(surface, ticked, params, ".", &curve, StepLoops{false, true});
        const unsigned status = x87::statusWord() & x87::kFaultFlags;

        for (int s = 0; s < kParamCount; ++s)
            std::cout << "param " << QualifiedFieldName(ParamStep(s)) << ' '
                      << shortest(static_cast<double>(static_cast<long double>(
                             ParamOfStep(params, ParamStep(s)))))
                      << '\n';
        const ClosedStepTrace& closed = curve.Closed;
        const StepCharacteristics& figures = closed.Characteristics;
        const bool relative = closed.HasFinalValue && figures.Relative;
        std::cout << "defined " << int(closed.Defined) << '\n'
                  << "impulse " << extended(closed.ImpulseWeight, 21) << '\n'
                  << "doublet " << extended(closed.DoubletWeight, 21) << '\n'
                  << "final " << (closed.HasFinalValue ? extended(closed.FinalValue, 21) : "none")
                  << '\n'
                  << "rise "
                  << (relative && figures.Risen ? extended(figures.RiseTime, 21) : "none") << '\n'
                  << "settle "
                  << (relative && figures.Settled ? extended(figures.SettlingTime, 21) : "none")
                  << '\n'
                  << "peak "
                  << (relative && figures.HasPeak
                          ? extended(figures.PeakTime, 21) + ' ' + extended(figures.PeakValue, 21)
                          : "none")
                  << '\n';
        for (const StepSample& sample : closed.Samples)
            std::cout << "sample " << extended(sample.T, 25) << ' ' << extended(sample.H, 21) << ' '
                      << int(sample.BeyondRange) << '\n';
        std::cout << "x87 " << status << "\nend-of-chain\n";
    }
    return 0;
}
