// The window on a screen scaled by 2, as QT_SCALE_FACTOR=2 gives it: the
// window opens with its title bar on the screen, and the diagrams are drawn
// at the device's resolution in the same logical places.
#include <QScreen>
#include <QtTest>

#include "readout_support.h"

namespace {

constexpr int kRatio = 2;

// The device pixels of `box` as the screen shows them.
QImage shownPixels(TPaintBox* box) {
    return box->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool blockUniform(const QImage& image, int x, int y, QRgb* colour) {
    const QRgb first = image.pixel(x * kRatio, y * kRatio);
    for (int dy = 0; dy < kRatio; ++dy) {
        for (int dx = 0; dx < kRatio; ++dx) {
            if (image.pixel(x * kRatio + dx, y * kRatio + dy) != first)
                return false;
        }
    }
    *colour = first;
    return true;
}

struct Comparison {
    int misplaced = 0;  // blocks whose logical pixel lies amid one colour, in another
    int finer = 0;      // blocks of more than one colour: detail below a logical pixel
};

// Compares the shown device pixels with the logical picture, block by block,
// but for what the box paints over its picture (the closed loop's verdict
// on the Ortskurve) at `over`.
Comparison compare(const QImage& logical, const QImage& shown, const QRect& over = {}) {
    Comparison result;
    for (int y = 0; y < logical.height(); ++y) {
        for (int x = 0; x < logical.width(); ++x) {
            if (over.contains(x, y))
                continue;
            QRgb colour = 0;
            if (!blockUniform(shown, x, y, &colour)) {
                ++result.finer;
                continue;
            }
            bool amidOneColour = true;
            for (int ny = std::max(0, y - 1); ny <= std::min(logical.height() - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(logical.width() - 1, x + 1); ++nx)
                    amidOneColour = amidOneColour && logical.pixel(nx, ny) == logical.pixel(x, y);
            }
            if (amidOneColour && colour != logical.pixel(x, y))
                ++result.misplaced;
        }
    }
    return result;
}

}  // namespace

class ScaledTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void windowOpensWithTitleBarOnScreen();
    void diagramsSharpInTheirPlaces();
    void manyDrawsWithoutClearingStaySharp();
    void readoutOverTheSharpPicture();
    void labelsClearOfTheirNeighbours();
};

void ScaledTest::placement_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");

    const QSize outer = kWindowOuterSize;
    QTest::newRow("fits: centred") << QRect(0, 0, 1024, 768) << QPoint(145, 123);
    QTest::newRow("fits below a top panel: centred in what is left")
        << QRect(0, 40, 1024, 728) << QPoint(145, 143);
    QTest::newRow("exactly the window's size") << QRect(QPoint(10, 20), outer) << QPoint(10, 20);
    QTest::newRow("1024x768 scaled by 2: top left") << QRect(0, 0, 512, 384) << QPoint(0, 0);
    QTest::newRow("too narrow only: left, centred in height")
        << QRect(0, 0, 600, 721) << QPoint(0, 100);
    QTest::newRow("too low only: top, centred in width")
        << QRect(0, 0, 834, 500) << QPoint(50, 0);
    QTest::newRow("second screen on the right, too small")
        << QRect(1920, 30, 640, 450) << QPoint(1920, 30);
}

void ScaledTest::placement() {
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    QCOMPARE(WindowPlacement(available, kWindowOuterSize), topLeft);
}

void ScaledTest::windowOpensWithTitleBarOnScreen() {
    TForm1 form;
    form.SetErrorDisplay([](const QString&, const QString&) {});
    ShowCentred(form);
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QRect available = form.screen()->availableGeometry();
    QCOMPARE(form.devicePixelRatioF(), qreal(kRatio));
    QVERIFY2(available.width() < kWindowOuterSize.width(), "the screen is to be too small");
    QCOMPARE(form.frameGeometry().topLeft(), available.topLeft());
}

