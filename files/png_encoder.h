// PNG files of the diagram images, made without Qt and without the zlib
// library (deflate.h), so that every platform writes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pixel_surface.h"

namespace fg {

// Rows of 32-bit pixels 0x??RRGGBB (the top byte is ignored), row y
// starting at Bits + y·Stride.
struct PixelRows {
    const std::uint32_t* Bits = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
};

// The PNG file of the pixels: 8 bits per channel, no alpha, no interlace;
// the colours in a palette, in the order the rows meet them, when there
// are at most 256 of them (the diagrams use a handful), else as RGB
// triples; every row with filter type 0 (none). Decoded, every pixel has
// its colour.
std::string EncodePng(PixelRows pixels);
std::string EncodePng(const PixelImage& image);

}  // namespace fg
