/*
 * Computes a loop's root locus and draws it as one page. DrawRootLocus works in a fixed order: the
 * features give the view, the view gives the scale, the scale sets how finely the branches are
 * traced, and then grid, asymptotes, branches, marks and notes are painted over one another. The
 * plot helpers share one RootLocusCurve and turn s into pixels through pixelF, so its plot fields
 * must be set before they draw. The filled curve afterwards serves NearestLocusPoint, which
 * searches the stored pixels, and RootLocusCsv, which prints the points.
 */
#include "root_locus.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "step.h"
#include "x87.h"

namespace fg {

namespace {

// Room around the plot: the imaginary labels on the left, the real labels
// and the notes below, the legend above.
constexpr int kLeft = 58;
constexpr int kRight = 16;
constexpr int kTop = 26;
constexpr int kBottom = 34;
constexpr int kCharWidth = 8;
constexpr int kLineHeight = 16;
constexpr int kMarkRadius = 5;

constexpr TColor kGridColor = 0xDDDDDD;
constexpr TColor kAsymptoteColor = 0x999999;
constexpr TColor kBranchColor = 0xC00000;  // blue

// Continuation bytes (10xxxxxx) are skipped, so "3°", three bytes long, counts as two characters
// and 16 pixels.
int textWidth(std::string_view text) {
    // Bytes of UTF-8 that start a character.
    int count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count * kCharWidth;
}

fg::ext absolute(fg::ext x) { return x < 0.0L ? -x : x; }

// The plot's s rectangle: the features with a margin, the imaginary range
// symmetric, stretched to the plot's shape at equal scale.
void chooseView(RootLocusCurve& curve) {
    // Features from −10 to 2 and ±3 have a span of 12 and a margin of 1.5, so the view must hold
    // −11.5 to 3.5 and ±4.5.
    const LocusBox& f = curve.Locus.Features;
    const fg::ext imHalf = std::max(absolute(f.ImMin), absolute(f.ImMax));
    // The range takes in 0, so the origin lies in the view and drawGrid can draw the axes without
    // clipping.
    fg::ext reMin = std::min(f.ReMin, 0.0L), reMax = std::max(f.ReMax, 0.0L);
    fg::ext span = std::max(reMax - reMin, 2.0L * imHalf);
    // With every feature at the origin the span is 0. Setting it to 2 keeps the margin positive,
    // and the test below knows this case by a range made of nothing but its two margins.
    if (!(span > 0.0L))
        span = 2.0L;
    const fg::ext margin = span / 8.0L;
    reMin -= margin;
    reMax += margin;
    fg::ext imMax = imHalf + margin;
    if (imHalf == 0.0L && reMax - reMin == 2.0L * margin) {
        // Everything at the origin.
        reMin = -1.0L;
        reMax = 1.0L;
        imMax = 1.0L;
    }
    // The axis that needs more units per pixel sets the scale for both. On 376 by 381 pixels, 15 /
    // 376 beats 9 / 381, and the imaginary range grows from ±4.5 to about ±7.6.
    const fg::ext units = std::max((reMax - reMin) / curve.PlotWidth, 2.0L * imMax / curve.PlotHeight);
    const fg::ext reMiddle = (reMin + reMax) / 2.0L;
    curve.UnitsPerPixel = units;
    curve.ReLeft = reMiddle - units * curve.PlotWidth / 2.0L;
    curve.ImTop = units * curve.PlotHeight / 2.0L;
    curve.View = {curve.ReLeft, curve.ReLeft + units * curve.PlotWidth, -curve.ImTop, curve.ImTop};
}

struct PixelF {
    fg::ext X, Y;
};

// Keeps the fraction of a pixel for clipping. Rows count downwards, hence ImTop minus the
// imaginary part. With PlotLeft 58, ReLeft −11.5 and 15 / 376 units per pixel, s = 0 lands at X =
// 58 + 288.27 = 346.27.
PixelF pixelF(const RootLocusCurve& curve, Complex s) {
    return {curve.PlotLeft + (s.real() - curve.ReLeft) / curve.UnitsPerPixel,
            curve.PlotTop + (curve.ImTop - s.imag()) / curve.UnitsPerPixel};
}

int round(fg::ext x) { return x87::roundToInt32(x); }

bool inside(const RootLocusCurve& curve, PixelF p) {
    return p.X >= curve.PlotLeft && p.X <= curve.PlotLeft + curve.PlotWidth && p.Y >= curve.PlotTop &&
           p.Y <= curve.PlotTop + curve.PlotHeight;
}

// The part of the segment p–q inside the plot (Liang–Barsky); false where
// none is.
bool clip(const RootLocusCurve& curve, PixelF& p, PixelF& q) {
    const fg::ext xMin = curve.PlotLeft, xMax = curve.PlotLeft + curve.PlotWidth;
    const fg::ext yMin = curve.PlotTop, yMax = curve.PlotTop + curve.PlotHeight;
    const fg::ext dx = q.X - p.X, dy = q.Y - p.Y;
    fg::ext t0 = 0.0L, t1 = 1.0L;
    // Narrows t0..t1, the part of the segment still kept, by one edge. A negative denominator
    // means the segment enters across that edge, which raises t0; a positive one means it leaves,
    // which lowers t1. From X = 0 to 100 with the left edge at 58, the first call gets −58 / −100
    // = 0.58 as the new t0. A zero denominator means parallel to the edge: wholly on its inner
    // side or wholly outside.
    const auto edge = [&](fg::ext denominator, fg::ext numerator) {
        if (denominator == 0.0L)
            return numerator >= 0.0L;
        const fg::ext t = numerator / denominator;
        if (denominator < 0.0L) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, p.X - xMin) || !edge(dx, xMax - p.X) || !edge(-dy, p.Y - yMin) ||
        !edge(dy, yMax - p.Y))
        return false;
    // Both ends are worked out from the old p before it is overwritten. Where clip returns false,
    // p and q stay unchanged.
    const PixelF start{p.X + t0 * dx, p.Y + t0 * dy};
    const PixelF end{p.X + t1 * dx, p.Y + t1 * dy};
    p = start;
    q = end;
    return true;
}

// Whether a point is near enough the plot for its pixel to be formed.
bool near(PixelF p) {
    // 1e7 is far below the int limit of about 2.1e9, so rounding such a point to a pixel cannot
    // overflow.
    return std::isfinite(p.X) && std::isfinite(p.Y) && absolute(p.X) < 1e7L && absolute(p.Y) < 1e7L;
}

void drawSegment(DrawingSurface& surface, const RootLocusCurve& curve, PixelF p, PixelF q) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(q.X) || !std::isfinite(q.Y))
        return;
    // most segments lie inside, where clipping would leave them as they are
    if (!(inside(curve, p) && inside(curve, q)) && !clip(curve, p, q))
        return;
    // Both ends now lie in the plot, so they fit an int however far away the original ends were.
    surface.MoveTo(round(p.X), round(p.Y));
    surface.LineTo(round(q.X), round(q.Y));
}

