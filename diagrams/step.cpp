#include "step.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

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
    long double lowest;
    long double pixelsPerUnit;  // height / (highest − lowest)

    int Bottom() const { return top + height; }
    int Right() const { return left + width; }
    int Y(long double value) const {
        return Bottom() - x87::roundToInt32((value - lowest) * pixelsPerUnit);
    }
};

int textWidth(std::string_view text) { return int(text.size()) * kCharWidth; }

long double smaller(long double a, long double b) { return b < a ? b : a; }
long double larger(long double a, long double b) { return b > a ? b : a; }

// The response at every pixel column of the plot.
void sampleCurve(const StepResponse& response, long double end, int columns,
                 std::vector<StepSample>& samples) {
    samples.resize(std::size_t(columns) + 1);
    for (int i = 0; i <= columns; ++i) {
        StepSample& sample = samples[std::size_t(i)];
        sample.T = end * static_cast<long double>(i) / static_cast<long double>(columns);
        const StepValue value = response.At(sample.T);
        sample.H = value.Value;
        // (a value is never infinite where the x87 unit computes it; an
        // emulation in doubles, as valgrind's, can overflow below the limit)
        sample.BeyondRange = value.BeyondRange || !std::isfinite(value.Value);
    }
}

void drawTimeGrid(DrawingSurface& surface, const Plot& plot, RoundNumber end,
                  std::string_view separator) {
    // 1 → 0.2 steps, 2 → 0.5 steps, 5 → 1 steps: four or five intervals
    const int intervals = end.Mantissa == 2 ? 4 : 5;
    const int tickDigits = end.Mantissa == 1 ? 2 : end.Mantissa == 2 ? 5 : 10;
    const long double unit = RoundNumber{1, end.Exponent - 1}.Value();
    for (int j = 0; j <= intervals; ++j) {
        const int x = plot.left + x87::roundToInt32(static_cast<long double>(j) * plot.width /
                                                    static_cast<long double>(intervals));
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
    const long double step = axis.Step.Value();
    for (int n = axis.First; n <= axis.Last; ++n) {
        const long double share = static_cast<long double>(n - axis.First) /
                                  static_cast<long double>(axis.Last - axis.First);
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
void drawCurve(DrawingSurface& surface, const Plot& plot, std::vector<StepSample>& samples) {
    surface.Pen.SetColor(clRed);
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
void drawImpulse(DrawingSurface& surface, const Plot& plot, long double weight) {
    const int x = plot.left;
    const bool up = weight > 0.0L;
    const int tip = up ? plot.top : plot.Bottom();
    const int back = up ? 10 : -10;
    surface.Pen.SetColor(clRed);
    surface.Pen.SetWidth(2);
    surface.MoveTo(x, plot.Y(0.0L));
    surface.LineTo(x, tip);
    surface.MoveTo(x - 5, tip + back);
    surface.LineTo(x, tip);
    surface.LineTo(x + 5, tip + back);
}

std::string weightText(long double weight, std::string_view separator, std::string_view unit) {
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
Plot sampleAndScale(const StepResponse& response, StepCurve& curve, int left, int width,
                    int plotHeight) {
    Plot plot{left, kTop, std::max(width - left - kRight, 1), plotHeight, 0.0L, 0.0L};
    sampleCurve(response, curve.TimeEnd.Value(), plot.width, curve.Samples);

    long double lowest = 0.0L;
    long double highest = 0.0L;
    for (const StepSample& sample : curve.Samples)
        if (!sample.BeyondRange) {
            lowest = smaller(lowest, sample.H);
            highest = larger(highest, sample.H);
        }
    if (curve.HasFinalValue) {
        lowest = smaller(lowest, curve.FinalValue);
        highest = larger(highest, curve.FinalValue);
    }
    // The axis is the regular part's: the arrow of an impulse reaches the
    // plot's edge whatever its weight, which its note gives, so its height
    // must not pass for a value. It only needs the zero line off that edge:
    // a regular part of 0 gets a small axis either side of it, one that
    // lies wholly on the arrow's other side a third of its span beyond.
    if (curve.ImpulseWeight != 0.0L && lowest == 0.0L && highest == 0.0L) {
        lowest = -1.0L;
        highest = 1.0L;
    } else if (curve.ImpulseWeight > 0.0L && !(highest > 0.0L)) {
        highest = (highest - lowest) / 3;
    } else if (curve.ImpulseWeight < 0.0L && !(lowest < 0.0L)) {
        lowest = -(highest - lowest) / 3;
    }
    curve.Axis = ChooseStepValueAxis(lowest, highest);
    const long double step = curve.Axis.Step.Value();
    plot.lowest = curve.Axis.First * step;
    plot.pixelsPerUnit = plotHeight / (curve.Axis.Last * step - plot.lowest);
    return plot;
}

int widestValueLabel(const StepValueAxis& axis, std::string_view separator) {
    const long double step = axis.Step.Value();
    int widest = 0;
    for (int n = axis.First; n <= axis.Last; ++n)
        widest = std::max(widest, textWidth(FormatStepNumber(n * step, separator)));
    return widest;
}

}  // namespace

StepValueAxis ChooseStepValueAxis(long double lowest, long double highest) {
    if (lowest == 0.0L && highest == 0.0L)
        return {{2, -1}, 0, 5};
    const long double range = highest - lowest;
    if (!std::isfinite(range) || !(range > 0.0L))
        return {{1, 0}, 0, 1};
    // a first guess of the step's decade, then the round steps upwards from
    // a decade below it
    const long double guess = std::floor(x87::ln(range / kMaxIntervals) / x87::ln(10.0L));
    if (!std::isfinite(guess))
        return {{1, 0}, 0, 1};
    // a value a hair beyond a tick (from the power of ten's rounding) stays
    // on it
    constexpr long double kSlack = 1e-9L;
    // steps beyond the format's largest decade cannot hold anything more
    constexpr int kLargestDecade = 4932;
    for (int e = static_cast<int>(guess) - 1; e <= kLargestDecade; ++e) {
        for (const int m : {1, 2, 5}) {
            const long double step = RoundNumber{m, e}.Value();
            const long double first = std::floor(lowest / step + kSlack);
            const long double last = std::ceil(highest / step - kSlack);
            if (last - first <= kMaxIntervals)
                return {{m, e}, int(first), int(last)};
        }
    }
    return {{1, 0}, 0, 1};
}

std::string FormatStepNumber(long double value, std::string_view decimalSeparator) {
    if (value == 0.0L)
        return "0";
    // "d.ddde±x": four significant digits and the decimal exponent
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, 3);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

    std::string label;
    if (negative)
        label.push_back('-');
    // digits with the separator after the first `whole` of them
    const auto appendDigits = [&](std::size_t whole) {
        label.append(digits, 0, whole);
        if (whole < digits.size()) {
            label.append(decimalSeparator);
            label.append(digits, whole, std::string::npos);
        }
    };
    if (exponent < -4 || exponent >= 6) {
        appendDigits(1);
        label.append(exponent < 0 ? "E-" : "E+");
        label.append(std::to_string(std::abs(exponent)));
    } else if (exponent < 0) {
        label.push_back('0');
        label.append(decimalSeparator);
        label.append(std::size_t(-exponent - 1), '0');
        label.append(digits);
    } else {
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() < whole)
            digits.append(whole - digits.size(), '0');
        appendDigits(whole);
    }
    return label;
}

void DrawStep(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
              std::string_view decimalSeparator, StepCurve* record) {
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
    curve.TimeEnd = StepTimeEnd(ticked, params);
    curve.ImpulseWeight = response.ImpulseWeight();
    curve.DoubletWeight = response.DoubletWeight();
    curve.Jump = response.Jump();
    curve.HasFinalValue = response.HasFinalValue();
    curve.FinalValue = response.FinalValue();
    const int plotHeight = std::max(height - kTop - kBottom, 1);
    Plot plot = sampleAndScale(response, curve, kLeft, width, plotHeight);
    // value labels wider than the room left of the plot widen it, and the
    // narrower plot is sampled again
    const int left = std::max(kLeft, widestValueLabel(curve.Axis, decimalSeparator) + 10);
    if (left != kLeft)
        plot = sampleAndScale(response, curve, left, width, plotHeight);

    // grid, labels, captions
    drawValueGrid(surface, plot, curve.Axis, decimalSeparator);
    drawTimeGrid(surface, plot, curve.TimeEnd, decimalSeparator);
    surface.TextOut(std::max(plot.Right() - textWidth("t in s"), 0), height - kLineHeight - 2,
                    "t in s");
    surface.TextOut(4, 6, "h(t)");

    drawCurve(surface, plot, curve.Samples);
    if (curve.ImpulseWeight != 0.0L)
        drawImpulse(surface, plot, curve.ImpulseWeight);

    // the impulse's note, its weight, beside the arrow's tip; the others
    // from the top down
    curve.Notes = notesFor(curve, decimalSeparator);
    int row = 0;
    for (std::size_t i = 0; i < curve.Notes.size(); ++i) {
        if (i == 0 && curve.ImpulseWeight < 0.0L)
            surface.TextOut(plot.left + 12, plot.Bottom() - 4 - kLineHeight, curve.Notes[i]);
        else
            surface.TextOut(plot.left + 12, plot.top + 4 + row++ * kLineHeight, curve.Notes[i]);
    }

    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Brush.SetColor(clWhite);
}

}  // namespace fg
