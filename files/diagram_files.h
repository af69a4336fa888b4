// A page's diagram as files: the images and values the exporter writes for
// the same chain and box size, made by the same ChainExporter, so that a
// diagram the window copies or saves, one the web page downloads and one
// exported are the same bytes. The caller gives the exporter its pages'
// pixels: the desktop's (desktop_rasters.h) or plain ones
// (PixelRasterFactory), which are the same.
#pragma once

#include <memory>
#include <string>

#include "chain_exporter.h"
#include "chain_job.h"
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

// The page's image as a PNG or SVG file on a box of `size`, drawn by the
// draw command from a new surface's canvas state, as the exporter draws it.
// Raises what the draw command raises, except that the Bode page, drawn
// whole before the Ortskurve begins, is made whatever the Ortskurve raises.
std::string DiagramImage(DiagramPage page, const DrawnChain& chain, BoxSize size,
                         ImageFormat format, std::unique_ptr<RasterFactory> rasters);

// The page's values as the exporter's CSV file, which every page has (its
// menu item "Werte speichern unter …"):
//   Bode-Diagramm   BodeCsv      (--csv-bode)
//   Ortskurve       NyquistCsv   (--csv-nyquist)
//   Phasengang      PhaseCsv     (--csv-phase)
//   Sprungantwort   StepCsv      (--csv-step)
//   Wurzelortskurve RootLocusCsv (--csv-wok)
// Raises as DiagramImage does.
std::string DiagramValues(DiagramPage page, const DrawnChain& chain, BoxSize size,
                          std::unique_ptr<RasterFactory> rasters);

}  // namespace fg