// Formats twice: the scientific form tells the decimal exponent after rounding, which sets the
// decimals of the fixed form. With 3 digits, 9.996 gives 1.00e+01, so exponent 1, one decimal,
// "10.0" and finally "10".
std::string significant(fg::ext value, int digits, std::string_view separator) {
    if (value == 0.0L)
        return "0";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                 digits - 1);
    const std::string_view text(buffer, std::size_t(r.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a '+' after the 'e' is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    if (exponent < -3 || exponent >= 6)
        return FormatStepNumber(value, separator);
    // fixed with `digits` significant digits, trailing zeros dropped
    const int decimals = std::max(digits - 1 - exponent, 0);
    const auto f = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string out(buffer, f.ptr);
    // Zeros are cut only behind a decimal point; without this test 100 would shrink to 1.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    const std::size_t dot = out.find('.');
    if (dot != std::string::npos)
        out.replace(dot, 1, separator);
    return out;
}

std::string degreesText(fg::ext radians, std::string_view separator) {
    return significant(radians * x87::kDegreesPerRadian, 3, separator) + "\u00B0";
}

// The line ends go one pixel further than the starts, so that a line that leaves out its last
// pixel, as GDI's does, still reaches the full radius.
void drawCross(DrawingSurface& surface, Point p) {
    surface.MoveTo(p.X - kMarkRadius, p.Y - kMarkRadius);
    surface.LineTo(p.X + kMarkRadius + 1, p.Y + kMarkRadius + 1);
    surface.MoveTo(p.X - kMarkRadius, p.Y + kMarkRadius);
    surface.LineTo(p.X + kMarkRadius + 1, p.Y - kMarkRadius - 1);
}

void drawCircle(DrawingSurface& surface, Point p) {
    constexpr int kSides = 16;
    surface.MoveTo(p.X + kMarkRadius, p.Y);
    for (int i = 1; i <= kSides; ++i) {
        const fg::ext angle = 2.0L * x87::kPi * i / kSides;
        surface.LineTo(p.X + round(kMarkRadius * x87::cos(angle)),
                       p.Y - round(kMarkRadius * x87::sin(angle)));
    }
}

bool inPlot(const RootLocusCurve& curve, Point p) {
    return p.X >= curve.PlotLeft && p.X <= curve.PlotLeft + curve.PlotWidth && p.Y >= curve.PlotTop &&
           p.Y <= curve.PlotTop + curve.PlotHeight;
}

void drawGrid(DrawingSurface& surface, const RootLocusCurve& curve, std::string_view separator) {
    const LocusBox& v = curve.View;
    const StepValueAxis re = ChooseStepValueAxis(std::min(v.ReMin, 0.0L), std::max(v.ReMax, 0.0L));
    const StepValueAxis im = ChooseStepValueAxis(v.ImMin, v.ImMax);
    // One step for both axes: the larger.
    const fg::ext step = std::max(re.Step.Value(), im.Step.Value());
    const int right = curve.PlotLeft + curve.PlotWidth;
    const int bottom = curve.PlotTop + curve.PlotHeight;
    surface.Font.SetColor(clBlack);
    // Starts at the first multiple of step inside the view: for −11.5 to 3.5 and a step of 2 that
    // is ceil(−5.75) · 2 = −10, and the last line falls on 2.
    for (fg::ext x = std::ceil(v.ReMin / step) * step; x <= v.ReMax; x += step) {
        const int px = round(pixelF(curve, Complex(x, 0.0L)).X);
        surface.Pen.SetColor(kGridColor);
        surface.MoveTo(px, curve.PlotTop);
        surface.LineTo(px, bottom);
        // Repeated adding can leave a tiny remainder in place of 0, so anything below a millionth
        // of a step is labelled 0.
        const std::string label = FormatStepNumber(absolute(x) < step / 1e6L ? 0.0L : x, separator);
        surface.TextOut(px - textWidth(label) / 2, bottom + 2, label);
    }
    for (fg::ext y = std::ceil(v.ImMin / step) * step; y <= v.ImMax; y += step) {
        const int py = round(pixelF(curve, Complex(0.0L, y)).Y);
        surface.Pen.SetColor(kGridColor);
        surface.MoveTo(curve.PlotLeft, py);
        surface.LineTo(right, py);
        const std::string label = FormatStepNumber(absolute(y) < step / 1e6L ? 0.0L : y, separator);
        surface.TextOut(curve.PlotLeft - textWidth(label) - 4, py - kLineHeight / 2, label);
    }
    // The axes: the imaginary one, where stability ends, stronger.
    const Point origin = PixelOfLocusPoint(curve, 0.0L);
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.MoveTo(curve.PlotLeft, origin.Y);
    surface.LineTo(right, origin.Y);
    surface.Pen.SetWidth(2);
    surface.MoveTo(origin.X, curve.PlotTop);
    surface.LineTo(origin.X, bottom);
    surface.Pen.SetWidth(1);
    surface.TextOut(right - textWidth("Re") - 2, origin.Y - kLineHeight - 2, "Re");
    surface.TextOut(origin.X + 6, curve.PlotTop + 2, "Im");
}

void drawAsymptotes(DrawingSurface& surface, const RootLocusCurve& curve) {
    const RootLocus& locus = curve.Locus;
    // A lone asymptote of a root locus lies on the real axis, which drawGrid has drawn already.
    if (locus.AsymptoteCount < 2)
        return;
    surface.Pen.SetColor(kAsymptoteColor);
    surface.Pen.SetWidth(1);
    // Four times the sum of the plot's sides exceeds its diagonal, so from a centre inside the
    // plot each line runs past the edge, where drawSegment cuts it.
    const fg::ext reach = 4.0L * (curve.PlotWidth + curve.PlotHeight) * curve.UnitsPerPixel;
    for (fg::ext angle : locus.AsymptoteAngles) {
        const Complex centre(locus.AsymptoteCentre, 0.0L);
        const Complex far = centre + Complex(reach * x87::cos(angle), reach * x87::sin(angle));
        drawSegment(surface, curve, pixelF(curve, centre), pixelF(curve, far));
    }
}

void drawBranches(DrawingSurface& surface, RootLocusCurve& curve) {
    surface.Pen.SetColor(kBranchColor);
    surface.Pen.SetWidth(2);
    const std::vector<LocusBranch>& branches = curve.Locus.Branches;
    // resize and assign can reuse the room a record brings from an earlier drawing. Each pixel
    // starts as nullopt, so points outside the plot stay without one.
    curve.Pixels.resize(branches.size());
    for (std::size_t b = 0; b < branches.size(); ++b) {
        const std::vector<LocusPoint>& points = branches[b].Points;
        std::vector<std::optional<Point>>& pixels = curve.Pixels[b];
        pixels.assign(points.size(), std::nullopt);
        // each point's pixel formed once, for its own pixel and both
        // segments it ends
        PixelF previous{0.0L, 0.0L};
        bool previousNear = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const PixelF here = pixelF(curve, points[i].S);
            const bool hereNear = near(here);
            if (hereNear) {
                const Point p{round(here.X), round(here.Y)};
                if (inPlot(curve, p))
                    pixels[i] = p;
            }
            // Far outside, the segment is only cut off; its pixels could
            // not be formed.
            if (i > 0 && !points[i].AfterInfinity && (previousNear || hereNear))
                drawSegment(surface, curve, previous, here);
            // Kept even when the point is not near, because the next one may be, and its segment
            // then starts here.
            previous = here;
            previousNear = hereNear;
        }
    }
}

