// The desktop's pages for the exporter: RasterSurface on QImages, texts
// through QPainter. Needs a QGuiApplication.
#pragma once

#include <memory>

#include "chain_exporter.h"

namespace fg {

// Pages on QImages (RasterSurface), PNG files by EncodePng over their
// bits, SVG text cells measured with the canvas font (RasterTextMetrics).
std::unique_ptr<RasterFactory> DesktopRasterFactory();

// Loads the canvas font and draws a text with it once, on the calling
// thread. The font libraries below Qt set up some of their state on first
// use; done once before several threads draw, none of them meets it half
// made. Needs a QGuiApplication.
void PrepareTextDrawing();

}  // namespace fg
