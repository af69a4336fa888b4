#include "step.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "closed_step.h"
#include "x87.h"

namespace fg {

namespace {

// Room around the plot: the value labels on the left, the time labels and
// the caption below, the notes' first line above. The window's box is wider
// than its page by a few columns on the right, so the last time label keeps
// clear of them.
constexpr int kLeft = 62;
constexpr int kRight = 24;
constexpr int kTop = 28;
constexpr int kBottom = 42;
// The canvas font's digit advance and line height, for placing labels.
constexpr int kCharWidth = 8;
constexpr int kLineHeight = 16;
constexpr int kMaxIntervals = 8;

// Where the plot lies and how values become pixels.
struct Plot {
    int left;
    int top;
    int width;   // at least 1
    int height;  // at least 1
    fg::ext lowest;
    fg::ext pixelsPerUnit;  // height / (highest − lowest)

    int Bottom() const { return top + height; }
    int Right() const { return left + width; }
    int Y(fg::ext value) const {
        return Bottom() - x87::roundToInt32((value - lowest) * pixelsPerUnit);
    }
};

int textWidth(std::string_view text) { return int(text.size()) * kCharWidth; }

fg::ext smaller(fg::ext a, fg::ext b) { return b < a ? b : a; }
fg::ext larger(fg::ext a, fg::ext b) { return b > a ? b : a; }

// The response (the open or the closed loop's) at every pixel column of
// the plot.
template <typename Response>
void sampleCurve(const Response& response, fg::ext end, int columns,
                 std::vector<StepSample>& samples) {
    samples.resize(std::size_t(columns) + 1);
    for (int i = 0; i <= columns; ++i) {
        StepSample& sample = samples[std::size_t(i)];
        sample.T = end * static_cast<fg::ext>(i) / static_cast<fg::ext>(columns);
        const StepValue value = response.At(sample.T);
        sample.H = value.Value;
        // (a value is never infinite where the x87 unit computes it; an
        // emulation in doubles, as valgrind's, can overflow below the limit)
        sample.BeyondRange = value.BeyondRange || !std::isfinite(value.Value);
        sample.Pixel = {};
    }
}

void drawTimeGrid(DrawingSurface& surface, const Plot& plot, RoundNumber end,
                  std::string_view separator) {
    // 1 → 0.2 steps, 2 → 0.5 steps, 5 → 1 steps: four or five intervals
    const int intervals = end.Mantissa == 2 ? 4 : 5;
    const int tickDigits = end.Mantissa == 1 ? 2 : end.Mantissa == 2 ? 5 : 10;
    const fg::ext unit = RoundNumber{1, end.Exponent - 1}.Value();
    for (int j = 0; j <= intervals; ++j) {
        const int x = plot.left + x87::roundToInt32(static_cast<fg::ext>(j) * plot.width /
                                                    static_cast<fg::ext>(intervals));
        surface.MoveTo(x, plot.top);
        surface.LineTo(x, plot.Bottom());
        const std::string label = FormatStepNumber(j * tickDigits * unit, separator);
        // the last label stays inside the box
        const int width = textWidth(label);
        const int labelX = std::min(x - width / 2, plot.Right() + kRight - 12 - width);
        surface.TextOut(std::max(labelX, 0), plot.Bottom() + 4, label);
    }
}

void drawValueGrid(DrawingSurface& surface, const Plot& plot, const StepValueAxis& axis,
                   std::string_view separator) {
    const fg::ext step = axis.Step.Value();
    for (int n = axis.First; n <= axis.Last; ++n) {
        const fg::ext share = static_cast<fg::ext>(n - axis.First) /
                                  static_cast<fg::ext>(axis.Last - axis.First);
        const int y = plot.Bottom() - x87::roundToInt32(share * plot.height);
        // the zero line stands out
        surface.Pen.SetWidth(n == 0 ? 2 : 1);
        surface.MoveTo(plot.left, y);
        surface.LineTo(plot.Right(), y);
        const std::string label = FormatStepNumber(n * step, separator);
        surface.TextOut(std::max(plot.left - 6 - textWidth(label), 0), y - kLineHeight / 2, label);
    }
    surface.Pen.SetWidth(1);
}

// The curve from h(0−) = 0: a jump at t = 0 where h(0+) ≠ 0, then every
// sample in range, broken where one is not.
void drawCurve(DrawingSurface& surface, const Plot& plot, std::vector<StepSample>& samples,
               TColor color = clRed) {
    surface.Pen.SetColor(color);
    surface.Pen.SetWidth(3);
    bool connected = false;
    if (!samples.empty() && !samples.front().BeyondRange && samples.front().H != 0.0L) {
        surface.MoveTo(plot.left, plot.Y(0.0L));
        connected = true;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        StepSample& sample = samples[i];
        if (sample.BeyondRange) {
            connected = false;
            continue;
        }
        sample.Pixel = {plot.left + int(i), plot.Y(sample.H)};
        if (connected)
            surface.LineTo(sample.Pixel.X, sample.Pixel.Y);
        else
            surface.MoveTo(sample.Pixel.X, sample.Pixel.Y);
        connected = true;
    }
}

// An arrow at t = 0 from the zero line to the plot's edge, up for a
// positive weight, down for a negative one.
void drawImpulse(DrawingSurface& surface, const Plot& plot, fg::ext weight,
                 TColor color = clRed) {
    const int x = plot.left;
    const bool up = weight > 0.0L;
    const int tip = up ? plot.top : plot.Bottom();
    const int back = up ? 10 : -10;
    surface.Pen.SetColor(color);
    surface.Pen.SetWidth(2);
    surface.MoveTo(x, plot.Y(0.0L));
    surface.LineTo(x, tip);
    surface.MoveTo(x - 5, tip + back);
    surface.LineTo(x, tip);
    surface.LineTo(x + 5, tip + back);
}

std::string weightText(fg::ext weight, std::string_view separator, std::string_view unit) {
    return FormatStepNumber(weight, separator) + "\u00B7" + std::string(unit);
}

// The notes: what the page shows besides the curve and what it cannot.
std::vector<std::string> notesFor(const StepCurve& curve, std::string_view separator) {
    std::vector<std::string> notes;
    if (curve.ImpulseWeight != 0.0L)
        notes.push_back("Impuls " + weightText(curve.ImpulseWeight, separator, "\u03B4(t)"));
    if (curve.DoubletWeight != 0.0L)
        notes.push_back("Sprungantwort " +
                        weightText(curve.DoubletWeight, separator, "\u03B4\u2032(t)") +
                        ": nicht darstellbar");
    const auto beyond = std::find_if(curve.Samples.begin(), curve.Samples.end(),
                                     [](const StepSample& s) { return s.BeyondRange; });
    if (beyond == curve.Samples.begin())
        notes.push_back("Keine endlichen Werte: nicht darstellbar");
    else if (beyond != curve.Samples.end())
        notes.push_back("h(t) zu gro\u00DF ab t = " + FormatStepNumber(beyond->T, separator) +
                        " s");
    return notes;
}

// Samples the response at every pixel column of a plot `left` pixels from
// the surface's left edge and chooses the value axis for it: from the
// samples in range, 0 and the final value (see below for an impulse).
Plot sampleAndScale(const StepResponse& response, const ClosedStepResponse& closed,
                    StepCurve& curve, int left, int width, int plotHeight) {
    Plot plot{left, kTop, std::max(width - left - kRight, 1), plotHeight, 0.0L, 0.0L};
    sampleCurve(response, curve.TimeEnd.Value(), plot.width, curve.Samples);
    sampleCurve(closed, curve.TimeEnd.Value(), plot.width, curve.Closed.Samples);

    fg::ext lowest = 0.0L;
    fg::ext highest = 0.0L;
    const auto take = [&](const std::vector<StepSample>& samples, bool hasFinal,
                          fg::ext final) {
        for (const StepSample& sample : samples)
            if (!sample.BeyondRange) {
                lowest = smaller(lowest, sample.H);
                highest = larger(highest, sample.H);
            }
        if (hasFinal) {
            lowest = smaller(lowest, final);
            highest = larger(highest, final);
        }
    };
    if (curve.Shown.Open)
        take(curve.Samples, curve.HasFinalValue, curve.FinalValue);
    const bool closedShown = curve.Shown.Closed && curve.Closed.Computable;
    if (closedShown)
        take(curve.Closed.Samples, curve.Closed.HasFinalValue, curve.Closed.FinalValue);
    // The axis is the regular parts': the arrow of an impulse reaches the
    // plot's edge whatever its weight, which its note gives, so its height
    // must not pass for a value. It only needs the zero line off that edge:
    // a regular part of 0 gets a small axis either side of it, one that
    // lies wholly on the arrow's other side a third of its span beyond.
    const auto roomForImpulse = [&](fg::ext weight) {
        if (weight != 0.0L && lowest == 0.0L && highest == 0.0L) {
            lowest = -1.0L;
            highest = 1.0L;
        } else if (weight > 0.0L && !(highest > 0.0L)) {
            highest = (highest - lowest) / 3;
        } else if (weight < 0.0L && !(lowest < 0.0L)) {
            lowest = -(highest - lowest) / 3;
        }
    };
    if (curve.Shown.Open)
        roomForImpulse(curve.ImpulseWeight);
    if (closedShown)
        roomForImpulse(curve.Closed.ImpulseWeight);
    curve.Axis = ChooseStepValueAxis(lowest, highest);
    const fg::ext step = curve.Axis.Step.Value();
    plot.lowest = curve.Axis.First * step;
    plot.pixelsPerUnit = plotHeight / (curve.Axis.Last * step - plot.lowest);
    return plot;
}

int widestValueLabel(const StepValueAxis& axis, std::string_view separator) {
    const fg::ext step = axis.Step.Value();
    int widest = 0;
    for (int n = axis.First; n <= axis.Last; ++n)
        widest = std::max(widest, textWidth(FormatStepNumber(n * step, separator)));
    return widest;
}


// --- The closed loop ----------------------------------------------------------

// The round number nearest to six times the slowest time of the loops
// shown, but no later than a growing response shown leaves the range: a
// slow pole beside a fast growing one would otherwise put the whole page
// beyond it, with nothing drawn. 1 s where none has a time.
RoundNumber timeEndFor(TSystemSet ticked, const TSystemParams& params,
                       const ClosedStepResponse& closed, StepLoops loops) {
    fg::ext slowest = 0.0L;
    fg::ext growth = 0.0L;
    if (loops.Open || !loops.Closed) {
        slowest = LargestTimeConstant(ticked, params);
        growth = FastestGrowth(ticked, params);
    }
    if (loops.Closed) {
        slowest = larger(slowest, closed.SlowestTime());
        growth = larger(growth, closed.FastestGrowth());
    }
    if (slowest == 0.0L)
        return {1, 0};
    fg::ext end = 6.0L * slowest;
    if (growth > 0.0L)
        end = std::min(end, TimeToLeaveRange(growth));
    return NearestRoundNumber(end);
}

void takeClosedLoop(const ClosedStepResponse& closed, ClosedStepTrace& trace) {
    trace.Defined = closed.Defined();
    trace.Computable = closed.Computable();
    trace.ImpulseWeight = closed.ImpulseWeight();
    trace.DoubletWeight = closed.DoubletWeight();
    trace.Jump = closed.Jump();
    trace.HasFinalValue = closed.HasFinalValue();
    trace.FinalValue = closed.FinalValue();
    trace.Characteristics = {};
}

// The closed loop's curve, its impulse and what it cannot show, and its
// characteristics where it is stable.
void drawClosedLoop(DrawingSurface& surface, const Plot& plot, const ClosedStepResponse& closed,
                    StepCurve& curve, std::string_view separator) {
    ClosedStepTrace& trace = curve.Closed;
    const std::string prefix = "Geschlossener Kreis: ";
    if (!trace.Defined)
        curve.Notes.push_back(prefix + "nicht definiert (1 + G(\u221E) = 0)");
    if (!trace.Computable)
        return;
    drawCurve(surface, plot, trace.Samples, kClosedLoopColor);
    if (trace.ImpulseWeight != 0.0L) {
        drawImpulse(surface, plot, trace.ImpulseWeight, kClosedLoopColor);
        curve.Notes.push_back(prefix + "Impuls " +
                              weightText(trace.ImpulseWeight, separator, "\u03B4(t)"));
    }
    if (trace.DoubletWeight != 0.0L)
        curve.Notes.push_back(prefix + weightText(trace.DoubletWeight, separator,
                                                  "\u03B4\u2032(t)") + ": nicht darstellbar");
    const auto beyond = std::find_if(trace.Samples.begin(), trace.Samples.end(),
                                     [](const StepSample& s) { return s.BeyondRange; });
    if (beyond == trace.Samples.begin())
        curve.Notes.push_back(prefix + "keine endlichen Werte");
    else if (beyond != trace.Samples.end())
        curve.Notes.push_back(prefix + "h(t) zu gro\u00DF ab t = " +
                              FormatStepNumber(beyond->T, separator) + " s");

    if (trace.HasFinalValue)
        trace.Characteristics = closed.Characteristics();
}

// The characteristics' lines, as the page writes them.
std::vector<std::string> characteristicsLines(const StepCharacteristics& figures,
                                              std::string_view separator) {
    std::vector<std::string> lines{"Endwert: " + FormatStepNumber(figures.FinalValue, separator)};
    if (!figures.Relative)
        return lines;
    const std::string beyondEnd = "> " + FormatStepNumber(figures.LastTime, separator) + " s";
    const auto time = [&](bool found, fg::ext t) {
        return found ? FormatStepNumber(t, separator) + " s" : beyondEnd;
    };
    lines.push_back("\u00DCberschwingweite: " +
                    FormatStepNumber(figures.OvershootPercent, separator) + " %");
    lines.push_back("Anregelzeit: " + time(figures.Risen, figures.RiseTime));
    lines.push_back("Ausregelzeit (\u00B12 %): " + time(figures.Settled, figures.SettlingTime));
    return lines;
}

// The rows of characteristics below the time axis: none unless the closed
// loop is shown and stable; its final value alone where that is 0 (nothing
// is relative to it); two rows of two otherwise.
int characteristicsRows(const StepCurve& curve) {
    const ClosedStepTrace& closed = curve.Closed;
    if (!curve.Shown.Closed || !closed.Computable || !closed.HasFinalValue)
        return 0;
    return closed.FinalValue == 0.0L ? 1 : 2;
}

// The width of a text in the canvas font's advances: a character of two
// bytes (Ü, ±) takes one.
int advanceWidth(std::string_view text) {
    int characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters * kCharWidth;
}

// The legend in the top margin, right-aligned: a small bar in each shown
// curve's colour before its name.
void drawLegend(DrawingSurface& surface, const Plot& plot, StepCurve& curve) {
    constexpr int kSwatch = 20;
    std::vector<std::pair<TColor, std::string>> entries;
    if (curve.Shown.Open)
        entries.emplace_back(clRed, "offener Kreis");
    if (curve.Shown.Closed && curve.Closed.Computable)
        entries.emplace_back(kClosedLoopColor, "geschlossener Kreis");
    int x = plot.Right();
    for (const auto& entry : entries)
        x -= kSwatch + 6 + advanceWidth(entry.second) + 16;
    x = std::max(x, 48);
    for (const auto& [color, name] : entries) {
        surface.Pen.SetColor(color);
        surface.Brush.SetColor(color);
        surface.Rectangle(x, 6 + kLineHeight / 2 - 2, x + kSwatch, 6 + kLineHeight / 2 + 2);
        surface.Brush.SetColor(clWhite);
        surface.TextOut(x + kSwatch + 6, 6, name);
        curve.Legend.push_back(name);
        x += kSwatch + 6 + advanceWidth(name) + 16;
    }
    surface.Pen.SetColor(clBlack);
}

// The closed loop's characteristics below the time axis' caption, two to a
// row.
void drawCharacteristics(DrawingSurface& surface, int height, StepCurve& curve,
                         std::string_view separator) {
    const int rows = characteristicsRows(curve);
    if (rows == 0)
        return;
    const std::vector<std::string> lines =
        characteristicsLines(curve.Closed.Characteristics, separator);
    curve.Legend.insert(curve.Legend.end(), lines.begin(), lines.end());
    int firstColumn = 0;
    for (std::size_t i = 0; i < lines.size(); i += 2)
        firstColumn = std::max(firstColumn, advanceWidth(lines[i]));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = int(i / 2);
        const int x = i % 2 == 0 ? 8 : 8 + firstColumn + 3 * kCharWidth;
        surface.TextOut(x, height - (rows - row) * kLineHeight - 4, lines[i]);
    }
}

}  // namespace

