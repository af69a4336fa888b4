// The values under the pointer: the chain's values at the pointer's place,
// drawn over the picture and never into it, shown only over a diagram that
// is whole.
#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "../export/german_locale.h"
#include "readout_support.h"

namespace {

using support::hover;
using support::near;
using support::valueOf;

constexpr double kDigits = 1e-3;  // the readout gives four significant digits

// Both boxes' logical pictures and what the screen shows of the one in front.
struct Pixels {
    QImage bode;
    QImage nyquist;
    QImage shown;
};

Pixels pixelsOf(TForm1& form, TPaintBox* front) {
    return {form.PaintBox1->Image().copy(), form.PaintBox2->Image().copy(),
            front->grab().toImage()};
}

}  // namespace

class ReadoutTest : public QObject {
    Q_OBJECT

private slots:
    void bodeValuesAreTheChains_data();
    void bodeValuesAreTheChains();
    void bodeWithTheWindowsSeparator();
    void nyquistNearestPointMarked_data();
    void nyquistNearestPointMarked();
    void picturesUntouched();
    void onlyOverAWholeDiagram_data();
    void onlyOverAWholeDiagram();
    void phaseAndStepReadouts();
    void numbersIgnoreTheCLibrarysLocale();
};

void ReadoutTest::bodeValuesAreTheChains_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<double>("omega");

    // dx = Trunc(0.2 · 433 − 20) = 66 pixels per decade from x = 50.
    QTest::newRow("ω = 1 at the left end") << 50 << 300 << 1.0;
    QTest::newRow("ω = 10, far from the curve") << 116 << 20 << 10.0;
    QTest::newRow("ω = 1000, on the plateau") << 248 << 160 << 1000.0;
    QTest::newRow("between decades") << 150 << 400 << std::pow(10.0, 100.0 / 66.0);
    QTest::newRow("near the right edge") << 430 << 100 << std::pow(10.0, 380.0 / 66.0);
}

void ReadoutTest::bodeValuesAreTheChains() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(double, omega);

    auto started = support::startForm();
    QVERIFY(started);
    const auto shown = hover(started->form->PaintBox1, QPoint(x, y));
    QVERIFY(shown);
    QVERIFY(!shown->Marked);
    const double magnitude = std::abs(support::defaultChain(omega));
    QVERIFY2(near(valueOf(*shown, QStringLiteral("ω")), omega, kDigits),
             qPrintable(shown->Lines.join(QLatin1Char('/'))));
    QVERIFY2(near(valueOf(*shown, QStringLiteral("|G|")), magnitude, kDigits),
             qPrintable(shown->Lines.join(QLatin1Char('/'))));
    QVERIFY(std::fabs(support::decibelsOf(*shown) - 20.0 * std::log10(magnitude)) <= 0.006);

    // Left of ω = 1 the curve has no values.
    QVERIFY(!hover(started->form->PaintBox1, QPoint(49, y)));
}

void ReadoutTest::bodeWithTheWindowsSeparator() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    form.SetDecimalSeparatorSource([] { return QStringLiteral(","); });
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&form, &change);
    form.T1_p_Text->setText(QStringLiteral("0,5"));
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    QVERIFY(started->errors.isEmpty());

    const auto shown = hover(form.PaintBox1, QPoint(150, 200));
    QVERIFY(shown);
    const QString text = shown->Lines.join(QLatin1Char('/'));
    QVERIFY2(!text.contains(QLatin1Char('.')) && text.contains(QLatin1Char(',')), qPrintable(text));
    const double omega = std::pow(10.0, 100.0 / 66.0);
    const std::complex<double> s(0.0, omega);
    const double magnitude = std::abs(2.0 / (1.0 + 0.5 * s) * (0.05 * s) / (1.0 + 1e-4 * s));
    QVERIFY(near(valueOf(*shown, QStringLiteral("ω"), QStringLiteral(",")), omega, kDigits));
    QVERIFY2(near(valueOf(*shown, QStringLiteral("|G|"), QStringLiteral(",")), magnitude, kDigits),
             qPrintable(text));
}

void ReadoutTest::nyquistNearestPointMarked_data() {
    QTest::addColumn<int>("point");
    QTest::newRow("low frequency, near the origin") << 20;
    QTest::newRow("the locus's top") << 450;
    QTest::newRow("high frequency") << 930;
}

