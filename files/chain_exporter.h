// The files a chain's diagrams become: its images (PNG, SVG), its CSV
// tables and its margins as text, made through the window's draw command,
// in memory, for the exporter to write and the window to copy and save.
// No Qt: the pages' pixels come from a RasterFactory, the desktop's
// (desktop_rasters.h: QImage, QPainter's texts) or the carried glyphs'
// (PixelRasterFactory: plain pixels, no Qt), which paint the same pixels.
#pragma once

#include <exception>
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
#include "root_locus.h"
#include "step.h"
#include "surface.h"
#include "svg_surface.h"

namespace fg {

// One page's pixels for PNG files: a raster surface on an image it keeps,
// made the page's size on each Prepare, and the PNG file of what was
// painted on it.
class RasterPage {
public:
    virtual ~RasterPage() = default;
    // The surface on an image of `size`; the diagram's blanking paints its
    // every pixel, so an image of the right size may be kept as it is.
    // Raises std::bad_alloc when the image cannot be had.
    virtual DrawingSurface& Prepare(BoxSize size) = 0;
    // The PNG file of the image (EncodePng).
    virtual std::string Png() const = 0;
};

// What an exporter paints its pages with: pages for PNG files, and the
// canvas font's measures for the cells of an SVG file's texts.
class RasterFactory {
public:
    virtual ~RasterFactory() = default;
    virtual std::unique_ptr<RasterPage> MakePage() = 0;
    virtual SvgTextMetrics TextMetrics() = 0;
};

// Pages of plain pixels (PixelSurface), texts from the carried glyphs: no
// Qt, the desktop's pixels.
std::unique_ptr<RasterFactory> PixelRasterFactory();

// Everything a chain produced, in memory until all of it is there, and the
// failure that kept a page asked for from being drawn (none when all were).
struct ChainProducts {
    std::vector<OutputFile> Files;
    std::string StandardOutput;
    std::exception_ptr Failure;
};

// Exports chains one after the other, on one thread. Keeps its raster
// surfaces between chains, so their text caches stay warm; each chain
// nevertheless starts from the canvas state of a new surface, which is the
// state the window's first draw starts from: black pen 1 pixel wide, white
// brush, window text colour. PNG and SVG need what the factory needs (the
// desktop's: a QGuiApplication).
class ChainExporter {
public:
    explicit ChainExporter(std::unique_ptr<RasterFactory> rasters);
    ~ChainExporter();
    ChainExporter(const ChainExporter&) = delete;
    ChainExporter& operator=(const ChainExporter&) = delete;

    // Runs the draw command on the job's texts and ticks, drawing each
    // diagram onto the surface its output asks for (a raster image for PNG,
    // SVG, or none), then makes the outputs of every page drawn whole. The
    // phase and step pages are drawn only where an image or a CSV file of
    // them is asked for; their labels take `decimalSeparator`, as the
    // window's take the separator it reads its texts with. The closed
    // loop's report (--stability) follows the margins on standard output;
    // both are made whenever the texts stored. A text the command rejects
    // raises what it raises (fg::Exception, with the window's German
    // message), and nothing is made. Once the texts are stored, a page
    // that fails (the Bode diagram for a negative gain, the Ortskurve
    // after it or for DT1 with T1 = 0) makes no outputs, and the
    // command's failure is left in the products' Failure when an output
    // of such a page was asked for; the other pages' outputs are made.
    ChainProducts Render(const ChainJob& job, std::string_view decimalSeparator);

    // Render for a job that asks for one page's outputs, as the window's
    // copy and save commands do: the failure that kept the page from being
    // drawn travels on.
    ChainProducts RenderPage(const ChainJob& job, std::string_view decimalSeparator);

private:
    class Diagram;
    std::unique_ptr<RasterFactory> m_rasters;
    std::unique_ptr<Diagram> m_bode;
    std::unique_ptr<Diagram> m_nyquist;
    std::unique_ptr<Diagram> m_phase;
    std::unique_ptr<Diagram> m_step;
    std::unique_ptr<Diagram> m_wok;
    std::unique_ptr<NyquistLocus> m_locus;
    std::unique_ptr<BodeCurve> m_bodeCurve;
    std::unique_ptr<PhaseCurve> m_phaseCurve;
    std::unique_ptr<StepCurve> m_stepCurve;
    std::unique_ptr<RootLocusCurve> m_wokCurve;
};

}  // namespace fg