// Nothing is clipped here: the marks rely on the view that chooseView built around the locus'
// Features. Later marks cover earlier ones, so the red poles at V = 1 end up on top.
void drawMarks(DrawingSurface& surface, const RootLocusCurve& curve) {
    const RootLocus& locus = curve.Locus;
    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(2);
    for (Complex s : locus.OpenLoopPoles)
        drawCross(surface, PixelOfLocusPoint(curve, s));
    surface.Brush.SetColor(clWhite);
    if (!locus.OpenLoopZeros.empty())
        drawCircle(surface, PixelOfLocusPoint(curve, locus.OpenLoopZeros.front()));
    surface.Pen.SetWidth(1);
    surface.Brush.SetColor(clBlack);
    for (const LocusMeeting& m : locus.Meetings) {
        const Point p = PixelOfLocusPoint(curve, m.S);
        // Covers 5 pixels centred on the point where the surface leaves out the right and bottom
        // edges, as GDI does; the red squares below come to 7 in the same way.
        surface.Rectangle(p.X - 2, p.Y - 2, p.X + 3, p.Y + 3);
    }
    surface.Pen.SetColor(clRed);
    surface.Brush.SetColor(clRed);
    for (Complex s : locus.PolesAtOne) {
        const Point p = PixelOfLocusPoint(curve, s);
        surface.Rectangle(p.X - 3, p.Y - 3, p.X + 4, p.Y + 4);
    }
    surface.Brush.SetColor(clWhite);
    surface.Pen.SetColor(clBlack);
}

