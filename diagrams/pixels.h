// Helpers the two diagrams share: turning computed values into pixels, and
// the pen a diagram leaves behind when a failure passes through it.
#pragma once

#include <cstdint>

#include "surface.h"
#include "x87.h"

namespace fg::detail {

// A computed coordinate as a pixel, truncated toward zero. A pending fault,
// or a value beyond the 32-bit range, raises its EMathError here, before
// anything reaches the surface.
inline std::int32_t truncPixel(long double value) {
    x87::raiseOnFault(value);
    const std::int32_t pixel = x87::truncToInt32(value);
    // the operand ties the status read to the conversion just made
    x87::raiseOnFault(static_cast<long double>(pixel));
    return pixel;
}

// The same, rounded to the nearest pixel, an exact half to the even one.
inline std::int32_t roundPixel(long double value) {
    x87::raiseOnFault(value);
    const std::int32_t pixel = x87::roundToInt32(value);
    x87::raiseOnFault(static_cast<long double>(pixel));
    return pixel;
}

// Blanks the whole surface white; the outline takes the pen the canvas
// holds.
inline void blank(DrawingSurface& surface, int width, int height) {
    surface.Brush.SetColor(clWhite);
    surface.Rectangle(0, 0, width, height);
}

// Runs `draw`. When a failure passes through, the pen goes back to black,
// width 1, before the failure travels on: the canvas keeps its pen between
// commands, and the next blanking and the next run's frame and grid must
// not inherit the red curve pen of a run that broke off.
template <typename Draw>
void drawRestoringPenOnFailure(DrawingSurface& surface, Draw&& draw) {
    try {
        draw();
    } catch (...) {
        surface.Pen.SetColor(clBlack);
        surface.Pen.SetWidth(1);
        throw;
    }
}

}  // namespace fg::detail
