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
    StabilityMargins* Margins = nullptr; // the margins (see RunDrawCommand)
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

// How the draw command left each page: not begun (a rejected text, or the
// Ortskurve after a failure in the Bode diagram, or a page not asked for),
// drawn whole, or begun and ended by a failure of its own.
enum class PageOutcome { Untouched, Drawn, Failed };

struct DrawOutcome {
    PageOutcome Bode = PageOutcome::Untouched;
    PageOutcome Nyquist = PageOutcome::Untouched;
    PageOutcome Phase = PageOutcome::Untouched;  // with the margins and the verdict
    PageOutcome Step = PageOutcome::Untouched;
    PageOutcome RootLocus = PageOutcome::Untouched;
};

// On an arithmetic unit put into its start state, converts and stores the
// eleven texts (reading order) into `params` one by one, then draws the Bode
// diagram of the ticked elements on `bode` (with `further.BodeOverlays`
// over it) and the Nyquist diagram on
// `nyquist`; then, from the stored parameters, the margins (MarginsOfLocus
// where the Ortskurve was drawn whole, else ComputeMargins: they need no
// diagram) when `further` asks for them or for the phase page, the phase
// page on `further.Phase` (with `further.PhaseOverlays` over it, and the
// closed loop's verdict below the margins), the step response on
// `further.Step`, the root locus on `further.RootLocus` and the verdict into
// `further.Verdict`, all with `decimalSeparator`.
//
// A rejected text (EConvertError) or a value beyond Real48 (EOverflow) ends
// the command there: nothing is drawn, and the text that failed and all
// later ones leave their parameters as they were. Once all eleven texts
// are stored, each page fails only on its own computation: a failure in
// the Bode diagram (the logarithm of a negative gain) leaves the Ortskurve
// undrawn, one in the Ortskurve (DT1 with T1_d = 0) leaves it half drawn,
// and the further pages are drawn all the same, since the closed loop,
// its margins, its step and its root locus exist for such chains. A page
// whose own computation fails (short of memory) is left as far as it got
// and the next one is drawn. The first failure then travels on, the Bode
// diagram's or the Ortskurve's before any further page's; `outcome`, when
// given, says how each page was left, whether the command completes or
// not. Whichever way it ends, the unit is back in its start state.
//
// With `nyquistLocus`, the numbers and pixels of the locus it drew are left
// there (see DrawNyquist), and with `bodeCurve` those of the magnitude curve
// (see DrawBode), so a caller that writes them out need not sweep again.
void RunDrawCommand(TSystemParams& params, const FieldTexts& texts,
                    std::string_view decimalSeparator, TSystemSet ticked, DrawingSurface& bode,
                    DrawingSurface& nyquist, NyquistLocus* nyquistLocus = nullptr,
                    BodeCurve* bodeCurve = nullptr, const FurtherPages& further = {},
                    DrawOutcome* outcome = nullptr);

// The command's part after the two diagrams, for the chain whose texts
// stored `params`: the margins (from `locus` where the Ortskurve swept it
// whole, else, with `locus` null, from the chain itself), the phase page,
// the step response, the root locus and the verdict, each where `further`
// asks for it, in that order, each failing only on its own computation.
// RunDrawCommand ends with it; a caller may also hold pages back and draw
// them with it later, one at a time, each as the command would have.
// `outcome`, when given, says how each page was left; the first failure
// travels on once every page asked for was tried. The unit is in its start
// state before and after.
void DrawFurtherPages(TSystemSet ticked, const TSystemParams& params, const NyquistLocus* locus,
                      std::string_view decimalSeparator, const FurtherPages& further,
                      DrawOutcome* outcome = nullptr);

}  // namespace fg