StepValueAxis ChooseStepValueAxis(fg::ext lowest, fg::ext highest) {
    if (lowest == 0.0L && highest == 0.0L)
        return {{2, -1}, 0, 5};
    const fg::ext range = highest - lowest;
    if (!std::isfinite(range) || !(range > 0.0L))
        return {{1, 0}, 0, 1};
    // a first guess of the step's decade, then the round steps upwards from
    // a decade below it
    const fg::ext guess = std::floor(x87::ln(range / kMaxIntervals) / x87::ln(10.0L));
    if (!std::isfinite(guess))
        return {{1, 0}, 0, 1};
    // a value a hair beyond a tick (from the power of ten's rounding) stays
    // on it
    constexpr fg::ext kSlack = 1e-9L;
    // steps beyond the format's largest decade cannot hold anything more
    constexpr int kLargestDecade = 4932;
    for (int e = static_cast<int>(guess) - 1; e <= kLargestDecade; ++e) {
        for (const int m : {1, 2, 5}) {
            const fg::ext step = RoundNumber{m, e}.Value();
            const fg::ext first = std::floor(lowest / step + kSlack);
            const fg::ext last = std::ceil(highest / step - kSlack);
            if (last - first <= kMaxIntervals)
                return {{m, e}, int(first), int(last)};
        }
    }
    return {{1, 0}, 0, 1};
}

