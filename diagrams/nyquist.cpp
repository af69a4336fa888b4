#include "nyquist.h"

#include "pixels.h"
#include "x87.h"

namespace fg {

namespace {

// Stores a coordinate and keeps the largest absolute value met; the strict
// comparison keeps the first of equal maxima.
void storeCoordinate(Real48& slot, long double value, Real48& largest) {
    slot = value;
    const long double magnitude = slot < 0.0L ? -static_cast<long double>(slot)
                                              : static_cast<long double>(slot);
    if (magnitude > largest)
        largest = magnitude;
}

}  // namespace

Real48 NextNyquistFrequency(Real48 omega) {
    long double step;
    if (omega < 10.0L)
        step = 0.02L;
    else if (omega < 100.0L)
        step = 1.0L;
    else if (omega < 1000.0L)
        step = 10.0L;
    else if (omega < 10000.0L)
        step = 100.0L;
    else if (omega < 100000.0L)
        step = 1000.0L;
    else
        step = 10000.0L;
    return omega + step;
}

void SweepNyquist(TSystemSet ticked, const TSystemParams& params, NyquistLocus& locus) {
    Real48 omega = 0.0L;
    locus.Count = 0;
    locus.LargestCoordinate = 0.0L;
    do {
        omega = NextNyquistFrequency(omega);
        ChainValue chain{1.0L, 0.0L};
        const int index = locus.Count++;
        forEachInEvaluationOrder([&](auto kind) {
            if (ticked.Contains(kind))
                ApplyElement(chain, kind, params, omega);
        });

        storeCoordinate(locus.RealParts[index], chain.Magnitude * x87::cos(chain.Phase),
                        locus.LargestCoordinate);
        storeCoordinate(locus.ImagParts[index], chain.Magnitude * x87::sin(chain.Phase),
                        locus.LargestCoordinate);
    } while (!(omega > 1000000.0L));
}

void DrawNyquist(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params) {
    detail::drawRestoringPenOnFailure(surface, [&] {
        const int width = surface.Width();
        const int height = surface.Height();

        // background and axes, in the pen the canvas holds
        detail::blank(surface, width, height);
        Real48 xScale = width * 0.5L - 12.0L;
        Real48 yScale = height * 0.5L - 12.0L;
        const int cx = width / 2;
        const int cy = height / 2;
        surface.MoveTo(cx, 0);
        surface.LineTo(cx, height);
        surface.MoveTo(0, cy);
        surface.LineTo(width, cy);
        surface.Pen.SetColor(clRed);
        surface.Pen.SetWidth(3);

        NyquistLocus locus;
        SweepNyquist(ticked, params, locus);

        // one maximum serves both axes; a locus all at 0 keeps a finite scale
        if (locus.LargestCoordinate == 0.0L)
            locus.LargestCoordinate = 100.0L;
        yScale = yScale / locus.LargestCoordinate;
        xScale = xScale / locus.LargestCoordinate;

        for (int i = 0; i < locus.Count; ++i) {
            const int py = x87::truncToInt32(locus.ImagParts[i] * yScale);
            const int px = x87::truncToInt32(locus.RealParts[i] * xScale);
            detail::raiseOnFaultAfter(px, py);
            if (i == 0)
                surface.MoveTo(cx + px, cy - py);
            else
                surface.LineTo(cx + px, cy - py);
        }

        surface.Pen.SetColor(clBlack);
        surface.Pen.SetWidth(1);
    });
}

}  // namespace fg
