#include "bode.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "pixels.h"
#include "x87.h"

namespace fg {

namespace {

// ln 10 as ln 2 × log2 10; the same value at every call, so it is taken once.
const long double kLnTen = x87::ln(10.0L);

constexpr int kX0 = kBodeX0;
constexpr int kY0 = kBodeY0;

// 0 for 0, else ln x / ln 10 rounded to Real48: Log10OrZero, inline for the
// sweep, which takes it once per ticked element and point, with the sweep's
// way of storing.
template <typename Stores>
[[gnu::always_inline]] inline long double log10OrZero(Real48 x, Stores& store) {
    const long double value = x;
    if (value == 0.0L)
        return 0.0L;
    return store(x87::ln(value) / kLnTen);
}

inline long double log10OrZero(Real48 x) {
    CheckedStores store;
    return log10OrZero(x, store);
}

// 10^k formed as e^(k·ln 10).
long double powerOfTen(int k) { return x87::exp(static_cast<long double>(k) * kLnTen); }

}  // namespace

void DrawBodeFrequencyGrid(DrawingSurface& surface, int height, int dx) {
    for (int i = 0; i <= 5; ++i) {
        const int x = kX0 + i * dx;
        surface.MoveTo(x, 0);
        surface.LineTo(x, height - 20);
        surface.TextOut(x - 20, height - 20, FormatExpLabel(powerOfTen(i)));
    }
}

namespace {

// The 5 and 2 lines of a decade sit where their truncated logarithms put
// them; the decade line itself takes the logarithm truncated before scaling.
void drawMagnitudeGrid(DrawingSurface& surface, int width, int dy) {
    for (int n = 3; n >= -3; --n) {
        surface.Font.SetColor(clBlack);
        const long double p = powerOfTen(n);

        for (const long double m : {5.0L, 2.0L}) {
            const long double value = m * p;
            const int g = detail::truncPixel(Log10OrZero(value) * dy);
            surface.MoveTo(kX0 - 5, kY0 - g);
            surface.LineTo(width - 5, kY0 - g);
            surface.TextOut(5, kY0 - g - 5, FormatExpLabel(value));
        }

        const int h = detail::truncPixel(Log10OrZero(p)) * dy;
        if (p == 1.0L)
            surface.Pen.SetWidth(2);
        surface.MoveTo(kX0 - 5, kY0 - h);
        surface.LineTo(width - 5, kY0 - h);
        surface.Font.SetColor(clRed);
        surface.Pen.SetWidth(1);
        surface.TextOut(5, kY0 - h - 5, FormatExpLabel(p));
    }
}

// The curve is computed in blocks of this many points, each read for faults
// once (see drawBlockAtOnce). Of the sizes measured (1 to 4096) blocks from
// 4 points on computed equally fast; 256 drew quickest into an image, and a
// block's offsets fit in 2 KiB. The block routines stay out of line: inlined
// into DrawBode, the sweep ran as slowly as with a status read per store.
constexpr int kCurveBlock = 256;

// What the curve needs beside the sweep position.
struct Curve {
    DrawingSurface& surface;
    TSystemSet ticked;
    const TSystemParams& params;
    int dx;
    int dy;
    long double pTerm;  // P's term, the same at every point
    const std::array<Real48, kBodeSweepPoints>& omegaLogarithms;
};

// Where the sweep stands: the frequency and index of the last point drawn.
struct SweepPosition {
    long double omega = 0.0L;
    int point = 0;
    bool done = false;
};

// A point of the curve as rounded, before its fault check: Round(X), the
// offset from x0, and Round(S).
struct CurveOffsets {
    std::int32_t x;
    std::int32_t s;
};

// A sweep point's x offset from x0, rounded, before its fault check.
[[gnu::always_inline]] inline std::int32_t xOffsetAt(
    const std::array<Real48, kBodeSweepPoints>& omegaLogarithms, int point, int dx) {
    return x87::roundToInt32(omegaLogarithms[std::size_t(point)] * dx);
}

template <typename Stores>
[[gnu::always_inline]] inline CurveOffsets offsetsAt(const Curve& curve, long double omega,
                                                     int point, Stores& store) {
    long double s = 0.0L;
    forEachInEvaluationOrder([&](auto kind) {
        if (!curve.ticked.Contains(kind))
            return;
        if constexpr (kind == TSystemKind::P)
            s += curve.pTerm;
        else
            s += log10OrZero(store(MagnitudeFactor(kind, curve.params, omega)), store);
    });
    s = s * curve.dy;
    const std::int32_t roundedS = x87::roundToInt32(s);
    const std::int32_t roundedX = xOffsetAt(curve.omegaLogarithms, point, curve.dx);
    return {roundedX, roundedS};
}

// Hands a checked point to the surface: the first point (ω = 1) moves the
// pen there, every later one draws the line to it.
void drawPoint(DrawingSurface& surface, int point, CurveOffsets offsets) {
    const int y = detail::offsetPixel(kY0, -std::int64_t(offsets.s));
    if (point == 0)
        surface.MoveTo(kX0, y);
    else
        surface.LineTo(detail::offsetPixel(kX0, offsets.x), y);
}

// The next block of points computed without reading the status, which is
// read once at the end: only then do the points go to the surface. False,
// with nothing drawn, the flags cleared and `at` unchanged, when a fault is
// pending or a store met a value beyond Real48.
[[gnu::noinline]]
bool drawBlockAtOnce(const Curve& curve, SweepPosition& at) {
    BlockStores store;
    std::array<CurveOffsets, kCurveBlock> offsets;
    SweepPosition next = at;
    int count = 0;
    do {
        next.omega = NextBodeFrequency(next.omega);
        offsets[std::size_t(count++)] = offsetsAt(curve, next.omega, next.point++, store);
        next.done = next.omega > 1000000.0L;
    } while (!next.done && count < kCurveBlock);

    if (store.Rejected || x87::faultPending()) {
        x87::clearFlags();
        return false;
    }
    for (int i = 0; i < count; ++i)
        drawPoint(curve.surface, at.point + i, offsets[std::size_t(i)]);
    at = next;
    return true;
}

// The same block point by point, every store checked and every point drawn
// as soon as it is checked, so the first fault raises where it occurs, with
// the points before it drawn.
[[gnu::noinline]]
void drawBlockStepByStep(const Curve& curve, SweepPosition& at) {
    CheckedStores store;
    for (int count = 0; count < kCurveBlock && !at.done; ++count) {
        at.omega = NextBodeFrequency(at.omega);
        const CurveOffsets offsets = offsetsAt(curve, at.omega, at.point, store);
        detail::raiseOnFaultAfter(offsets.x, offsets.s);
        drawPoint(curve.surface, at.point++, offsets);
        at.done = at.omega > 1000000.0L;
    }
}

void drawCurve(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params, int dx,
               int dy) {
    surface.Pen.SetColor(clRed);
    surface.Pen.SetWidth(3);

    // P's factor is KP at every frequency, so its term is taken once. P
    // leads the evaluation order: taking it here raises what the first
    // point would raise, before the curve has drawn anything.
    const long double pTerm =
        ticked.Contains(TSystemKind::P)
            ? log10OrZero(MagnitudeFactor(TSystemKind::P, params, 1.0L))
            : 0.0L;

    // A fault left pending before a block (none is, after the checks so
    // far) is raised by the block's first checked store, as it would be
    // without blocks.
    const Curve curve{surface, ticked, params, dx, dy, pTerm, BodeFrequencyLogarithms()};
    SweepPosition at;
    while (!at.done) {
        if (x87::faultPending() || !drawBlockAtOnce(curve, at))
            drawBlockStepByStep(curve, at);
    }
}

}  // namespace

// The sweep is fixed, so these are the same at every run and are taken once:
// they are a third of the logarithms of a run with two elements.
const std::array<Real48, kBodeSweepPoints>& BodeFrequencyLogarithms() {
    static const std::array<Real48, kBodeSweepPoints> logarithms = [] {
        std::array<Real48, kBodeSweepPoints> table;
        long double omega = 0.0L;
        for (Real48& logarithm : table) {
            omega = NextBodeFrequency(omega);
            logarithm = Log10OrZero(omega);
        }
        return table;
    }();
    return logarithms;
}

long double Log10OrZero(Real48 x) { return log10OrZero(x); }

int BodeDecadeWidth(int width) { return detail::truncPixel(0.2L * width - 20.0L); }

int BodeSweepPointX(int point, int decadeWidth) {
    if (point == 0)
        return kX0;
    const std::int32_t offset = xOffsetAt(BodeFrequencyLogarithms(), point, decadeWidth);
    detail::raiseOnFaultAfter(offset, 0);
    return detail::offsetPixel(kX0, offset);
}

std::string FormatExpLabel(long double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0.0L)
        return "0E+0";

    // "%.0Le" rounds to one significant digit: "5e+03", "-2e-01"
    char buffer[16];
    const int length = std::snprintf(buffer, sizeof buffer, "%.0Le", value);
    const std::string_view text(buffer, std::size_t(length));
    const std::size_t e = text.find('e');
    std::string_view digits = text.substr(e + 2);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);

    std::string label(text.substr(0, e));
    label += 'E';
    label += text[e + 1];
    label += digits;
    return label;
}

void DrawBode(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params) {
    detail::drawRestoringPenOnFailure(surface, [&] {
        const int width = surface.Width();
        const int height = surface.Height();

        detail::blank(surface, width, height);
        const int dx = BodeDecadeWidth(width);
        const int dy = detail::truncPixel(0.2L * height - 20.0L);

        DrawBodeFrequencyGrid(surface, height, dx);
        drawMagnitudeGrid(surface, width, dy);
        drawCurve(surface, ticked, params, dx, dy);

        surface.Pen.SetColor(clBlack);
        surface.Pen.SetWidth(1);
    });
}

}  // namespace fg
