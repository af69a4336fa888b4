// Bad input through the window, under a locale whose decimal separator is
// the comma: the message shown, the parameters stored, the boxes left, and
// a valid draw afterwards.
#include <QApplication>
#include <QtTest>

#include "fields.h"
#include "form_support.h"
#include "numtext.h"

using support::colorAt;
using support::Drawing;

namespace {

// The executable's name, as the error display's title shows it.
const QString kTitle = QStringLiteral("tst_app_badinput");

// Valid texts under the comma, each different from the field's default, in
// the draw command's reading order.
const std::array<const char*, fg::kParamCount> kNewTexts = {
    "3", "2E-2", "3", "3", "3", "6E-2", "6E-2", "3E-2", "2E-4", "0,2", "0,2"};

enum class Surfaces {
    Unchanged,                // nothing drawn
    BodeGridWithoutCurve,     // Bode stopped at its first sweep point
    BodeCompleteNyquistAxes,  // Nyquist stopped at its first frequency
};

fg::ext value(fg::Real48 r) { return static_cast<fg::ext>(r); }

fg::ext stored(const char* text) {
    return value(fg::Real48(fg::TextToFloat(text, ",")));
}

void restoreDefaults(TForm1& form) {
    for (const fg::FieldInfo& field : fg::kFields)
        form.FieldOfStep(field.Step)->setText(
            QString::fromUtf8(field.DefaultText.data(), qsizetype(field.DefaultText.size())));
    form.P_System->setChecked(false);
}

}  // namespace

Q_DECLARE_METATYPE(Surfaces)

class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void badInput_data();
    void badInput();
    void badTextThroughNotebookBlanksBoth();
    void badTextAtStartLeavesTimerOff();
    void separatorFromLocaleAtStart();
    void separatorReadAgainOnLocaleChange();

private:
    Drawing m_reference;
};

void BadInputTest::initTestCase() {
    QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
    m_reference = support::referenceDrawing();
    QVERIFY(!m_reference.bode.isNull());
}

void BadInputTest::badInput_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tickP");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("storedSteps");
    QTest::addColumn<Surfaces>("surfaces");

    QTest::newRow("empty field stops at its step")
        << "Kp_t1_Text" << "" << false << "'' ist kein gültiger Fließkommawert." << 2
        << Surfaces::Unchanged;
    QTest::newRow("spaces inside a number shown as typed")
        << "T_Text" << " 2 0 " << false << "' 2 0 ' ist kein gültiger Fließkommawert." << 1
        << Surfaces::Unchanged;
    QTest::newRow("full stop rejected under the comma")
        << "T1_p_Text" << "0.5" << false << "'0.5' ist kein gültiger Fließkommawert." << 7
        << Surfaces::Unchanged;
    QTest::newRow("1E50 overflows the store")
        << "KD_Text" << "1E50" << false << "Überlauf bei Fließkommaoperation." << 5
        << Surfaces::Unchanged;
    QTest::newRow("negative P gain stops the Bode curve")
        << "KP_Text" << "-2" << true << "Fehler bei Fließkommaoperation." << 11
        << Surfaces::BodeGridWithoutCurve;
    QTest::newRow("DT1 with zero time constant stops the Nyquist curve")
        << "T1_d_Text" << "0" << false << "Fließkommadivision durch Null." << 11
        << Surfaces::BodeCompleteNyquistAxes;
}

