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
    // DrawBode and DrawNyquist start their records afresh: a count still
    // negative after a failure means the command ended before that
    // diagram, the Bode diagram's in the texts.
    NyquistLocus* const locus = records.Locus;
    BodeCurve* const bode = records.Bode;
    locus->Count = -1;
    bode->Count = -1;
    reach = {};
    try {
        RunDrawCommand(params, chain.Texts, chain.DecimalSeparator, chain.Ticked, *pages[0],
                       *pages[1], locus, bode,
                       {.Phase = pages[2],
                        .Step = pages[3],
                        .StepRecord = records.Step,
                        .RootLocus = pages[4],
                        .RootLocusRecord = records.RootLocus,
                        .Verdict = records.Verdict,
                        .BodeOverlays = chain.BodeOverlays,
                        .PhaseOverlays = chain.PhaseOverlays,
                        .StepPageLoops = chain.StepPageLoops});
    } catch (...) {
        const bool nyquistBegun = locus->Count >= 0;
        if (nyquistBegun)
            for (std::size_t i = 2; i < kNotebookPageCount; ++i)
                blank(*pages[i]);
        reach.Begun = nyquistBegun ? kNotebookPageCount : bode->Count >= 0 ? 1 : 0;
        reach.Completed = nyquistBegun ? 1 : 0;
        throw;
    }
    // the further pages raise nothing: past the Ortskurve, all are drawn
    reach = {kNotebookPageCount, kNotebookPageCount};
}

StabilityVerdict Notebook::Draw(TSystemParams& params, const NotebookChain& chain,
                                const NotebookPages& pages, NotebookReach& reach) {
    StabilityVerdict verdict;
    DrawNotebook(params, chain, pages,
                 {.Locus = m_sweptLocus.get(),
                  .Bode = m_sweptBode.get(),
                  .Step = m_sweptStep.get(),
                  .RootLocus = m_sweptRootLocus.get(),
                  .Verdict = &verdict},
                 reach);
    std::swap(m_sweptLocus, m_shownLocus);
    std::swap(m_sweptStep, m_shownStep);
    std::swap(m_sweptRootLocus, m_shownRootLocus);
    return verdict;
}

}  // namespace fg
