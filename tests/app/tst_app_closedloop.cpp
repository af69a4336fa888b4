// The closed loop in the window: the root locus page after the step
// response, its readout, and the verdict painted over the Ortskurve, never
// into its picture.
#include <QtTest>

#include "raster_surface.h"
#include "readout_support.h"
#include "root_locus.h"
#include "stability.h"

namespace {

using support::hover;
using support::valueOf;

// The root locus page of the window's chain, drawn alone on a raster image
// of the box's size.
QImage rootLocusAlone(const TForm1& form) {
    // QImage leaves its pixels uninitialised, so the background compared later has to come from
    // the surface or the draw.
    QImage image(fg::kRootLocusWidth, fg::kRootLocusHeight, QImage::Format_RGB32);
    fg::RasterSurface surface(image);
    // Reset on both sides of the draw, so that the picture starts from the same arithmetic state
    // on each call and nothing the draw leaves behind reaches the caller.
    fg::x87::resetToStartState();
    fg::DrawRootLocus(surface, form.TickedSystems(), form.Params(), form.DecimalSeparator());
    fg::x87::resetToStartState();
    return image;
}

// The box's picture and what the screen shows of it differ only inside
// `place`.
bool differOnlyInside(const QImage& picture, const QImage& shown, const QRect& place) {
    // Also guards the loop: pixel() may only be asked for coordinates inside both images.
    if (picture.size() != shown.size())
        return false;
    // Stays false for two identical pictures, so the check also demands that something was painted
    // over the box.
    bool any = false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != shown.pixel(x, y)) {
                // One differing pixel outside the place decides the result, whatever was found
                // inside it.
                if (!place.contains(x, y))
                    return false;
                any = true;
            }
    return any;
}

}  // namespace

// Each slot starts a form of its own, so ticks and texts set in one test do not carry over into
// the next.
class ClosedLoopTest : public QObject {
    Q_OBJECT

private slots:
    void fifthPageAfterTheStepResponse();
    void verdictOverTheOrtskurveNeverIntoIt();
    void rootLocusReadout();
};

void ClosedLoopTest::fifthPageAfterTheStepResponse() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    // Page indices count from 0, so captions 3 and 4 belong to the fourth and fifth page.
    QCOMPARE(form.TabbedNotebook1->PageCount(), 5);
    QCOMPARE(form.TabbedNotebook1->PageCaption(3), QStringLiteral("Sprungantwort"));
    QCOMPARE(form.TabbedNotebook1->PageCaption(4), QStringLiteral("Wurzelortskurve"));
    QCOMPARE(form.PaintBox5->geometry(), form.PaintBox2->geometry());
    // Converted because QImage's comparison also takes the format into account and the picture
    // drawn alone is RGB32.
    QCOMPARE(form.PaintBox5->Image().convertToFormat(QImage::Format_RGB32), rootLocusAlone(form));

    // Another chain, drawn by a click on the fifth tab.
    form.findChild<QCheckBox*>(QStringLiteral("I_System"))->setChecked(true);
    support::clickTab(form, 4);
    QTRY_VERIFY(form.PaintBox5->isVisible());
    QCOMPARE(form.PaintBox5->Image().convertToFormat(QImage::Format_RGB32), rootLocusAlone(form));
    QVERIFY(started->errors.isEmpty());
}