void BadInputTest::badInput() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, tickP);
    QFETCH(QString, message);
    QFETCH(int, storedSteps);
    QFETCH(Surfaces, surfaces);

    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    const fg::TSystemParams previous = form.Params();
    const Drawing before = support::drawingOf(form);

    for (int step = 0; step < fg::kParamCount; ++step)
        form.FieldOfStep(fg::ParamStep(step))->setText(QString::fromLatin1(kNewTexts[step]));
    form.findChild<QLineEdit*>(field)->setText(text);
    form.P_System->setChecked(tickP);
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);

    // Exactly one box, with the message and the title.
    QCOMPARE(started->errors, QStringList{kTitle + QLatin1Char('|') + message});

    // The steps before the failing one are stored, the rest keep their values.
    for (int step = 0; step < fg::kParamCount; ++step) {
        const auto param = fg::ParamStep(step);
        const QByteArray typed = form.FieldOfStep(param)->text().toUtf8();
        const fg::ext expected = step < storedSteps
                                         ? stored(typed.constData())
                                         : value(fg::ParamOfStep(previous, param));
        QCOMPARE(value(fg::ParamOfStep(form.Params(), param)), expected);
    }

    const QImage& bode = form.PaintBox1->Image();
    const QImage& nyquist = form.PaintBox2->Image();
    switch (surfaces) {
    case Surfaces::Unchanged:
        QVERIFY(support::drawingOf(form) == before);
        break;
    case Surfaces::BodeGridWithoutCurve:
        QCOMPARE(nyquist, before.nyquist);
        QCOMPARE(support::countColor(bode, QRect(40, 0, 392, 420), Qt::red), 0);
        QCOMPARE(colorAt(bode, 100, 414), QColor(Qt::black));  // the lowest line, 1E-3
        QCOMPARE(colorAt(bode, 380, 300), QColor(Qt::black));  // the last frequency line
        QVERIFY(support::countColor(bode, QRect(5, 409, 30, 13), Qt::red) > 0);  // "1E-3"
        break;
    case Surfaces::BodeCompleteNyquistAxes:
        QVERIFY(support::countColor(bode, QRect(bode.width() - 2, 0, 1, 420), Qt::red) > 0);
        QCOMPARE(support::countColor(nyquist, nyquist.rect(), Qt::red), 0);
        QCOMPARE(colorAt(nyquist, 225, 30), QColor(Qt::black));
        QCOMPARE(colorAt(nyquist, 30, 220), QColor(Qt::black));
        QCOMPARE(colorAt(nyquist, 0, 0), QColor(Qt::black));
        QCOMPARE(colorAt(nyquist, 100, 100), QColor(Qt::white));
        break;
    }
    // Once the texts stored, the phase and step pages are the new chain's
    // whatever the two diagrams make of it.
    if (surfaces != Surfaces::Unchanged) {
        QVERIFY(!support::isBlankFramed(form.PaintBox3->Image()));
        QVERIFY(!support::isBlankFramed(form.PaintBox4->Image()));
        QVERIFY(form.PaintBox3->Image() != before.phase);
        QVERIFY(form.PaintBox4->Image() != before.step);
    }

    // The window carries on, and a valid draw gives a fresh start's pixels.
    restoreDefaults(form);
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    QCOMPARE(started->errors.size(), 1);
    QVERIFY(support::drawingOf(form) == m_reference);
}

void BadInputTest::badTextThroughNotebookBlanksBoth() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;

    form.Ki_Text->setText(QStringLiteral("2x"));
    support::clickTab(form, 1);
    QCOMPARE(started->errors,
             QStringList{kTitle + QStringLiteral("|'2x' ist kein gültiger Fließkommawert.")});
    QVERIFY(support::isBlankFramed(form.PaintBox1->Image()));
    QVERIFY(support::isBlankFramed(form.PaintBox2->Image()));

    // Every later click repeats the blank-and-draw, and the message.
    support::clickTab(form, 0);
    QCOMPARE(started->errors.size(), 2);
    QVERIFY(support::isBlankFramed(form.PaintBox1->Image()));
}

void BadInputTest::badTextAtStartLeavesTimerOff() {
    TForm1 form;
    QStringList errors;
    form.SetErrorDisplay([&](const QString& text, const QString&) { errors << text; });
    form.KP_Text->setText(QStringLiteral("-"));
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Timer1->isActive(), 2000);
    QCOMPARE(errors, QStringList{QStringLiteral("'-' ist kein gültiger Fließkommawert.")});

    // The draw is not retried.
    QTest::qWait(100);
    QCOMPARE(errors.size(), 1);
    QVERIFY(support::isBlankFramed(form.PaintBox1->Image()));
    QVERIFY(support::isBlankFramed(form.PaintBox2->Image()));
}

void BadInputTest::separatorFromLocaleAtStart() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QCOMPARE(form.DecimalSeparator(), std::string(","));

    form.T_Text->setText(QStringLiteral("0,5"));
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    QVERIFY(started->errors.isEmpty());
    QCOMPARE(value(form.Params().T), 0.5L);
}

void BadInputTest::separatorReadAgainOnLocaleChange() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QString announced = QStringLiteral(".");
    form.SetDecimalSeparatorSource([&announced] { return announced; });

    // Nothing changes until the system announces a change.
    QCOMPARE(form.DecimalSeparator(), std::string(","));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(form.DecimalSeparator(), std::string("."));

    form.T_Text->setText(QStringLiteral("0.5"));
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    QVERIFY(started->errors.isEmpty());
    QCOMPARE(value(form.Params().T), 0.5L);

    // A separator that cannot be read falls back to the full stop.
    announced.clear();
    form.T_Text->setText(QStringLiteral("0,5"));
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(form.DecimalSeparator(), std::string("."));
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    QCOMPARE(started->errors,
             QStringList{kTitle + QStringLiteral("|'0,5' ist kein gültiger Fließkommawert.")});
}

// The suite needs the comma as the user's decimal separator, so it sets the
// locale before the application reads it.
int main(int argc, char* argv[]) {
    return support::runSuite<BadInputTest>(argc, argv, [] { qputenv("LC_ALL", "de_DE.UTF-8"); });
}

#include "tst_app_badinput.moc"
