// A drawing surface that paints into plain pixels, with the raster
// surface's pixel rules (pixel_rules.h) and its texts from the canvas
// font's glyphs as the desktop rasteriser makes them, carried with the
// program (canvas_glyphs.h): the same pixels as RasterSurface, without Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pixel_rules.h"
#include "surface.h"

namespace fg {

// An image: Width × Height pixels 0xFFRRGGBB, row-major. Whoever changes
// Pixels other than through a surface, or replaces the image, bumps
// Revision, so that a surface painting on it does not take the pixels for
// what it left there.
struct PixelImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint64_t Revision = 0;

    std::uint32_t At(int x, int y) const {
        return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)];
    }
};

// An image of width × height pixels of `fill` (none when either is not
// positive).
PixelImage MakePixelImage(int width, int height, std::uint32_t fill = 0xFFFFFFFFu);

class PixelSurface : public DrawingSurface {
public:
    // Paints into `image`, which must outlive the surface; it may be
    // replaced or resized between calls (Pixels must hold Width × Height
    // values; an image that does not paints nothing).
    explicit PixelSurface(PixelImage& image);

    int Width() const override;
    int Height() const override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;

    PixelImage& Image() { return m_image; }
    Point PenPos() const { return m_penPos; }

private:
    PixelView view();
    // The image's revision, for the wide-line-end cache.
    std::uint64_t imageKey() const;

    PixelImage& m_image;
    Point m_penPos;
    WideLineEnd m_wideLineEnd;
    // The masks of the texts drawn so far: labels repeat at every run.
    std::unordered_map<std::string, TextMask> m_textMasks;
};

}  // namespace fg
