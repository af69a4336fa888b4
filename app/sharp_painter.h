// Recorded drawing steps painted at a device's resolution.
#pragma once

#include <QImage>

#include <cstddef>

#include "recording_surface.h"

// Paints the steps of `trace` from index `first` on into `image`, whose
// devicePixelRatio maps the boxes' logical pixels to its own. Each step is
// painted with the pen, brush and font it was recorded with, and covers the
// same logical area as the raster surface's pixel rules give it, sampled at
// every device pixel instead of every logical one: at a ratio above 1 lines
// step finely and texts are drawn from the font at the device's size, at the
// same places and in the same cells. Nothing is antialiased, so the colours
// stay the surface's own. What lies outside the image is clipped.
void PaintSharp(QImage& image, const fg::RecordingSurface& trace, std::size_t first);
