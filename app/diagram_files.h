// The window's diagrams as files: the images and values the exporter writes
// for the same chain and box size, made by its own writers, so that a
// diagram copied or saved from the window and one exported are the same
// bytes.
#pragma once

#include <optional>
#include <string>

#include "chain_job.h"
#include "overlays.h"

namespace fg {

// The pages of the notebook, in their order.
enum class DiagramPage { Bode, Nyquist, Phase, Step };

// What a draw command drew a page from.
struct DrawnChain {
    FieldTexts Texts;
    TSystemSet Ticked;
    std::string DecimalSeparator;
    // What the Bode and the phase page showed over their curves.
    DiagramOverlays BodeOverlays{};
    DiagramOverlays PhaseOverlays{};
};

// The page's image as a PNG or SVG file on a box of `size`, drawn by the
// draw command from a new surface's canvas state, as the exporter draws it.
// Raises what the draw command raises.
std::string DiagramImage(DiagramPage page, const DrawnChain& chain, BoxSize size,
                         ImageFormat format);

// Where each page's values come from; a page gets its menu item "Werte
// speichern unter …" where HasValuesFile says so:
//   Bode-Diagramm   BodeCsv      (--csv-bode)
//   Ortskurve       NyquistCsv   (--csv-nyquist)
//   Phasengang      PhaseCsv     (--csv-phase)
//   Sprungantwort   StepCsv      (--csv-step)
bool HasValuesFile(DiagramPage page);

// The page's values as the exporter's CSV file; nullopt for a page without
// one. Raises what the draw command raises.
std::optional<std::string> DiagramValues(DiagramPage page, const DrawnChain& chain, BoxSize size);

}  // namespace fg
