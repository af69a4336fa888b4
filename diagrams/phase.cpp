#include "phase.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "frequency_response.h"
#include "number_format.h"
#include "pixels.h"
#include "stability.h"
#include "x87.h"

namespace fg {

namespace {

constexpr TColor clBlue = 0xFF0000;

constexpr int kLineHeight = 16;        // a text line of the canvas font, with room
constexpr int kTextLines = 4;          // the margins' block above the plot
constexpr int kLabelX = 5;             // the phase labels, as the Bode diagram's
constexpr int kFrequencyLabelRoom = 30;  // below the plot: the frequency labels

// The plot's vertical extent in pixels.
struct PlotRows {
    int top;
    int bottom;
};

constexpr int kVerdictLines = 2;       // below them, with the verdict

PlotRows plotRows(int height, bool withVerdict) {
    const int textBlock = (kTextLines + (withVerdict ? kVerdictLines : 0)) * kLineHeight + 14;
    PlotRows rows{height >= 4 * textBlock ? textBlock : kLineHeight / 2,
                  height - kFrequencyLabelRoom};
    if (rows.bottom <= rows.top)
        rows.bottom = rows.top + 1;
    return rows;
}

fg::ext floorTo45(fg::ext degrees) { return 45.0L * std::floor(degrees / 45.0L); }
fg::ext ceilTo45(fg::ext degrees) { return 45.0L * std::ceil(degrees / 45.0L); }

// The line −180° + k·360° nearest `degrees`; of two equally near, the lower.
fg::ext nearestMinus180(fg::ext degrees) {
    return -180.0L + 360.0L * std::ceil((degrees + 180.0L) / 360.0L - 0.5L);
}

// The axis holding [low, high], at least 180° tall, widened alternately
// upwards and downwards by 45°.
PhaseAxis axisHolding(fg::ext low, fg::ext high, PlotRows rows) {
    PhaseAxis axis{floorTo45(low), ceilTo45(high), rows.top, rows.bottom};
    for (bool up = true; axis.High - axis.Low < 180.0L; up = !up)
        (up ? axis.High : axis.Low) += up ? 45.0L : -45.0L;
    return axis;
}

// "−90°": the minus sign as the typographic one.
std::string degreesLabel(fg::ext degrees) {
    const long long whole = std::llround(degrees);
    std::string label = whole < 0 ? "\u2212" + std::to_string(-whole) : std::to_string(whole);
    return label + "\u00B0";
}

// The x of every sweep point at decade width `dx`, as BodeSweepPointX gives
// it. A box keeps its width from draw to draw, so the 3701 pixels are made
// once and kept, for each thread (the exporter draws on several) and for
// the control word they were rounded under.
const std::array<int, kBodeSweepPoints>& sweepPointXs(int dx) {
    thread_local struct {
        int dx = -1;
        std::uint16_t controlWord = 0;
        std::array<int, kBodeSweepPoints> xs;
    } kept;
    const std::uint16_t controlWord = x87::controlWord();
    if (kept.dx != dx || kept.controlWord != controlWord) {
        kept.dx = -1;  // stays unusable if a point raises on the way
        for (int i = 0; i < kBodeSweepPoints; ++i)
            kept.xs[std::size_t(i)] = BodeSweepPointX(i, dx);
        kept.dx = dx;
        kept.controlWord = controlWord;
    }
    return kept.xs;
}

bool onAxis(fg::ext omega) { return omega >= 1.0L && omega <= kLastBodeFrequency; }

// The frequency grid stops at the plot's top: above it the margins' texts
// stand on white, also where a face at the device's resolution runs wider
// than the texts' cells.
void clearAbovePlot(DrawingSurface& surface, int width, const PlotRows& rows) {
    const TColor pen = surface.Pen.Color();
    surface.Pen.SetColor(clWhite);
    surface.Brush.SetColor(clWhite);
    surface.Rectangle(1, 1, width - 1, rows.top);
    surface.Pen.SetColor(pen);
}

void drawMarginTexts(DrawingSurface& surface, const StabilityMargins& margins,
                     std::string_view separator) {
    const auto frequencyText = [&](const std::optional<Crossover>& crossover) {
        if (!crossover)
            return std::string("keine");
        std::string text = FormatFixed(crossover->Frequency, 4, separator) + " rad/s";
        if (!onAxis(crossover->Frequency))
            text += " (au\u00DFerhalb)";
        return text;
    };
    const std::string lines[kTextLines] = {
        "Durchtrittsfrequenz: " + frequencyText(margins.Gain),
        // the margin on the phase's own branch (margins.h), said with its
        // definition, so that a reserve above 180° reads as what it is
        "Phasenreserve: " + (margins.Gain ? FormatFixed(margins.Gain->Margin, 2, separator) +
                                                "\u00B0 (180\u00B0 + \u03C6(\u03C9c))"
                                          : "keine"),
        "Phasenschnittfrequenz: " + frequencyText(margins.Phase),
        "Amplitudenreserve: " +
            (margins.Phase ? FormatFixed(margins.Phase->Margin, 2, separator) + " dB" : "keine"),
    };
    surface.Font.SetColor(clBlack);
    for (int i = 0; i < kTextLines; ++i)
        surface.TextOut(kLabelX, 4 + i * kLineHeight, lines[i]);
}

void drawVerdictTexts(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                      const StabilityMargins& margins) {
    const OpenLoop loop = OpenLoopOf(ticked, params);
    const StabilityVerdict verdict = VerdictFromPoles(loop, 1.0L);
    surface.TextOut(kLabelX, 4 + kTextLines * kLineHeight, VerdictText(verdict));
    const std::string note = DecidingNote(verdict, margins, loop);
    if (!note.empty())
        surface.TextOut(kLabelX, 4 + (kTextLines + 1) * kLineHeight, note);
}

void drawPhaseGrid(DrawingSurface& surface, const PhaseAxis& axis, int width) {
    fg::ext step = 45.0L;
    while (axis.Y(axis.High - step) - axis.Y(axis.High) < kLineHeight && step < axis.High - axis.Low)
        step *= 2.0L;
    surface.Font.SetColor(clBlack);
    for (fg::ext degrees = axis.High; degrees >= axis.Low; degrees -= step) {
        const int y = axis.Y(degrees);
        surface.MoveTo(kBodeX0 - 5, y);
        surface.LineTo(width - 5, y);
        surface.TextOut(kLabelX, y - 6, degreesLabel(degrees));
    }
}

// The phase at every Bode sweep frequency; false where it has no finite
// value (a ticked gain of 0 makes G = 0 at every frequency).
bool sweepPhase(TSystemSet ticked, const TSystemParams& params, PhaseCurve& curve) {
    fg::ext omega = 0.0L;
    curve.Count = 0;
    for (int i = 0; i < kBodeSweepPoints; ++i) {
        omega = NextBodeFrequency(omega);
        const fg::ext degrees = ChainPhaseDegrees(ticked, params, omega);
        if (!std::isfinite(degrees))
            return false;
        curve.Frequencies[std::size_t(i)] = omega;
        curve.Degrees[std::size_t(i)] = degrees;
    }
    curve.Count = kBodeSweepPoints;
    return true;
}

void drawWithoutPhase(DrawingSurface& surface, const PlotRows& rows) {
    surface.Font.SetColor(clBlack);
    const int y = (rows.top + rows.bottom) / 2 - kLineHeight;
    surface.TextOut(kBodeX0 + 10, y, "Kein Phasengang: G(j\u03C9) ist bei jeder");
    surface.TextOut(kBodeX0 + 10, y + kLineHeight, "Frequenz 0 und hat keine Phase.");
}

void drawPage(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              const StabilityMargins& margins, std::string_view separator, PhaseCurve& curve,
              bool withVerdict) {
    const int width = surface.Width();
    const int height = surface.Height();
    detail::blank(surface, width, height);
    const int dx = BodeDecadeWidth(width);
    DrawBodeFrequencyGrid(surface, height, dx);
    const PlotRows rows = plotRows(height, withVerdict);
    if (rows.top > kLineHeight) {
        clearAbovePlot(surface, width, rows);
        drawMarginTexts(surface, margins, separator);
        if (withVerdict)
            drawVerdictTexts(surface, ticked, params, margins);
    }

    if (!sweepPhase(ticked, params, curve)) {
        curve.Count = 0;
        drawWithoutPhase(surface, rows);
        return;
    }
    const auto degreesAt = [&](fg::ext omega) {
        return ChainPhaseDegrees(ticked, params, omega);
    };

    fg::ext low = curve.Degrees[0], high = curve.Degrees[0];
    for (int i = 1; i < curve.Count; ++i) {
        low = std::min(low, curve.Degrees[std::size_t(i)]);
        high = std::max(high, curve.Degrees[std::size_t(i)]);
    }
    const bool gainOnAxis = margins.Gain && onAxis(margins.Gain->Frequency);
    const fg::ext line =
        gainOnAxis ? nearestMinus180(degreesAt(margins.Gain->Frequency) - margins.Gain->Margin)
        : margins.Phase && onAxis(margins.Phase->Frequency)
            ? nearestMinus180(degreesAt(margins.Phase->Frequency))
            : nearestMinus180((low + high) / 2.0L);
    const PhaseAxis axis = axisHolding(std::min(low, line), std::max(high, line), rows);
    curve.Axis = axis;

    drawPhaseGrid(surface, axis, width);
    surface.Pen.SetWidth(2);
    surface.MoveTo(kBodeX0 - 5, axis.Y(line));
    surface.LineTo(width - 5, axis.Y(line));

    surface.Pen.SetColor(clRed);
    surface.Pen.SetWidth(3);
    const std::array<int, kBodeSweepPoints>& xs = sweepPointXs(dx);
    for (int i = 0; i < curve.Count; ++i) {
        const Point pixel{xs[std::size_t(i)], axis.Y(curve.Degrees[std::size_t(i)])};
        curve.Pixels[std::size_t(i)] = pixel;
        if (i == 0)
            surface.MoveTo(pixel.X, pixel.Y);
        else
            surface.LineTo(pixel.X, pixel.Y);
    }

    if (gainOnAxis) {
        const int x = BodeFrequencyX(margins.Gain->Frequency, dx);
        surface.Pen.SetColor(clBlue);
        surface.Pen.SetWidth(1);
        surface.MoveTo(x, axis.Y(line));
        surface.LineTo(x, axis.Y(degreesAt(margins.Gain->Frequency)));
    }
}

}  // namespace

StabilityMargins MarginsOfLocus(TSystemSet ticked, const TSystemParams& params,
                                const NyquistLocus& locus) {
    const std::size_t count = std::size_t(locus.Count);
    return ComputeMargins(ticked, params,
                          {{locus.Frequencies.data(), count},
                           {locus.Magnitudes.data(), count},
                           {locus.Phases.data(), count}});
}

void DrawPhase(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
               const StabilityMargins& margins, std::string_view decimalSeparator,
               PhaseCurve* curve, bool withVerdict) {
    // a curve is large: where the caller keeps none, it lives on the heap
    std::unique_ptr<PhaseCurve> own;
    if (!curve) {
        own = std::make_unique<PhaseCurve>();
        curve = own.get();
    }
    drawPage(surface, ticked, params, margins, decimalSeparator, *curve, withVerdict);
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Brush.SetColor(clWhite);
    surface.Font.SetColor(clBlack);
}

}  // namespace fg
