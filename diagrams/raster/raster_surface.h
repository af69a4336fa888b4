// A drawing surface that paints into a QImage (QtGui only, no widgets):
// lines and rectangles by the pixel rules of pixel_rules.h on the image's
// bits, texts through QPainter, the desktop rasteriser that the carried
// glyphs of the Qt-free PixelSurface are taken from.
//
// Rectangle fills with the brush and outlines with the pen; a width-1
// LineTo leaves its end pixel unpainted; wider pens paint lines of their
// width centred on the path with round ends; TextOut draws in a 13-pixel
// sans-serif face on an opaque background of the brush colour. Whatever
// lies outside the image is clipped. No antialiasing.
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
//   - TextOut fills the text's cell, its advance wide and the font's height
//     high, with the brush and paints the glyphs in the font colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <memory>

#include "pixel_rules.h"
#include "surface.h"
#include "svg_surface.h"

namespace fg {

class RasterSurface : public DrawingSurface {
public:
    // Paints into `image`, which must outlive the surface; it may be
    // replaced or resized between calls. An image that is not in a 32-bit
    // RGB format is converted in place to Format_RGB32 when the surface
    // next paints. TextOut needs a QGuiApplication.
    explicit RasterSurface(QImage& image);
    ~RasterSurface() override;

    int Width() const override;
    int Height() const override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;

    QImage& Image() { return m_image; }
    Point PenPos() const { return m_penPos; }

private:
    class TextCache;

    QImage& m_image;
    Point m_penPos;
    // keyed by the image's cache key, which changes whenever its bits are
    // taken for writing
    WideLineEnd m_wideLineEnd;
    // Glyph masks of the texts drawn so far: labels repeat at every run.
    std::unique_ptr<TextCache> m_textCache;
};

// The canvas font: a 13-pixel sans-serif face ("DejaVu Sans"), unhinted,
// without antialiasing.
QFont CanvasFont();

// The canvas font's measures as TextOut takes them for a text's cell (its
// advance, the face's height) and for the baseline (the face's ascent), so
// that an SVG surface gives its texts the same cells. Needs a
// QGuiApplication, while it is made and while the advance is used.
SvgTextMetrics RasterTextMetrics();

// QColor of a $00BBGGRR colour, and back.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace fg
