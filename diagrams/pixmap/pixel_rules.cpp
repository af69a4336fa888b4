#include "pixel_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace fg {

namespace {

using Int128 = __int128;

// Floor division for a positive divisor.
template <typename T>
T floorDiv(T numerator, T divisor) {
    T q = numerator / divisor;
    if ((numerator % divisor) < 0)
        --q;
    return q;
}

// Floor and ceiling of a value well inside the 64-bit range, without a
// library call: they run for every row of every wide line.
std::int64_t floorToInt(double value) {
    const auto truncated = std::int64_t(value);
    return truncated - (double(truncated) > value);
}
std::int64_t ceilToInt(double value) {
    const auto truncated = std::int64_t(value);
    return truncated + (double(truncated) < value);
}

// The pixels of a view, clipped: the diagrams draw thousands of short
// segments per run, so each rule writes the pixels directly.
class Canvas {
public:
    explicit Canvas(PixelView view) : m_view(view) {
        if (!m_view.Bits || m_view.Width <= 0 || m_view.Height <= 0)
            m_view.Width = m_view.Height = 0;
    }

    int width() const { return m_view.Width; }
    int height() const { return m_view.Height; }

    void pixel(std::int64_t x, std::int64_t y, std::uint32_t colour) {
        if (x >= 0 && x < m_view.Width && y >= 0 && y < m_view.Height)
            m_view.Bits[y * m_view.Stride + x] = colour;
    }

    // Row y, which must lie inside the pixels.
    std::uint32_t* row(std::int64_t y) { return m_view.Bits + y * m_view.Stride; }

    // Pixels y1 … y2 of column x, clipped.
    void column(std::int64_t x, std::int64_t y1, std::int64_t y2, std::uint32_t colour) {
        if (x < 0 || x >= m_view.Width)
            return;
        y1 = std::max<std::int64_t>(y1, 0);
        y2 = std::min<std::int64_t>(y2, m_view.Height - 1);
        for (std::int64_t y = y1; y <= y2; ++y)
            m_view.Bits[y * m_view.Stride + x] = colour;
    }

    // Pixels x1 … x2 of row y, clipped.
    void span(std::int64_t y, std::int64_t x1, std::int64_t x2, std::uint32_t colour) {
        if (y < 0 || y >= m_view.Height)
            return;
        x1 = std::max<std::int64_t>(x1, 0);
        x2 = std::min<std::int64_t>(x2, m_view.Width - 1);
        if (x1 <= x2)
            std::fill(row(y) + x1, row(y) + x2 + 1, colour);
    }

private:
    PixelView m_view;
};


// One pixel per step along the longer axis, from `a` up to but not
// including `b`; the shorter axis is rounded to nearest, a half going to
// the larger coordinate. Only the steps that land inside the image are
// walked, so far-off endpoints cost nothing.
void thinLine(Canvas& canvas, Point a, Point b, std::uint32_t colour) {
    const std::int64_t dx = std::int64_t(b.X) - a.X;
    const std::int64_t dy = std::int64_t(b.Y) - a.Y;
    const bool xMajor = std::abs(dx) >= std::abs(dy);

    // walk in (major, minor) terms; plot() maps back to (x, y)
    const std::int64_t majorStart = xMajor ? a.X : a.Y;
    const std::int64_t minorStart = xMajor ? a.Y : a.X;
    const std::int64_t majorDelta = xMajor ? dx : dy;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t majorLimit = xMajor ? canvas.width() : canvas.height();
    const std::int64_t steps = std::abs(majorDelta);
    if (steps == 0)
        return;
    const std::int64_t direction = majorDelta > 0 ? 1 : -1;

    // a row or a column, as the grid draws them: the same pixels as the
    // walk below, which never leaves the start's row or column
    if (minorDelta == 0) {
        const std::int64_t near = direction > 0 ? majorStart : majorStart - steps + 1;
        const std::int64_t far = direction > 0 ? majorStart + steps - 1 : majorStart;
        if (xMajor)
            canvas.span(minorStart, near, far, colour);
        else
            canvas.column(minorStart, near, far, colour);
        return;
    }

    // steps k with majorStart + direction·k inside 0 … majorLimit − 1
    std::int64_t kFirst = 0;
    std::int64_t kLast = steps - 1;
    if (direction > 0) {
        kFirst = std::max(kFirst, -majorStart);
        kLast = std::min(kLast, majorLimit - 1 - majorStart);
    } else {
        kFirst = std::max(kFirst, majorStart - (majorLimit - 1));
        kLast = std::min(kLast, majorStart);
    }
    if (kFirst > kLast)
        return;

    // minor offset at step k: floor((2k·minorDelta + steps) / (2·steps)),
    // kept as quotient and remainder so each step is one addition
    const std::int64_t denominator = 2 * steps;
    const Int128 numerator = Int128(2) * kFirst * minorDelta + steps;
    std::int64_t quotient = std::int64_t(floorDiv<Int128>(numerator, denominator));
    std::int64_t remainder = std::int64_t(numerator - Int128(quotient) * denominator);

    for (std::int64_t k = kFirst; k <= kLast; ++k) {
        const std::int64_t major = majorStart + direction * k;
        const std::int64_t minor = minorStart + quotient;
        if (xMajor)
            canvas.pixel(major, minor, colour);
        else
            canvas.pixel(minor, major, colour);
        remainder += 2 * minorDelta;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++quotient;
        } else if (remainder < 0) {
            remainder += denominator;
            --quotient;
        }
    }
}