void DrawStep(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              std::string_view decimalSeparator, StepCurve* record, StepLoops loops) {
    StepCurve local;
    StepCurve& curve = record ? *record : local;
    const int width = surface.Width();
    const int height = surface.Height();

    // background in a black outline
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Font.SetColor(clBlack);
    surface.Brush.SetColor(clWhite);
    surface.Rectangle(0, 0, width, height);

    // the response at every pixel column
    const StepResponse response(ticked, params);
    const ClosedStepResponse closed(ticked, params);
    curve.Shown = loops;
    curve.TimeEnd = timeEndFor(ticked, params, closed, loops);
    takeClosedLoop(closed, curve.Closed);
    curve.ImpulseWeight = response.ImpulseWeight();
    curve.DoubletWeight = response.DoubletWeight();
    curve.Jump = response.Jump();
    curve.HasFinalValue = response.HasFinalValue();
    curve.FinalValue = response.FinalValue();
    // room below the time axis for the closed loop's characteristics
    const int extra = characteristicsRows(curve) * kLineHeight;
    const int plotHeight = std::max(height - kTop - kBottom - extra, 1);
    Plot plot = sampleAndScale(response, closed, curve, kLeft, width, plotHeight);
    // value labels wider than the room left of the plot widen it, and the
    // narrower plot is sampled again
    const int left = std::max(kLeft, widestValueLabel(curve.Axis, decimalSeparator) + 10);
    if (left != kLeft)
        plot = sampleAndScale(response, closed, curve, left, width, plotHeight);

    // grid, labels, captions
    drawValueGrid(surface, plot, curve.Axis, decimalSeparator);
    drawTimeGrid(surface, plot, curve.TimeEnd, decimalSeparator);
    surface.TextOut(std::max(plot.Right() - textWidth("t in s"), 0),
                    height - extra - kLineHeight - 2,
                    "t in s");
    surface.TextOut(4, 6, "h(t)");

    if (loops.Open) {
        drawCurve(surface, plot, curve.Samples);
        if (curve.ImpulseWeight != 0.0L)
            drawImpulse(surface, plot, curve.ImpulseWeight);
        curve.Notes = notesFor(curve, decimalSeparator);
    } else {
        curve.Notes.clear();
    }
    if (loops.Closed)
        drawClosedLoop(surface, plot, closed, curve, decimalSeparator);
    // the open loop's impulse note, its weight, beside the arrow's tip; the
    // others from the top down
    int row = 0;
    for (std::size_t i = 0; i < curve.Notes.size(); ++i) {
        if (i == 0 && loops.Open && curve.ImpulseWeight < 0.0L)
            surface.TextOut(plot.left + 12, plot.Bottom() - 4 - kLineHeight, curve.Notes[i]);
        else
            surface.TextOut(plot.left + 12, plot.top + 4 + row++ * kLineHeight, curve.Notes[i]);
    }
    curve.Legend.clear();
    drawLegend(surface, plot, curve);
    drawCharacteristics(surface, height, curve, decimalSeparator);

    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Brush.SetColor(clWhite);
}

}  // namespace fg
