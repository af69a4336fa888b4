#include "nyquist.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pixels.h"
#include "sweep.h"
#include "x87.h"

namespace fg {

namespace {

// The sweep is computed in blocks of this many points, each read for faults
// once (see sweepBlockAtOnce); the size measured quickest for the Bode curve
// too. The block routines stay out of line, as the Bode curve's do.
constexpr int kSweepBlock = 256;

// Stores a coordinate and keeps the largest absolute value met; the strict
// comparison keeps the first of equal maxima.
template <typename Stores>
[[gnu::always_inline]] inline void storeCoordinate(Real48& slot, fg::ext value,
                                                   Real48& largest, Stores& store) {
    slot = store(value);
    const fg::ext magnitude = slot < 0.0L ? -static_cast<fg::ext>(slot)
                                              : static_cast<fg::ext>(slot);
    if (magnitude > largest)
        largest = store(magnitude);
}

// What the sweep keeps of one point.
struct PointSlots {
    Real48& magnitude;
    Real48& phase;
    Real48& real;
    Real48& imag;
};

// One point at ω: the ticked elements applied to `chain` (M = 1, Φ = 0),
// then the real and the imaginary part stored, each raising `largest`.
template <typename Stores>
[[gnu::always_inline]] inline void sweepPoint(ChainValue chain, TSystemSet ticked,
                                              const TSystemParams& params, Real48 omega,
                                              PointSlots slots, Real48& largest, Stores& store) {
    forEachInEvaluationOrder([&](auto kind) {
        if (ticked.Contains(kind))
            ApplyElement(chain, kind, params, omega, store);
    });
    slots.magnitude = chain.Magnitude;
    slots.phase = chain.Phase;
    storeCoordinate(slots.real, chain.Magnitude * x87::cos(chain.Phase), largest, store);
    storeCoordinate(slots.imag, chain.Magnitude * x87::sin(chain.Phase), largest, store);
}

// Where the sweep stands: the frequency of the last point stored.
struct SweepPosition {
    Real48 omega;
    bool done = false;
};

// The next block of points computed without reading the status, which is
// read once at the end: only then do the points enter the locus. False,
// with the locus and `at` unchanged and the flags cleared, when a fault is
// pending or a store met a value beyond Real48.
[[gnu::noinline]]
bool sweepBlockAtOnce(TSystemSet ticked, const TSystemParams& params, const ChainValue& start,
                      NyquistLocus& locus, SweepPosition& at) {
    BlockStores store;
    std::array<Real48, kSweepBlock> omegas, magnitudes, phases, real, imag;
    Real48 largest = locus.LargestCoordinate;
    SweepPosition next = at;
    int count = 0;
    do {
        next.omega = NextSweepFrequency(next.omega, store);
        const std::size_t i = std::size_t(count);
        omegas[i] = next.omega;
        sweepPoint(start, ticked, params, next.omega,
                   {magnitudes[i], phases[i], real[i], imag[i]}, largest, store);
        ++count;
        next.done = next.omega > kSweepEnd;
    } while (!next.done && count < kSweepBlock);

    if (store.Rejected || x87::faultPending()) {
        x87::clearFlags();
        return false;
    }
    std::copy_n(omegas.begin(), count, locus.Frequencies.begin() + locus.Count);
    std::copy_n(magnitudes.begin(), count, locus.Magnitudes.begin() + locus.Count);
    std::copy_n(phases.begin(), count, locus.Phases.begin() + locus.Count);
    std::copy_n(real.begin(), count, locus.RealParts.begin() + locus.Count);
    std::copy_n(imag.begin(), count, locus.ImagParts.begin() + locus.Count);
    locus.Count += count;
    locus.LargestCoordinate = largest;
    at = next;
    return true;
}

// The same block point by point, every store checked as it is made, so the
// first fault raises where it occurs, with what was stored before it kept.
[[gnu::noinline]]
void sweepBlockStepByStep(TSystemSet ticked, const TSystemParams& params, NyquistLocus& locus,
                          SweepPosition& at) {
    CheckedStores store;
    for (int count = 0; count < kSweepBlock && !at.done; ++count) {
        at.omega = NextSweepFrequency(at.omega, store);
        ChainValue chain{1.0L, 0.0L};
        const std::size_t i = std::size_t(locus.Count++);
        locus.Frequencies[i] = at.omega;
        sweepPoint(chain, ticked, params, at.omega,
                   {locus.Magnitudes[i], locus.Phases[i], locus.RealParts[i], locus.ImagParts[i]},
                   locus.LargestCoordinate, store);
        at.done = at.omega > kSweepEnd;
    }
}

// The drawing pass's pixel offsets from the centre, truncated.
struct LocusOffsets {
    std::int32_t px;
    std::int32_t py;
};

LocusOffsets offsetsOf(const NyquistLocus& locus, int i, Real48 xScale, Real48 yScale) {
    const std::int32_t py = x87::truncToInt32(locus.ImagParts[std::size_t(i)] * yScale);
    const std::int32_t px = x87::truncToInt32(locus.RealParts[std::size_t(i)] * xScale);
    return {px, py};
}

void drawLocusPoint(DrawingSurface& surface, NyquistLocus& locus, int i, int cx, int cy,
                    LocusOffsets offsets) {
    const Point pixel{cx + offsets.px, cy - offsets.py};
    locus.Pixels[std::size_t(i)] = pixel;
    if (i == 0)
        surface.MoveTo(pixel.X, pixel.Y);
    else
        surface.LineTo(pixel.X, pixel.Y);
}

// The second pass. Its products stay within the scales, so the one status
// read after all of them finds nothing; were it to find a fault, the pass
// runs again point by point and raises before the point that caused it.
void drawLocus(DrawingSurface& surface, NyquistLocus& locus, int cx, int cy,
               Real48 xScale, Real48 yScale) {
    std::array<LocusOffsets, kNyquistCapacity> offsets;
    for (int i = 0; i < locus.Count; ++i)
        offsets[std::size_t(i)] = offsetsOf(locus, i, xScale, yScale);
    if (!x87::faultPending()) {
        for (int i = 0; i < locus.Count; ++i)
            drawLocusPoint(surface, locus, i, cx, cy, offsets[std::size_t(i)]);
        return;
    }
    x87::clearFlags();
    for (int i = 0; i < locus.Count; ++i) {
        const LocusOffsets checked = offsetsOf(locus, i, xScale, yScale);
        detail::raiseOnFaultAfter(checked.px, checked.py);
        drawLocusPoint(surface, locus, i, cx, cy, checked);
    }
}

}  // namespace

void SweepNyquist(TSystemSet ticked, const TSystemParams& params, NyquistLocus& locus) {
    SweepPosition at{0.0L};
    const ChainValue start{1.0L, 0.0L};
    locus.Count = 0;
    locus.LargestCoordinate = 0.0L;
    // A fault left pending before a block is raised by the block's first
    // checked store, as it would be without blocks.
    while (!at.done) {
        if (x87::faultPending() || !sweepBlockAtOnce(ticked, params, start, locus, at))
            sweepBlockStepByStep(ticked, params, locus, at);
    }
}

void DrawNyquist(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params) {
    NyquistLocus locus;
    DrawNyquist(surface, ticked, params, locus);
}

void DrawNyquist(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                 NyquistLocus& locus) {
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

        SweepNyquist(ticked, params, locus);

        // one maximum serves both axes; a locus all at 0 keeps a finite scale
        if (locus.LargestCoordinate == 0.0L)
            locus.LargestCoordinate = 100.0L;
        yScale = yScale / locus.LargestCoordinate;
        xScale = xScale / locus.LargestCoordinate;

        drawLocus(surface, locus, cx, cy, xScale, yScale);

        surface.Pen.SetColor(clBlack);
        surface.Pen.SetWidth(1);
    });
}

}  // namespace fg