// Segment endpoints beyond this many half-pixels are clipped first, which
// keeps the exact distance test below within 128-bit products.
constexpr std::int64_t kSafeCoordinate = std::int64_t(1) << 24;

// Clips the segment p–q (half-pixel units) to the box lo … hi on both
// axes; false when nothing of it lies inside.
bool clipSegment(std::int64_t& px, std::int64_t& py, std::int64_t& qx, std::int64_t& qy,
                 std::int64_t loX, std::int64_t loY, std::int64_t hiX, std::int64_t hiY) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = double(qx - px);
    const double dy = double(qy - py);
    const auto edge = [&](double p, double q) {  // the part with p·t ≤ q stays
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!edge(-dx, double(px - loX)) || !edge(dx, double(hiX - px)) ||
        !edge(-dy, double(py - loY)) || !edge(dy, double(hiY - py)))
        return false;
    const double sx = double(px), sy = double(py);
    px = std::llround(sx + t0 * dx);
    py = std::llround(sy + t0 * dy);
    qx = std::llround(sx + t1 * dx);
    qy = std::llround(sy + t1 * dy);
    return true;
}

// Beyond this many half-pixels the squared cross products of the distance
// test no longer fit 64 bits, and the test takes 128.
constexpr std::int64_t kNarrowCoordinate = std::int64_t(1) << 14;

// The pixels of one row that lie inside the segment's pen, found from both
// ends of the candidate columns inward: the pen's shape is convex, so they
// form one run.
template <typename Wide>
void wideLineRows(Canvas& canvas, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                  std::int64_t by, std::int64_t radius, std::uint32_t colour) {
    const std::int64_t dx = bx - ax, dy = by - ay;
    const std::int64_t length2 = dx * dx + dy * dy;
    const std::int64_t radius2 = radius * radius;
    const Wide limit = Wide(radius2) * length2;
    const auto inside = [&](std::int64_t col, std::int64_t row) {
        const std::int64_t px = 2 * col - ax, py = 2 * row - ay;
        const std::int64_t t = px * dx + py * dy;
        if (t <= 0)
            return px * px + py * py < radius2;
        if (t >= length2) {
            const std::int64_t ex = px - dx, ey = py - dy;
            return ex * ex + ey * ey < radius2;
        }
        const Wide cross = Wide(px) * dy - Wide(py) * dx;
        return cross * cross < limit;
    };

    const std::int64_t minY = std::min(ay, by), maxY = std::max(ay, by);
    const std::int64_t minX = std::min(ax, bx), maxX = std::max(ax, bx);
    // half-pixel units to pixels: an arithmetic shift floors
    const std::int64_t rowFirst = std::max<std::int64_t>((minY - radius) >> 1, 0);
    const std::int64_t rowLast = std::min<std::int64_t>(((maxY + radius) >> 1) + 1, canvas.height() - 1);
    const double slope = dy != 0 ? double(dx) / double(dy) : 0.0;

    for (std::int64_t row = rowFirst; row <= rowLast; ++row) {
        // the columns worth testing: where the path runs within the
        // radius of this row, widened by the radius. A segment that spans
        // no more columns than the pen is wide is tested across its whole
        // span instead, which costs less than working out that bound.
        std::int64_t left = minX, right = maxX;
        if (dy != 0 && maxX - minX > 2 * radius) {
            const double xLow = double(ax) + double(std::max(2 * row - radius, minY) - ay) * slope;
            const double xHigh = double(ax) + double(std::min(2 * row + radius, maxY) - ay) * slope;
            left = std::max(minX, floorToInt(std::min(xLow, xHigh)) - 1);
            right = std::min(maxX, ceilToInt(std::max(xLow, xHigh)) + 1);
        }
        std::int64_t first = std::max<std::int64_t>((left - radius) >> 1, 0);
        std::int64_t last = std::min<std::int64_t>(((right + radius) >> 1) + 1, canvas.width() - 1);
        while (first <= last && !inside(first, row))
            ++first;
        while (last > first && !inside(last, row))
            --last;
        if (first <= last)
            canvas.span(row, first, last, colour);
    }
}

