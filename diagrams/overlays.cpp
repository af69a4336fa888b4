#include "overlays.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "bode.h"
#include "fields.h"
#include "frequency_response.h"
#include "number_format.h"
#include "x87.h"

namespace fg {

namespace {

constexpr int kLegendRow = 14;
constexpr int kLegendWidth = 172;
constexpr int kLabelSpacing = 44;  // the least distance of two corner labels

}  // namespace

TColor ElementColor(TSystemKind kind) {
    switch (kind) {
    case TSystemKind::P: return 0x008000;    // green
    case TSystemKind::T: return 0x0080FF;    // orange
    case TSystemKind::PT1: return 0xFF8000;  // azure
    case TSystemKind::PT2: return 0x800080;  // purple
    case TSystemKind::I: return 0xC000C0;    // magenta
    case TSystemKind::D: return 0x808000;    // teal
    case TSystemKind::DT1: return 0x004080;  // brown
    }
    return clBlack;
}

namespace {

// The time constants of an element's lags; 0 where it has none.
std::array<long double, 2> lagsOf(TSystemKind kind, const TSystemParams& params) {
    switch (kind) {
    case TSystemKind::PT1: return {params.T1_p, 0.0L};
    case TSystemKind::T: return {params.T, 0.0L};
    case TSystemKind::DT1: return {params.T1_d, 0.0L};
    case TSystemKind::PT2: return {params.T11_p, params.T12_P};
    default: return {0.0L, 0.0L};
    }
}

// The gain's factor of an element, 1 for T, which has none.
long double gainOf(TSystemKind kind, const TSystemParams& params) {
    bool hasGain = false;
    const Real48 gain = ElementGain(kind, params, hasGain);
    return hasGain ? static_cast<long double>(gain) : 1.0L;
}

// The power of ω in an element: −1 for I, +1 for D and DT1.
int omegaPower(TSystemKind kind) {
    return kind == TSystemKind::I ? -1 : kind == TSystemKind::D || kind == TSystemKind::DT1 ? 1 : 0;
}

// The ramp that stands for a lag's −atan(ω·T).
long double lagRamp(long double t, long double omega) {
    if (t == 0.0L)
        return 0.0L;
    const long double quarter = (t > 0.0L ? -1.0L : 1.0L) * x87::kHalfPi / 2.0L;
    const long double decades = std::log10(omega * std::fabs(t));
    if (decades <= -1.0L)
        return 0.0L;
    if (decades >= 1.0L)
        return 2.0L * quarter;
    return quarter * (1.0L + decades);
}

template <typename Visit>
void forEachTicked(TSystemSet ticked, Visit&& visit) {
    for (TSystemKind kind : kEvaluationOrder)
        if (ticked.Contains(kind))
            visit(kind);
}

// Appended rather than concatenated: GCC 12's -Wrestrict sees a false
// overlap in `"+" + std::to_string(…)` once inlined in a hardened build.
std::string slopeLabel(int slope) {
    std::string label = slope < 0 ? "\u2212" : slope > 0 ? "+" : "";
    label.append(std::to_string(slope < 0 ? -slope : slope));
    return label;
}

// The page's frequency axis (BodeFrequencyX), from ω = 1 to the right end
// of the grid lines.
struct FrequencyAxis {
    int dx;
    int right;

