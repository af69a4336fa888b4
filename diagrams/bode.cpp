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

constexpr int kX0 = 50;   // x pixel of ω = 1
constexpr int kY0 = 210;  // y pixel of the magnitude 1

// 0 for 0, else ln x / ln 10 rounded to Real48: Log10OrZero, inline for the
// sweep, which takes it once per ticked element and point.
inline long double log10OrZero(Real48 x) {
    const long double value = x;
    if (value == 0.0L)
        return 0.0L;
    return Real48(x87::ln(value) / kLnTen);
}

// 10^k formed as e^(k·ln 10).
long double powerOfTen(int k) { return x87::exp(static_cast<long double>(k) * kLnTen); }

// The sweep's next frequency: the step grows by a decade with each decade.
long double nextFrequency(long double omega) {
    if (omega < 1000.0L)
        return omega + 1.0L;
    if (omega < 10000.0L)
        return omega + 10.0L;
    if (omega < 100000.0L)
        return omega + 100.0L;
    return omega + 1000.0L;
}

constexpr int kSweepPoints = 3701;

// Log10OrZero of every sweep frequency. The sweep is fixed, so these are
// the same at every run and are taken once: they are a third of the
// logarithms of a run with two elements.
const std::array<Real48, kSweepPoints>& sweepLogarithms() {
    static const std::array<Real48, kSweepPoints> logarithms = [] {
        std::array<Real48, kSweepPoints> table;
        long double omega = 0.0L;
        for (Real48& logarithm : table) {
            omega = nextFrequency(omega);
            logarithm = Log10OrZero(omega);
        }
        return table;
    }();
    return logarithms;
}

void drawFrequencyGrid(DrawingSurface& surface, int height, int dx) {
    for (int i = 0; i <= 5; ++i) {
        const int x = kX0 + i * dx;
        surface.MoveTo(x, 0);
        surface.LineTo(x, height - 20);
        surface.TextOut(x - 20, height - 20, FormatExpLabel(powerOfTen(i)));
    }
}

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

    const std::array<Real48, kSweepPoints>& omegaLogarithms = sweepLogarithms();
    long double omega = 0.0L;
    int point = 0;
    do {
        omega = nextFrequency(omega);

        long double s = 0.0L;
        forEachInEvaluationOrder([&](auto kind) {
            if (!ticked.Contains(kind))
                return;
            if constexpr (kind == TSystemKind::P)
                s += pTerm;
            else
                s += log10OrZero(MagnitudeFactor(kind, params, omega));
        });
        s = s * dy;
        const long double x = omegaLogarithms[std::size_t(point++)] * dx;

        const int y = kY0 - x87::roundToInt32(s);
        const int xOffset = x87::roundToInt32(x);
        detail::raiseOnFaultAfter(xOffset, y);
        if (omega == 1.0L)
            surface.MoveTo(kX0, y);
        else
            surface.LineTo(kX0 + xOffset, y);
    } while (!(omega > 1000000.0L));
}

}  // namespace

long double Log10OrZero(Real48 x) { return log10OrZero(x); }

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
        const int dx = detail::truncPixel(0.2L * width - 20.0L);
        const int dy = detail::truncPixel(0.2L * height - 20.0L);

        drawFrequencyGrid(surface, height, dx);
        drawMagnitudeGrid(surface, width, dy);
        drawCurve(surface, ticked, params, dx, dy);

        surface.Pen.SetColor(clBlack);
        surface.Pen.SetWidth(1);
    });
}

}  // namespace fg
