/*
 * Turns the values a diagram gives for a pointer position into a small text box with an optional
 * ring on the curve, and places and paints both. The functions for the single diagrams hand their
 * arguments to the fg readout texts and pass the result through inWindow, which converts it to Qt
 * types. A caller gives the Readout to Place, keeps the Placement, and later hands both to Paint.
 * Nothing is stored between calls, but Place and Paint share the padding, the mark radius and the
 * font, so a change to one needs the same change in the other.
 */
#include "readout.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "readout_text.h"

namespace readout {

namespace {

// Between the pointer and the box, and between the box's frame and its text.
constexpr int kOffset = 14;
constexpr int kPadding = 3;
// Sets both the ring that Paint draws and the square that markRect reserves for it.
constexpr int kMarkRadius = 5;

const QColor kBoxColor(255, 255, 225);
const QColor kMarkColor(0, 0, 160);

// The widest line sets the width and the number of lines the height, with padding on both sides.
// Two lines, the wider one 50 pixels, at a line height of 15 give 57 by 36.
QSize textSize(const Readout& readout, const QFontMetrics& metrics) {
    int width = 0;
    for (const QString& line : readout.Lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return {width + 2 * kPadding + 1, int(readout.Lines.size()) * metrics.height() + 2 * kPadding};
}

QRect textBox(const Readout& readout, QPointF pointer, const QRect& bounds, const QFont& font) {
    const QSize size = textSize(readout, QFontMetrics(font));
    const QPoint at = pointer.toPoint();
    int left = at.x() + kOffset;
    // QRect::right() is the last column inside, so right() + 1 is the first one outside. In bounds
    // 200 wide from 0, a box 57 wide for a pointer at x = 180 would end at 251, so it flips to 180
    // - 14 - 57 = 109.
    if (left + size.width() > bounds.right() + 1)
        left = at.x() - kOffset - size.width();
    int top = at.y() + kOffset;
    if (top + size.height() > bounds.bottom() + 1)
        top = at.y() - kOffset - size.height();
    // After a flip the box can still stick out on the other side. The inner std::max keeps the
    // upper limit from falling below the lower one, which std::clamp does not allow; a box larger
    // than the bounds starts at their left or top edge.
    left = std::clamp(left, bounds.left(), std::max(bounds.left(), bounds.right() + 1 - size.width()));
    top = std::clamp(top, bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

// A ring of radius 5 with a pen 2 wide reaches 6 pixels from its centre, so the square is 13 wide:
// a centre at 40 covers columns 34 to 46.
QRect markRect(QPointF point) {
    const QPoint centre = point.toPoint();
    return QRect(centre.x() - kMarkRadius - 1, centre.y() - kMarkRadius - 1, 2 * kMarkRadius + 3,
                 2 * kMarkRadius + 3);
}

// The window's readout of the lines and the point the diagrams say.
std::optional<Readout> inWindow(const std::optional<fg::ReadoutText>& text) {
    if (!text)
        return std::nullopt;
    Readout readout;
    for (const std::string& line : text->Lines)
        readout.Lines << QString::fromStdString(line);
    if (text->Marked)
        readout.Marked = QPointF(text->Marked->X, text->Marked->Y);
    return readout;
}

}  // namespace

QString Number(fg::ext value, const std::string& separator) {
    return QString::fromStdString(fg::ReadoutNumber(value, separator));
}

QString Fixed(fg::ext value, int decimals, const std::string& separator) {
    return QString::fromStdString(fg::ReadoutFixed(value, decimals, separator));
}

QString Degrees(fg::ext radians, const std::string& separator) {
    return QString::fromStdString(fg::ReadoutDegrees(radians, separator));
}

std::optional<fg::ext> BodeFrequencyAt(qreal x, int width) {
    return fg::BodeFrequencyAt(x, width);
}

std::optional<Readout> BodeReadout(fg::TSystemSet ticked, const fg::TSystemParams& params,
                                   int width, QPointF position, const std::string& separator) {
    return inWindow(fg::BodeReadoutText(ticked, params, width, position.x(), separator));
}

std::optional<Readout> PhaseReadout(fg::TSystemSet ticked, const fg::TSystemParams& params,
                                    fg::ext omega, const std::string& separator) {
    return inWindow(fg::PhaseReadoutText(ticked, params, omega, separator));
}

Readout StepReadout(fg::ext t, fg::ext h, const std::string& separator) {
    // inWindow is empty only for an empty text, so this dereference relies on there being a text
    // for every t and h.
    return *inWindow(fg::StepReadoutText(t, h, separator));
}

std::optional<Readout> StepReadoutAt(const fg::StepCurve& curve, QPointF position,
                                     const std::string& separator) {
    return inWindow(fg::StepReadoutTextAt(curve, position.x(), position.y(), separator));
}

std::optional<Readout> RootLocusReadout(const fg::RootLocusCurve& curve, QPointF position,
                                        const std::string& separator) {
    return inWindow(fg::RootLocusReadoutText(curve, position.x(), position.y(), separator));
}

std::optional<Readout> NyquistReadout(const fg::NyquistLocus& locus, QPointF position,
                                      const std::string& separator) {
    return inWindow(fg::NyquistReadoutText(locus, position.x(), position.y(), separator));
}

Placement Place(const Readout& readout, QPointF pointer, const QRect& bounds, const QFont& font) {
    Placement placement;
    placement.TextBox = textBox(readout, pointer, bounds, font);
    placement.Area = placement.TextBox;
    // The union is the bounding rectangle of both, including the gap between them, so a mark far
    // from the pointer makes a large area to repaint.
    if (readout.Marked)
        placement.Area |= markRect(*readout.Marked);
    return placement;
}

void Paint(QPainter& painter, const Readout& readout, const Placement& placement) {
    painter.save();
    // Intersecting keeps a clip the painter already has, such as the region of a paint event, and
    // only narrows it.
    painter.setClipRect(placement.Area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (readout.Marked) {
        painter.setPen(QPen(kMarkColor, 2));
        painter.setBrush(Qt::NoBrush);
        // The ring comes before the text box, so the box covers it where they overlap.
        painter.drawEllipse(*readout.Marked, kMarkRadius, kMarkRadius);
    }
    // The frame as four filled strips, not a stroke: a stroke straddles its
    // line and, above ratio 1, reaches past the box's logical pixels into
    // device pixels that erasing the box would not repaint.
    const QRect& box = placement.TextBox;
    painter.fillRect(box, kBoxColor);
    painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), Qt::black);
    painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), Qt::black);
    painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), Qt::black);
    painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), Qt::black);
    painter.setPen(QPen(Qt::black, 1));
    const QFontMetrics metrics(painter.font());
    // drawText takes the baseline, not the top of the line, hence the ascent.
    int baseline = box.top() + kPadding + metrics.ascent();
    for (const QString& line : readout.Lines) {
        painter.drawText(box.left() + kPadding, baseline, line);
        baseline += metrics.height();
    }
    painter.restore();
}

}  // namespace readout
