#include "notebook.h"

#include <utility>

#include "x87.h"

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

void BringPageToFront(DrawingSurface& page, TColor pageColor) {
    page.Font.SetColor(clWindowText);
    page.Brush.SetColor(pageColor);
}

namespace {

// Every page after the Ortskurve drawn at once.
constexpr std::size_t kAllPages = kNotebookPageCount;

// DrawNotebook, with the pages after the Ortskurve other than `front` held
// back unless `front` is kAllPages or beyond.
void drawNotebook(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
                  const NotebookRecords& records, NotebookReach& reach, std::size_t front) {
    // DrawBode and DrawNyquist start their records afresh: a count still
    // negative after a failure means the command ended before that
    // diagram, the Bode diagram's in the texts.
    NyquistLocus* const locus = records.Locus;
    BodeCurve* const bode = records.Bode;
    locus->Count = -1;
    bode->Count = -1;
    reach = {};
    try {
        const auto now = [&](std::size_t page) {
            return front >= kAllPages || front == page ? pages[page] : nullptr;
        };
        RunDrawCommand(params, chain.Texts, chain.DecimalSeparator, chain.Ticked, *pages[0],
                       *pages[1], locus, bode,
                       {.Phase = now(2),
                        .Step = now(3),
                        .StepRecord = records.Step,
                        .RootLocus = now(4),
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

}  // namespace

void DrawNotebook(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
                  const NotebookRecords& records, NotebookReach& reach) {
    drawNotebook(params, chain, pages, records, reach, kAllPages);
}

StabilityVerdict Notebook::Draw(TSystemParams& params, const NotebookChain& chain,
                                const NotebookPages& pages, NotebookReach& reach) {
    draw(params, chain, pages, reach, kAllPages);
    return m_verdict;
}

void Notebook::DrawFront(TSystemParams& params, const NotebookChain& chain,
                         const NotebookPages& pages, NotebookReach& reach, std::size_t front) {
    draw(params, chain, pages, reach, front);
}

void Notebook::draw(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
                    NotebookReach& reach, std::size_t front) {
    // A page still waiting is drawn from the chain before, on its canvas as
    // that draw left it, before this draw touches it.
    DrawAllWaiting();
    const bool holds = front < kAllPages;
    StabilityVerdict verdict;
    NotebookRecords records{.Locus = m_sweptLocus.get(),
                            .Bode = m_sweptBode.get(),
                            .Step = m_sweptStep.get(),
                            .RootLocus = m_sweptRootLocus.get(),
                            .Verdict = holds ? nullptr : &verdict};
    drawNotebook(params, chain, pages, records, reach, front);
    std::swap(m_sweptLocus, m_shownLocus);
    std::swap(m_sweptStep, m_shownStep);
    std::swap(m_sweptRootLocus, m_shownRootLocus);
    m_held = {chain.Ticked, params, std::string(chain.DecimalSeparator), chain.PhaseOverlays,
              chain.StepPageLoops, pages, {}, holds};
    for (std::size_t page = 2; holds && page < kNotebookPageCount; ++page)
        m_held.Waiting[page] = page != front;
    if (!holds)
        m_verdict = verdict;
}

StabilityVerdict Notebook::Verdict() {
    if (m_held.VerdictWaiting) {
        m_held.VerdictWaiting = false;
        drawHeld({.Verdict = &m_verdict});
    }
    return m_verdict;
}

void Notebook::drawHeld(const FurtherPages& further) {
    // as RunDrawCommand leaves the unit before and after
    x87::resetToStartState();
    DrawFurtherPages(m_held.Ticked, m_held.Params, m_shownLocus.get(), m_held.DecimalSeparator,
                     further);
    x87::resetToStartState();
}

void Notebook::DrawWaiting(std::size_t page) {
    if (!Waiting(page))
        return;
    m_held.Waiting[page] = false;
    // into the records now shown, which the swept ones of this draw became
    FurtherPages further{.PhaseOverlays = m_held.PhaseOverlays,
                         .StepPageLoops = m_held.StepPageLoops};
    if (page == 2)
        further.Phase = m_held.Pages[2];
    if (page == 3) {
        further.Step = m_held.Pages[3];
        further.StepRecord = m_shownStep.get();
    }
    if (page == 4) {
        further.RootLocus = m_held.Pages[4];
        further.RootLocusRecord = m_shownRootLocus.get();
    }
    drawHeld(further);
}

void Notebook::DrawAllWaiting() {
    for (std::size_t page = 0; page < kNotebookPageCount; ++page)
        DrawWaiting(page);
}

}  // namespace fg
