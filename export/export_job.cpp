#include "export_job.h"

#include <QImage>
#include <QLocale>

#include <charconv>

#include "draw_command.h"
#include "exceptions.h"
#include "margins_report.h"
#include "png_writer.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "svg_surface.h"
#include "sweep_tables.h"

namespace fg {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size())
        return false;
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (LowerAscii(tail[i]) != ending[i])
            return false;
    return true;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// A side of a box: digits only, 1 to 8000.
std::optional<int> ParseSide(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kLargestBoxSide)
        return std::nullopt;
    return value;
}

}  // namespace

ImageFormat ImageFormatOfName(std::string_view path) {
    if (EndsWithIgnoringCase(path, ".png"))
        return ImageFormat::Png;
    if (EndsWithIgnoringCase(path, ".svg"))
        return ImageFormat::Svg;
    throw UsageError("'" + std::string(path) +
                     "': unbekanntes Bildformat, die Endung muss .png oder .svg sein");
}

TSystemSet ParseChain(std::string_view text) {
    TSystemSet ticked;
    if (TrimSpaces(text).empty() || TrimSpaces(text) == "-")
        return ticked;
    while (true) {
        const std::size_t separator = text.find_first_of(",+");
        const std::string_view name = TrimSpaces(text.substr(0, separator));
        const std::optional<TSystemKind> kind = SystemKindOfName(name);
        if (!kind)
            throw UsageError("Unbekanntes Glied '" + std::string(name) +
                             "' in der Kette; möglich sind P, T, PT1, PT2, I, D, DT1");
        ticked.Include(*kind);
        if (separator == std::string_view::npos)
            return ticked;
        text.remove_prefix(separator + 1);
    }
}

BoxSize ParseBoxSize(std::string_view text) {
    const std::size_t cross = text.find_first_of("xX");
    if (cross != std::string_view::npos) {
        const std::optional<int> width = ParseSide(text.substr(0, cross));
        const std::optional<int> height = ParseSide(text.substr(cross + 1));
        if (width && height)
            return {*width, *height};
    }
    throw UsageError("Größe '" + std::string(text) +
                     "' ungültig: erwartet BREITExHÖHE in Pixeln, je 1 bis 8000, etwa 433x441");
}

std::string SystemDecimalSeparator() {
    const QString separator = QLocale::system().decimalPoint();
    return separator.isEmpty() ? std::string(".") : separator.toStdString();
}

// One diagram's surface for one chain: a raster image for PNG, kept between
// chains; an SVG document; or a surface that keeps nothing, when only the
// values are wanted (the draw command still runs, with its failures).
class ChainExporter::Diagram {
public:
    DrawingSurface& Prepare(const std::string& output, BoxSize size) {
        m_output = output;
        m_null.reset();
        m_svg.reset();
        if (output.empty()) {
            m_null = std::make_unique<NullSurface>(size.Width, size.Height);
            return *m_null;
        }
        m_format = ImageFormatOfName(output);
        if (m_format == ImageFormat::Svg) {
            // measured on this thread: the font's engines belong to it
            if (!m_textMetrics)
                m_textMetrics = RasterTextMetrics();
            m_svg = std::make_unique<SvgSurface>(size.Width, size.Height, *m_textMetrics);
            return *m_svg;
        }
        // every pixel is painted by the diagram's blanking, so an image of
        // the right size can be used as it stands
        if (m_image.width() != size.Width || m_image.height() != size.Height)
            m_image = QImage(size.Width, size.Height, QImage::Format_RGB32);
        if (!m_raster)
            m_raster = std::make_unique<RasterSurface>(m_image);
        m_raster->Pen.SetColor(clBlack);
        m_raster->Pen.SetWidth(1);
        m_raster->Brush.SetColor(clWhite);
        m_raster->Font.SetColor(clWindowText);
        return *m_raster;
    }

    // The file of the diagram just drawn, when one was asked for.
    void AddFile(std::vector<OutputFile>& files) const {
        if (m_output.empty())
            return;
        files.push_back({m_output, m_format == ImageFormat::Svg ? m_svg->Document()
                                                                : EncodePng(m_image)});
    }

private:
    std::string m_output;
    ImageFormat m_format = ImageFormat::Png;
    QImage m_image;
    std::unique_ptr<RasterSurface> m_raster;
    std::optional<SvgTextMetrics> m_textMetrics;
    std::unique_ptr<SvgSurface> m_svg;
    std::unique_ptr<NullSurface> m_null;
};

ChainExporter::ChainExporter()
    : m_bode(std::make_unique<Diagram>()),
      m_nyquist(std::make_unique<Diagram>()),
      m_locus(std::make_unique<NyquistLocus>()),
      m_bodeCurve(std::make_unique<BodeCurve>()) {}

ChainExporter::~ChainExporter() = default;

ChainProducts ChainExporter::Render(const ChainJob& job, std::string_view decimalSeparator) {
    TSystemParams params{};
    // The locus and the Bode curve are kept only for their CSV files; they
    // are large, so they live with the exporter rather than on the stack of
    // every chain.
    NyquistLocus* const locus = job.CsvNyquist.empty() ? nullptr : m_locus.get();
    BodeCurve* const bodeCurve = job.CsvBode.empty() ? nullptr : m_bodeCurve.get();
    StabilityMargins margins;
    RunDrawCommand(params, job.Texts, decimalSeparator, job.Ticked,
                   m_bode->Prepare(job.Bode, job.BodeSize),
                   m_nyquist->Prepare(job.Nyquist, job.NyquistSize), locus, bodeCurve,
                   {.Margins = job.Margins ? &margins : nullptr});

    ChainProducts products;
    m_bode->AddFile(products.Files);
    m_nyquist->AddFile(products.Files);
    const auto addCsv = [&products](const std::string& output, std::string text) {
        if (output == kStandardOutput)
            products.StandardOutput += text;
        else
            products.Files.push_back({output, std::move(text)});
    };
    if (!job.CsvBode.empty())
        addCsv(job.CsvBode, BodeCsv(BodeSweepPoints(*bodeCurve, job.Ticked, params)));
    if (!job.CsvNyquist.empty())
        addCsv(job.CsvNyquist, NyquistCsv(NyquistSweepPoints(*locus)));
    if (job.Margins)
        products.StandardOutput += MarginsReport(margins);
    return products;
}

void PrepareTextDrawing() {
    QImage scratch(64, 32, QImage::Format_RGB32);
    RasterSurface(scratch).TextOut(0, 0, "1E+0");
    RasterTextMetrics().Advance("1E+0");
}

ChainOutcome ExportChain(ChainExporter& exporter, const ChainJob& job,
                         std::string_view decimalSeparator) {
    ChainProducts products;
    try {
        products = exporter.Render(job, decimalSeparator);
    } catch (const Exception& failure) {
        return {ExitStatus::Failed, failure.Message()};
    } catch (const UsageError& failure) {
        return {ExitStatus::Usage, failure.what()};
    } catch (const std::bad_alloc&) {
        return {ExitStatus::Failed, kOutOfMemoryMessage};
    } catch (...) {
        return {ExitStatus::Failed, kUnknownFailureMessage};
    }
    try {
        WriteFilesWhole(products.Files);
        if (!products.StandardOutput.empty())
            WriteStandardOutput(products.StandardOutput);
    } catch (const OutputFailure& failure) {
        return {ExitStatus::CannotWrite, failure.what()};
    }
    return {};
}

}  // namespace fg
