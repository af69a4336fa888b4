/*
 * Turns a chain drawn in the window into the bytes of an image or CSV file, all in memory. For the
 * Bode and Nyquist pages a ChainJob is built that names a single output, and ChainExporter renders
 * it. Images of the phase and step pages go through RunDrawCommand instead, onto an SVG or raster
 * surface set up here. Failures leave as exceptions for the caller to show.
 */
#include "diagram_files.h"

#include <QImage>

#include <memory>
#include <new>

#include "draw_command.h"
#include "export_job.h"
#include "png_writer.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "svg_surface.h"

namespace fg {

namespace {

// A name that asks the exporter for the format; nothing is written to it.
std::string NameFor(ImageFormat format) {
    return format == ImageFormat::Svg ? "diagram.svg" : "diagram.png";
}

// Only the size of the requested page is set; the other one keeps the default of ChainJob.
ChainJob JobFor(const DrawnChain& chain, DiagramPage page, BoxSize size) {
    ChainJob job;
    job.Texts = chain.Texts;
    job.Ticked = chain.Ticked;
    (page == DiagramPage::Nyquist ? job.NyquistSize : job.BodeSize) = size;
    return job;
}

// The Bode and Nyquist pages are the exporter's outputs: made by it.
std::string ExportedFile(const ChainJob& job, const DrawnChain& chain) {
    ChainExporter exporter;
    ChainProducts products = exporter.Render(job, chain.DecimalSeparator);
    // The callers name one output in the job, so the first file is the one wanted; at() raises if
    // there is none.
    return std::move(products.Files.at(0).Bytes);
}

// The further pages are drawn by the same draw command, on a surface in
// the state the exporter gives a new one, and written by the same writers.
std::string FurtherPageImage(DiagramPage page, const DrawnChain& chain, BoxSize size,
                             ImageFormat format) {
    std::unique_ptr<DrawingSurface> surface;
    QImage image;
    SvgSurface* svg = nullptr;
    if (format == ImageFormat::Svg) {
        auto owned = std::make_unique<SvgSurface>(size.Width, size.Height, RasterTextMetrics());
        // The typed pointer outlives the move, as `surface` then owns the same object; Document()
        // is read through it after drawing.
        svg = owned.get();
        surface = std::move(owned);
    } else {
        image = QImage(size.Width, size.Height, QImage::Format_RGB32);
        // QImage reports a failed allocation by a null image, not by an exception, so it is turned
        // into one here.
        if (image.isNull())
            throw std::bad_alloc();
        surface = std::make_unique<RasterSurface>(image);
    }
    surface->Pen.SetColor(clBlack);
    surface->Pen.SetWidth(1);
    surface->Brush.SetColor(clWhite);
    surface->Font.SetColor(clWindowText);

    TSystemParams params{};
    // The draw command takes a Bode and a Nyquist surface whichever page is wanted; these two are
    // dropped unread.
    NullSurface bode(kBodeBoxSize.Width, kBodeBoxSize.Height);
    NullSurface nyquist(kNyquistBoxSize.Width, kNyquistBoxSize.Height);
    FurtherPages further;
    (page == DiagramPage::Phase ? further.Phase : further.Step) = surface.get();
    RunDrawCommand(params, chain.Texts, chain.DecimalSeparator, chain.Ticked, bode, nyquist,
                   nullptr, nullptr, further);
    return svg ? svg->Document() : EncodePng(image);
}

}  // namespace

std::string DiagramImage(DiagramPage page, const DrawnChain& chain, BoxSize size,
                         ImageFormat format) {
    if (page == DiagramPage::Phase || page == DiagramPage::Step)
        return FurtherPageImage(page, chain, size, format);
    ChainJob job = JobFor(chain, page, size);
    (page == DiagramPage::Bode ? job.Bode : job.Nyquist) = NameFor(format);
    return ExportedFile(job, chain);
}

bool HasValuesFile(DiagramPage page) {
    return page == DiagramPage::Bode || page == DiagramPage::Nyquist;
}

// Phase and Step give no value rather than an error; HasValuesFile answers the same question
// beforehand and has to agree with this switch.
std::optional<std::string> DiagramValues(DiagramPage page, const DrawnChain& chain, BoxSize size) {
    ChainJob job = JobFor(chain, page, size);
    switch (page) {
    case DiagramPage::Bode: job.CsvBode = "values.csv"; break;
    case DiagramPage::Nyquist: job.CsvNyquist = "values.csv"; break;
    case DiagramPage::Phase:
    case DiagramPage::Step: return std::nullopt;
    }
    return ExportedFile(job, chain);
}

}  // namespace fg
