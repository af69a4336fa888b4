// Where the closed loop's verdict is written over the Ortskurve: in a box of
// its own, painted over the picture (never into it), in a corner the locus
// keeps clear of. The window and the web page place it here, each with its
// own measure of the text.
#pragma once

#include "nyquist.h"

namespace fg {

struct NoteBox {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    friend constexpr bool operator==(const NoteBox&, const NoteBox&) = default;
};

// The note's box for a text `textWidth` pixels wide in a face whose lines
// are `lineHeight` high, over a box of `boxWidth` × `boxHeight` pixels
// showing `locus`: 10 pixels wider and 4 higher than the text, 3 pixels in
// from the box's edges, in the first corner (lower left, lower right, upper
// left, upper right) whose box, grown by 2 pixels on each side, the locus
// as drawn point to point neither enters nor crosses; the lower left where
// it touches all four.
NoteBox VerdictNotePlace(const NyquistLocus& locus, int boxWidth, int boxHeight, int textWidth,
                         int lineHeight);

}  // namespace fg