// Every pixel closer than width/2 to the segment a–b: a line of that width
// centred on the path with round ends. Works in half-pixel units so that
// an even width can be shifted by half a pixel and still cover exactly
// `width` rows or columns.
void wideLine(Canvas& canvas, Point a, Point b, int width, std::uint32_t colour) {
    const std::int64_t shift = width % 2 == 0 ? 1 : 0;
    std::int64_t ax = 2 * std::int64_t(a.X) - shift, ay = 2 * std::int64_t(a.Y) - shift;
    std::int64_t bx = 2 * std::int64_t(b.X) - shift, by = 2 * std::int64_t(b.Y) - shift;
    const std::int64_t radius = width;

    const auto beyond = [](std::int64_t limit, std::initializer_list<std::int64_t> values) {
        for (const std::int64_t v : values)
            if (v < -limit || v > limit)
                return true;
        return false;
    };
    if (beyond(kSafeCoordinate, {ax, ay, bx, by})) {
        const std::int64_t margin = radius + 4;
        if (!clipSegment(ax, ay, bx, by, -margin, -margin, 2 * std::int64_t(canvas.width()) + margin,
                         2 * std::int64_t(canvas.height()) + margin))
            return;
    }

    const std::int64_t reach = radius + 4;
    if (beyond(kNarrowCoordinate, {ax, ay, bx, by, 2 * std::int64_t(canvas.width()) + reach,
                                   2 * std::int64_t(canvas.height()) + reach, reach}))
        wideLineRows<Int128>(canvas, ax, ay, bx, by, radius, colour);
    else
        wideLineRows<std::int64_t>(canvas, ax, ay, bx, by, radius, colour);
}

void line(Canvas& canvas, Point a, Point b, int penWidth, std::uint32_t colour) {
    if (penWidth <= 1)
        thinLine(canvas, a, b, colour);
    else
        wideLine(canvas, a, b, penWidth, colour);
}
}  // namespace

void PaintLine(PixelView view, Point from, Point to, int penWidth, std::uint32_t color) {
    Canvas canvas(view);
    line(canvas, from, to, penWidth, color);
}

void PaintRectangle(PixelView view, int x1, int y1, int x2, int y2, int penWidth,
                    std::uint32_t pen, std::uint32_t brush) {
    Canvas canvas(view);
    if (!SortRectangleCorners(x1, y1, x2, y2))
        return;
    const std::int64_t right = std::int64_t(x2) - 1;
    const std::int64_t bottom = std::int64_t(y2) - 1;

    const std::int64_t rowFirst = std::max<std::int64_t>(y1, 0);
    const std::int64_t rowLast = std::min<std::int64_t>(bottom, canvas.height() - 1);
    for (std::int64_t y = rowFirst; y <= rowLast; ++y)
        canvas.span(y, x1, right, brush);

    if (penWidth <= 1) {
        canvas.span(y1, x1, right, pen);
        canvas.span(bottom, x1, right, pen);
        for (std::int64_t y = rowFirst; y <= rowLast; ++y) {
            canvas.pixel(x1, y, pen);
            canvas.pixel(right, y, pen);
        }
        return;
    }
    const Point corners[] = {{x1, y1}, {int(right), y1}, {int(right), int(bottom)}, {x1, int(bottom)}};
    for (int i = 0; i < 4; ++i)
        wideLine(canvas, corners[i], corners[(i + 1) % 4], penWidth, pen);
}

void PaintTextMask(PixelView view, int x, int y, const TextMask& mask, std::uint32_t ink,
                   std::uint32_t background) {
    Canvas canvas(view);
    // the cell's part inside the pixels
    const std::int64_t colFirst = std::max<std::int64_t>(0, -std::int64_t(x));
    const std::int64_t colLast = std::min<std::int64_t>(mask.Width, canvas.width() - std::int64_t(x));
    const std::int64_t rowFirst = std::max<std::int64_t>(0, -std::int64_t(y));
    const std::int64_t rowLast = std::min<std::int64_t>(mask.Height, canvas.height() - std::int64_t(y));
    for (std::int64_t row = rowFirst; row < rowLast; ++row) {
        const std::uint8_t* cellInk = mask.Ink.data() + row * mask.Width;
        std::uint32_t* pixels = canvas.row(std::int64_t(y) + row);
        for (std::int64_t col = colFirst; col < colLast; ++col)
            pixels[std::int64_t(x) + col] = cellInk[col] ? ink : background;
    }
}

}  // namespace fg
