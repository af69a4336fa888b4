// Helpers the two diagrams share: turning computed values into pixels, and
// the pen a diagram leaves behind when a failure passes through it.
#pragma once

#include <cstdint>

#include "surface.h"
#include "x87.h"

namespace fg::detail {

// Raises the EMathError of any fault pending from the computation of a
// pixel's coordinates or from their conversion to integers (a value beyond
// the 32-bit range), before the pixel reaches the surface. The operands tie
// the status read to the conversions that made them.
inline void raiseOnFaultAfter(std::int32_t x, std::int32_t y) {
    x87::raiseOnFault(static_cast<fg::ext>(x) + static_cast<fg::ext>(y));
}

// base + offset as a pixel coordinate. A sum beyond the 32-bit range is an
// invalid operation, as a conversion beyond it is.
inline std::int32_t offsetPixel(std::int32_t base, std::int64_t offset) {
    const std::int64_t pixel = std::int64_t{base} + offset;
    if (pixel < INT32_MIN || pixel > INT32_MAX) [[unlikely]]
        x87::raiseFault(x87::kInvalidFlag);
    return std::int32_t(pixel);
}

// A computed coordinate as a pixel, truncated toward zero, checked.
inline std::int32_t truncPixel(fg::ext value) {
    const std::int32_t pixel = x87::truncToInt32(value);
    raiseOnFaultAfter(pixel, 0);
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