std::vector<std::string> notesFor(const RootLocusCurve& curve, std::string_view separator) {
    const RootLocus& locus = curve.Locus;
    std::vector<std::string> notes;
    for (const CriticalGain& gain : locus.Crossings)
        notes.push_back(CriticalGainText(gain, separator));
    if (locus.AsymptoteCount >= 2) {
        // appended, not "…" + …: GCC 12 warns falsely (-Wrestrict) on that
        // form in the hardened Release build
        std::string text("Asymptoten: Mitte ");
        text += significant(locus.AsymptoteCentre, 3, separator);
        text += ", ";
        for (std::size_t i = 0; i < locus.AsymptoteAngles.size(); ++i) {
            if (i)
                text += ' ';
            text += degreesText(locus.AsymptoteAngles[i], separator);
        }
        notes.push_back(text);
    }
    // What leaves the plot: branch ends beyond it.
    int outside = 0;
    // Only a branch's last point counts, so one that leaves the plot and comes back is not
    // reported.
    for (const LocusBranch& branch : locus.Branches)
        if (!branch.Points.empty() && !curve.View.Contains(branch.Points.back().S))
            ++outside;
    if (outside == 1)
        notes.push_back("au\u00DFerhalb: 1 Ast gegen \u221E");
    else if (outside > 1)
        notes.push_back("au\u00DFerhalb: " + std::to_string(outside) + " \u00C4ste gegen \u221E");
    return notes;
}

}  // namespace

