// The paint box: a drawing surface on a notebook page.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "raster_surface.h"

// Everything drawn on the canvas goes into the box's own image, and a repaint
// shows that image, so a diagram survives being covered, minimised or
// restored. Until the first drawing the image holds the page's background.
//
// Canvas state (pen, brush, font colour) persists between commands, except
// that each time the box's page comes to the front the font colour goes back
// to clWindowText and the brush colour to the page's colour.
class TPaintBox : public QWidget {
    Q_OBJECT

public:
    // A box at `geometry` on `page`.
    TPaintBox(QWidget* page, const QRect& geometry);
    ~TPaintBox() override;

    // The canvas paints into Image(); every painting call schedules a repaint.
    fg::DrawingSurface& Canvas();
    const QImage& Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class BoxCanvas;

    QColor pageColor() const;

    QImage m_image;
    std::unique_ptr<BoxCanvas> m_canvas;
    // A drawing call has asked for a repaint that has not come yet. A box
    // that is hidden meanwhile is painted whole when it is shown again.
    bool m_repaintPending = false;
};
