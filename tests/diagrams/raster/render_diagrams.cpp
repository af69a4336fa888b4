// Renders the two diagrams of the window's start-up values, for looking at
// them:
//   diagrams_render [directory]
// writes bode.png and bode.svg (433 × 441), nyquist.png and nyquist.svg
// (450 × 441) there, each pair from one run of the draw command.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>
#include <string>

#include "draw_command.h"
#include "../diagram_cases.h"
#include "raster_surface.h"
#include "headless.h"
#include "svg_surface.h"

namespace {

constexpr int kBodeWidth = 433, kNyquistWidth = 450, kHeight = 441;

// The parameters are local, so the raster run and the SVG run start from equal values and neither
// sees what the other left in them.
void runDefaults(fg::DrawingSurface& bode, fg::DrawingSurface& nyquist) {
    fg::TSystemParams params;
    fg::RunDrawCommand(params, fg::DefaultFieldTexts(), ".", fg::testing::kDefaultChain, bode,
                       nyquist);
}

// A short write counts as failure, since the number of bytes written must equal the text's size.
// The bytes go out unchanged because the file is not opened in text mode.
bool saveText(const QString& path, const std::string& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so this call has to come
    // first.
    fg::UseOffscreenPlatformUnlessAsked();
    QGuiApplication app(argc, argv);
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    QImage bodeImage(kBodeWidth, kHeight, QImage::Format_RGB32);
    QImage nyquistImage(kNyquistWidth, kHeight, QImage::Format_RGB32);
    // A QImage made from a size alone has undefined pixels, so both are filled before anything is
    // painted on them.
    bodeImage.fill(Qt::white);
    nyquistImage.fill(Qt::white);
    fg::RasterSurface bodeRaster(bodeImage), nyquistRaster(nyquistImage);
    runDefaults(bodeRaster, nyquistRaster);

    fg::SvgSurface bodeSvg(kBodeWidth, kHeight, fg::RasterTextMetrics());
    fg::SvgSurface nyquistSvg(kNyquistWidth, kHeight, fg::RasterTextMetrics());
    runDefaults(bodeSvg, nyquistSvg);

    // The chain stops at the first failure: files already written stay, and later ones are not
    // attempted.
    const bool saved = bodeImage.save(directory + "/bode.png") &&
                       nyquistImage.save(directory + "/nyquist.png") &&
                       saveText(directory + "/bode.svg", bodeSvg.Document()) &&
                       saveText(directory + "/nyquist.svg", nyquistSvg.Document());
    if (!saved)
        std::fprintf(stderr, "diagrams_render: cannot write into %s\n", argv[argc > 1 ? 1 : 0]);
    return saved ? 0 : 1;
}
