// The exporter that makes a chain's outputs through the window's draw
// command, and writes them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bode.h"
#include "chain_job.h"
#include "margins.h"
#include "nyquist.h"
#include "output_files.h"
#include "phase.h"
#include "step.h"

namespace fg {

// Everything a chain produced, in memory until all of it is there.
struct ChainProducts {
    std::vector<OutputFile> Files;
    std::string StandardOutput;
};

// Exports chains one after the other, on one thread. Keeps its raster
// surfaces between chains, so their text caches stay warm; each chain
// nevertheless starts from the canvas state of a new surface, which is the
// state the window's first draw starts from: black pen 1 pixel wide, white
// brush, window text colour. PNG and SVG need a QGuiApplication.
class ChainExporter {
public:
    ChainExporter();
    ~ChainExporter();
    ChainExporter(const ChainExporter&) = delete;
    ChainExporter& operator=(const ChainExporter&) = delete;

    // Runs the draw command on the job's texts and ticks, drawing each
    // diagram onto the surface its output asks for (a raster image for PNG,
    // SVG, or none), then makes every output. The phase and step pages are
    // drawn only where an image or a CSV file of them is asked for; their
    // labels take `decimalSeparator`, as the window's take the separator
    // it reads its texts with. Raises what the draw command raises
    // (fg::Exception, with the window's German message).
    ChainProducts Render(const ChainJob& job, std::string_view decimalSeparator);

private:
    class Diagram;
    std::unique_ptr<Diagram> m_bode;
    std::unique_ptr<Diagram> m_nyquist;
    std::unique_ptr<Diagram> m_phase;
    std::unique_ptr<Diagram> m_step;
    std::unique_ptr<NyquistLocus> m_locus;
    std::unique_ptr<BodeCurve> m_bodeCurve;
    std::unique_ptr<PhaseCurve> m_phaseCurve;
    std::unique_ptr<StepCurve> m_stepCurve;
};

// Loads the canvas font and draws a text with it once, on the calling
// thread. The font libraries below Qt set up some of their state on first
// use; done once before several threads draw, none of them meets it half
// made. Needs a QGuiApplication.
void PrepareTextDrawing();

struct ChainOutcome {
    ExitStatus Status = ExitStatus::Done;
    std::string Message;  // German; empty when done
};

// The margins of the job's chain without any diagram (ComputeMargins on
// the stored texts), for a job whose draw failed in a diagram; none when a
// text does not store. Leaves the arithmetic unit in its start state.
std::optional<StabilityMargins> MarginsWithoutDiagrams(const ChainJob& job,
                                                       std::string_view decimalSeparator);

// Renders the job and writes its files whole, then its standard output.
// No file is written when the draw fails, but where the texts stored and a
// diagram failed, the margins asked for are still printed: they need no
// diagram (and a job that asks for nothing but them is done). A file that
// cannot be written leaves every file of the job unwritten.
ChainOutcome ExportChain(ChainExporter& exporter, const ChainJob& job,
                         std::string_view decimalSeparator);

}  // namespace fg
