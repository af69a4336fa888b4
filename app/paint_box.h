// The paint box: a drawing surface on a notebook page.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "raster_surface.h"
#include "recording_surface.h"

// Everything drawn on the canvas goes into the box's own image, and a repaint
// shows that image, so a diagram survives being covered, minimised or
// restored. Until the first drawing the image holds the page's background.
//
// Canvas state (pen, brush, font colour) persists between commands, except
// that each time the box's page comes to the front the font colour goes back
// to clWindowText and the brush colour to the page's colour.
//
// On a screen with a device pixel ratio of 1 the box shows Image() as it is.
// Above 1 it keeps the steps drawn since the box was last covered whole, and
// shows them painted at the device's resolution (PaintSharp), with the same
// logical geometry: sharp where Image() scaled up would be blocky. Image()
// stays the logical picture at every ratio.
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
    // The sharp picture for `ratio`, brought up to the last step drawn.
    const QImage& sharpImage(qreal ratio);
    // Starts keeping the steps drawn from now on, with the canvas's state.
    void startTrace();
    // Paints the kept steps into the sharp picture and lets them go; at
    // ratio 1 lets go of trace and picture.
    void trimTrace();

    QImage m_image;
    std::unique_ptr<BoxCanvas> m_canvas;
    // A drawing call has asked for a repaint that has not come yet. A box
    // that is hidden meanwhile is painted whole when it is shown again.
    bool m_repaintPending = false;

    // Above ratio 1 only: the steps drawn since the trace began, and the
    // picture at the device's resolution with the first m_sharpPainted of
    // them painted. A trace that begins with a step covering the whole box
    // rebuilds the picture at any ratio; any other is painted onto Image()
    // scaled up.
    std::unique_ptr<fg::RecordingSurface> m_trace;
    bool m_traceCoversBox = false;
    QImage m_sharp;
    std::size_t m_sharpPainted = 0;
};
