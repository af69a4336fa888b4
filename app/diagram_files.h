// The window's diagrams as files: the images and values the exporter writes
// for the same chain and box size, made by the same ChainExporter, so that a
// diagram copied or saved from the window and one exported are the same
// bytes.
#pragma once

#include <string>

#include "chain_job.h"
#include "drawn_chain.h"

namespace fg {

// The page's image as a PNG or SVG file on a box of `size`, drawn by the
// draw command from a new surface's canvas state, as the exporter draws it.
// Raises what the draw command raises, except that the Bode page, drawn
// whole before the Ortskurve begins, is made whatever the Ortskurve raises.
std::string DiagramImage(DiagramPage page, const DrawnChain& chain, BoxSize size,
                         ImageFormat format);

// The page's values as the exporter's CSV file, which every page has (its
// menu item "Werte speichern unter …"):
//   Bode-Diagramm   BodeCsv      (--csv-bode)
//   Ortskurve       NyquistCsv   (--csv-nyquist)
//   Phasengang      PhaseCsv     (--csv-phase)
//   Sprungantwort   StepCsv      (--csv-step)
//   Wurzelortskurve RootLocusCsv (--csv-wok)
// Raises as DiagramImage does.
std::string DiagramValues(DiagramPage page, const DrawnChain& chain, BoxSize size);

}  // namespace fg
