// What a page of the notebook was drawn from, for its readout and for the
// files made of it (app/diagram_files.h); the window and the web page keep
// one per page.
#pragma once

#include <string>

#include "elements.h"
#include "fields.h"
#include "overlays.h"
#include "step.h"

namespace fg {

// The pages of the notebook, in their order.
enum class DiagramPage { Bode, Nyquist, Phase, Step, RootLocus };

// What a draw command drew a page from.
struct DrawnChain {
    FieldTexts Texts;
    TSystemSet Ticked;
    std::string DecimalSeparator;
    // What the Bode and the phase page showed over their curves.
    DiagramOverlays BodeOverlays{};
    DiagramOverlays PhaseOverlays{};
    // Which loops the step page showed.
    StepLoops StepPageLoops{};
};

}  // namespace fg
