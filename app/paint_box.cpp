#include "paint_box.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

#include "notebook.h"
#include "sharp_painter.h"

namespace {

// Past this many steps kept without a step that covers the whole box (about
// seventeen Bode diagrams drawn over each other), the steps are painted and
// let go: the picture holds them.
constexpr std::size_t kMostStepsKept = std::size_t(1) << 16;

QSize deviceSize(const QSize& logical, qreal ratio) {
    return {int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio))};
}

}  // namespace

// A raster canvas that tells its box to repaint after every painting call;
// the repaints coalesce into one per pass of the event loop. Above ratio 1
// each step also goes into the box's trace.
class TPaintBox::BoxCanvas : public fg::RasterSurface {
public:
    BoxCanvas(QImage& image, TPaintBox& box) : fg::RasterSurface(image), m_box(box) {}

    void Rectangle(int x1, int y1, int x2, int y2) override {
        fg::RasterSurface::Rectangle(x1, y1, x2, y2);
        if (fg::RecordingSurface* trace = m_box.m_trace.get()) {
            // Nothing drawn before a step that covers the whole box shows.
            const bool coversBox = std::min(x1, x2) <= 0 && std::min(y1, y2) <= 0 &&
                                   std::max(x1, x2) >= Width() && std::max(y1, y2) >= Height();
            if (coversBox) {
                trace->Clear();
                m_box.m_sharpPainted = 0;
                m_box.m_traceCoversBox = true;
            }
            copyState(*trace).Rectangle(x1, y1, x2, y2);
        }
        changed();
    }
    void LineTo(int x, int y) override {
        const fg::Point from = PenPos();
        fg::RasterSurface::LineTo(x, y);
        if (fg::RecordingSurface* trace = m_box.m_trace.get()) {
            // A recording moves on after a text by its own measure: the line
            // starts where this canvas stood.
            if (trace->PenPos() != from)
                trace->MoveTo(from.X, from.Y);
            copyState(*trace).LineTo(x, y);
        }
        changed();
    }
    void TextOut(int x, int y, std::string_view text) override {
        fg::RasterSurface::TextOut(x, y, text);
        if (fg::RecordingSurface* trace = m_box.m_trace.get())
            copyState(*trace).TextOut(x, y, text);
        changed();
    }

    // This canvas's pen, brush and font on `trace`.
    fg::RecordingSurface& copyState(fg::RecordingSurface& trace) const {
        if (trace.Pen.Color() != Pen.Color())
            trace.Pen.SetColor(Pen.Color());
        if (trace.Pen.Width() != Pen.Width())
            trace.Pen.SetWidth(Pen.Width());
        if (trace.Brush.Color() != Brush.Color())
            trace.Brush.SetColor(Brush.Color());
        if (trace.Font.Color() != Font.Color())
            trace.Font.SetColor(Font.Color());
        return trace;
    }

private:
    // The first update() marks the whole box; until the box is painted,
    // every further one would only mark it again, at the cost of a walk up
    // the widget tree, and a curve makes thousands of calls.
    void changed() {
        if (m_box.m_readoutArmed)
            m_box.DisarmReadout();
        if (m_box.m_trace && m_box.m_trace->Ops().size() > kMostStepsKept)
            m_box.trimTrace();
        if (m_box.m_repaintPending)
            return;
        m_box.m_repaintPending = true;
        m_box.update();
    }

    TPaintBox& m_box;
};

TPaintBox::TPaintBox(QWidget* page, const QRect& geometry) : QWidget(page) {
    setGeometry(geometry);
    m_image = QImage(geometry.size(), QImage::Format_RGB32);
    m_image.fill(pageColor());
    m_canvas = std::make_unique<BoxCanvas>(m_image, *this);
    if (devicePixelRatioF() > 1)
        startTrace();
}

TPaintBox::~TPaintBox() = default;

fg::DrawingSurface& TPaintBox::Canvas() { return *m_canvas; }

QColor TPaintBox::pageColor() const {
    const QWidget* page = parentWidget();
    return page->palette().color(page->backgroundRole());
}

void TPaintBox::startTrace() {
    m_trace = std::make_unique<fg::RecordingSurface>(width(), height());
    m_canvas->copyState(*m_trace).MoveTo(m_canvas->PenPos().X, m_canvas->PenPos().Y);
    m_traceCoversBox = false;
    m_sharp = QImage();
    m_sharpPainted = 0;
}

