// The raster's pixel rules, once, on plain 32-bit pixels (0xFFRRGGBB,
// rows `Stride` pixels apart): what RasterSurface paints into a QImage's
// bits and PixelSurface into a PixelImage. No Qt.
//
// Pixel rules, with pixel (x, y) standing for the point (x, y):
//   - A width-1 line paints one pixel per step along its longer axis, the
//     other coordinate rounded to the nearest pixel (a half towards +y or
//     +x), from its start up to, not including, its end pixel.
//   - A line of width w ≥ 2 paints every pixel closer than w/2 to the
//     segment; for an even width the segment is taken half a pixel up and
//     to the left, so that the line covers exactly w rows or columns.
//   - Rectangle(x1, y1, x2, y2) covers x1 … x2 − 1 and y1 … y2 − 1: the
//     brush fills it, and the pen runs along its outermost pixels (a width-1
//     pen covers exactly those).
//   - A text fills its cell, its advance wide and the font's height high,
//     with the brush and paints the glyphs' ink in the font colour.
// Whatever lies outside the pixels is clipped; no arithmetic here touches
// the x87 unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "surface.h"

namespace fg {

// Pixels to paint on: `Width` × `Height`, row y starting at Bits + y·Stride.
// An empty view (no pixels) paints nothing.
struct PixelView {
    std::uint32_t* Bits = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
};

// The pixel of a $00BBGGRR colour: 0xFFRRGGBB, opaque.
constexpr std::uint32_t PixelOf(TColor color) {
    return 0xFF000000u | (color & 0xFFu) << 16 | (color & 0xFF00u) | (color >> 16 & 0xFFu);
}

// A line from `from` to `to` with a pen of `penWidth` (below 2: one pixel
// per step, the end pixel left out).
void PaintLine(PixelView view, Point from, Point to, int penWidth, std::uint32_t color);

// Rectangle(x1, y1, x2, y2) with the corners in any order: filled with
// `brush`, outlined with a pen of `penWidth` in `pen`. No pixel when the
// corners share a row or a column.
void PaintRectangle(PixelView view, int x1, int y1, int x2, int y2, int penWidth,
                    std::uint32_t pen, std::uint32_t brush);

// A text's cell, with one byte per pixel, row-major: 1 where a glyph paints.
struct TextMask {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Ink;
};

// The cell of `mask` with its top-left corner at (x, y): ink where the mask
// has it, background elsewhere.
void PaintTextMask(PixelView view, int x, int y, const TextMask& mask, std::uint32_t ink,
                   std::uint32_t background);

// The end of the last wide line painted, with its pen and a key the owner
// gives its pixels right after painting. A curve repeats its points often
// (the Bode curve in nine steps out of ten), and a line of no length from
// there paints only what that line's round end already holds, as long as
// nothing has touched the pixels since: the owner's key must change
// whenever they may have changed.
class WideLineEnd {
public:
    // Whether LineTo(to) from `from` with this pen paints nothing new.
    bool Repeats(Point from, Point to, TColor color, int penWidth, std::uint64_t key) const {
        return m_valid && from == to && m_at == to && m_color == color && m_width == penWidth &&
               m_key == key;
    }
    // After a line to `to` with this pen; `key` is the pixels' key now.
    void After(Point to, TColor color, int penWidth, std::uint64_t key) {
        m_valid = penWidth > 1;
        m_at = to;
        m_color = color;
        m_width = penWidth;
        m_key = key;
    }

private:
    bool m_valid = false;
    Point m_at;
    TColor m_color = clBlack;
    int m_width = 0;
    std::uint64_t m_key = 0;
};

}  // namespace fg
