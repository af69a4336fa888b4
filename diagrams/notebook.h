// The draw command on the window's five pages, in the notebook's order, and
// what a failure leaves of them. The window's "Zeichnen" and the web page's
// run it here, so that both leave the same pages drawn, blank or as they
// were.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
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
// untouched pages keep their pictures, drawn ones show the new chain (a
// page held back counts as drawn: it is drawn before anything reads it),
// and failed ones show neither.
struct NotebookReach {
    std::array<PageOutcome, kNotebookPageCount> Pages{};
};

// Every page white (a rectangle over the whole surface in its pen, with a
// white brush). Changes neither pen nor font colour.
void ClearNotebook(const NotebookPages& pages);

// A page comes to the front of the notebook: its canvas's font goes back to
// the window text colour and its brush to `pageColor`, the colour of the
// page around the picture; the pen stays. Canvas state otherwise persists
// from one draw to the next (the Bode diagram leaves its font red, and a
// second draw on the page in front labels its frequencies red), so every
// notebook that shows these pages does this, or its labels differ after a
// page switch.
void BringPageToFront(DrawingSurface& page, TColor pageColor);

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
// keep reading the other, the one the pictures on show were drawn from.
// The records of the pages a draw drew whole are then shown; the others
// keep theirs, beside the pictures they kept.
//
// A notebook that shows one page at a time may hold pages back: DrawFront
// draws what decides whether the command fails (the texts, the Bode
// diagram and the Ortskurve) and the page in front, and lets the other
// pages after the Ortskurve wait until DrawWaiting draws them, each as Draw
// would have drawn it; the verdict waits until Verdict asks for it. A
// waiting page shows its last picture meanwhile, so it must be drawn before
// it is shown and before its picture, its records or its canvas are read;
// the next Draw or DrawFront draws every waiting page first.
class Notebook {
public:
    // DrawNotebook into the swept set; the records of the pages drawn
    // whole are then shown, the others keep theirs. On completion the
    // closed loop's verdict is returned; a failure travels on.
    StabilityVerdict Draw(TSystemParams& params, const NotebookChain& chain,
                          const NotebookPages& pages, NotebookReach& reach);
    // As Draw, with the pages after the Ortskurve other than `front` held
    // back; `reach` tells how the command left each page as Draw's does. A
    // failure holds nothing back (the pages after the Ortskurve are then
    // drawn at once), nor does a `front` past the last page.
    void DrawFront(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
                   NotebookReach& reach, std::size_t front);
    // The closed loop's verdict for the chain of the last draw that
    // completed (undefined before the first).
    StabilityVerdict Verdict();
    bool Waiting(std::size_t page) const { return page < m_held.Waiting.size() && m_held.Waiting[page]; }
    // Draws page `page` if it waits; nothing otherwise.
    void DrawWaiting(std::size_t page);
    void DrawAllWaiting();

    const NyquistLocus& ShownLocus() const { return *m_shownLocus; }
    const StepCurve& ShownStep() const { return *m_shownStep; }
    const RootLocusCurve& ShownRootLocus() const { return *m_shownRootLocus; }

private:
    void draw(TSystemParams& params, const NotebookChain& chain, const NotebookPages& pages,
              NotebookReach& reach, std::size_t front);
    // Runs the held part of the command that `further` asks for, on the
    // unit in its start state, as RunDrawCommand would have run it.
    void drawHeld(const FurtherPages& further);

    // What the pages held back are drawn from: the chain as the command
    // stored and read it, and their canvases.
    struct Held {
        TSystemSet Ticked;
        TSystemParams Params{};
        std::string DecimalSeparator;
        DiagramOverlays PhaseOverlays{};
        StepLoops StepPageLoops{};
        NotebookPages Pages{};
        std::array<bool, kNotebookPageCount> Waiting{};
        bool VerdictWaiting = false;
    };
    Held m_held;
    StabilityVerdict m_verdict;

    std::unique_ptr<NyquistLocus> m_sweptLocus = std::make_unique<NyquistLocus>();
    std::unique_ptr<NyquistLocus> m_shownLocus = std::make_unique<NyquistLocus>();
    std::unique_ptr<StepCurve> m_sweptStep = std::make_unique<StepCurve>();
    std::unique_ptr<StepCurve> m_shownStep = std::make_unique<StepCurve>();
    std::unique_ptr<RootLocusCurve> m_sweptRootLocus = std::make_unique<RootLocusCurve>();
    std::unique_ptr<RootLocusCurve> m_shownRootLocus = std::make_unique<RootLocusCurve>();
};

}  // namespace fg