    int x(long double omega) const { return BodeFrequencyX(omega, dx); }
    long double omega(int x) const { return BodeFrequencyAtX(x, dx); }
    bool shows(long double omega) const { return omega >= 1.0L && x(omega) <= right; }
};

FrequencyAxis frequencyAxis(const DrawingSurface& surface) {
    return {BodeDecadeWidth(surface.Width()), surface.Width() - 5};
}

// A row of a value, or none when it is not finite or lies outside the
// rows top … bottom.
using RowOf = std::function<std::optional<int>(long double omega)>;

std::optional<int> rowWithin(long double y, int top, int bottom) {
    if (!std::isfinite(y) || y < top - 0.5L || y > bottom + 0.5L)
        return std::nullopt;
    return int(std::lround(y));
}

// A curve sampled at every pixel column of the axis; a column without a
// row breaks it.
void drawSampledCurve(DrawingSurface& surface, const FrequencyAxis& axis, const RowOf& rowOf) {
    bool drawing = false;
    for (int x = kBodeX0; x <= axis.right; ++x) {
        const std::optional<int> y = rowOf(axis.omega(x));
        if (!y) {
            drawing = false;
        } else if (drawing) {
            surface.LineTo(x, *y);
        } else {
            surface.MoveTo(x, *y);
            drawing = true;
        }
    }
}

// A short tick across the asymptote at each corner, labelled "ω=…" above
// it; a label that would crowd the one before is left out.
void markCorners(DrawingSurface& surface, const FrequencyAxis& axis,
                 const std::vector<long double>& corners, const RowOf& rowOf,
                 std::string_view separator) {
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Font.SetColor(clBlack);
    int lastLabel = -kLabelSpacing;
    for (const long double corner : corners) {
        if (!axis.shows(corner))
            continue;
        const std::optional<int> y = rowOf(corner);
        if (!y)
            continue;
        const int x = axis.x(corner);
        surface.MoveTo(x, *y - 6);
        surface.LineTo(x, *y + 7);
        if (x - lastLabel >= kLabelSpacing) {
            surface.TextOut(x + 3, *y + 6, "\u03C9=" + FormatShortNumber(corner, separator));
            lastLabel = x;
        }
    }
}

// The legend: a line in each colour and the name beside it, in a framed
// white box at the top right.
void drawLegend(DrawingSurface& surface, TSystemSet ticked, DiagramOverlays overlays,
                std::string_view asymptoteName, int top) {
    std::vector<std::pair<TColor, std::string>> rows;
    if (overlays.Elements)
        forEachTicked(ticked, [&](TSystemKind kind) {
            rows.emplace_back(ElementColor(kind), std::string(SystemKindName(kind)));
        });
    if (overlays.Asymptotes)
        rows.emplace_back(kAsymptoteColor, std::string(asymptoteName));
    if (rows.empty())
        return;
    const int left = surface.Width() - kLegendWidth - 8;
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Brush.SetColor(clWhite);
    surface.Rectangle(left, top, left + kLegendWidth, top + int(rows.size()) * kLegendRow + 6);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int y = top + 3 + int(i) * kLegendRow;
        surface.Pen.SetColor(rows[i].first);
        surface.Pen.SetWidth(2);
        surface.MoveTo(left + 5, y + 7);
        surface.LineTo(left + 21, y + 7);
        surface.Font.SetColor(rows[i].first);
        surface.TextOut(left + 26, y, rows[i].second);
    }
}

// Runs `draw`, then puts pen, brush and font back as it found them and
// clears the fault flags it raised (a logarithm of 0 where a curve leaves
// the page), unless one was pending before. The canvas carries its state
// into the next draw, whose page must come out as it would without the
// additions; and the draw command's next page would take a flag for its
// own.
template <typename Draw>
void drawLeavingNoTrace(DrawingSurface& surface, Draw&& draw) {
    const bool pendingBefore = x87::faultPending();
    const TColor pen = surface.Pen.Color(), brush = surface.Brush.Color(),
                 font = surface.Font.Color();
    const int penWidth = surface.Pen.Width();
    draw();
    surface.Pen.SetColor(pen);
    surface.Pen.SetWidth(penWidth);
    surface.Brush.SetColor(brush);
    surface.Font.SetColor(font);
    if (!pendingBefore)
        x87::clearFlags();
}

}  // namespace

std::vector<long double> CornerFrequencies(TSystemSet ticked, const TSystemParams& params) {
    std::vector<long double> corners;
    forEachTicked(ticked, [&](TSystemKind kind) {
        for (const long double t : lagsOf(kind, params))
            if (t != 0.0L)
                corners.push_back(1.0L / std::fabs(t));
    });
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    return corners;
}

long double AsymptoteLog10Magnitude(TSystemSet ticked, const TSystemParams& params,
                                    long double omega) {
    long double sum = 0.0L;
    forEachTicked(ticked, [&](TSystemKind kind) {
        sum += std::log10(std::fabs(gainOf(kind, params))) + omegaPower(kind) * std::log10(omega);
        for (const long double t : lagsOf(kind, params))
            if (omega * std::fabs(t) > 1.0L)
                sum -= std::log10(omega * std::fabs(t));
    });
    return std::isfinite(sum) ? sum : std::numeric_limits<long double>::quiet_NaN();
}

int AsymptoteSlope(TSystemSet ticked, const TSystemParams& params, long double omega) {
    int slope = 0;
    forEachTicked(ticked, [&](TSystemKind kind) {
        slope += omegaPower(kind);
        for (const long double t : lagsOf(kind, params))
            if (t != 0.0L && omega * std::fabs(t) >= 1.0L)
                --slope;
    });
    return slope;
}

