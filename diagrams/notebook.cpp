#include "notebook.h"

#include <utility>

namespace fg {

namespace {

void blank(DrawingSurface& page) {
    page.Brush.SetColor(clWhite);
    page.Rectangle(0, 0, page.Width(), page.Height());
}

}  // namespace

void ClearNotebook(const NotebookPages& pages) {
    for (DrawingSurface* page : pages)
        blank(*page);
}

void DrawNotebook(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
                  const NotebookRecords& records, NotebookReach& reach) {
    DrawOutcome outcome;
    reach = {};
    try {
        RunDrawCommand(params, chain.Texts, chain.DecimalSeparator, chain.Ticked, *pages[0],
                       *pages[1], records.Locus, records.Bode,
                       {.Phase = pages[2],
                        .Step = pages[3],
                        .StepRecord = records.Step,
                        .RootLocus = pages[4],
                        .RootLocusRecord = records.RootLocus,
                        .Verdict = records.Verdict,
                        .BodeOverlays = chain.BodeOverlays,
                        .PhaseOverlays = chain.PhaseOverlays,
                        .StepPageLoops = chain.StepPageLoops},
                       &outcome);
    } catch (...) {
        reach.Pages = {outcome.Bode, outcome.Nyquist, outcome.Phase, outcome.Step,
                       outcome.RootLocus};
        for (std::size_t i = 2; i < kNotebookPageCount; ++i)
            if (reach.Pages[i] == PageOutcome::Failed)
                blank(*pages[i]);
        throw;
    }
    reach.Pages.fill(PageOutcome::Drawn);
}

StabilityVerdict Notebook::Draw(TSystemParams& params, const NotebookChain& chain,
                                const NotebookPages& pages, NotebookReach& reach) {
    StabilityVerdict verdict;
    // Each record on show goes with its page's picture: swapped in where
    // the page was drawn whole, kept where it kept its picture.
    const auto showDrawn = [this, &reach] {
        if (reach.Pages[1] == PageOutcome::Drawn)
            std::swap(m_sweptLocus, m_shownLocus);
        if (reach.Pages[3] == PageOutcome::Drawn)
            std::swap(m_sweptStep, m_shownStep);
        if (reach.Pages[4] == PageOutcome::Drawn)
            std::swap(m_sweptRootLocus, m_shownRootLocus);
    };
    try {
        DrawNotebook(params, chain, pages,
                     {.Locus = m_sweptLocus.get(),
                      .Step = m_sweptStep.get(),
                      .RootLocus = m_sweptRootLocus.get(),
                      .Verdict = &verdict},
                     reach);
    } catch (...) {
        showDrawn();
        throw;
    }
    showDrawn();
    return verdict;
}

}  // namespace fg