Point PixelOfLocusPoint(const RootLocusCurve& curve, Complex s) {
    const PixelF p = pixelF(curve, s);
    return {round(p.X), round(p.Y)};
}

// Scans all stored pixels and skips points without one. Pixels runs parallel to the branches, so b
// and i lead back to the locus point. Squared distances are enough for comparing, and on a tie the
// point found first stays.
std::optional<LocusReadout> NearestLocusPoint(const RootLocusCurve& curve, Point pixel) {
    std::optional<LocusReadout> best;
    fg::ext bestDistance = 0.0L;
    for (std::size_t b = 0; b < curve.Pixels.size(); ++b)
        for (std::size_t i = 0; i < curve.Pixels[b].size(); ++i) {
            const std::optional<Point>& p = curve.Pixels[b][i];
            if (!p)
                continue;
            const fg::ext dx = p->X - pixel.X, dy = p->Y - pixel.Y;
            const fg::ext distance = dx * dx + dy * dy;
            if (best && distance >= bestDistance)
                continue;
            const LocusPoint& point = curve.Locus.Branches[b].Points[i];
            // |s| from the parts, in steps every build rounds alike
            const fg::ext re = point.S.real(), im = point.S.imag();
            const fg::ext modulus = std::sqrt(re * re + im * im);
            // For s = −3 + 4j the modulus is 5 and the damping 3 / 5 = 0.6. At s = 0 the ratio has
            // no value, and 1 is given.
            best = LocusReadout{point.V, point.S, modulus > 0.0L ? -point.S.real() / modulus : 1.0L,
                                modulus, *p};
            bestDistance = distance;
        }
    return best;
}

std::string CriticalGainText(const CriticalGain& gain, std::string_view separator) {
    return "V_krit = " + significant(gain.V, 3, separator) + " bei \u03C9 = " +
           significant(gain.Omega, 3, separator) + " rad/s";
}

