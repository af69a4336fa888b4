// The raster surface's pixel rules (raster_surface.h) turned into vector
// geometry: the paths a vector painter strokes or fills so that it covers
// the pixels the raster paints. Pixel (x, y) is the unit square from (x, y)
// to (x + 1, y + 1), its centre (x + 0.5, y + 0.5). The SVG surface writes
// these paths exactly; the window's sharp painter fills them at a device's
// resolution. No Qt.
#pragma once

#include <algorithm>
#include <cstdint>

#include "surface.h"

namespace fg {

// Wide enough for any product of two 32-bit coordinates and their sums.
using PathInteger = __int128;

// The width a pen paints with: one narrower than 1 pixel paints as one
// 1 pixel wide.
inline int StrokeWidth(int penWidth) { return std::max(penWidth, 1); }

// Whether the pen paints one pixel per step (width 1) rather than every
// pixel closer than width/2 to the path, with round ends.
inline bool IsThinPen(int penWidth) { return StrokeWidth(penWidth) == 1; }

// Where a wide pen's path passes pixel coordinate `pixel`, in half pixels:
// the pixel's centre for an odd width; for an even width its top-left
// corner, because the raster takes an even pen's path half a pixel up and
// to the left, so that the line covers exactly `width` rows or columns. The
// outline of a rectangle runs along its outermost pixels the same way.
inline PathInteger PenPathHalves(std::int32_t pixel, int penWidth) {
    return 2 * PathInteger(pixel) + (StrokeWidth(penWidth) % 2 == 0 ? 0 : 1);
}

// A coordinate as an exact fraction, Denominator > 0.
struct PathFraction {
    PathInteger Numerator;
    PathInteger Denominator;
    double ToDouble() const { return double(Numerator) / double(Denominator); }
};

// The centre line of a width-1 line from `From` to `To`. The raster paints
// one pixel per step along the longer axis from From's pixel up to, not
// including, To's, the other coordinate rounded: a band one pixel across
// (across the longer axis) covers exactly those pixels when its centre line
// runs between the pixel centres of From and To, each moved back along the
// line by half a step of the longer axis, (dx, dy) / (2·max(|dx|, |dy|)).
// Horizontal, vertical and diagonal lines keep whole and half coordinates.
struct ThinLineCentre {
    PathFraction FromX, FromY, ToX, ToY;
    bool AlongX;  // |dx| ≥ |dy|: the band is one pixel high, else one wide
};

// The centre line of a width-1 line; `from` ≠ `to` (a line to the current
// position paints nothing).
inline ThinLineCentre ThinLineCentreOf(Point from, Point to) {
    const PathInteger dx = PathInteger(to.X) - from.X;
    const PathInteger dy = PathInteger(to.Y) - from.Y;
    const PathInteger absDx = dx < 0 ? -dx : dx;
    const PathInteger absDy = dy < 0 ? -dy : dy;
    const PathInteger steps = std::max(absDx, absDy);
    const PathInteger denominator = 2 * steps;
    const auto moved = [&](std::int32_t pixel, PathInteger delta) {
        return PathFraction{(2 * PathInteger(pixel) + 1) * steps - delta, denominator};
    };
    return {moved(from.X, dx), moved(from.Y, dy), moved(to.X, dx), moved(to.Y, dy),
            absDx >= absDy};
}

}  // namespace fg
