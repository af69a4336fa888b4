#include "paint_box.h"

#include <QPainter>
#include <QPaintEvent>

// A raster canvas that tells its box to repaint after every painting call;
// the repaints coalesce into one per pass of the event loop.
class TPaintBox::BoxCanvas : public fg::RasterSurface {
public:
    BoxCanvas(QImage& image, TPaintBox& box) : fg::RasterSurface(image), m_box(box) {}

    void Rectangle(int x1, int y1, int x2, int y2) override {
        fg::RasterSurface::Rectangle(x1, y1, x2, y2);
        changed();
    }
    void LineTo(int x, int y) override {
        fg::RasterSurface::LineTo(x, y);
        changed();
    }
    void TextOut(int x, int y, std::string_view text) override {
        fg::RasterSurface::TextOut(x, y, text);
        changed();
    }

private:
    // The first update() marks the whole box; until the box is painted,
    // every further one would only mark it again, at the cost of a walk up
    // the widget tree, and a curve makes thousands of calls.
    void changed() {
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
}

TPaintBox::~TPaintBox() = default;

fg::DrawingSurface& TPaintBox::Canvas() { return *m_canvas; }

QColor TPaintBox::pageColor() const {
    const QWidget* page = parentWidget();
    return page->palette().color(page->backgroundRole());
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    m_repaintPending = false;
    QPainter painter(this);
    painter.drawImage(event->rect(), m_image, event->rect());
}

void TPaintBox::showEvent(QShowEvent* event) {
    m_canvas->Font.SetColor(fg::clWindowText);
    m_canvas->Brush.SetColor(fg::FromQColor(pageColor()));
    QWidget::showEvent(event);
}

// A new size gets a new image: what was drawn keeps its place, the rest shows
// the page. The canvas paints into whatever image the box holds.
void TPaintBox::resizeEvent(QResizeEvent* event) {
    if (size() != m_image.size()) {
        QImage resized(size(), QImage::Format_RGB32);
        resized.fill(pageColor());
        QPainter(&resized).drawImage(0, 0, m_image);
        m_image = resized;
    }
    QWidget::resizeEvent(event);
}
