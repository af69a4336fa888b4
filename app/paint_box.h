// The paint box: a drawing surface on a notebook page.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

#include "raster_surface.h"
#include "readout.h"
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
//
// With a readout provider, the box shows the values under the pointer over
// its picture while the pointer is over it: painted on the screen only,
// never into Image() or the canvas. The readout shows only while the
// picture is whole: drawing on the canvas withdraws it until the window
// declares the next picture whole (ArmReadout).
class TPaintBox : public QWidget {
    Q_OBJECT

public:
    // A box at `geometry` on `page`.
    TPaintBox(QWidget* page, const QRect& geometry);
    ~TPaintBox() override;

    // The canvas paints into Image(); every painting call schedules a repaint.
    fg::DrawingSurface& Canvas();
    const QImage& Image() const { return m_image; }

    // Asks `provider` for the readout at every pointer move from now on.
    void SetReadoutProvider(readout::Provider provider);
    // The picture now in the box is whole: the readout may show.
    void ArmReadout();
    // No readout until the next ArmReadout.
    void DisarmReadout();
    // A line painted over the picture in `place` (the closed loop's verdict
    // on the Ortskurve), never into it, while the picture is whole; an
    // empty text shows none.
    void SetNote(const QString& text, const QRect& place);
    const QString& Note() const { return m_note; }
    const QRect& NotePlace() const { return m_notePlace; }
    // The readout on the screen now, if any.
    const std::optional<readout::Readout>& ShownReadout() const { return m_readout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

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
    // Asks the provider again for the pointer's place and repaints what the
    // old and the new readout cover.
    void refreshReadout();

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

    readout::Provider m_readoutProvider;
    bool m_readoutArmed = false;
    QString m_note;
    QRect m_notePlace;
    std::optional<QPointF> m_pointer;  // while the pointer is over the box
    std::optional<readout::Readout> m_readout;
    readout::Placement m_readoutPlace;  // where m_readout shows, empty without it
};
