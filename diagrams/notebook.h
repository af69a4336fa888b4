// The draw command on the window's five pages, in the notebook's order, and
// what a failure leaves of them. The window's "Zeichnen" and the web page's
// run it here, so that both leave the same pages drawn, blank or as they
// were.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "draw_command.h"
#include "stability.h"

namespace fg {

// The pages in the notebook's order, which is the order the draw command
// draws them in: Bode-Diagramm, Ortskurve, Phasengang, Sprungantwort,
// Wurzelortskurve.
inline constexpr std::size_t kNotebookPageCount = 5;
using NotebookPages = std::array<DrawingSurface*, kNotebookPageCount>;

// What the pages are drawn with besides the texts: the separator, the ticked
// elements and what the Bode, phase and step pages show over their curves.
struct NotebookChain {
    const FieldTexts& Texts;
    TSystemSet Ticked;
    std::string_view DecimalSeparator;
    DiagramOverlays BodeOverlays{};
    DiagramOverlays PhaseOverlays{};
    StepLoops StepPageLoops{};
};

// The records the draw command sweeps into, as RunDrawCommand keeps them.
struct NotebookRecords {
    NyquistLocus* Locus = nullptr;
    BodeCurve* Bode = nullptr;
    StepCurve* Step = nullptr;
    RootLocusCurve* RootLocus = nullptr;
    StabilityVerdict* Verdict = nullptr;
};

// How a draw left each page, in the notebook's order (see DrawOutcome):
// untouched pages keep their pictures, drawn ones show the new chain, and
// failed ones show neither.
struct NotebookReach {
    std::array<PageOutcome, kNotebookPageCount> Pages{};
};

// Every page white (a rectangle over the whole surface in its pen, with a
// white brush). Changes neither pen nor font colour.
void ClearNotebook(const NotebookPages& pages);

// Runs the draw command (RunDrawCommand) on the pages; `reach` tells how
// it left each page whether it completes or not. A rejected text begins no
// page; a failure in the Bode diagram leaves the Ortskurve as it was, one
// in the Ortskurve leaves it half drawn, and the three further pages are
// drawn from the stored parameters either way. A further page whose own
// computation fails is blanked (as ClearNotebook does), so that no half
// of it stands. Then the first failure travels on.
void DrawNotebook(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
                  const NotebookRecords& records, NotebookReach& reach);

// The notebook's draw command with the records its pages are read from:
// the command sweeps into one set while the readouts and the verdict's note
// keep reading the other, the one the pictures on show were drawn from. A
// draw that completes makes its set the one shown; a failed draw leaves the
// shown set as it was, beside the pictures it kept.
class Notebook {
public:
    // DrawNotebook into the swept set; the records of the pages drawn
    // whole are then shown, the others keep theirs. On completion the
    // closed loop's verdict is returned; a failure travels on.
    StabilityVerdict Draw(TSystemParams& params, const NotebookChain& chain,
                          const NotebookPages& pages, NotebookReach& reach);

    const NyquistLocus& ShownLocus() const { return *m_shownLocus; }
    const StepCurve& ShownStep() const { return *m_shownStep; }
    const RootLocusCurve& ShownRootLocus() const { return *m_shownRootLocus; }

private:
    std::unique_ptr<NyquistLocus> m_sweptLocus = std::make_unique<NyquistLocus>();
    std::unique_ptr<NyquistLocus> m_shownLocus = std::make_unique<NyquistLocus>();
    std::unique_ptr<StepCurve> m_sweptStep = std::make_unique<StepCurve>();
    std::unique_ptr<StepCurve> m_shownStep = std::make_unique<StepCurve>();
    std::unique_ptr<RootLocusCurve> m_sweptRootLocus = std::make_unique<RootLocusCurve>();
    std::unique_ptr<RootLocusCurve> m_shownRootLocus = std::make_unique<RootLocusCurve>();
};

}  // namespace fg