const QImage& TPaintBox::sharpImage(qreal ratio) {
    if (!m_trace)
        startTrace();
    if (m_sharp.devicePixelRatio() != ratio || m_sharp.size() != deviceSize(size(), ratio)) {
        if (m_traceCoversBox) {
            m_sharp = QImage(deviceSize(size(), ratio), QImage::Format_RGB32);
            m_sharpPainted = 0;
        } else {
            // What came before the trace exists only as logical pixels.
            m_sharp = m_image.scaled(deviceSize(size(), ratio));
            m_sharpPainted = m_trace->Ops().size();
        }
        m_sharp.setDevicePixelRatio(ratio);
    }
    PaintSharp(m_sharp, *m_trace, m_sharpPainted);
    m_sharpPainted = m_trace->Ops().size();
    return m_sharp;
}

void TPaintBox::trimTrace() {
    const qreal ratio = devicePixelRatioF();
    if (ratio <= 1) {
        m_trace.reset();
        m_sharp = QImage();
        return;
    }
    sharpImage(ratio);
    m_trace->Clear();
    m_sharpPainted = 0;
    m_traceCoversBox = false;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    m_repaintPending = false;
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
    if (ratio <= 1) {
        painter.drawImage(area, m_image, area);
        // Moved to a screen without scaling: nothing more to keep.
        m_trace.reset();
        m_sharp = QImage();
    } else {
        const QRectF source(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                            area.height() * ratio);
        painter.drawImage(QRectF(area), sharpImage(ratio), source);
    }
    if (m_readoutArmed && !m_note.isEmpty() && area.intersects(m_notePlace)) {
        painter.fillRect(m_notePlace, Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(m_notePlace.adjusted(0, 0, -1, -1));
        painter.drawText(m_notePlace.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, m_note);
    }
    if (m_readout && area.intersects(m_readoutPlace.Area))
        readout::Paint(painter, *m_readout, m_readoutPlace);
}

void TPaintBox::SetNote(const QString& text, const QRect& place) {
    update(m_notePlace);
    m_note = text;
    m_notePlace = text.isEmpty() ? QRect() : place;
    update(m_notePlace);
}

void TPaintBox::SetReadoutProvider(readout::Provider provider) {
    m_readoutProvider = std::move(provider);
    setMouseTracking(bool(m_readoutProvider));
    refreshReadout();
}

void TPaintBox::ArmReadout() {
    m_readoutArmed = true;
    update(m_notePlace);
    refreshReadout();
}

void TPaintBox::DisarmReadout() {
    m_readoutArmed = false;
    update(m_notePlace);
    refreshReadout();
}

void TPaintBox::refreshReadout() {
    std::optional<readout::Readout> next;
    if (m_readoutArmed && m_readoutProvider && m_pointer)
        next = m_readoutProvider(*m_pointer);
    const readout::Placement place =
        next ? readout::Place(*next, *m_pointer, rect(), font()) : readout::Placement();
    if (!m_readoutPlace.Area.isEmpty() || !place.Area.isEmpty())
        update(m_readoutPlace.Area | place.Area);
    m_readout = std::move(next);
    m_readoutPlace = place;
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    m_pointer = event->position();
    refreshReadout();
    QWidget::mouseMoveEvent(event);
}

void TPaintBox::enterEvent(QEnterEvent* event) {
    m_pointer = event->position();
    refreshReadout();
    QWidget::enterEvent(event);
}

void TPaintBox::leaveEvent(QEvent* event) {
    m_pointer.reset();
    refreshReadout();
    QWidget::leaveEvent(event);
}

void TPaintBox::hideEvent(QHideEvent* event) {
    m_pointer.reset();
    refreshReadout();
    QWidget::hideEvent(event);
}

void TPaintBox::showEvent(QShowEvent* event) {
    fg::BringPageToFront(*m_canvas, fg::FromQColor(pageColor()));
    QWidget::showEvent(event);
}

// A new size gets a new image: what was drawn keeps its place, the rest shows
// the page. The canvas paints into whatever image the box holds. A sharp
// picture is cut or extended the same way, and its trace begins anew.
void TPaintBox::resizeEvent(QResizeEvent* event) {
    if (size() != m_image.size()) {
        QImage resized(size(), QImage::Format_RGB32);
        resized.fill(pageColor());
        QPainter(&resized).drawImage(0, 0, m_image);
        m_image = resized;

        if (m_trace) {
            QImage sharp;
            if (!m_sharp.isNull()) {
                PaintSharp(m_sharp, *m_trace, m_sharpPainted);
                const qreal ratio = m_sharp.devicePixelRatio();
                sharp = QImage(deviceSize(size(), ratio), QImage::Format_RGB32);
                sharp.setDevicePixelRatio(ratio);
                sharp.fill(pageColor());
                QPainter(&sharp).drawImage(0, 0, m_sharp);
            }
            startTrace();
            m_sharp = sharp;
        }
    }
    QWidget::resizeEvent(event);
}
