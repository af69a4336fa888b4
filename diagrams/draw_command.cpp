#include "draw_command.h"

#include <memory>

#include "bode.h"
#include "nyquist.h"
#include "x87.h"

namespace fg {

namespace {

// The phase page, and over it what `further` asks for, which reads the
// page's axis from its record.
void drawPhasePage(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                   const StabilityMargins& margins, std::string_view decimalSeparator,
                   const FurtherPages& further) {
    std::unique_ptr<PhaseCurve> ownRecord;
    PhaseCurve* record = further.PhaseRecord;
    if (!record && further.PhaseOverlays.Any()) {
        ownRecord = std::make_unique<PhaseCurve>();
        record = ownRecord.get();
    }
    DrawPhase(surface, ticked, params, margins, decimalSeparator, record, true);
    if (record)
        DrawPhaseOverlays(surface, ticked, params, *record, further.PhaseOverlays,
                          decimalSeparator);
}

}  // namespace

void DrawFurtherPages(TSystemSet ticked, const TSystemParams& params, const NyquistLocus* locus,
                      std::string_view decimalSeparator, const FurtherPages& further) {
    if (further.Phase || further.Margins) {
        const StabilityMargins margins = MarginsOfLocus(ticked, params, *locus);
        if (further.Margins)
            *further.Margins = margins;
        if (further.Phase)
            drawPhasePage(*further.Phase, ticked, params, margins, decimalSeparator, further);
    }
    if (further.Step)
        DrawStep(*further.Step, ticked, params, decimalSeparator, further.StepRecord,
                 further.StepPageLoops);
    if (further.RootLocus)
        DrawRootLocus(*further.RootLocus, ticked, params, decimalSeparator,
                      further.RootLocusRecord);
    if (further.Verdict)
        *further.Verdict = ClosedLoopVerdict(ticked, params);
}

void RunDrawCommand(TSystemParams& params, const FieldTexts& texts,
                    std::string_view decimalSeparator, TSystemSet ticked, DrawingSurface& bode,
                    DrawingSurface& nyquist, NyquistLocus* nyquistLocus,
                    BodeCurve* bodeCurve, const FurtherPages& further) {
    // A flag left pending by code outside the command must never be
    // reported as the command's own, and one the command leaves behind
    // (a rejected text may stop half-way through its conversion) must not
    // reach whoever computes next.
    x87::resetToStartState();
    try {
        StoreParams(params, texts, decimalSeparator);
        if (bodeCurve)
            DrawBode(bode, ticked, params, *bodeCurve);
        else
            DrawBode(bode, ticked, params);
        DrawBodeOverlays(bode, ticked, params, further.BodeOverlays, decimalSeparator);
        const bool wantsMargins = further.Phase || further.Margins;
        // the margins read the locus, so it is kept for them too
        std::unique_ptr<NyquistLocus> ownLocus;
        if (!nyquistLocus && wantsMargins) {
            ownLocus = std::make_unique<NyquistLocus>();
            nyquistLocus = ownLocus.get();
        }
        if (nyquistLocus)
            DrawNyquist(nyquist, ticked, params, *nyquistLocus);
        else
            DrawNyquist(nyquist, ticked, params);
        DrawFurtherPages(ticked, params, nyquistLocus, decimalSeparator, further);
    } catch (...) {
        x87::resetToStartState();
        throw;
    }
    x87::resetToStartState();
}

}  // namespace fg
