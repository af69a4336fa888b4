// Renders the two diagrams of the window's start-up values into PNG files:
//   diagrams_render [directory]
// writes bode.png (433 × 441) and nyquist.png (450 × 441) there.
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>

#include "bode.h"
#include "../diagram_cases.h"
#include "nyquist.h"
#include "raster_surface.h"
#include "headless.h"

namespace {

bool render(const QString& path, int width, int height, fg::testing::DrawRoutine draw) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    fg::RasterSurface surface(image);
    draw(surface, fg::testing::kDefaultChain, fg::testing::defaultParams());
    return image.save(path);
}

}  // namespace

int main(int argc, char** argv) {
    fg::UseOffscreenPlatformUnlessAsked();
    QGuiApplication app(argc, argv);
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const bool saved = render(directory + "/bode.png", 433, 441, fg::DrawBode) &&
                       render(directory + "/nyquist.png", 450, 441, fg::DrawNyquist);
    if (!saved)
        std::fprintf(stderr, "diagrams_render: cannot write into %s\n", argv[argc > 1 ? 1 : 0]);
    return saved ? 0 : 1;
}