std::string RootLocusCsv(const RootLocusCurve& curve) {
    std::string out = "branch,V,re,im\n";
    char buffer[64];
    const auto number = [&](fg::ext x) {
        // Without a format, to_chars writes the shortest text that reads back as the same value,
        // with '.' as decimal mark, so the comma is free to separate fields.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
        out.append(buffer, r.ptr);
    };
    for (std::size_t b = 0; b < curve.Locus.Branches.size(); ++b)
        for (const LocusPoint& p : curve.Locus.Branches[b].Points) {
            out += std::to_string(b + 1);
            out += ',';
            number(p.V);
            out += ',';
            number(p.S.real());
            out += ',';
            number(p.S.imag());
            out += '\n';
        }
    return out;
}

void DrawRootLocus(DrawingSurface& surface, TSystemSet ticked, const TSystemParams& params,
                   std::string_view decimalSeparator, RootLocusCurve* record) {
    RootLocusCurve local;
    RootLocusCurve& curve = record ? *record : local;
    // A record drawn into before keeps the room of its branches and pixels,
    // so that drawing again does not hand that memory back and ask anew.
    std::vector<LocusBranch> branches = std::move(curve.Locus.Branches);
    std::vector<std::vector<std::optional<Point>>> pixels = std::move(curve.Pixels);
    curve = RootLocusCurve{};
    curve.Pixels = std::move(pixels);
    const int width = surface.Width();
    const int height = surface.Height();

    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Font.SetColor(clBlack);
    surface.Brush.SetColor(clWhite);
    surface.Rectangle(0, 0, width, height);

    const OpenLoop loop = OpenLoopOf(ticked, params);
    curve.Locus = RootLocusFeatures(loop);
    // The assignment above replaced the whole Locus, so the saved branches can only go back now.
    // They still hold the last drawing's points when TraceRootLocus receives them.
    curve.Locus.Branches = std::move(branches);
    curve.PlotLeft = kLeft;
    curve.PlotTop = kTop;
    // chooseView divides by both sizes, so a surface smaller than the margins must not give 0 or
    // less: a width of 60 gives −14, which becomes 1.
    curve.PlotWidth = std::max(width - kLeft - kRight, 1);
    curve.PlotHeight = std::max(height - kTop - kBottom, 1);
    chooseView(curve);
    // Points a pixel apart inside the plot, or up to 16 where the branch
    // runs straight at pixel scale.
    TraceRootLocus(loop, curve.View, curve.UnitsPerPixel, curve.Locus);

    drawGrid(surface, curve, decimalSeparator);
    drawAsymptotes(surface, curve);
    drawBranches(surface, curve);
    drawMarks(surface, curve);

    surface.Brush.SetColor(clWhite);
    surface.Font.SetColor(clBlack);
    surface.TextOut(4, 4, "\u00D7 Pol  \u25CB Nullstelle");
    surface.Font.SetColor(clRed);
    // The red entry starts behind the black one. Its 21 characters, two trailing spaces included,
    // take 168 pixels, so it begins at 172.
    surface.TextOut(4 + textWidth("\u00D7 Pol  \u25CB Nullstelle  "), 4, "\u25A0 Pole bei V = 1");
    surface.Font.SetColor(clBlack);
    curve.Notes = notesFor(curve, decimalSeparator);
    // The notes stack upwards from the plot's lower edge, inside it. With the edge at 407, two
    // notes start at 407 − 32 − 4 = 371 and 387, which leaves 4 pixels free below the last.
    const int notesTop = curve.PlotTop + curve.PlotHeight - int(curve.Notes.size()) * kLineHeight - 4;
    for (std::size_t i = 0; i < curve.Notes.size(); ++i)
        surface.TextOut(curve.PlotLeft + 6, notesTop + int(i) * kLineHeight, curve.Notes[i]);

    surface.Pen.SetColor(clBlack);
    surface.Pen.SetWidth(1);
    surface.Brush.SetColor(clWhite);
}

}  // namespace fg
