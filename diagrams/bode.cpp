#include "bode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "pixels.h"
#include "sweep.h"
#include "x87.h"

namespace fg {

namespace {

// ln 10 as ln 2 × log2 10; the same value at every call, so it is taken once.
const fg::ext kLnTen = x87::ln(10.0L);

constexpr int kX0 = kBodeX0;
constexpr int kY0 = kBodeY0;

// 0 for 0, else ln x / ln 10 rounded to Real48: Log10OrZero, inline for the
// sweep, which takes it once per ticked element and point, with the sweep's
// way of storing.
template <typename Stores>
[[gnu::always_inline]] inline fg::ext log10OrZero(Real48 x, Stores& store) {
    const fg::ext value = x;
    if (value == 0.0L)
        return 0.0L;
    return store(x87::ln(value) / kLnTen);
}

inline fg::ext log10OrZero(Real48 x) {
    CheckedStores store;
    return log10OrZero(x, store);
}

// 10^k formed as e^(k·ln 10).
fg::ext powerOfTen(int k) { return x87::exp(static_cast<fg::ext>(k) * kLnTen); }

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
        const fg::ext p = powerOfTen(n);

        for (const fg::ext m : {5.0L, 2.0L}) {
            const fg::ext value = m * p;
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
    fg::ext pFactor;  // P's factor and term, the same at every point
    fg::ext pTerm;
    const std::array<Real48, kBodeSweepPoints>& omegaLogarithms;
    BodeCurve* record;  // where the points drawn are kept, when asked for
};

// Where the sweep stands: the frequency and index of the last point drawn.
struct SweepPosition {
    fg::ext omega = 0.0L;
    int point = 0;
    bool done = false;
};

// A point of the curve as rounded, before its fault check: Round(X), the
// offset from x0, and Round(S).
struct CurveOffsets {
    std::int32_t x;
    std::int32_t s;
};

// What a recorded point keeps beside its pixel: its frequency, the product
// of the stored factors and the sum of their logarithms.
struct PointValues {
    fg::ext omega;
    fg::ext magnitude;
    fg::ext logSum;
};

// Without a record, a block keeps no values: an empty slot in place of an
// array, so that the sweep that draws only computes what it draws.
struct NoValues {};
template <bool kRecords>
using BlockValues = std::conditional_t<kRecords, std::array<PointValues, kCurveBlock>, NoValues>;

PointValues* slotOf(std::array<PointValues, kCurveBlock>& values, int i) {
    return &values[std::size_t(i)];
}
PointValues* slotOf(NoValues&, int) { return nullptr; }

// A sweep point's x offset from x0, rounded, before its fault check.
[[gnu::always_inline]] inline std::int32_t xOffsetAt(
    const std::array<Real48, kBodeSweepPoints>& omegaLogarithms, int point, int dx) {
    return x87::roundToInt32(omegaLogarithms[std::size_t(point)] * dx);
}

template <bool kRecords, typename Stores>
[[gnu::always_inline]] inline CurveOffsets offsetsAt(const Curve& curve, fg::ext omega,
                                                     int point, Stores& store,
                                                     [[maybe_unused]] PointValues* values) {
    fg::ext s = 0.0L;
    [[maybe_unused]] fg::ext product = 1.0L;
    forEachInEvaluationOrder([&](auto kind) {
        if (!curve.ticked.Contains(kind))
            return;
        if constexpr (kind == TSystemKind::P) {
            s += curve.pTerm;
            if constexpr (kRecords)
                product *= curve.pFactor;
        } else {
            const Real48 factor = store(MagnitudeFactor(kind, curve.params, omega));
            s += log10OrZero(factor, store);
            if constexpr (kRecords)
                product *= factor;
        }
    });
    if constexpr (kRecords)
        *values = {omega, product, s};
    s = s * curve.dy;
    const std::int32_t roundedS = x87::roundToInt32(s);
    const std::int32_t roundedX = xOffsetAt(curve.omegaLogarithms, point, curve.dx);
    return {roundedX, roundedS};
}

// Hands a checked point to the surface: the first point (ω = 1) moves the
// pen there, every later one draws the line to it. With a record, the point
// is kept there as drawn.
template <bool kRecords>
void drawPoint(const Curve& curve, int point, CurveOffsets offsets,
               [[maybe_unused]] const PointValues* values) {
    const int y = detail::offsetPixel(kY0, -std::int64_t(offsets.s));
    const int x = point == 0 ? kX0 : detail::offsetPixel(kX0, offsets.x);
    if (point == 0)
        curve.surface.MoveTo(x, y);
    else
        curve.surface.LineTo(x, y);
    if constexpr (kRecords) {
        BodeCurve& record = *curve.record;
        const std::size_t i = std::size_t(point);
        record.Frequencies[i] = values->omega;
        record.Magnitudes[i] = values->magnitude;
        record.LogMagnitudes[i] = values->logSum;
        record.Pixels[i] = {x, y};
        record.Count = point + 1;
    }
}

// The next block of points computed without reading the status, which is
// read once at the end: only then do the points go to the surface. False,
// with nothing drawn, the flags cleared and `at` unchanged, when a fault is
// pending or a store met a value beyond Real48.
template <bool kRecords>
[[gnu::noinline]]
bool drawBlockAtOnce(const Curve& curve, SweepPosition& at) {
    BlockStores store;
    std::array<CurveOffsets, kCurveBlock> offsets;
    BlockValues<kRecords> values;
    SweepPosition next = at;
    int count = 0;
    do {
        next.omega = NextBodeFrequency(next.omega);
        offsets[std::size_t(count)] =
            offsetsAt<kRecords>(curve, next.omega, next.point++, store, slotOf(values, count));
        ++count;
        next.done = next.omega > kSweepEnd;
    } while (!next.done && count < kCurveBlock);

    if (store.Rejected || x87::faultPending()) {
        x87::clearFlags();
        return false;
    }
    for (int i = 0; i < count; ++i)
        drawPoint<kRecords>(curve, at.point + i, offsets[std::size_t(i)], slotOf(values, i));
    at = next;
    return true;
}

// The same block point by point, every store checked and every point drawn
// as soon as it is checked, so the first fault raises where it occurs, with
// the points before it drawn.
template <bool kRecords>
[[gnu::noinline]]
void drawBlockStepByStep(const Curve& curve, SweepPosition& at) {
    CheckedStores store;
    for (int count = 0; count < kCurveBlock && !at.done; ++count) {
        at.omega = NextBodeFrequency(at.omega);
        PointValues values;
        const CurveOffsets offsets = offsetsAt<kRecords>(curve, at.omega, at.point, store, &values);
        detail::raiseOnFaultAfter(offsets.x, offsets.s);
        drawPoint<kRecords>(curve, at.point++, offsets, &values);
        at.done = at.omega > kSweepEnd;
    }
}

template <bool kRecords>
void sweepCurve(const Curve& curve) {
    // A fault left pending before a block (none is, after the checks so
    // far) is raised by the block's first checked store, as it would be
    // without blocks.
    SweepPosition at;
    while (!at.done) {
        if (x87::faultPending() || !drawBlockAtOnce<kRecords>(curve, at))
            drawBlockStepByStep<kRecords>(curve, at);
    }
}

void drawCurve(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params, int dx,
               int dy, BodeCurve* record) {
    surface.Pen.SetColor(clRed);
    surface.Pen.SetWidth(3);

    // P's factor is KP at every frequency, so its term is taken once. P
    // leads the evaluation order: taking it here raises what the first
    // point would raise, before the curve has drawn anything.
    const bool hasP = ticked.Contains(TSystemKind::P);
    const Real48 pFactor =
        hasP ? Real48(MagnitudeFactor(TSystemKind::P, params, 1.0L)) : Real48(1.0L);
    const fg::ext pTerm = hasP ? log10OrZero(pFactor) : 0.0L;

    const Curve curve{surface, ticked, params, dx, dy, pFactor, pTerm, BodeFrequencyLogarithms(),
                      record};
    if (record)
        sweepCurve<true>(curve);
    else
        sweepCurve<false>(curve);
}

void drawBode(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              BodeCurve* record) {
    detail::drawRestoringPenOnFailure(surface, [&] {
        const int width = surface.Width();
        const int height = surface.Height();

        detail::blank(surface, width, height);
        const int dx = BodeDecadeWidth(width);
        const int dy = BodeDecadeHeight(height);

        DrawBodeFrequencyGrid(surface, height, dx);
        drawMagnitudeGrid(surface, width, dy);
        drawCurve(surface, ticked, params, dx, dy, record);

        surface.Pen.SetColor(clBlack);
        surface.Pen.SetWidth(1);
    });
}

}  // namespace

// The sweep is fixed, so these are the same at every run and are taken once:
// they are a third of the logarithms of a run with two elements.
const std::array<Real48, kBodeSweepPoints>& BodeFrequencyLogarithms() {
    static const std::array<Real48, kBodeSweepPoints> logarithms = [] {
        std::array<Real48, kBodeSweepPoints> table;
        fg::ext omega = 0.0L;
        for (Real48& logarithm : table) {
            omega = NextBodeFrequency(omega);
            logarithm = Log10OrZero(omega);
        }
        return table;
    }();
    return logarithms;
}

fg::ext Log10OrZero(Real48 x) { return log10OrZero(x); }

int BodeDecadeWidth(int width) { return detail::truncPixel(0.2L * width - 20.0L); }

int BodeDecadeHeight(int height) { return detail::truncPixel(0.2L * height - 20.0L); }

int BodeFrequencyX(fg::ext omega, int decadeWidth) {
    const fg::ext logarithm = x87::ln(omega) / x87::ln(10.0L);
    return kX0 + x87::roundToInt32(logarithm * decadeWidth);
}

fg::ext BodeFrequencyAtX(fg::ext x, int decadeWidth) {
    return x87::exp((x - kX0) / decadeWidth * x87::ln(10.0L));
}

int BodeSweepPointX(int point, int decadeWidth) {
    if (point == 0)
        return kX0;
    const std::int32_t offset = xOffsetAt(BodeFrequencyLogarithms(), point, decadeWidth);
    detail::raiseOnFaultAfter(offset, 0);
    return detail::offsetPixel(kX0, offset);
}

std::string FormatExpLabel(fg::ext value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0.0L)
        return "0E+0";

    // "%.0Le" rounds to one significant digit: "5e+03", "-2e-01"
    char buffer[16];
#if FG_SOFT_X87
    // the same digits from the software format's exact decimal conversion
    const std::string_view text(
        buffer, std::size_t(std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 0).ptr -
                            buffer));
#else
    const int length = std::snprintf(buffer, sizeof buffer, "%.0Le", value);
    const std::string_view text(buffer, std::size_t(length));
#endif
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
    drawBode(surface, ticked, params, nullptr);
}

void DrawBode(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              BodeCurve& curve) {
    curve.Count = 0;
    drawBode(surface, ticked, params, &curve);
}

}  // namespace fg
