// A drawing surface that paints into a QImage (QtGui only, no widgets).
//
// Rectangle fills with the brush and outlines with the pen; a width-1
// LineTo leaves its end pixel unpainted; wider pens paint lines of their
// width centred on the path with round ends; TextOut draws in a 13-pixel
// sans-serif face on an opaque background of the brush colour. Whatever
// lies outside the image is clipped. No antialiasing.
#pragma once

#include <QImage>

#include "surface.h"

namespace fg {

class RasterSurface : public DrawingSurface {
public:
    // Paints into `image`, which must outlive the surface and keep its size.
    explicit RasterSurface(QImage& image);

    int Width() const override;
    int Height() const override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;

    QImage& Image() { return m_image; }
    Point PenPos() const { return m_penPos; }

private:
    QImage& m_image;
    Point m_penPos;
};

// The canvas font: a 13-pixel sans-serif face.
QFont CanvasFont();

// QColor of a $00BBGGRR colour, and back.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace fg
