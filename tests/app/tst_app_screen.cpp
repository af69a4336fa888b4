// The readout erased from the screen in device pixels: at the scale factor
// the suite runs under (1, 1.5 and 2 in the test list), moving the pointer
// over every page, and opening the context menu, leaves the screen's pixels
// as they were once the pointer is gone.
#include <QContextMenuEvent>
#include <QBackingStore>
#include <QTemporaryDir>
#include <QtTest>

#include "bode.h"
#include "readout_support.h"

namespace {

// The device pixels the window's backing store holds for `box`: what the
// screen shows, painted piecewise as the updates came, not a fresh painting.
QImage screenPixels(TPaintBox* box) {
    QWidget* window = box->window();
    QPaintDevice* store = window->backingStore()->paintDevice();
    if (store->devType() != QInternal::Image)
        return {};
    const auto& image = *static_cast<QImage*>(store);
    const qreal ratio = window->devicePixelRatioF();
    const QRectF logical(box->mapTo(window, QPoint(0, 0)), box->size());
    const QRect device(QPoint(int(std::floor(logical.left() * ratio)),
                              int(std::floor(logical.top() * ratio))),
                       QPoint(int(std::ceil(logical.right() * ratio)) - 1,
                              int(std::ceil(logical.bottom() * ratio)) - 1));
    return image.copy(device).convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

}  // namespace

class ScreenTest : public QObject {
    Q_OBJECT

private slots:
    void pointerMovesLeaveNoTrail();
    void contextMenuLeavesNoTrail();
    void phaseTextsClearOfTheGrid_data();
    void phaseTextsClearOfTheGrid();
};

// A walk over the box, each step close to the last so that old and new
// readout overlap, then one near each corner, where the box turns over.
void ScreenTest::pointerMovesLeaveNoTrail() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    for (int page = 0; page < 4; ++page) {
        support::clickTab(form, page);
        TPaintBox* box = std::array{form.PaintBox1, form.PaintBox2, form.PaintBox3,
                                    form.PaintBox4}[std::size_t(page)];
        QTRY_VERIFY(box->isVisible());
        support::leave(form, box);
        QCoreApplication::processEvents();
        const QImage before = screenPixels(box);

        bool shown = false;
        for (int step = 0; step < 40; ++step)
            shown = support::hover(box, QPoint(60 + 7 * step, 90 + 5 * step)).has_value() || shown;
        const QRect inner = box->rect().adjusted(1, 1, -2, -2);
        for (const QPoint at : {inner.topLeft(), inner.topRight(), inner.bottomLeft(),
                                inner.bottomRight(), QPoint(223, 217)})
            support::hover(box, at);
        QVERIFY2(shown, "the readout is to be seen");
        QVERIFY(screenPixels(box) != before);

        support::leave(form, box);
        QVERIFY(!box->ShownReadout());
        const int wrong = differingPixels(screenPixels(box), before);
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("page %1: %2 pixels left behind")
                                            .arg(page)
                                            .arg(wrong)));
    }
    QVERIFY(started->errors.isEmpty());
}

void ScreenTest::contextMenuLeavesNoTrail() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    for (int page = 0; page < 4; ++page) {
        support::clickTab(form, page);
        TPaintBox* box = std::array{form.PaintBox1, form.PaintBox2, form.PaintBox3,
                                    form.PaintBox4}[std::size_t(page)];
        QTRY_VERIFY(box->isVisible());
        support::leave(form, box);
        QCoreApplication::processEvents();
        const QImage before = screenPixels(box);

        const QPoint at(150, 150);
        QVERIFY(support::hover(box, at));
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
        QApplication::sendEvent(box, &rightClick);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QApplication::activePopupWidget()->close();
        QCoreApplication::processEvents();
        support::leave(form, box);

        QVERIFY(!box->ShownReadout());
        const int wrong = differingPixels(screenPixels(box), before);
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("page %1: %2 pixels left behind")
                                            .arg(page)
                                            .arg(wrong)));
    }
}

// Above the phase plot the margins' texts: the frequency grid's decade
// lines stop at the plot's top line, so that in every row of that band
// that holds no text their columns are white too.
void ScreenTest::phaseTextsClearOfTheGrid_data() {
    QTest::addColumn<QString>("chain");
    QTest::newRow("the start-up chain") << QString();
    QTest::newRow("I and PT2: both crossovers") << QStringLiteral("I,PT2");
}

void ScreenTest::phaseTextsClearOfTheGrid() {
    QFETCH(QString, chain);
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    if (!chain.isEmpty()) {
        for (QCheckBox* box : form.findChildren<QCheckBox*>())
            box->setChecked(chain.split(QLatin1Char(',')).contains(box->text()));
        form.T11_p_Text->setText(QStringLiteral("0.5"));
        form.T12_P_Text->setText(QStringLiteral("0.1"));
    }
    support::clickTab(form, 2);
    QTRY_VERIFY(form.PaintBox3->isVisible());
    QVERIFY(started->errors.isEmpty());

    const QImage shown = form.PaintBox3->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();
    const auto device = [ratio](int logical) { return int(std::floor(logical * ratio)); };
    const QRgb white = qRgb(255, 255, 255);
    // the plot's top line: the first dark row right of every text
    const int right = device(form.PaintBox3->width() - 10);
    int top = device(2);
    while (top < shown.height() && shown.pixel(right, top) == white)
        ++top;
    QVERIFY(top > device(40));

    const int dx = fg::BodeDecadeWidth(form.PaintBox3->width());
    QList<int> decadeColumns;
    for (int i = 0; i <= 5; ++i) {
        // with the device pixels a fractional ratio shares with a neighbour
        for (int x = device(fg::kBodeX0 + i * dx) - 1; x <= device(fg::kBodeX0 + i * dx + 1); ++x)
            decadeColumns << x;
    }
    int emptyRows = 0;
    for (int y = device(1); y < top; ++y) {
        bool text = false;
        for (int x = device(2); x < device(form.PaintBox3->width() - 2) && !text; ++x)
            text = !decadeColumns.contains(x) && shown.pixel(x, y) != white;
        if (text)
            continue;
        ++emptyRows;
        for (const int x : decadeColumns)
            QVERIFY2(shown.pixel(x, y) == white,
                     qPrintable(QStringLiteral("grid at device pixel %1,%2").arg(x).arg(y)));
    }
    QVERIFY(emptyRows > 0);
}

// The offscreen platform's default screen is smaller than the window at
// ratio 2: this one holds the whole window at every ratio, so that every
// pointer position reaches the boxes.
int main(int argc, char* argv[]) {
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 2400,)"
                   R"( "height": 1800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    return support::runSuite<ScreenTest>(argc, argv);
}

#include "tst_app_screen.moc"
