// The Nyquist locus.
#pragma once

#include "elements.h"
#include "surface.h"

namespace fg {

// Blanks the surface, draws the two axes, sweeps the 951 frequencies and
// draws the locus scaled to the surface. On return the brush is white, the
// pen black, width 1. When a failure passes through, what was drawn stays,
// the pen is put back to black, width 1, and the failure travels on.
void DrawNyquist(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params);

}  // namespace fg
