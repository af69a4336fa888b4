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
constexpr int kTextHeight = 16;  // a text line of the canvas font, with room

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
std::array<fg::ext, 2> lagsOf(TSystemKind kind, const TSystemParams& params) {
    switch (kind) {
    case TSystemKind::PT1: return {params.T1_p, 0.0L};
    case TSystemKind::T: return {params.T, 0.0L};
    case TSystemKind::DT1: return {params.T1_d, 0.0L};
    case TSystemKind::PT2: return {params.T11_p, params.T12_P};
    default: return {0.0L, 0.0L};
    }
}

// The gain's factor of an element, 1 for T, which has none.
fg::ext gainOf(TSystemKind kind, const TSystemParams& params) {
    bool hasGain = false;
    const Real48 gain = ElementGain(kind, params, hasGain);
    return hasGain ? static_cast<fg::ext>(gain) : 1.0L;
}

// The power of ω in an element: −1 for I, +1 for D and DT1.
int omegaPower(TSystemKind kind) {
    return kind == TSystemKind::I ? -1 : kind == TSystemKind::D || kind == TSystemKind::DT1 ? 1 : 0;
}

// The ramp that stands for a lag's −atan(ω·T).
fg::ext lagRamp(fg::ext t, fg::ext omega) {
    if (t == 0.0L)
        return 0.0L;
    const fg::ext quarter = (t > 0.0L ? -1.0L : 1.0L) * x87::kHalfPi / 2.0L;
    const fg::ext decades = x87::log10(omega * std::fabs(t));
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

    int x(fg::ext omega) const { return BodeFrequencyX(omega, dx); }
    fg::ext omega(int x) const { return BodeFrequencyAtX(x, dx); }
    bool shows(fg::ext omega) const { return omega >= 1.0L && x(omega) <= right; }
};

FrequencyAxis frequencyAxis(const DrawingSurface& surface) {
    return {BodeDecadeWidth(surface.Width()), surface.Width() - 5};
}

// A row of a value, or none when it is not finite or lies outside the
// rows top … bottom.
using RowOf = std::function<std::optional<int>(fg::ext omega)>;

std::optional<int> rowWithin(fg::ext y, int top, int bottom) {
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

// A rectangle of pixels: columns left … right − 1, rows top … bottom − 1.
struct Cell {
    int left, top, right, bottom;

    bool meets(const Cell& other) const {
        return left < other.right && other.left < right && top < other.bottom &&
               other.top < bottom;
    }
};

// A character's advance in the canvas font (13-pixel DejaVu Sans), rounded
// up with a tenth to spare: at a device's resolution the face runs a little
// wider than its logical cell. Wide where unknown.
int advanceOf(char32_t character) {
    if (character >= U'0' && character <= U'9')
        return 9;
    switch (character) {
    case U' ': case U'.': case U',': case U'/': return 5;
    case U'(': case U')': return 6;
    case U'm': case U'w': case U'M': case U'W': return 14;
    case U'=': case U'+': case U'\u2212': case U'\u03C9': return 12;
    default: break;
    }
    if (character >= U'a' && character <= U'z')
        return 9;
    if (character >= U'A' && character <= U'Z')
        return 11;
    return 14;
}

// The cell of `text` (UTF-8) with its top left corner at (x, y).
Cell textCell(int x, int y, std::string_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t character = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + std::size_t(k) < text.size(); ++k)
            character = (character << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        width += advanceOf(character);
        i += std::size_t(length);
    }
    return {x, y, x + width, y + kTextHeight};
}

// Where the page's curves run, column by column, and the cells already
// given to texts: a label or the legend goes where it hides neither, since
// every text stands on an opaque cell.
class FreeRoom {
public:
    // Texts stay within `bounds`.
    explicit FreeRoom(Cell bounds) : m_bounds(bounds), m_rows(std::size_t(std::max(bounds.right, 0))) {}