long double AsymptoteArgument(TSystemSet ticked, const TSystemParams& params, long double omega) {
    long double argument = 0.0L;
    bool negative = false;
    forEachTicked(ticked, [&](TSystemKind kind) {
        negative ^= gainOf(kind, params) < 0.0L;
        argument += omegaPower(kind) * x87::kHalfPi;
        for (const long double t : lagsOf(kind, params))
            argument += lagRamp(t, omega);
    });
    return argument + (negative ? -x87::kPi : 0.0L);
}

void DrawBodeOverlays(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                      DiagramOverlays overlays, std::string_view decimalSeparator) {
    if (!overlays.Any())
        return;
    drawLeavingNoTrace(surface, [&] {
        const FrequencyAxis axis = frequencyAxis(surface);
        const int dy = BodeDecadeHeight(surface.Height());
        const int bottom = surface.Height() - 21;
        const auto rowOfLog = [&](long double logarithm) {
            return rowWithin(kBodeY0 - logarithm * dy, 0, bottom);
        };
        if (overlays.Elements) {
            surface.Pen.SetWidth(1);
            forEachTicked(ticked, [&](TSystemKind kind) {
                surface.Pen.SetColor(ElementColor(kind));
                drawSampledCurve(surface, axis, [&](long double omega) {
                    return rowOfLog(std::log10(std::fabs(MagnitudeFactor(kind, params, omega))));
                });
            });
        }
        if (overlays.Asymptotes) {
            const RowOf asymptote = [&](long double omega) {
                return rowOfLog(AsymptoteLog10Magnitude(ticked, params, omega));
            };
            surface.Pen.SetColor(kAsymptoteColor);
            surface.Pen.SetWidth(2);
            drawSampledCurve(surface, axis, asymptote);

            // each stretch between corners labelled with its slope, above
            // its middle, where it is wide enough to hold the label
            const std::vector<long double> corners = CornerFrequencies(ticked, params);
            std::vector<int> breaks{kBodeX0};
            for (const long double corner : corners)
                if (axis.shows(corner))
                    breaks.push_back(axis.x(corner));
            breaks.push_back(axis.right);
            surface.Font.SetColor(kAsymptoteColor);
            for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
                if (breaks[i + 1] - breaks[i] < 30)
                    continue;
                const int middle = (breaks[i] + breaks[i + 1]) / 2;
                const long double omega = axis.omega(middle);
                if (const std::optional<int> y = asymptote(omega))
                    surface.TextOut(middle, *y - 18,
                                    slopeLabel(AsymptoteSlope(ticked, params, omega)));
            }
            markCorners(surface, axis, corners, asymptote, decimalSeparator);
        }
        drawLegend(surface, ticked, overlays, "Asymptote (Dek./Dek.)", 4);
    });
}

void DrawPhaseOverlays(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                       const PhaseCurve& curve, DiagramOverlays overlays,
                       std::string_view decimalSeparator) {
    if (!overlays.Any() || curve.Count == 0)
        return;
    drawLeavingNoTrace(surface, [&] {
        const FrequencyAxis axis = frequencyAxis(surface);
        const PhaseAxis& phase = curve.Axis;
        const auto rowOfDegrees = [&](long double degrees) {
            if (!std::isfinite(degrees))
                return std::optional<int>();
            return rowWithin(phase.Y(degrees), phase.Top, phase.Bottom);
        };
        if (overlays.Elements) {
            surface.Pen.SetWidth(1);
            forEachTicked(ticked, [&](TSystemKind kind) {
                // a gain of 0 has no phase: NaN leaves the curve out
                const TSystemSet alone{kind};
                surface.Pen.SetColor(ElementColor(kind));
                drawSampledCurve(surface, axis, [&](long double omega) {
                    return rowOfDegrees(ChainPhaseDegrees(alone, params, omega));
                });
            });
        }
        if (overlays.Asymptotes) {
            const RowOf asymptote = [&](long double omega) {
                return rowOfDegrees(AsymptoteArgument(ticked, params, omega) *
                                    x87::kDegreesPerRadian);
            };
            surface.Pen.SetColor(kAsymptoteColor);
            surface.Pen.SetWidth(2);
            drawSampledCurve(surface, axis, asymptote);
            markCorners(surface, axis, CornerFrequencies(ticked, params), asymptote,
                        decimalSeparator);
        }
        drawLegend(surface, ticked, overlays, "Asymptote (Rampe)", phase.Top + 4);
    });
}

}  // namespace fg