void ReadoutTest::nyquistNearestPointMarked() {
    QFETCH(int, point);

    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    support::clickTab(form, 1);
    QVERIFY(started->errors.isEmpty());
    const fg::NyquistLocus& locus = form.ShownLocus();
    QCOMPARE(locus.Count, 951);

    // On a drawn point the nearest is the first point drawn at that pixel.
    const fg::Point pixel = locus.Pixels[std::size_t(point)];
    int expected = 0;
    while (locus.Pixels[std::size_t(expected)] != pixel)
        ++expected;
    const auto shown = hover(form.PaintBox2, QPoint(pixel.X, pixel.Y));
    QVERIFY(shown);
    QCOMPARE(shown->Marked, QPointF(pixel.X, pixel.Y));

    const double omega = double(fg::ext(locus.Frequencies[std::size_t(expected)]));
    const std::complex<double> g = support::defaultChain(omega);
    const QString text = shown->Lines.join(QLatin1Char('/'));
    QVERIFY2(near(valueOf(*shown, QStringLiteral("ω")), omega, kDigits), qPrintable(text));
    QVERIFY2(near(valueOf(*shown, QStringLiteral("Re")), g.real(), kDigits), qPrintable(text));
    QVERIFY2(near(valueOf(*shown, QStringLiteral("Im")), g.imag(), kDigits), qPrintable(text));
    QVERIFY2(near(valueOf(*shown, QStringLiteral("|G|")), std::abs(g), kDigits), qPrintable(text));
    const double degrees = std::arg(g) * 180.0 / std::numbers::pi;
    QVERIFY2(std::fabs(valueOf(*shown, QStringLiteral("φ")) - degrees) <= 0.006, qPrintable(text));

    // Off the locus, the readout moves to the point nearest the pointer.
    const QPoint beside(pixel.X + 3, pixel.Y - 4);
    const auto moved = hover(form.PaintBox2, beside);
    QVERIFY(moved && moved->Marked);
    const QPointF marked = *moved->Marked;
    const auto squared = [&](QPointF p) {
        return (p.x() - beside.x()) * (p.x() - beside.x()) + (p.y() - beside.y()) * (p.y() - beside.y());
    };
    for (int i = 0; i < locus.Count; ++i) {
        const fg::Point other = locus.Pixels[std::size_t(i)];
        QVERIFY(squared(QPointF(other.X, other.Y)) >= squared(marked));
    }
}

// Hovering shows the readout on the screen, and leaves both pictures and,
// once the pointer is gone, the screen as they were, at every place.
void ReadoutTest::picturesUntouched() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;

    for (int page = 0; page < 2; ++page) {
        support::clickTab(form, page);
        TPaintBox* box = page == 0 ? form.PaintBox1 : form.PaintBox2;
        QTRY_VERIFY(box->isVisible());
        support::leave(form, box);
        QVERIFY(!box->ShownReadout());
        const Pixels before = pixelsOf(form, box);
        for (const QPoint at : {QPoint(60, 60), QPoint(220, 220), QPoint(430, 435), QPoint(52, 1)}) {
            QVERIFY(hover(box, at));
            const Pixels during = pixelsOf(form, box);
            QVERIFY(during.bode == before.bode);
            QVERIFY(during.nyquist == before.nyquist);
            QVERIFY2(during.shown != before.shown, "the readout is to be seen");
        }
        support::leave(form, box);
        QVERIFY(!box->ShownReadout());
        const Pixels after = pixelsOf(form, box);
        QVERIFY(after.bode == before.bode);
        QVERIFY(after.nyquist == before.nyquist);
        QVERIFY(after.shown == before.shown);
    }
    QVERIFY(started->errors.isEmpty());
}

void ReadoutTest::onlyOverAWholeDiagram_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("bode");
    QTest::addColumn<bool>("nyquist");
    // the picture kept: its readout is the one before, whatever the
    // fields hold now
    QTest::addColumn<bool>("kept");

    QTest::newRow("cleared") << QString() << QString() << true << false << false << false;
    QTest::newRow("a rejected text") << QStringLiteral("KP_Text") << QStringLiteral("2x")
                                     << false << true << true << true;
    // PT1's Kp=5 is stored before DT1's T1 is rejected
    QTest::newRow("a rejected text after a stored one")
        << QStringLiteral("T1_d_Text") << QStringLiteral("2x") << false << true << true << true;
    QTest::newRow("negative gain: the Bode diagram fails")
        << QStringLiteral("Kp_t1_Text") << QStringLiteral("-2") << false << false << true << true;
    QTest::newRow("DT1 T1=0: only the Ortskurve fails")
        << QStringLiteral("T1_d_Text") << QStringLiteral("0") << false << true << false << false;
    QTest::newRow("drawn again") << QString() << QString() << false << true << true << false;
}

