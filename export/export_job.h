// One chain to export: the window's inputs (field texts, ticked elements,
// box sizes) and the outputs asked for, and the exporter that makes them
// through the window's draw command.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bode.h"
#include "elements.h"
#include "fields.h"
#include "nyquist.h"
#include "output_files.h"

namespace fg {

// The program's exit status.
enum class ExitStatus : int {
    Done = 0,
    Failed = 1,       // a text rejected, a failure in a diagram, a batch row failed
    Usage = 2,        // the command line (or a batch file) asks for something unknown
    CannotWrite = 3,  // an output file cannot be written
};

// A request that names something unknown or malformed; German message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BoxSize {
    int Width;
    int Height;
};

// The window's two paint boxes and its start-up chain.
inline constexpr BoxSize kBodeBoxSize{433, 441};
inline constexpr BoxSize kNyquistBoxSize{450, 441};
inline constexpr TSystemSet kWindowChain{TSystemKind::PT1, TSystemKind::DT1};
inline constexpr int kLargestBoxSide = 8000;

// The name that stands for standard output in the CSV outputs.
inline constexpr std::string_view kStandardOutput = "-";

enum class ImageFormat { Png, Svg };

// The format a file name asks for by its extension: ".png" or ".svg", in
// any letter case. UsageError for any other name.
ImageFormat ImageFormatOfName(std::string_view path);

// "PT1,DT1" (also "PT1+DT1", spaces around names allowed, any letter case):
// the ticked elements. "" and "-" tick none. UsageError for an unknown name.
TSystemSet ParseChain(std::string_view text);

// "WxH" with W and H from 1 to 8000 ("800x600", also "800X600").
// UsageError for anything else.
BoxSize ParseBoxSize(std::string_view text);

// The decimal separator the window reads numbers with: the user's locale's,
// "." when the locale gives none.
std::string SystemDecimalSeparator();

struct ChainJob {
    FieldTexts Texts = DefaultFieldTexts();
    TSystemSet Ticked = kWindowChain;
    BoxSize BodeSize = kBodeBoxSize;
    BoxSize NyquistSize = kNyquistBoxSize;
    // Output names; empty when not asked for. The CSV ones may be
    // kStandardOutput.
    std::string Bode;
    std::string Nyquist;
    std::string CsvBode;
    std::string CsvNyquist;
    bool Margins = false;

    bool WantsImages() const { return !Bode.empty() || !Nyquist.empty(); }
    bool WantsAnything() const {
        return WantsImages() || !CsvBode.empty() || !CsvNyquist.empty() || Margins;
    }
};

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
    // SVG, or none), then makes every output. Raises what the draw command
    // raises (fg::Exception, with the window's German message).
    ChainProducts Render(const ChainJob& job, std::string_view decimalSeparator);

private:
    class Diagram;
    std::unique_ptr<Diagram> m_bode;
    std::unique_ptr<Diagram> m_nyquist;
    std::unique_ptr<NyquistLocus> m_locus;
    std::unique_ptr<BodeCurve> m_bodeCurve;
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

// Renders the job and writes its files whole, then its standard output.
// Nothing is written when the draw fails; a file that cannot be written
// leaves every file of the job unwritten.
ChainOutcome ExportChain(ChainExporter& exporter, const ChainJob& job,
                         std::string_view decimalSeparator);

}  // namespace fg
