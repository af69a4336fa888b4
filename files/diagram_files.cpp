/*
 * Turns one page of a drawn chain into the bytes of a picture or a CSV file. Both entry points
 * build a job holding the page's size and overlays, then set the one output name that belongs to
 * that page. The shared last step runs a fresh exporter on the job and hands back its first file.
 */
#include "diagram_files.h"


namespace fg {

namespace {

// A name that asks the exporter for the format; nothing is written to it.
std::string NameFor(ImageFormat format) {
    return format == ImageFormat::Svg ? "diagram.svg" : "diagram.png";
}

// The job that makes the page's one output, at the box's size, with what the
// page showed over its curve.
ChainJob JobFor(const DrawnChain& chain, DiagramPage page, BoxSize size) {
    ChainJob job;
    job.Texts = chain.Texts;
    job.Ticked = chain.Ticked;
    // Only the Bode and phase pages bring overlays; the other three get an empty set, so nothing
    // drawn over another page's curve slips in.
    const DiagramOverlays overlays = page == DiagramPage::Bode    ? chain.BodeOverlays
                                     : page == DiagramPage::Phase ? chain.PhaseOverlays
                                                                  : DiagramOverlays{};
    job.Elements = overlays.Elements;
    job.Asymptotes = overlays.Asymptotes;
    if (page == DiagramPage::Step) {
        job.StepOpen = chain.StepPageLoops.Open;
        job.StepClosed = chain.StepPageLoops.Closed;
    }
    // The size goes into the page's own field, and the other pages' sizes keep their defaults.
    switch (page) {
    case DiagramPage::Bode: job.BodeSize = size; break;
    case DiagramPage::Nyquist: job.NyquistSize = size; break;
    case DiagramPage::Phase: job.PhaseSize = size; break;
    case DiagramPage::Step: job.StepSize = size; break;
    case DiagramPage::RootLocus: job.WokSize = size; break;
    }
    return job;
}

// Every page is one of the exporter's outputs: made by it, for that page
// alone.
std::string ExportedFile(const ChainJob& job, const DrawnChain& chain,
                         std::unique_ptr<RasterFactory> rasters) {
    ChainExporter exporter(std::move(rasters));
    ChainProducts products = exporter.RenderPage(job, chain.DecimalSeparator);
    // Takes the first file, so a job should name one output only; at(0) throws std::out_of_range
    // if there is none. The products are local, so the bytes can be moved out.
    return std::move(products.Files.at(0).Bytes);
}

}  // namespace

std::string DiagramImage(DiagramPage page, const DrawnChain& chain, BoxSize size,
                         ImageFormat format, std::unique_ptr<RasterFactory> rasters) {
    ChainJob job = JobFor(chain, page, size);
    // The field picks the page and the name's ending the format: Phase with Svg sets job.Phase to
    // "diagram.svg" and leaves the other names unset.
    switch (page) {
    case DiagramPage::Bode: job.Bode = NameFor(format); break;
    case DiagramPage::Nyquist: job.Nyquist = NameFor(format); break;
    case DiagramPage::Phase: job.Phase = NameFor(format); break;
    case DiagramPage::Step: job.Step = NameFor(format); break;
    case DiagramPage::RootLocus: job.Wok = NameFor(format); break;
    }
    return ExportedFile(job, chain, std::move(rasters));
}

std::string DiagramValues(DiagramPage page, const DrawnChain& chain, BoxSize size,
                          std::unique_ptr<RasterFactory> rasters) {
    ChainJob job = JobFor(chain, page, size);
    switch (page) {
    case DiagramPage::Bode: job.CsvBode = "values.csv"; break;
    case DiagramPage::Nyquist: job.CsvNyquist = "values.csv"; break;
    case DiagramPage::Phase: job.CsvPhase = "values.csv"; break;
    case DiagramPage::Step: job.CsvStep = "values.csv"; break;
    case DiagramPage::RootLocus: job.CsvWok = "values.csv"; break;
    }
    return ExportedFile(job, chain, std::move(rasters));
}

}  // namespace fg