    // A curve through `rowOf` at every column of the axis, drawn `half`
    // pixels to each side of its path.
    void addCurve(const FrequencyAxis& axis, const RowOf& rowOf, int half) {
        std::optional<int> last;
        for (int x = kBodeX0; x <= axis.right; ++x) {
            const std::optional<int> y = rowOf(axis.omega(x));
            if (y)
                addSegment(last ? x - 1 : x, last.value_or(*y), x, *y, half);
            last = y;
        }
    }
    void addSegment(int x0, int y0, int x1, int y1, int half) {
        for (int x = std::min(x0, x1) - half; x <= std::max(x0, x1) + half; ++x) {
            if (x >= 0 && std::size_t(x) < m_rows.size())
                m_rows[std::size_t(x)].push_back(
                    {std::min(y0, y1) - half, std::max(y0, y1) + half + 1});
        }
    }

    // The columns of `cell` that a curve crosses, or −1 where it leaves the
    // bounds or meets a text's cell.
    int crossings(const Cell& cell) const {
        if (cell.left < m_bounds.left || cell.top < m_bounds.top || cell.right > m_bounds.right ||
            cell.bottom > m_bounds.bottom)
            return -1;
        for (const Cell& taken : m_taken)
            if (taken.meets(cell))
                return -1;
        int crossed = 0;
        for (int x = cell.left; x < cell.right; ++x) {
            const auto& spans = m_rows[std::size_t(x)];
            crossed += std::any_of(spans.begin(), spans.end(), [&](const std::pair<int, int>& s) {
                return s.first < cell.bottom && cell.top < s.second;
            });
        }
        return crossed;
    }

    // The first of `candidates` that hides nothing, now taken; none where
    // each would.
    std::optional<Cell> take(std::initializer_list<Cell> candidates) {
        for (const Cell& cell : candidates) {
            if (crossings(cell) == 0) {
                m_taken.push_back(cell);
                return cell;
            }
        }
        return std::nullopt;
    }
    // The one of `candidates` inside the bounds that hides least, the first
    // of equals; the first where none lies inside.
    Cell takeLeastHiding(const std::vector<Cell>& candidates) {
        const Cell* best = nullptr;
        int least = 0;
        for (const Cell& cell : candidates) {
            const int crossed = crossings(cell);
            if (crossed >= 0 && (!best || crossed < least)) {
                best = &cell;
                least = crossed;
            }
        }
        m_taken.push_back(best ? *best : candidates.front());
        return m_taken.back();
    }

private:
    Cell m_bounds;
    std::vector<std::vector<std::pair<int, int>>> m_rows;  // per column: rows top … bottom − 1
    std::vector<Cell> m_taken;
};

// A short tick across the asymptote at each corner, labelled "ω=…" beside
// it, below or above on either side, wherever the label hides no curve and
// no other text; a corner with no such place keeps its tick alone.
void markCorners(DrawingSurface& surface, const FrequencyAxis& axis,
                 const std::vector<fg::ext>& corners, const RowOf& rowOf,
                 std::string_view separator, FreeRoom& room) {
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Font.SetColor(clBlack);
    for (const fg::ext corner : corners) {
        if (!axis.shows(corner))
            continue;
        const std::optional<int> y = rowOf(corner);
        if (!y)
            continue;
        const int x = axis.x(corner);
        surface.MoveTo(x, *y - 6);
        surface.LineTo(x, *y + 7);
        const std::string label = "\u03C9=" + FormatShortNumber(corner, separator);
        const int width = textCell(0, 0, label).right;
        const int left = x - 3 - width;
        if (const std::optional<Cell> cell =
                room.take({textCell(x + 3, *y + 6, label), textCell(x + 3, *y - 22, label),
                           textCell(left, *y + 6, label), textCell(left, *y - 22, label),
                           textCell(x + 3, *y + 22, label), textCell(x + 3, *y - 38, label),
                           textCell(left, *y + 22, label), textCell(left, *y - 38, label)}))
            surface.TextOut(cell->left, cell->top, label);
    }
}

// The legend's rows: a line in each colour and the name beside it.
using LegendRows = std::vector<std::pair<TColor, std::string>>;

LegendRows legendRows(TSystemSet ticked, DiagramOverlays overlays, std::string_view asymptoteName) {
    LegendRows rows;
    if (overlays.Elements)
        forEachTicked(ticked, [&](TSystemKind kind) {
            rows.emplace_back(ElementColor(kind), std::string(SystemKindName(kind)));
        });
    if (overlays.Asymptotes)
        rows.emplace_back(kAsymptoteColor, std::string(asymptoteName));
    return rows;
}

