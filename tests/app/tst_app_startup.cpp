// Start-up: the one timer tick after the first paint, and the default
// diagrams it leaves in both boxes.
#include <QSignalSpy>
#include <QtTest>

#include "form_support.h"

using support::colorAt;

namespace {

// Notes, at the window's first paint, whether the Bode box still showed
// what it showed before the window was shown.
class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(TForm1& form)
        : m_form(form), m_pristine(form.PaintBox1->Image().copy()) {
        form.installEventFilter(this);
    }

    const QImage& Pristine() const { return m_pristine; }
    bool Painted() const { return m_painted; }
    bool BoxUntouchedAtFirstPaint() const { return m_untouched; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_form && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_untouched = m_form.PaintBox1->Image() == m_pristine;
        }
        return false;
    }

private:
    TForm1& m_form;
    QImage m_pristine;
    bool m_painted = false;
    bool m_untouched = false;
};

fg::ext value(fg::Real48 r) { return static_cast<fg::ext>(r); }

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void boxesShowPageBackgroundBeforeTheTick();
    void timerTicksOnceAfterTheFirstPaint();
    void defaultDiagramsAfterTheTick();
};

void StartupTest::boxesShowPageBackgroundBeforeTheTick() {
    TForm1 form;
    const QWidget* page = form.TabbedNotebook1->Page(0);
    const QColor background = page->palette().color(page->backgroundRole());
    for (const TPaintBox* box : {form.PaintBox1, form.PaintBox2}) {
        const QImage& image = box->Image();
        QCOMPARE(image.size(), box->size());
        QCOMPARE(support::countColor(image, image.rect(), background),
                 image.width() * image.height());
    }
    // Nothing has run: the parameter set is still all zero.
    QCOMPARE(value(form.Params().KP), 0.0L);
    QCOMPARE(value(form.Params().T12_P), 0.0L);
}

void StartupTest::timerTicksOnceAfterTheFirstPaint() {
    TForm1 form;
    QStringList errors;
    form.SetErrorDisplay([&](const QString& text, const QString&) { errors << text; });
    FirstPaintProbe probe(form);
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);

    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Timer1->isActive(), 2000);
    QVERIFY(probe.Painted());
    QVERIFY(probe.BoxUntouchedAtFirstPaint());
    QVERIFY(form.PaintBox1->Image() != probe.Pristine());
    QVERIFY(errors.isEmpty());

    // Cleared now, the boxes stay blank: no second automatic draw comes.
    const int ticksSoFar = int(ticks.size());
    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(int(ticks.size()), ticksSoFar);
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(support::isBlankFramed(form.PaintBox1->Image()));
    QVERIFY(support::isBlankFramed(form.PaintBox2->Image()));
}

void StartupTest::defaultDiagramsAfterTheTick() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QVERIFY(started->errors.isEmpty());

    // The parameters hold the default texts' values.
    QCOMPARE(value(form.Params().Kp_t1), 2.0L);
    QCOMPARE(value(form.Params().T1_p), value(fg::Real48(0.02L)));
    QCOMPARE(value(form.Params().T1_d), value(fg::Real48(0.0001L)));

    // Bode: the red curve passes (248, 163) at ω = 1000; the 1E+0 line at
    // y = 210 is 2 pixels wide where the lines above and below are 1.
    const QImage& bode = form.PaintBox1->Image();
    QCOMPARE(colorAt(bode, 248, 163), QColor(Qt::red));
    QCOMPARE(colorAt(bode, 0, 0), QColor(Qt::black));
    QCOMPARE(colorAt(bode, 60, 210), QColor(Qt::black));
    QCOMPARE(support::countColor(bode, QRect(60, 200, 1, 21), Qt::black), 2);
    QCOMPARE(support::countColor(bode, QRect(60, 130, 1, 21), Qt::black), 1);  // 1E+1 at 142
    QCOMPARE(colorAt(bode, 60, 142), QColor(Qt::black));

    // Nyquist: both axes through (225, 220), the curve right of the vertical
    // axis, between y = 116 and y = 324.
    const QImage& nyquist = form.PaintBox2->Image();
    QCOMPARE(colorAt(nyquist, 225, 30), QColor(Qt::black));
    QCOMPARE(colorAt(nyquist, 225, 410), QColor(Qt::black));
    QCOMPARE(colorAt(nyquist, 30, 220), QColor(Qt::black));
    QCOMPARE(colorAt(nyquist, 200, 220), QColor(Qt::black));
    const QRect curve = support::boundsOf(nyquist, Qt::red);
    QVERIFY(!curve.isNull());
    QVERIFY2(curve.left() >= 225 - 1, qPrintable(QString::number(curve.left())));
    QVERIFY2(qAbs(curve.top() - 116) <= 1, qPrintable(QString::number(curve.top())));
    QVERIFY2(qAbs(curve.bottom() - 324) <= 1, qPrintable(QString::number(curve.bottom())));

    // The page in front shows what was drawn.
    const QImage shown = form.PaintBox1->grab().toImage().convertToFormat(bode.format());
    QCOMPARE(shown, bode);
}

FG_APP_TEST_MAIN(StartupTest)
#include "tst_app_startup.moc"
