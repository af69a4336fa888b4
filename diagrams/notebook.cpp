#include "notebook.h"

#include <utility>

#include "x87.h"

namespace fg {

namespace {

void blank(DrawingSurface& page) {
    page.Brush.SetColor(clWhite);
    page.Rectangle(0, 0, page.Width(), page.Height());
}

// Every page after the Ortskurve drawn at once.
constexpr std::size_t kAllPages = kNotebookPageCount;

NotebookReach reachOf(const DrawOutcome& outcome) {
    return {{outcome.Bode, outcome.Nyquist, outcome.Phase, outcome.Step, outcome.RootLocus}};
}

// DrawNotebook, with the pages after the Ortskurve other than `front` held
// back unless `front` is kAllPages or beyond. A failure holds nothing back:
// the pages held are then drawn at once, from the stored parameters, as
// the command draws them after a failure.
void drawNotebook(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
                  const NotebookRecords& records, NotebookReach& reach, std::size_t front) {
    const auto now = [&](std::size_t page) {
        return front >= kAllPages || front == page ? pages[page] : nullptr;
    };
    DrawOutcome outcome;
    reach = {};
    try {
        RunDrawCommand(params, chain.Texts, chain.DecimalSeparator, chain.Ticked, *pages[0],
                       *pages[1], records.Locus, records.Bode,
                       {.Phase = now(2),
                        .Step = now(3),
                        .StepRecord = records.Step,
                        .RootLocus = now(4),
                        .RootLocusRecord = records.RootLocus,
                        .Verdict = records.Verdict,
                        .BodeOverlays = chain.BodeOverlays,
                        .PhaseOverlays = chain.PhaseOverlays,
                        .StepPageLoops = chain.StepPageLoops},
                       &outcome);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // the texts were stored: the pages held back are drawn now
        if (front < kAllPages && outcome.Bode != PageOutcome::Untouched) {
            DrawOutcome held;
            try {
                DrawFurtherPages(chain.Ticked, params,
                                 outcome.Nyquist == PageOutcome::Drawn ? records.Locus : nullptr,
                                 chain.DecimalSeparator,
                                 {.Phase = front == 2 ? nullptr : pages[2],
                                  .Step = front == 3 ? nullptr : pages[3],
                                  .StepRecord = records.Step,
                                  .RootLocus = front == 4 ? nullptr : pages[4],
                                  .RootLocusRecord = records.RootLocus,
                                  .PhaseOverlays = chain.PhaseOverlays,
                                  .StepPageLoops = chain.StepPageLoops},
                                 &held);
            } catch (...) {
                // the command's own failure is the one that travels on
            }
            if (front != 2)
                outcome.Phase = held.Phase;
            if (front != 3)
                outcome.Step = held.Step;
            if (front != 4)
                outcome.RootLocus = held.RootLocus;
        }
        reach = reachOf(outcome);
        for (std::size_t i = 2; i < kNotebookPageCount; ++i)
            if (reach.Pages[i] == PageOutcome::Failed)
                blank(*pages[i]);
        std::rethrow_exception(failure);
    }
    // the pages held back are drawn before anything reads them
    reach.Pages.fill(PageOutcome::Drawn);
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
    // Each record on show goes with its page's picture: swapped in where
    // the page was drawn whole (or is held back to be drawn into it), kept
    // where it kept its picture.
    const auto showDrawn = [this, &reach] {
        if (reach.Pages[1] == PageOutcome::Drawn)
            std::swap(m_sweptLocus, m_shownLocus);
        if (reach.Pages[3] == PageOutcome::Drawn)
            std::swap(m_sweptStep, m_shownStep);
        if (reach.Pages[4] == PageOutcome::Drawn)
            std::swap(m_sweptRootLocus, m_shownRootLocus);
    };
    NotebookRecords records{.Locus = m_sweptLocus.get(),
                            .Step = m_sweptStep.get(),
                            .RootLocus = m_sweptRootLocus.get(),
                            .Verdict = holds ? nullptr : &verdict};
    try {
        drawNotebook(params, chain, pages, records, reach, front);
    } catch (...) {
        showDrawn();
        throw;
    }
    showDrawn();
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
    // A page held back was drawn after a whole Ortskurve, whose locus is
    // the one shown now. Its own failure (short of memory) blanks it, as
    // the command's would; nobody is there to be told any more.
    DrawOutcome outcome;
    try {
        DrawFurtherPages(m_held.Ticked, m_held.Params, m_shownLocus.get(), m_held.DecimalSeparator,
                         further, &outcome);
    } catch (...) {
        if (further.Phase && outcome.Phase == PageOutcome::Failed)
            blank(*further.Phase);
        if (further.Step && outcome.Step == PageOutcome::Failed)
            blank(*further.Step);
        if (further.RootLocus && outcome.RootLocus == PageOutcome::Failed)
            blank(*further.RootLocus);
    }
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
