// Helpers shared by the window's suites: starting a window, reading the
// boxes' pixels, clicking the notebook's tabs.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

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
};

inline Drawing drawingOf(const TForm1& form) {
    return {form.PaintBox1->Image().copy(), form.PaintBox2->Image().copy(),
            form.PaintBox3->Image().copy()};
}

inline bool operator==(const Drawing& a, const Drawing& b) {
    return a.bode == b.bode && a.nyquist == b.nyquist && a.phase == b.phase;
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

}  // namespace support
