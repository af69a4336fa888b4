/*
 * Tries the four corners of a picture in a fixed order and returns the first where a slightly
 * grown note box keeps clear of the curve. Each try walks the curve's pixels in order, testing
 * every point against the area and every link between neighbours against its four edges. No state
 * is kept, so equal arguments give the same corner.
 */
#include "verdict_note.h"

namespace fg {

namespace {

struct Spot {
    double X, Y;
};

// Whether the segments p1–p2 and q1–q2 meet, ends included; parallel ones
// never do.
bool segmentsMeet(Spot p1, Spot p2, Spot q1, Spot q2) {
    // Solves p1 + na·a = q1 − nb·b by Cramer's rule; the segments meet when both fractions lie in
    // 0 to 1. For (0,0)–(2,0) and (1,−1)–(1,1) the denominator is 4 and both fractions are 0.5.
    const Spot a{p2.X - p1.X, p2.Y - p1.Y};
    const Spot b{q1.X - q2.X, q1.Y - q2.Y};
    const Spot c{p1.X - q1.X, p1.Y - q1.Y};
    const double denominator = a.Y * b.X - a.X * b.Y;
    // A repeated pixel gives a segment of no length and lands here too, before the division.
    if (denominator == 0)
        return false;
    const double reciprocal = 1 / denominator;
    const double na = (b.Y * c.X - b.X * c.Y) * reciprocal;
    if (na < 0 || na > 1)
        return false;
    const double nb = (a.X * c.Y - a.Y * c.X) * reciprocal;
    return nb >= 0 && nb <= 1;
}

// Whether the locus, as drawn point to point, passes through the closed
// area from (left, top) to (right, bottom).
bool locusCrosses(const NyquistLocus& locus, double left, double top, double right,
                  double bottom) {
    const Spot corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int i = 0; i < locus.Count; ++i) {
        const Point pixel = locus.Pixels[std::size_t(i)];
        const Spot to{double(pixel.X), double(pixel.Y)};
        if (to.X >= left && to.X <= right && to.Y >= top && to.Y <= bottom)
            return true;
        // The first point has no predecessor, so it is tested only as a point.
        if (i == 0)
            continue;
        const Point before = locus.Pixels[std::size_t(i - 1)];
        const Spot from{double(before.X), double(before.Y)};
        for (int edge = 0; edge < 4; ++edge)
            if (segmentsMeet(from, to, corners[edge], corners[(edge + 1) % 4]))
                return true;
    }
    return false;
}

}  // namespace

NoteBox VerdictNotePlace(const NyquistLocus& locus, int boxWidth, int boxHeight, int textWidth,
                         int lineHeight) {
    constexpr int kGap = 3;
    // Must stay below kGap, or the grown area would reach past the picture's edge.
    constexpr int kClear = 2;
    const int width = textWidth + 10;
    const int height = lineHeight + 4;
    const int left = kGap, right = boxWidth - kGap - width;
    const int top = kGap, bottom = boxHeight - kGap - height;
    const NoteBox corners[] = {{left, bottom, width, height}, {right, bottom, width, height},
                               {left, top, width, height}, {right, top, width, height}};
    for (const NoteBox& corner : corners)
        if (!locusCrosses(locus, corner.X - kClear, corner.Y - kClear,
                          corner.X + corner.Width + kClear, corner.Y + corner.Height + kClear))
            return corner;
    // An empty locus never gets here: it leaves the first corner clear.
    return corners[0];
}

}  // namespace fg