void ClosedLoopTest::verdictOverTheOrtskurveNeverIntoIt() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    support::clickTab(form, 1);
    TPaintBox* box = form.PaintBox2;
    QTRY_VERIFY(box->isVisible());
    // The pointer leaves the box first, so that the verdict is the overlay left to compare.
    support::leave(form, box);
    QCOMPARE(box->Note(), QStringLiteral("Geschlossener Regelkreis: stabil"));
    // Image() is the box's stored picture, while grab() renders the widget as the screen shows it.
    // The verdict may appear in the second alone, and there only inside NotePlace().
    QVERIFY(differOnlyInside(box->Image().convertToFormat(QImage::Format_RGB32),
                             box->grab().toImage().convertToFormat(QImage::Format_RGB32),
                             box->NotePlace()));
    // clear of the locus
    const fg::NyquistLocus& locus = form.ShownLocus();
    for (int i = 0; i < locus.Count; ++i)
        QVERIFY(!box->NotePlace().contains(locus.Pixels[std::size_t(i)].X,
                                           locus.Pixels[std::size_t(i)].Y));

    // An unstable loop says so; a failed draw and a cleared box show none.
    form.findChild<QCheckBox*>(QStringLiteral("I_System"))->setChecked(true);
    form.findChild<QCheckBox*>(QStringLiteral("PT2_System"))->setChecked(true);
    form.findChild<QLineEdit*>(QStringLiteral("Kp_t1_Text"))->setText(QStringLiteral("2000"));
    form.Zeichnen->click();
    QCoreApplication::processEvents();
    // The expected text is computed from the form's own ticks and parameters. Kind is checked
    // first, so the text comparison is known to concern an unstable loop.
    const fg::StabilityVerdict verdict = fg::ClosedLoopVerdict(form.TickedSystems(), form.Params());
    QCOMPARE(verdict.Kind, fg::LoopStability::Unstable);
    QCOMPARE(box->Note(), QString::fromStdString(fg::VerdictText(verdict)));
    QVERIFY(differOnlyInside(box->Image().convertToFormat(QImage::Format_RGB32),
                             box->grab().toImage().convertToFormat(QImage::Format_RGB32),
                             box->NotePlace()));

    form.Loeschen_Btn->click();
    QCoreApplication::processEvents();
    // Here nothing may lie over the picture, so the rendered widget must equal the stored image
    // exactly, in the image's own format.
    QCOMPARE(box->grab().toImage().convertToFormat(box->Image().format()), box->Image());
    // T1 = 0 makes the Ortskurve of the DT1 element fail on a division, so this draw ends without
    // a locus to judge.
    form.findChild<QLineEdit*>(QStringLiteral("T1_d_Text"))->setText(QStringLiteral("0"));
    form.Zeichnen->click();
    QCoreApplication::processEvents();
    QVERIFY(box->Note().isEmpty());
    QCOMPARE(box->grab().toImage().convertToFormat(box->Image().format()), box->Image());
}

// Over a pole at V = 1 the readout tells V = 1 and that pole's s, D and ω0.
void ClosedLoopTest::rootLocusReadout() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    form.findChild<QCheckBox*>(QStringLiteral("PT1_System"))->setChecked(false);
    form.findChild<QCheckBox*>(QStringLiteral("DT1_System"))->setChecked(false);
    form.findChild<QCheckBox*>(QStringLiteral("I_System"))->setChecked(true);
    form.findChild<QCheckBox*>(QStringLiteral("PT2_System"))->setChecked(true);
    support::clickTab(form, 4);
    TPaintBox* box = form.PaintBox5;
    QTRY_VERIFY(box->isVisible());

    const fg::OpenLoop loop = fg::OpenLoopOf(form.TickedSystems(), form.Params());
    const fg::Roots poles = fg::ClosedLoopPoles(loop, 1.0L);
    fg::RootLocusCurve curve;
    {
        // The picture is thrown away. The draw is repeated to fill `curve`, which
        // PixelOfLocusPoint needs to turn a point of the s plane into a pixel of the page.
        QImage scratch(fg::kRootLocusWidth, fg::kRootLocusHeight, QImage::Format_RGB32);
        fg::RasterSurface surface(scratch);
        fg::DrawRootLocus(surface, form.TickedSystems(), form.Params(), form.DecimalSeparator(),
                          &curve);
        fg::x87::resetToStartState();
    }
    // Picks the pole with the largest imaginary part, the upper one of a conjugate pair. The
    // result is dereferenced at once, so there must be at least one pole.
    const fg::Complex upper = *std::max_element(
        poles.begin(), poles.end(), [](fg::Complex a, fg::Complex b) { return a.imag() < b.imag(); });
    const fg::Point at = fg::PixelOfLocusPoint(curve, upper);
    const auto shown = hover(box, QPoint(at.X, at.Y));
    QVERIFY(shown);
    QVERIFY2(shown->Lines.size() == 4, qPrintable(shown->Lines.join(QLatin1Char('/'))));
    const QString separator = QString::fromStdString(form.DecimalSeparator());
    // ω0 is the pole's distance from the origin and D is minus its real part over ω0. A pole at
    // -3+4i would give ω0 = 5 and D = 0.6.
    const double omega0 = std::abs(std::complex<double>(double(upper.real()), double(upper.imag())));
    // The pointer can only stand on a whole pixel, so the values read there lie near the pole's
    // and need a tolerance: 2 percent of ω0, 0.02 for D and 0.05 for V.
    QVERIFY2(std::fabs(valueOf(*shown, QStringLiteral("ω0"), separator) - omega0) <= 0.02 * omega0,
             qPrintable(shown->Lines.join(QLatin1Char('/'))));
    const double damping = -double(upper.real()) / omega0;
    QVERIFY(std::fabs(valueOf(*shown, QStringLiteral("D"), separator) - damping) <= 0.02);
    QVERIFY(std::fabs(valueOf(*shown, QStringLiteral("V"), separator) - 1.0) <= 0.05);
    QVERIFY(shown->Marked);
    QVERIFY(started->errors.isEmpty());
}

FG_APP_TEST_MAIN(ClosedLoopTest)
#include "tst_app_closedloop.moc"
