// Helpers shared by the window's suites: starting a window, reading the
// boxes' pixels, clicking the notebook's tabs.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "app_test_main.h"
#include "form1.h"
#include "paint_box.h"
#include "tabbed_notebook.h"

namespace support {

// A shown window whose start-up tick has run. Failures are recorded, not
// shown, so that no modal box waits for a click.
struct StartedForm {
    std::unique_ptr<TForm1> form;
    QStringList errors;  // "title|text" of every failure shown
};

// Shows `form` and waits until its start-up tick has run; false when the
// window is never exposed or the tick never comes.
inline bool showAndStart(TForm1& form) {
    form.show();
    return QTest::qWaitForWindowExposed(&form) &&
           QTest::qWaitFor([&form] { return !form.Timer1->isActive(); }, 2000);
}

inline std::unique_ptr<StartedForm> startForm() {
    auto started = std::make_unique<StartedForm>();
    started->form = std::make_unique<TForm1>();
    StartedForm* raw = started.get();
    started->form->SetErrorDisplay([raw](const QString& text, const QString& title) {
        raw->errors << title + QLatin1Char('|') + text;
    });
    if (!showAndStart(*started->form))
        return nullptr;
    return started;
}

inline QColor colorAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// True when the image is white inside a frame of `frame` on its outermost
// rows and columns.
inline bool isBlankFramed(const QImage& image, QColor frame = Qt::black) {
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (colorAt(image, x, y) != (edge ? frame : QColor(Qt::white)))
                return false;
        }
    }
    return true;
}

// Number of pixels of `color` inside `area`.
inline int countColor(const QImage& image, const QRect& area, QColor color) {
    int count = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (colorAt(image, x, y) == color)
                ++count;
        }
    }
    return count;
}

// The smallest rectangle holding every pixel of `color`; null when none.
inline QRect boundsOf(const QImage& image, QColor color) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (colorAt(image, x, y) == color)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

inline void clickTab(TForm1& form, int index) {
    QTest::mouseClick(form.TabbedNotebook1, Qt::LeftButton, {},
                      form.TabbedNotebook1->TabRect(index).center());
}

// The pixels of every box.
struct Drawing {
    QImage bode;
    QImage nyquist;
    QImage phase;
    QImage step;
};

inline Drawing drawingOf(const TForm1& form) {
    return {form.PaintBox1->Image().copy(), form.PaintBox2->Image().copy(),
            form.PaintBox3->Image().copy(), form.PaintBox4->Image().copy()};
}

inline bool operator==(const Drawing& a, const Drawing& b) {
    return a.bode == b.bode && a.nyquist == b.nyquist && a.phase == b.phase && a.step == b.step;
}

// What the boxes of a fresh window hold after its start-up, `prepare` and one
// press of Zeichnen: the pixels any later draw with the same fields must give.
template <class Prepare>
Drawing referenceDrawing(Prepare prepare) {
    auto started = startForm();
    if (!started)
        return {};
    prepare(*started->form);
    QTest::mouseClick(started->form->Zeichnen, Qt::LeftButton);
    return drawingOf(*started->form);
}

inline Drawing referenceDrawing() {
    return referenceDrawing([](TForm1&) {});
}

// The last column, in the label's logical pixels, where its painting shows
// anything but its background: the ink of its text, or its own background
// where it fills one. -1 for a label that paints nothing.
inline int inkRight(QLabel* label) {
    const QImage painted = label->grab().toImage();
    const qreal ratio = painted.devicePixelRatio();
    const QRgb background = label->palette().color(label->backgroundRole()).rgb();
    for (int x = painted.width() - 1; x >= 0; --x) {
        for (int y = 0; y < painted.height(); ++y) {
            if (label->autoFillBackground() || (painted.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                return int(std::ceil((x + 1) / ratio)) - 1;
        }
    }
    return -1;
}

// Every label of the shown window whose painting comes closer than `least`
// pixels to the nearest control on its right in the same row, as
// "label: gap"; empty when all keep clear.
inline QStringList labelsTooClose(TForm1& form, int least) {
    QStringList tooClose;
    for (QLabel* label : form.findChildren<QLabel*>()) {
        const QRect own = label->geometry();
        int nearest = std::numeric_limits<int>::max();
        for (const QWidget* other :
             label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect geometry = other->geometry();
            const bool sameRow = geometry.top() <= own.bottom() && geometry.bottom() >= own.top();
            if (other != label && sameRow && geometry.left() > own.left())
                nearest = std::min(nearest, geometry.left());
        }
        const int gap = nearest - (own.left() + inkRight(label) + 1);
        if (nearest != std::numeric_limits<int>::max() && gap < least)
            tooClose << label->parentWidget()->objectName() + QLatin1Char(' ') + label->text() +
                            QStringLiteral(": ") + QString::number(gap);
    }
    return tooClose;
}

}  // namespace support