// The legend's framed white box, wide enough for its longest name, where
// it hides least of the curves: in a corner of the plot (rows top …
// bottom), top right, top left, bottom right, bottom left, or else along
// its top or bottom edge.
Cell placeLegend(const LegendRows& rows, const FrequencyAxis& axis, int top, int bottom,
                 FreeRoom& room) {
    int widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, textCell(0, 0, row.second).right);
    const int width = 26 + widest + 6;
    const int height = int(rows.size()) * kLegendRow + 6;
    const int right = axis.right - 3 - width;
    const int left = kBodeX0 + 4;
    const int low = bottom - 4 - height;
    std::vector<Cell> candidates{{right, top, right + width, top + height},
                                 {left, top, left + width, top + height},
                                 {right, low, right + width, low + height},
                                 {left, low, left + width, low + height}};
    for (int x = left + 10; x < right; x += 10) {
        candidates.push_back({x, top, x + width, top + height});
        candidates.push_back({x, low, x + width, low + height});
    }
    return room.takeLeastHiding(candidates);
}

void drawLegend(DrawingSurface& surface, const LegendRows& rows, const Cell& box) {
    if (rows.empty())
        return;
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Brush.SetColor(clWhite);
    surface.Rectangle(box.left, box.top, box.right, box.bottom);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int y = box.top + 3 + int(i) * kLegendRow;
        surface.Pen.SetColor(rows[i].first);
        surface.Pen.SetWidth(2);
        surface.MoveTo(box.left + 5, y + 7);
        surface.LineTo(box.left + 21, y + 7);
        surface.Font.SetColor(rows[i].first);
        surface.TextOut(box.left + 26, y, rows[i].second);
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

std::vector<fg::ext> CornerFrequencies(TSystemSet ticked, const TSystemParams& params) {
    std::vector<fg::ext> corners;
    forEachTicked(ticked, [&](TSystemKind kind) {
        for (const fg::ext t : lagsOf(kind, params))
            if (t != 0.0L)
                corners.push_back(1.0L / std::fabs(t));
    });
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    return corners;
}

fg::ext AsymptoteLog10Magnitude(TSystemSet ticked, const TSystemParams& params,
                                    fg::ext omega) {
    fg::ext sum = 0.0L;
    forEachTicked(ticked, [&](TSystemKind kind) {
        sum += x87::log10(std::fabs(gainOf(kind, params))) + omegaPower(kind) * x87::log10(omega);
        for (const fg::ext t : lagsOf(kind, params))
            if (omega * std::fabs(t) > 1.0L)
                sum -= x87::log10(omega * std::fabs(t));
    });
    return std::isfinite(sum) ? sum : std::numeric_limits<fg::ext>::quiet_NaN();
}

int AsymptoteSlope(TSystemSet ticked, const TSystemParams& params, fg::ext omega) {
    int slope = 0;
    forEachTicked(ticked, [&](TSystemKind kind) {
        slope += omegaPower(kind);
        for (const fg::ext t : lagsOf(kind, params))
            if (t != 0.0L && omega * std::fabs(t) >= 1.0L)
                --slope;
    });
    return slope;
}

fg::ext AsymptoteArgument(TSystemSet ticked, const TSystemParams& params, fg::ext omega) {
    fg::ext argument = 0.0L;
    bool negative = false;
    forEachTicked(ticked, [&](TSystemKind kind) {
        negative ^= gainOf(kind, params) < 0.0L;
        argument += omegaPower(kind) * x87::kHalfPi;
        for (const fg::ext t : lagsOf(kind, params))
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
        const auto rowOfLog = [&](fg::ext logarithm) {
            return rowWithin(kBodeY0 - logarithm * dy, 0, bottom);
        };
        FreeRoom room({kBodeX0 + 1, 1, axis.right, bottom});
        room.addCurve(axis, [&](fg::ext omega) {
            return rowOfLog(x87::log10(std::fabs(ChainMagnitude(ticked, params, omega))));
        }, 2);
        if (overlays.Elements) {
            surface.Pen.SetWidth(1);
            forEachTicked(ticked, [&](TSystemKind kind) {
                const RowOf element = [&](fg::ext omega) {
                    return rowOfLog(x87::log10(std::fabs(MagnitudeFactor(kind, params, omega))));
                };
                surface.Pen.SetColor(ElementColor(kind));
                drawSampledCurve(surface, axis, element);
                room.addCurve(axis, element, 1);
            });
        }
        const RowOf asymptote = [&](fg::ext omega) {
            return rowOfLog(AsymptoteLog10Magnitude(ticked, params, omega));
        };
        if (overlays.Asymptotes) {
            surface.Pen.SetColor(kAsymptoteColor);
            surface.Pen.SetWidth(2);
            drawSampledCurve(surface, axis, asymptote);
            room.addCurve(axis, asymptote, 2);
        }
        const LegendRows legend = legendRows(ticked, overlays, "Asymptote (Dek./Dek.)");
        const Cell legendBox = placeLegend(legend, axis, 4, bottom, room);
        if (overlays.Asymptotes) {

            // each stretch between corners labelled with its slope, above
            // its middle, where it is wide enough to hold the label
            const std::vector<fg::ext> corners = CornerFrequencies(ticked, params);
            std::vector<int> breaks{kBodeX0};
            for (const fg::ext corner : corners)
                if (axis.shows(corner))
                    breaks.push_back(axis.x(corner));
            breaks.push_back(axis.right);
            surface.Font.SetColor(kAsymptoteColor);
            for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
                if (breaks[i + 1] - breaks[i] < 30)
                    continue;
                const int middle = (breaks[i] + breaks[i + 1]) / 2;
                const fg::ext omega = axis.omega(middle);
                const std::optional<int> y = asymptote(omega);
                if (!y)
                    continue;
                const std::string label = slopeLabel(AsymptoteSlope(ticked, params, omega));
                const int left = middle - textCell(0, 0, label).right / 2;
                const int width = textCell(0, 0, label).right;
                if (const std::optional<Cell> cell = room.take(
                        {textCell(left, *y - 18, label), textCell(left, *y + 4, label),
                         textCell(left - width, *y - 18, label), textCell(left + width, *y + 4, label),
                         textCell(left + width, *y - 18, label), textCell(left - width, *y + 4, label),
                         textCell(left, *y - 34, label), textCell(left, *y + 20, label)}))
                    surface.TextOut(cell->left, cell->top, label);
            }
            markCorners(surface, axis, corners, asymptote, decimalSeparator, room);
        }
        drawLegend(surface, legend, legendBox);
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
        const auto rowOfDegrees = [&](fg::ext degrees) {
            if (!std::isfinite(degrees))
                return std::optional<int>();
            return rowWithin(phase.Y(degrees), phase.Top, phase.Bottom);
        };
        FreeRoom room({kBodeX0 + 1, phase.Top + 1, axis.right, phase.Bottom});
        for (int i = 1; i < curve.Count; ++i) {
            const Point from = curve.Pixels[std::size_t(i - 1)], to = curve.Pixels[std::size_t(i)];
            room.addSegment(from.X, from.Y, to.X, to.Y, 2);
        }
        if (overlays.Elements) {
            surface.Pen.SetWidth(1);
            forEachTicked(ticked, [&](TSystemKind kind) {
                // a gain of 0 has no phase: NaN leaves the curve out
                const TSystemSet alone{kind};
                surface.Pen.SetColor(ElementColor(kind));
                const RowOf element = [&](fg::ext omega) {
                    return rowOfDegrees(ChainPhaseDegrees(alone, params, omega));
                };
                drawSampledCurve(surface, axis, element);
                room.addCurve(axis, element, 1);
            });
        }
        if (overlays.Asymptotes) {
            const RowOf asymptote = [&](fg::ext omega) {
                return rowOfDegrees(AsymptoteArgument(ticked, params, omega) *
                                    x87::kDegreesPerRadian);
            };
            surface.Pen.SetColor(kAsymptoteColor);
            surface.Pen.SetWidth(2);
            drawSampledCurve(surface, axis, asymptote);
            room.addCurve(axis, asymptote, 2);
            markCorners(surface, axis, CornerFrequencies(ticked, params), asymptote,
                        decimalSeparator, room);
        }
        const LegendRows legend = legendRows(ticked, overlays, "Asymptote (Rampe)");
        drawLegend(surface, legend, placeLegend(legend, axis, phase.Top + 4, phase.Bottom, room));
    });
}

}  // namespace fg
