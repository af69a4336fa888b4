// The notebook's draw that holds pages back (DrawFront) against its draw of
// every page at once (Draw): whatever the page in front and whenever the
// waiting pages are drawn (by DrawWaiting, or first thing in the next
// draw), every page is drawn step for step as Draw draws it, with the same
// records beneath the readouts and the same verdict, asked for later.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notebook.h"
#include "readout_text.h"
#include "recording_surface.h"
#include "seeded_chains.h"

namespace fg {
namespace {

struct Pages {
    Pages() {
        const int widths[] = {433, 450, 433, 450, 450};
        for (std::size_t i = 0; i < kNotebookPageCount; ++i)
            surfaces[i] = std::make_unique<RecordingSurface>(widths[i], 441);
    }
    NotebookPages pointers() const {
        NotebookPages pages{};
        for (std::size_t i = 0; i < kNotebookPageCount; ++i)
            pages[i] = surfaces[i].get();
        return pages;
    }
    std::array<std::unique_ptr<RecordingSurface>, kNotebookPageCount> surfaces;
};

// A page's steps, each as one line: what it did, where, in which state.
std::vector<std::string> steps(const RecordingSurface& surface) {
    std::vector<std::string> lines;
    for (const SurfaceOp& op : surface.Ops()) {
        std::string line = std::to_string(int(op.Kind)) + " " + std::to_string(op.From.X) + "," +
                           std::to_string(op.From.Y) + " " + std::to_string(op.To.X) + "," +
                           std::to_string(op.To.Y) + " " + std::to_string(op.State.PenColor) + "/" +
                           std::to_string(op.State.PenWidth) + "/" +
                           std::to_string(op.State.BrushColor) + "/" +
                           std::to_string(op.State.FontColor);
        if (op.Kind == SurfaceOpKind::TextOut)
            line += " " + std::string(surface.TextOf(op));
        lines.push_back(std::move(line));
    }
    return lines;
}

// What the readouts of the Ortskurve, the step page and the root locus read
// from the records shown, at a grid of places.
std::vector<std::string> readouts(const Notebook& notebook) {
    std::vector<std::string> lines;
    const auto add = [&](const std::optional<ReadoutText>& text) {
        if (text)
            for (const std::string& line : text->Lines)
                lines.push_back(line);
        lines.push_back("|");
    };
    for (int x = 20; x < 450; x += 60)
        for (int y = 20; y < 441; y += 60) {
            add(NyquistReadoutText(notebook.ShownLocus(), x, y, ","));
            add(StepReadoutTextAt(notebook.ShownStep(), x, y, ","));
            add(RootLocusReadoutText(notebook.ShownRootLocus(), x, y, ","));
        }
    return lines;
}

struct Outcome {
    bool failed = false;
    NotebookReach reach;
    StabilityVerdict verdict;
};

template <class Run>
Outcome outcomeOf(Run run) {
    Outcome outcome;
    try {
        outcome.verdict = run(outcome.reach);
    } catch (...) {
        outcome.failed = true;
    }
    return outcome;
}

NotebookChain notebookChain(const testing::SeededChain& chain) {
    return {chain.Texts, chain.Ticked, ",", {true, true}, {true, false}, {true, true}};
}

TEST(Notebook, PagesHeldBackAreDrawnAsDrawDrawsThem) {
    const std::vector<testing::SeededChain> chains = testing::SeededChains(24, ",", 31);
    for (std::size_t c = 0; c + 1 < chains.size(); ++c) {
        const std::size_t front = c % kNotebookPageCount;
        const std::size_t nextFront = (c * 3 + 1) % kNotebookPageCount;
        SCOPED_TRACE("chain " + std::to_string(c) + ", front " + std::to_string(front));
        const NotebookChain first = notebookChain(chains[c]);
        const NotebookChain second = notebookChain(chains[c + 1]);

        Pages all, held;
        Notebook drawsAll, holds;
        TSystemParams allParams, heldParams;
        const Outcome allFirst = outcomeOf(
            [&](NotebookReach& reach) { return drawsAll.Draw(allParams, first, all.pointers(), reach); });
        const Outcome allSecond = outcomeOf(
            [&](NotebookReach& reach) { return drawsAll.Draw(allParams, second, all.pointers(), reach); });

        std::array<std::size_t, kNotebookPageCount> before{};
        for (std::size_t i = 0; i < kNotebookPageCount; ++i)
            before[i] = held.surfaces[i]->Ops().size();
        const Outcome heldFirst = outcomeOf([&](NotebookReach& reach) {
            holds.DrawFront(heldParams, first, held.pointers(), reach, front);
            return holds.Verdict();
        });
        // held back: the pages after the Ortskurve other than the front
        // one, untouched until drawn, and none after a failure
        for (std::size_t i = 2; i < kNotebookPageCount; ++i) {
            EXPECT_EQ(holds.Waiting(i), !heldFirst.failed && i != front) << "page " << i;
            if (holds.Waiting(i)) {
                EXPECT_EQ(held.surfaces[i]->Ops().size(), before[i]) << "page " << i;
            }
        }
        // one waiting page now, the others by the next draw
        holds.DrawWaiting(front == 3 ? 4 : 3);
        const Outcome heldSecond = outcomeOf([&](NotebookReach& reach) {
            holds.DrawFront(heldParams, second, held.pointers(), reach, nextFront);
            return holds.Verdict();
        });
        holds.DrawAllWaiting();
        for (std::size_t i = 0; i < kNotebookPageCount; ++i)
            EXPECT_FALSE(holds.Waiting(i));

        for (const auto& [drawn, heldBack] : {std::pair{allFirst, heldFirst}, {allSecond, heldSecond}}) {
            EXPECT_EQ(drawn.failed, heldBack.failed);
            EXPECT_EQ(drawn.reach.Pages, heldBack.reach.Pages);
            EXPECT_EQ(drawn.verdict, heldBack.verdict);
        }
        for (std::size_t i = 0; i < kNotebookPageCount; ++i)
            EXPECT_EQ(steps(*held.surfaces[i]), steps(*all.surfaces[i])) << "page " << i;
        EXPECT_EQ(readouts(holds), readouts(drawsAll));
    }
}

}  // namespace
}  // namespace fg
