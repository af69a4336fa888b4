// The draw command: everything a press of "Zeichnen" does below the window.
// The window, the exporter, the fuzzers, the digest and the benchmarks all
// run it through here.
#pragma once

#include <string_view>

#include "bode.h"
#include "elements.h"
#include "fields.h"
#include "margins.h"
#include "nyquist.h"
#include "overlays.h"
#include "phase.h"
#include "root_locus.h"
#include "step.h"
#include "surface.h"

namespace fg {

// The pages drawn after the two diagrams, and what the caller wants kept of
// them; each is optional.
struct FurtherPages {
    DrawingSurface* Phase = nullptr;     // the phase diagram (DrawPhase)
    PhaseCurve* PhaseRecord = nullptr;   // the points it drew
    StabilityMargins* Margins = nullptr; // the margins, taken from the locus
    DrawingSurface* Step = nullptr;      // the step response (DrawStep)
    StepCurve* StepRecord = nullptr;     // the samples it drew
    DrawingSurface* RootLocus = nullptr;        // the root locus (DrawRootLocus)
    RootLocusCurve* RootLocusRecord = nullptr;  // what it drew
    // The closed loop's verdict at V = 1 (ClosedLoopVerdict), which the
    // phase page shows below the margins.
    StabilityVerdict* Verdict = nullptr;
    // What the Bode and the phase page show over their curve
    // (DrawBodeOverlays, DrawPhaseOverlays); nothing by default.
    DiagramOverlays BodeOverlays{};
    DiagramOverlays PhaseOverlays{};
    // Which loops the step page shows: both by default.
    StepLoops StepPageLoops{};
};

// On an arithmetic unit put into its start state, converts and stores the
// eleven texts (reading order) into `params` one by one, then draws the Bode
// diagram of the ticked elements on `bode` (with `further.BodeOverlays`
// over it) and the Nyquist diagram on
// `nyquist`; once both are drawn, the margins are taken from the locus
// (MarginsOfLocus) when `further` asks for them or for the phase page, and
// the phase page is drawn on `further.Phase` (with
// `further.PhaseOverlays` over it, and the closed loop's verdict below
// the margins) and then the step response on `further.Step` and the root
// locus on `further.RootLocus`, all with `decimalSeparator`; the verdict
// is left in `further.Verdict`.
//
// The first failure ends the command and travels on: EConvertError for a
// rejected text, EOverflow for a value beyond Real48, and the EMathError a
// diagram raises. What was stored and drawn before it stays; a text that
// failed and all later ones leave their parameters as they were; a failure
// in the Bode diagram leaves the Nyquist diagram undrawn, and a failure in
// either leaves the further pages undrawn and the margins unset. The
// further pages raise nothing. Whichever way it ends, the unit is back in
// its start state.
//
// With `nyquistLocus`, the numbers and pixels of the locus it drew are left
// there (see DrawNyquist), and with `bodeCurve` those of the magnitude curve
// (see DrawBode), so a caller that writes them out need not sweep again.
void RunDrawCommand(TSystemParams& params, const FieldTexts& texts,
                    std::string_view decimalSeparator, TSystemSet ticked, DrawingSurface& bode,
                    DrawingSurface& nyquist, NyquistLocus* nyquistLocus = nullptr,
                    BodeCurve* bodeCurve = nullptr, const FurtherPages& further = {});

// The command's part after the two diagrams, for the chain whose texts
// stored `params` and whose Ortskurve swept `locus` (read only for the
// margins and the phase page, and then not null): the margins, the phase
// page, the step response, the root locus and the verdict, each where
// `further` asks for it, in that order. RunDrawCommand ends with it; a
// caller may also hold pages back and draw them with it later, one at a
// time, each as the command would have. Raises nothing.
void DrawFurtherPages(TSystemSet ticked, const TSystemParams& params, const NyquistLocus* locus,
                      std::string_view decimalSeparator, const FurtherPages& further);

}  // namespace fg