void ScaledTest::diagramsSharpInTheirPlaces() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QVERIFY(started->errors.isEmpty());

    for (int page = 0; page < 2; ++page) {
        support::clickTab(form, page);
        TPaintBox* box = page == 0 ? form.PaintBox1 : form.PaintBox2;
        const QImage& logical = box->Image();
        // The box's own picture stays logical...
        QCOMPARE(logical.size(), box->size());
        QCOMPARE(logical.devicePixelRatio(), 1.0);
        QCOMPARE(support::colorAt(form.PaintBox1->Image(), 248, 163), QColor(Qt::red));

        // ...and the screen shows it at twice the resolution: nothing in
        // another place, and finer than the logical pixels.
        const QImage shown = shownPixels(box);
        QCOMPARE(shown.size(), box->size() * kRatio);
        const Comparison comparison = compare(logical, shown, box->NotePlace());
        QCOMPARE(comparison.misplaced, 0);
        QVERIFY2(comparison.finer > 500, qPrintable(QString::number(comparison.finer)));
    }
}

// Draws over draws, with no clearing in between, on the page in front and on
// the one behind: far more steps than a box keeps before painting them.
void ScaledTest::manyDrawsWithoutClearingStaySharp() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    form.PT2_System->setChecked(true);
    for (int draw = 0; draw < 70; ++draw) {
        QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
        if (draw % 10 == 0)
            QCoreApplication::processEvents();
    }
    QVERIFY(started->errors.isEmpty());

    for (int page = 0; page < 2; ++page) {
        form.TabbedNotebook1->SetPageIndex(page);
        TPaintBox* box = page == 0 ? form.PaintBox1 : form.PaintBox2;
        const Comparison comparison = compare(box->Image(), shownPixels(box), box->NotePlace());
        QCOMPARE(comparison.misplaced, 0);
        QVERIFY2(comparison.finer > 500, qPrintable(QString::number(comparison.finer)));
    }
}

// The values under the pointer at the logical place, over the sharp picture,
// which shows again as it was once the pointer is gone.
void ScaledTest::readoutOverTheSharpPicture() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    for (int page = 0; page < 2; ++page) {
        support::clickTab(form, page);
        TPaintBox* box = page == 0 ? form.PaintBox1 : form.PaintBox2;
        QTRY_VERIFY(box->isVisible());
        support::leave(form, box);
        const QImage logical = box->Image().copy();
        const QImage shown = shownPixels(box);

        // The offscreen screen, 400x400 logical pixels, shows the boxes' left
        // parts.
        const auto readout = support::hover(box, QPoint(100, 120));
        QVERIFY(readout);
        if (page == 0) {
            const double omega = std::pow(10.0, 50.0 / 66.0);
            QVERIFY(support::near(support::valueOf(*readout, QStringLiteral("ω")), omega, 1e-3));
            const double magnitude = std::abs(support::defaultChain(omega));
            QVERIFY(support::near(support::valueOf(*readout, QStringLiteral("|G|")), magnitude, 1e-3));
        } else {
            QVERIFY(readout->Marked);
        }
        QVERIFY(box->Image() == logical);
        QVERIFY(shownPixels(box) != shown);

        support::leave(form, box);
        QVERIFY(!box->ShownReadout());
        QVERIFY(box->Image() == logical);
        QVERIFY(shownPixels(box) == shown);
    }
    QVERIFY(started->errors.isEmpty());
}

// The labels' letters at twice the resolution keep their distance as well.
void ScaledTest::labelsClearOfTheirNeighbours() {
    TForm1 form;
    form.SetErrorDisplay([](const QString&, const QString&) {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.P_lbl->grab().devicePixelRatio(), qreal(kRatio));
    const QStringList tooClose = support::labelsTooClose(form, 2);
    QVERIFY2(tooClose.isEmpty(), qPrintable(tooClose.join(QStringLiteral(", "))));
}

int main(int argc, char* argv[]) {
    return support::runSuite<ScaledTest>(argc, argv, [] { qputenv("QT_SCALE_FACTOR", "2"); });
}

#include "tst_app_scaled.moc"
