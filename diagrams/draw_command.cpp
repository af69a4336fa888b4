#include "draw_command.h"

#include <exception>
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

// Runs one page's part of the command; a failure marks the page, is kept
// when it is the command's first, and leaves the unit in its start state
// for the next page. Returns whether the part completed.
template <class Part>
bool runPage(PageOutcome& page, std::exception_ptr& failure, const Part& part) {
    page = PageOutcome::Failed;
    try {
        part();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
        x87::resetToStartState();
        return false;
    }
    page = PageOutcome::Drawn;
    return true;
}

// The pages after the two diagrams, each failing only on its own
// computation; the first failure is kept in `failure`.
void drawFurther(TSystemSet ticked, const TSystemParams& params, const NyquistLocus* locus,
                 std::string_view decimalSeparator, const FurtherPages& further,
                 DrawOutcome& pages, std::exception_ptr& failure) {
    if (further.Phase || further.Margins)
        runPage(pages.Phase, failure, [&] {
            const StabilityMargins margins =
                locus ? MarginsOfLocus(ticked, params, *locus) : ComputeMargins(ticked, params);
            if (further.Margins)
                *further.Margins = margins;
            if (further.Phase)
                drawPhasePage(*further.Phase, ticked, params, margins, decimalSeparator,
                              further);
        });
    if (!further.Phase)
        pages.Phase = PageOutcome::Untouched;
    if (further.Step)
        runPage(pages.Step, failure, [&] {
            DrawStep(*further.Step, ticked, params, decimalSeparator, further.StepRecord,
                     further.StepPageLoops);
        });
    if (further.RootLocus)
        runPage(pages.RootLocus, failure, [&] {
            DrawRootLocus(*further.RootLocus, ticked, params, decimalSeparator,
                          further.RootLocusRecord);
        });
    if (further.Verdict) {
        PageOutcome verdict;
        runPage(verdict, failure, [&] { *further.Verdict = ClosedLoopVerdict(ticked, params); });
    }
}

}  // namespace

void DrawFurtherPages(TSystemSet ticked, const TSystemParams& params, const NyquistLocus* locus,
                      std::string_view decimalSeparator, const FurtherPages& further,
                      DrawOutcome* outcome) {
    DrawOutcome ownOutcome;
    DrawOutcome& pages = outcome ? *outcome : ownOutcome;
    std::exception_ptr failure;
    x87::resetToStartState();
    drawFurther(ticked, params, locus, decimalSeparator, further, pages, failure);
    x87::resetToStartState();
    if (failure)
        std::rethrow_exception(failure);
}

void RunDrawCommand(TSystemParams& params, const FieldTexts& texts,
                    std::string_view decimalSeparator, TSystemSet ticked, DrawingSurface& bode,
                    DrawingSurface& nyquist, NyquistLocus* nyquistLocus,
                    BodeCurve* bodeCurve, const FurtherPages& further, DrawOutcome* outcome) {
    DrawOutcome ownOutcome;
    DrawOutcome& pages = outcome ? *outcome : ownOutcome;
    pages = {};
    // A flag left pending by code outside the command must never be
    // reported as the command's own, and one the command leaves behind
    // (a rejected text may stop half-way through its conversion) must not
    // reach whoever computes next.
    x87::resetToStartState();
    try {
        StoreParams(params, texts, decimalSeparator);
    } catch (...) {
        x87::resetToStartState();
        throw;
    }

    std::exception_ptr failure;
    const bool wantsMargins = further.Phase || further.Margins;
    // the margins read the locus, so it is kept for them too
    std::unique_ptr<NyquistLocus> ownLocus;
    if (!nyquistLocus && wantsMargins) {
        ownLocus = std::make_unique<NyquistLocus>();
        nyquistLocus = ownLocus.get();
    }
    const bool bodeDrawn = runPage(pages.Bode, failure, [&] {
        if (bodeCurve)
            DrawBode(bode, ticked, params, *bodeCurve);
        else
            DrawBode(bode, ticked, params);
        DrawBodeOverlays(bode, ticked, params, further.BodeOverlays, decimalSeparator);
    });
    const bool locusWhole = bodeDrawn && runPage(pages.Nyquist, failure, [&] {
        if (nyquistLocus)
            DrawNyquist(nyquist, ticked, params, *nyquistLocus);
        else
            DrawNyquist(nyquist, ticked, params);
    });

    // The further pages come from the stored parameters alone: the closed
    // loop exists whether or not the two diagrams could be drawn.
    drawFurther(ticked, params, locusWhole ? nyquistLocus : nullptr, decimalSeparator, further,
                pages, failure);
    x87::resetToStartState();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace fg