// With the pointer resting over each box, something happens to the
// diagrams: the readout stays only over a diagram drawn whole, and over a
// picture a failed draw never reached, which stays whole.
void ReadoutTest::onlyOverAWholeDiagram() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, clear);
    QFETCH(bool, bode);
    QFETCH(bool, nyquist);
    QFETCH(bool, kept);

    for (int page = 0; page < 2; ++page) {
        auto started = support::startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        form.Kp_t1_Text->setText(QStringLiteral("5"));
        if (!field.isEmpty())
            form.findChild<QLineEdit*>(field)->setText(text);
        TPaintBox* box = page == 0 ? form.PaintBox1 : form.PaintBox2;
        form.TabbedNotebook1->SetPageIndex(page);
        const auto before = hover(box, QPoint(210, 190));
        QVERIFY(before);
        QVERIFY(hover(box, QPoint(200, 200)));
        if (clear)
            form.Loeschen_Btn->click();
        else
            form.Zeichnen->click();
        QCoreApplication::processEvents();
        const bool expected = page == 0 ? bode : nyquist;
        QCOMPARE(bool(box->ShownReadout()), expected);
        const auto after = hover(box, QPoint(210, 190));
        QCOMPARE(bool(after), expected);
        if (after && kept)
            QCOMPARE(after->Lines, before->Lines);
        QCOMPARE(started->errors.isEmpty(), field.isEmpty());
    }
}

// The readouts a phase and a step diagram plug in: the chain's arg G at ω,
// and t with h(t), with the separator given.
void ReadoutTest::phaseAndStepReadouts() {
    using K = fg::TSystemKind;
    fg::TSystemParams params{};
    params.Kp_t1 = 2.0L;
    params.T1_p = 0.02L;
    params.KD_t1 = 0.05L;
    params.T1_d = 1e-4L;
    params.KP = -2.0L;
    for (const double omega : {1.0, 33.0, 1000.0, 500000.0}) {
        const auto shown = readout::PhaseReadout({K::PT1, K::DT1}, params, omega, ".");
        QVERIFY(shown);
        QVERIFY(near(valueOf(*shown, QStringLiteral("ω")), omega, kDigits));
        const double degrees = std::arg(support::defaultChain(omega)) * 180.0 / std::numbers::pi;
        QVERIFY2(std::fabs(valueOf(*shown, QStringLiteral("φ")) - degrees) <= 0.006,
                 qPrintable(shown->Lines.join(QLatin1Char('/'))));
    }
    // A negative gain lags G by half a turn, as the page counts it.
    const auto negative = readout::PhaseReadout({K::P, K::PT1}, params, 50.0L, ",");
    QVERIFY(negative);
    const double turned = -180.0 - std::atan(50.0 * 0.02) * 180.0 / std::numbers::pi;
    QVERIFY(std::fabs(valueOf(*negative, QStringLiteral("φ"), QStringLiteral(",")) - turned) <= 0.006);
    // Slow lags behind an integrator: the textbook branch, a turn below
    // the principal value, as the page draws it.
    fg::TSystemParams slow{};
    slow.Ki = slow.KP_t2 = 1.0L;
    slow.T11_p = slow.T12_P = 10.0L;
    const auto below = readout::PhaseReadout({K::I, K::PT2}, slow, 1.0L, ",");
    QVERIFY(below);
    QCOMPARE(below->Lines.at(1), QStringLiteral("φ = -258,58°"));
    // DT1 with T1 = 0 is KD·jω, 90° everywhere, and the unit stays clean;
    // a gain of 0 leaves no phase to tell.
    params.T1_d = 0.0L;
    const auto differentiator = readout::PhaseReadout({K::DT1}, params, 10.0L, ".");
    QVERIFY(differentiator);
    QCOMPARE(valueOf(*differentiator, QStringLiteral("φ")), 90.0);
    params.KD_t1 = 0.0L;
    QVERIFY(!readout::PhaseReadout({K::DT1}, params, 10.0L, "."));
    QVERIFY(!fg::x87::faultPending());

    const readout::Readout step = readout::StepReadout(0.5L, 1.26424111765711535681L, ",");
    QCOMPARE(step.Lines, (QStringList{QStringLiteral("t = 0,5 s"), QStringLiteral("h(t) = 1,264")}));
    QVERIFY(!step.Marked);
}

// The process runs under the environment's locale (Qt sets it at start);
// under a German LC_NUMERIC the readout still writes exactly the separator
// it is given.
void ReadoutTest::numbersIgnoreTheCLibrarysLocale() {
    const QString folder = fg::testing::GermanLocaleFolder();
    if (folder.isEmpty())
        QSKIP("no German locale could be made (localedef)");
    const QByteArray oldLocpath = qgetenv("LOCPATH");
    const std::string oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    qputenv("LOCPATH", folder.toLocal8Bit());
    QVERIFY(std::setlocale(LC_NUMERIC, fg::testing::kGermanLocale));
    const QString number = readout::Number(31623.0L, ".");
    const QString fixed = readout::Fixed(-258.5788L, 2, ".");
    const QString tiny = readout::Fixed(-0.001L, 2, ",");
    std::setlocale(LC_NUMERIC, oldNumeric.c_str());
    if (oldLocpath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocpath);
    QCOMPARE(number, QStringLiteral("3.162E+04"));
    QCOMPARE(fixed, QStringLiteral("-258.58"));
    QCOMPARE(tiny, QStringLiteral("0,00"));
}

FG_APP_TEST_MAIN(ReadoutTest)
#include "tst_app_readout.moc"
