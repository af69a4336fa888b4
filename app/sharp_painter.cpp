/*
 * Replays recorded rectangles, lines and texts into an image, working in logical coordinates that
 * QPainter scales by the image's device pixel ratio. PaintSharp opens one SharpPainter for the
 * call and hands it the steps in recorded order, which matters because later steps paint over
 * earlier ones. Each step brings its own pen, brush and font colours, so replay can begin at any
 * index. Rectangles and lines become filled shapes instead of strokes, and are cut to the image
 * plus a margin before they are painted.
 */
#include "sharp_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <utility>

#include "pen_geometry.h"
#include "raster_surface.h"

namespace {

using fg::Point;

// Where a wide pen's path passes the pixel `p` (pen_geometry.h).
QPointF pathPointOf(Point p, int penWidth) {
    // PenPathHalves counts in half pixels; dividing as double keeps the half, so 7 becomes 3.5.
    return {double(fg::PenPathHalves(p.X, penWidth)) / 2,
            double(fg::PenPathHalves(p.Y, penWidth)) / 2};
}

// Cuts the segment a–b to `bounds` (Liang–Barsky); false when nothing of it
// is inside. Far-off endpoints, which the diagrams may pass, never reach the
// painter's fixed-point arithmetic.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& bounds) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // enter and leave are the part of the segment still inside, as fractions of the way from a to
    // b. For (0, 5) to (100, 5) with bounds from -16 to 66 in both directions, the right edge
    // gives 66 / 100, so leave drops to 0.66 and b becomes (66, 5).
    double enter = 0.0;
    double leave = 1.0;
    const std::pair<double, double> edges[] = {
        {-dx, a.x() - bounds.left()}, {dx, bounds.right() - a.x()},
        {-dy, a.y() - bounds.top()},  {dy, bounds.bottom() - a.y()}};
    for (const auto& [p, q] : edges) {
        // The segment runs parallel to this edge: it is either wholly outside it or not limited by
        // it, and dividing would fail. A segment of no length takes this branch for all four edges
        // and comes out unchanged if it is inside.
        if (p == 0.0) {
            if (q < 0.0)
                return false;
            continue;
        }
        const double t = q / p;
        if (p < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (enter > leave)
        return false;
    // a is overwritten before b is computed, so both start from this copy.
    const QPointF from = a;
    a = from + enter * QPointF(dx, dy);
    b = from + leave * QPointF(dx, dy);
    return true;
}

class SharpPainter {
public:
    // The bounds are logical: an image 300 device pixels wide at ratio 1.5 is 200 wide, giving
    // bounds from -16 to 216. The ratio must therefore be set on the image before this runs.
    explicit SharpPainter(QImage& image)
        : m_painter(&image),
          m_bounds(-kMargin, -kMargin, image.width() / image.devicePixelRatio() + 2 * kMargin,
                   image.height() / image.devicePixelRatio() + 2 * kMargin) {
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setRenderHint(QPainter::TextAntialiasing, false);
        // Shapes are filled without an outline, which would widen them. text() sets a pen only
        // between save and restore.
        m_painter.setPen(Qt::NoPen);
    }

    void rectangle(const fg::SurfaceOp& op) {
        // The corners may come in any order. The right and bottom ones are exclusive: x from 10 to
        // 20 covers columns 10 to 19, which is why the frame below uses x2 - 1 and y2 - 1.
        const auto [x1, x2] = std::minmax(op.From.X, op.To.X);
        const auto [y1, y2] = std::minmax(op.From.Y, op.To.Y);
        if (x1 == x2 || y1 == y2)
            return;
        const QRectF area = QRectF(QPointF(x1, y1), QPointF(x2, y2)) & m_bounds;
        if (area.isEmpty())
            return;
        m_painter.fillRect(area, fg::ToQColor(op.State.BrushColor));

        const QColor pen = fg::ToQColor(op.State.PenColor);
        const Point corners[] = {{x1, y1}, {x2 - 1, y1}, {x2 - 1, y2 - 1}, {x1, y2 - 1}};
        if (!fg::IsThinPen(op.State.PenWidth)) {
            for (int i = 0; i < 4; ++i)
                wideLine(corners[i], corners[(i + 1) % 4], op.State.PenWidth, pen);
            return;
        }
        const double width = double(x2) - x1;
        const double height = double(y2) - y1;
        // Each edge is a strip one logical pixel wide inside the rectangle, so at ratio 2 it is
        // two device pixels wide.
        for (const QRectF& edge : {QRectF(x1, y1, width, 1), QRectF(x1, y2 - 1, width, 1),
                                   QRectF(x1, y1, 1, height), QRectF(x2 - 1, y1, 1, height)})
            m_painter.fillRect(edge & m_bounds, pen);
    }

    void line(const fg::SurfaceOp& op) {
        const QColor pen = fg::ToQColor(op.State.PenColor);
        if (!fg::IsThinPen(op.State.PenWidth))
            wideLine(op.From, op.To, op.State.PenWidth, pen);
        else
            thinLine(op.From, op.To, pen);
    }

    void text(const fg::SurfaceOp& op, std::string_view text) {
        const QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
        const QFontMetrics metrics(m_font);
        const QRectF cell(op.To.X, op.To.Y, metrics.horizontalAdvance(string), metrics.height());
        if (!cell.intersects(m_bounds) || cell.isEmpty())
            return;
        // The text's cell is filled with the brush colour first, so a text replaces what was under
        // it.
        m_painter.fillRect(cell, fg::ToQColor(op.State.BrushColor));
        m_painter.save();
        // Glyphs that reach past the measured cell are cut, so the text changes no pixel beyond
        // the area just filled.
        m_painter.setClipRect(cell);
        m_painter.setFont(m_font);
        m_painter.setPen(fg::ToQColor(op.State.FontColor));
        m_painter.drawText(QPointF(op.To.X, op.To.Y + metrics.ascent()), string);
        m_painter.restore();
    }

private:
    // In logical pixels. A line cut at the bounds ends this far outside the image, so the round
    // cap of a pen up to 32 wide does not show at the cut.
    static constexpr double kMargin = 16.0;

    // The band one pixel across the longer axis that covers the pixels the
    // raster surface paints (pen_geometry.h), filled.
    void thinLine(Point a, Point b, const QColor& colour) {
        // A thin line of no length paints nothing, while wideLine paints a dot.
        if (a == b)
            return;
        const fg::ThinLineCentre centre = fg::ThinLineCentreOf(a, b);
        QPointF from(centre.FromX.ToDouble(), centre.FromY.ToDouble());
        QPointF to(centre.ToX.ToDouble(), centre.ToY.ToDouble());
        if (!clipSegment(from, to, m_bounds))
            return;
        const QPointF across = centre.AlongX ? QPointF(0, 0.5) : QPointF(0.5, 0);
        // Half a pixel to either side of the centre line: a horizontal line centred on y = 10.5
        // fills from 10 to 11. The corners go round the band, as the polygon would otherwise cross
        // itself.
        const QPointF band[] = {from - across, to - across, to + across, from + across};
        m_painter.setBrush(colour);
        m_painter.drawPolygon(band, 4);
    }

    // Every point closer than width/2 to the pen's path between the two
    // pixels (pen_geometry.h).
    void wideLine(Point a, Point b, int width, const QColor& colour) {
        QPointF from = pathPointOf(a, width);
        QPointF to = pathPointOf(b, width);
        if (!clipSegment(from, to, m_bounds))
            return;
        m_painter.setBrush(colour);
        // With no length there is no direction to stroke along; the pen leaves a disc of its own
        // width.
        if (from == to) {
            m_painter.drawEllipse(from, width / 2.0, width / 2.0);
            return;
        }
        QPainterPath path(from);
        path.lineTo(to);
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        m_painter.drawPath(stroker.createStroke(path));
    }

    QPainter m_painter;
    QRectF m_bounds;
    QFont m_font = fg::CanvasFont();
};

}  // namespace

void PaintSharp(QImage& image, const fg::RecordingSurface& trace, std::size_t first) {
    SharpPainter painter(image);
    const auto& ops = trace.Ops();
    for (std::size_t i = first; i < ops.size(); ++i) {
        const fg::SurfaceOp& op = ops[i];
        switch (op.Kind) {
        case fg::SurfaceOpKind::Rectangle: painter.rectangle(op); break;
        case fg::SurfaceOpKind::LineTo: painter.line(op); break;
        case fg::SurfaceOpKind::TextOut: painter.text(op, trace.TextOf(op)); break;
        default: break;  // state changes and MoveTo: each step carries its state
        }
    }
}
