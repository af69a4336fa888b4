#include "readout.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "bode.h"
#include "phase.h"
#include "exceptions.h"
#include "frequency_response.h"
#include "number_format.h"
#include "pixels.h"
#include "x87.h"

namespace readout {

namespace {

// Between the pointer and the box, and between the box's frame and its text.
constexpr int kOffset = 14;
constexpr int kPadding = 3;
constexpr int kMarkRadius = 5;

const QColor kBoxColor(255, 255, 225);
const QColor kMarkColor(0, 0, 160);

// ln x / ln 10; the caller knows x > 0.
fg::ext log10Of(fg::ext x) { return fg::x87::ln(x) / fg::x87::ln(10.0L); }

QString dB(fg::ext magnitude, const std::string& separator) {
    if (magnitude == 0.0L)
        return QStringLiteral("-∞ dB");
    return Fixed(20.0L * log10Of(std::fabs(magnitude)), 2, separator) + QStringLiteral(" dB");
}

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
    if (left + size.width() > bounds.right() + 1)
        left = at.x() - kOffset - size.width();
    int top = at.y() + kOffset;
    if (top + size.height() > bounds.bottom() + 1)
        top = at.y() - kOffset - size.height();
    left = std::clamp(left, bounds.left(), std::max(bounds.left(), bounds.right() + 1 - size.width()));
    top = std::clamp(top, bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

QRect markRect(QPointF point) {
    const QPoint centre = point.toPoint();
    return QRect(centre.x() - kMarkRadius - 1, centre.y() - kMarkRadius - 1, 2 * kMarkRadius + 3,
                 2 * kMarkRadius + 3);
}

}  // namespace

QString Number(fg::ext value, const std::string& separator) {
    return QString::fromStdString(fg::FormatSignificant(value, 4, separator));
}

QString Fixed(fg::ext value, int decimals, const std::string& separator) {
    return QString::fromStdString(fg::FormatFixed(value, decimals, separator));
}

QString Degrees(fg::ext radians, const std::string& separator) {
    return Fixed(radians * fg::x87::kDegreesPerRadian, 2, separator) + QStringLiteral("°");
}

std::optional<fg::ext> BodeFrequencyAt(qreal x, int width) {
    const int dx = fg::BodeDecadeWidth(width);
    if (dx <= 0 || x < fg::kBodeX0)
        return std::nullopt;
    const fg::ext omega = fg::BodeFrequencyAtX(x, dx);
    if (omega > fg::kLastBodeFrequency)
        return std::nullopt;
    return omega;
}

std::optional<Readout> BodeReadout(fg::TSystemSet ticked, const fg::TSystemParams& params,
                                   int width, QPointF position, const std::string& separator) {
    const std::optional<fg::ext> omega = BodeFrequencyAt(position.x(), width);
    if (!omega)
        return std::nullopt;
    const fg::ext magnitude = std::fabs(fg::ExtendedChainMagnitude(ticked, params, *omega));
    Readout readout;
    readout.Lines << QStringLiteral("ω = ") + Number(*omega, separator) + QStringLiteral(" rad/s")
                  << QStringLiteral("|G| = ") + Number(magnitude, separator) +
                         QStringLiteral(" = ") + dB(magnitude, separator);
    // What the readout computed is no fault of the next draw's.
    fg::x87::clearFlags();
    return readout;
}

std::optional<Readout> PhaseReadout(fg::TSystemSet ticked, const fg::TSystemParams& params,
                                    fg::ext omega, const std::string& separator) {
    // the value the page draws, on its branch
    const fg::ext degrees = fg::ChainPhaseDegrees(ticked, params, omega);
    if (!std::isfinite(degrees))
        return std::nullopt;
    Readout readout;
    readout.Lines << QStringLiteral("ω = ") + Number(omega, separator) + QStringLiteral(" rad/s")
                  << QStringLiteral("φ = ") + Fixed(degrees, 2, separator) + QStringLiteral("°");
    return readout;
}

Readout StepReadout(fg::ext t, fg::ext h, const std::string& separator) {
    Readout readout;
    readout.Lines << QStringLiteral("t = ") + Number(t, separator) + QStringLiteral(" s")
                  << QStringLiteral("h(t) = ") + Number(h, separator);
    return readout;
}

std::optional<Readout> StepReadoutAt(const fg::StepCurve& curve, QPointF position,
                                     const std::string& separator) {
    // the column nearest the pointer on each curve shown, and of the two
    // the point nearer it
    const fg::StepSample* nearest = nullptr;
    bool nearestClosed = false;
    qreal nearestColumn = 0;
    qreal nearestHeight = 0;
    const auto search = [&](const std::vector<fg::StepSample>& samples, bool closed) {
        for (const fg::StepSample& sample : samples) {
            if (sample.BeyondRange)
                continue;
            const qreal column = std::abs(sample.Pixel.X - position.x());
            const qreal height = std::abs(sample.Pixel.Y - position.y());
            if (!nearest || column < nearestColumn ||
                (column == nearestColumn && height < nearestHeight)) {
                nearest = &sample;
                nearestClosed = closed;
                nearestColumn = column;
                nearestHeight = height;
            }
        }
    };
    const bool closedShown = curve.Shown.Closed && curve.Closed.Computable;
    if (curve.Shown.Open)
        search(curve.Samples, false);
    if (closedShown)
        search(curve.Closed.Samples, true);
    // beyond half a column past either end the pointer is off the curve
    if (!nearest || nearestColumn > 1.0)
        return std::nullopt;
    Readout readout = StepReadout(nearest->T, nearest->H, separator);
    if (curve.Shown.Open && closedShown)
        readout.Lines.prepend(nearestClosed ? QStringLiteral("geschlossener Kreis")
                                            : QStringLiteral("offener Kreis"));
    readout.Marked = QPointF(nearest->Pixel.X, nearest->Pixel.Y);
    return readout;
}

std::optional<Readout> RootLocusReadout(const fg::RootLocusCurve& curve, QPointF position,
                                        const std::string& separator) {
    const fg::Point pointer{fg::x87::roundToInt32(position.x()), fg::x87::roundToInt32(position.y())};
    const std::optional<fg::LocusReadout> nearest = fg::NearestLocusPoint(curve, pointer);
    if (!nearest)
        return std::nullopt;
    const fg::ext im = nearest->S.imag();
    Readout readout;
    readout.Lines << QStringLiteral("V = ") + Number(nearest->V, separator)
                  << QStringLiteral("s = ") + Number(nearest->S.real(), separator) +
                         (im < 0.0L ? QStringLiteral(" − j") : QStringLiteral(" + j")) +
                         Number(std::fabs(im), separator)
                  << QStringLiteral("D = ") + Number(nearest->Damping, separator)
                  << QStringLiteral("ω0 = ") + Number(nearest->NaturalFrequency, separator) +
                         QStringLiteral(" rad/s");
    readout.Marked = QPointF(nearest->Pixel.X, nearest->Pixel.Y);
    fg::x87::clearFlags();
    return readout;
}

std::optional<Readout> NyquistReadout(const fg::NyquistLocus& locus, QPointF position,
                                      const std::string& separator) {
    int nearest = -1;
    qreal nearestDistance = 0;
    for (int i = 0; i < locus.Count; ++i) {
        const fg::Point pixel = locus.Pixels[std::size_t(i)];
        const qreal dx = pixel.X - position.x();
        const qreal dy = pixel.Y - position.y();
        const qreal distance = dx * dx + dy * dy;
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    if (nearest < 0)
        return std::nullopt;

    const auto i = std::size_t(nearest);
    const fg::ext m = locus.Magnitudes[i];
    // A negative M, from a negative gain, turns the point by half a turn,
    // as the chain's phase counts it (frequency_response.h).
    const fg::ext phi = locus.Phases[i] + (m < 0.0L ? -fg::x87::kPi : 0.0L);
    Readout readout;
    readout.Lines << QStringLiteral("ω = ") + Number(locus.Frequencies[i], separator) +
                         QStringLiteral(" rad/s")
                  << QStringLiteral("Re = ") + Number(locus.RealParts[i], separator)
                  << QStringLiteral("Im = ") + Number(locus.ImagParts[i], separator)
                  << QStringLiteral("|G| = ") + Number(std::fabs(m), separator)
                  << QStringLiteral("φ = ") + Degrees(phi, separator);
    readout.Marked = QPointF(locus.Pixels[i].X, locus.Pixels[i].Y);
    fg::x87::clearFlags();
    return readout;
}

Placement Place(const Readout& readout, QPointF pointer, const QRect& bounds, const QFont& font) {
    Placement placement;
    placement.TextBox = textBox(readout, pointer, bounds, font);
    placement.Area = placement.TextBox;
    if (readout.Marked)
        placement.Area |= markRect(*readout.Marked);
    return placement;
}

void Paint(QPainter& painter, const Readout& readout, const Placement& placement) {
    painter.save();
    painter.setClipRect(placement.Area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (readout.Marked) {
        painter.setPen(QPen(kMarkColor, 2));
        painter.setBrush(Qt::NoBrush);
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
    int baseline = box.top() + kPadding + metrics.ascent();
    for (const QString& line : readout.Lines) {
        painter.drawText(box.left() + kPadding, baseline, line);
        baseline += metrics.height();
    }
    painter.restore();
}

}  // namespace readout
