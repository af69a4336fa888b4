// A drawing surface that writes an SVG 1.1 document: the diagrams as
// vectors, for browsers and vector drawing programs. No Qt.
//
// The geometry follows the raster surface's pixel rules as closely as
// vectors allow (pen_geometry.h, shared with the window's sharp painter). Pixel (x, y) is the unit square from (x, y) to
// (x + 1, y + 1) in the document, so its centre is (x + 0.5, y + 0.5).
// Colours are written as "#rrggbb"; a pen narrower than 1 pixel draws as
// one 1 pixel wide, as on the raster.
//
//   - Rectangle(x1, y1, x2, y2), corners sorted, covers x1 … x2 − 1 and
//     y1 … y2 − 1; nothing when it has no width or no height. With both
//     sides 2 pixels or more it is one <rect> from (x1 + c, y1 + c), of size
//     (x2 − x1 − 1) × (y2 − y1 − 1), filled with the brush and stroked with
//     the pen (stroke-linejoin round), c = 0.5 for an odd pen width and 0
//     for an even one (the raster takes an even pen half a pixel up and to
//     the left): the stroke then runs over the outermost pixels' centres,
//     and a width-1 pen covers exactly the outermost rows and columns while
//     the fill covers the rest. A rectangle one pixel wide or high has no
//     inside: with a width-1 pen it is one <rect> of its full size in the
//     pen colour, with a wider pen a <rect> of its full size in the brush
//     colour and a <path> from corner to corner with round caps.
//   - A width-1 LineTo from S to E paints, like the raster, one pixel per
//     step along the longer axis from S up to but not including E: it is a
//     subpath "M s L e" with butt ends and shape-rendering="crispEdges",
//     where s and e are the pixel centres of S and E moved back along the
//     line by half a step of the longer axis, (dx, dy) / (2·max(|dx|, |dy|)).
//     The stroke then covers exactly the longer axis's span of the painted
//     pixels, centred on the raster's centre line. Horizontal, vertical and
//     diagonal lines keep integer and half-integer coordinates; other
//     slopes are written to three decimals. A LineTo to the current
//     position paints nothing and writes nothing. Consecutive width-1
//     LineTo steps with the same colour share one <path>.
//   - LineTo with a pen 2 pixels wide or more: consecutive steps with the
//     same pen form one <polyline> through the pixel centres (through the
//     pixels' top-left corners for an even width, as for a rectangle), with
//     round caps and round joins: every point closer than width/2 to the
//     path, the area the raster paints; a browser smooths its edges where
//     the raster steps them. A point equal to the one before it is dropped, since it paints
//     nothing its neighbours do not, except that a single point stays
//     doubled so that its round dot is drawn. MoveTo, a change of pen and
//     any other drawing step end the <polyline>.
//   - TextOut(x, y, text) is a <rect> in the brush colour of the text's
//     cell, at (x, y), Advance(text) wide and Height high, followed by a
//     <text> in the font colour with its baseline Ascent below y, in
//     "DejaVu Sans" (sans-serif as fallback) at 13 px, the face the raster
//     surface draws with. The text is written as character data: & < > " '
//     escaped, tab, line feed and carriage return as character references,
//     every other character that XML cannot carry (other control
//     characters, U+FFFE, U+FFFF) and every byte that is not part of valid
//     UTF-8 as U+FFFD. An empty text paints nothing and writes nothing; the
//     current position moves to the cell's right end.
//   - Everything is clipped to the surface by a clipPath of its size, so
//     that vector programs, which show what lies beyond the page, hide it
//     too. Coordinates are written as given, without clamping.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "surface.h"

namespace fg {

// How texts are measured: the raster backend's face gives the real figures;
// without them a text is 8 px a byte (as a recording counts it), 16 px high.
struct SvgTextMetrics {
    std::function<int(std::string_view)> Advance;  // width of a text's cell in px
    int Height = 16;  // the cell's height
    int Ascent = 12;  // baseline below the cell's top
};

class SvgSurface final : public DrawingSurface {
public:
    SvgSurface(int width, int height, SvgTextMetrics metrics = {});

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;

    Point PenPos() const { return m_penPos; }

    // The complete SVG 1.1 document of everything drawn so far.
    std::string Document() const;

private:
    // The element still open for more LineTo steps.
    enum class OpenKind { None, ThinPath, Polyline };
    struct Segment {
        Point From;
        Point To;
    };

    void closeOpenElement();
    void appendOpenElement(std::string& out) const;
    int advanceOf(std::string_view text) const;

    int m_width;
    int m_height;
    SvgTextMetrics m_metrics;
    Point m_penPos;
    std::string m_body;  // the finished elements, one a line

    OpenKind m_openKind = OpenKind::None;
    TColor m_openColor = clBlack;
    int m_openWidth = 1;
    std::vector<Segment> m_openSegments;  // ThinPath
    std::vector<Point> m_openPoints;      // Polyline
};

}  // namespace fg
