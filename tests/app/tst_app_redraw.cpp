// Clearing and redrawing: the clear button, the notebook's clicks, what does
// not redraw, and what a repaint or a page change does to a box.
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QtTest>

#include "draw_command.h"
#include "exceptions.h"
#include "raster_surface.h"
#include "readout_support.h"
#include "recording_surface.h"

using support::colorAt;
using support::Drawing;
using support::isBlankFramed;

namespace {

bool bothBlank(const TForm1& form) {
    return isBlankFramed(form.PaintBox1->Image()) && isBlankFramed(form.PaintBox2->Image()) &&
           isBlankFramed(form.PaintBox3->Image()) && isBlankFramed(form.PaintBox4->Image());
}

// The frequency label "1E+3" of the Bode diagram, below the grid.
const QRect kFrequencyLabel(228, 422, 30, 13);

QColor pageColor(const TForm1& form, int page) {
    const QWidget* widget = form.TabbedNotebook1->Page(page);
    return widget->palette().color(widget->backgroundRole());
}

}  // namespace

class RedrawTest : public QObject {
    Q_OBJECT

private slots:
    void clearButtonBlanksBothBoxes();
    void furtherPagesFollowTheTriggers();
    void failedDrawLeavesNoStalePage_data();
    void failedDrawLeavesNoStalePage();
    void tabClickRedrawsFromCurrentFields();
    void clickOnTabInFrontRedraws();
    void arrowKeysOnNotebookRedraw();
    void pressOnPageOrDiagramFiresNothing();
    void releaseAwayFromNotebookFiresNothing();
    void fieldsBoxesAndLabelsRedrawNothing();
    void programmaticClickIgnoresEnabled();
    void keysPressTheFocusedButton_data();
    void keysPressTheFocusedButton();
    void repaintShowsLastDrawing();
    void pageToFrontResetsFontAndBrush();
    void penSettingsPersist();
};

void RedrawTest::clearButtonBlanksBothBoxes() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    const fg::TSystemParams before = form.Params();

    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
    QVERIFY(bothBlank(form));
    // The parameters and the fields stay as they were.
    QCOMPARE(static_cast<fg::ext>(form.Params().T1_d), static_cast<fg::ext>(before.T1_d));
    QCOMPARE(form.T1_d_Text->text(), QStringLiteral("1E-4"));
    QVERIFY(started->errors.isEmpty());
}

// The phase and step pages are drawn with the others, by the start-up tick
// and every click of a tab (their own too), blanked by Löschen, and left
// blank when a diagram before them fails.
void RedrawTest::furtherPagesFollowTheTriggers() {
    const Drawing reference = support::referenceDrawing();
    QVERIFY(!isBlankFramed(reference.phase));
    QVERIFY(!isBlankFramed(reference.step));
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QCOMPARE(form.PaintBox3->Image(), reference.phase);  // the start-up tick drew them
    QCOMPARE(form.PaintBox4->Image(), reference.step);

    for (const int page : {2, 3}) {
        QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
        QVERIFY(isBlankFramed(form.PaintBox3->Image()));
        QVERIFY(isBlankFramed(form.PaintBox4->Image()));
        support::clickTab(form, page);
        QCOMPARE(form.TabbedNotebook1->PageIndex(), page);
        QVERIFY(support::drawingOf(form) == reference);

        form.ClearDiagrams();
        support::clickTab(form, page);  // the tab in front
        QVERIFY(support::drawingOf(form) == reference);
    }

    // the red step response crosses the middle column of its box
    const QImage& step = form.PaintBox4->Image();
    QVERIFY(support::countColor(step, QRect(step.width() / 2, 0, 1, step.height()), Qt::red) > 0);

    // the red curve of the phase crosses the middle column of the box
    const QImage& phase = form.PaintBox3->Image();
    QVERIFY(support::countColor(phase, QRect(phase.width() / 2, 0, 1, phase.height()), Qt::red) > 0);

    // a failure in the Nyquist diagram: the phase and step pages are drawn
    // all the same, and the one message is the Ortskurve's
    form.ClearDiagrams();
    form.T1_d_Text->setText(QStringLiteral("0"));
    support::clickTab(form, 2);
    QVERIFY(!isBlankFramed(form.PaintBox3->Image()));
    QVERIFY(!isBlankFramed(form.PaintBox4->Image()));
    QVERIFY(!isBlankFramed(form.PaintBox5->Image()));
    QCOMPARE(started->errors.size(), 1);
    QVERIFY(started->errors.front().endsWith(QStringLiteral("|Fließkommadivision durch Null.")));
}

void RedrawTest::failedDrawLeavesNoStalePage_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("furtherNew");  // the further pages show the new chain
    QTest::addColumn<bool>("bodeDrawn");   // the Bode page stands whole
    // The Bode diagram stands whole beside the failed Ortskurve; the
    // phase, step and root locus pages are the new chain's.
    QTest::newRow("DT1 T1=0: the Ortskurve fails") << "T1_d_Text" << "0" << true << true;
    // The Bode diagram fails on the negative gain's logarithm; the closed
    // loop's pages are drawn from the stored values all the same.
    QTest::newRow("PT1 Kp=-3: the Bode diagram fails") << "Kp_t1_Text" << "-3" << true << false;
    // Nothing drawn: every page keeps its picture of the chain before.
    QTest::newRow("a rejected text: nothing drawn") << "KP_Text" << "2x" << false << true;
}

// Zeichnen over drawn pages, with the step response in front, fails with
// one message. The pages beyond the two diagrams are drawn whenever the
// texts stored, and then have their readouts and copies of the new chain;
// after a rejected text every page keeps its picture, readout and copy of
// the chain before. A Bode page the command completed is copied as drawn;
// one it failed in says it is not drawn.
void RedrawTest::failedDrawLeavesNoStalePage() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, furtherNew);
    QFETCH(bool, bodeDrawn);
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    support::clickTab(form, 3);
    QTRY_VERIFY(form.PaintBox4->isVisible());
    const std::optional<readout::Readout> stepBefore =
        support::hover(form.PaintBox4, QPoint(200, 200));
    QVERIFY(stepBefore);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto copied = [&](TPaintBox* box) {
        clipboard->clear();
        form.CopyDiagram(box);
        const QMimeData* data = clipboard->mimeData();
        return data ? data->data(QStringLiteral("image/png")) : QByteArray();
    };
    const QByteArray bodeBefore = copied(form.PaintBox1);
    const std::array<TPaintBox*, 3> further = {form.PaintBox3, form.PaintBox4, form.PaintBox5};
    std::array<QImage, 3> furtherBefore;
    std::array<QByteArray, 3> copiesBefore;
    for (std::size_t i = 0; i < further.size(); ++i) {
        furtherBefore[i] = further[i]->Image();
        copiesBefore[i] = copied(further[i]);
    }
    QVERIFY(started->errors.isEmpty());

    form.findChild<QLineEdit*>(field)->setText(text);
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    QCOMPARE(started->errors.size(), 1);
    const std::optional<readout::Readout> stepAfter =
        support::hover(form.PaintBox4, QPoint(200, 200));
    QVERIFY(stepAfter);
    QCOMPARE(stepAfter->Lines == stepBefore->Lines, !furtherNew);
    support::leave(form, form.PaintBox4);

    for (std::size_t i = 0; i < further.size(); ++i) {
        TPaintBox* box = further[i];
        QVERIFY2(!isBlankFramed(box->Image()), qPrintable(box->objectName()));
        QVERIFY2((box->Image() == furtherBefore[i]) == !furtherNew, qPrintable(box->objectName()));
        started->errors.clear();
        const QByteArray png = copied(box);
        QVERIFY2(started->errors.isEmpty(), qPrintable(started->errors.value(0)));
        if (furtherNew)
            QVERIFY(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32) ==
                    box->Image().convertToFormat(QImage::Format_RGB32));
        else
            QVERIFY(png == copiesBefore[i]);
    }

    // The Bode page: the chain before's, or this chain's as far as the
    // draw command gets, drawn here on a new surface.
    started->errors.clear();
    const QByteArray bodePng = copied(form.PaintBox1);
    if (!bodeDrawn) {
        QCOMPARE(started->errors.size(), 1);
        QVERIFY(started->errors.front().contains(QStringLiteral("ist nicht gezeichnet")));
        return;
    }
    QVERIFY2(started->errors.isEmpty(), qPrintable(started->errors.value(0)));
    const QImage bode = QImage::fromData(bodePng, "PNG");
    if (!furtherNew) {
        QVERIFY(bode == QImage::fromData(bodeBefore, "PNG"));
        return;
    }
    QImage expected(form.PaintBox1->size(), QImage::Format_RGB32);
    fg::RasterSurface surface(expected);
    fg::NullSurface nyquist(form.PaintBox2->width(), form.PaintBox2->height());
    fg::TSystemParams params{};
    fg::FieldTexts texts;
    for (int step = 0; step < fg::kParamCount; ++step)
        texts[step] = form.FieldOfStep(fg::ParamStep(step))->text().toStdString();
    QVERIFY_THROWS_EXCEPTION(fg::EMathError,
                             fg::RunDrawCommand(params, texts, ".", form.TickedSystems(),
                                                surface, nyquist));
    QVERIFY(bode.convertToFormat(QImage::Format_RGB32) == expected);
    QVERIFY(bode != QImage::fromData(bodeBefore, "PNG"));
}

void RedrawTest::tabClickRedrawsFromCurrentFields() {
    auto edit = [](TForm1& form) {
        form.P_System->setChecked(true);
        form.KP_Text->setText(QStringLiteral("10"));
    };
    const Drawing reference = support::referenceDrawing(edit);

    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
    edit(form);
    support::clickTab(form, 1);

    QCOMPARE(form.TabbedNotebook1->PageIndex(), 1);
    QVERIFY(support::drawingOf(form) == reference);
    QCOMPARE(static_cast<fg::ext>(form.Params().KP), 10.0L);
}

void RedrawTest::clickOnTabInFrontRedraws() {
    const Drawing reference = support::referenceDrawing();
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;

    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
    support::clickTab(form, 0);
    QCOMPARE(form.TabbedNotebook1->PageIndex(), 0);
    QVERIFY(support::drawingOf(form) == reference);
}

void RedrawTest::arrowKeysOnNotebookRedraw() {
    const Drawing reference = support::referenceDrawing();
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    TTabbedNotebook* notebook = form.TabbedNotebook1;

    struct Step {
        Qt::Key key;
        int pageAfter;
        bool redraws;
    };
    // No wrap-around: an arrow with no page in its direction does nothing.
    const Step steps[] = {
        {Qt::Key_Right, 1, true}, {Qt::Key_Down, 2, true},  {Qt::Key_Right, 3, true},
        {Qt::Key_Right, 4, true}, {Qt::Key_Right, 4, false}, {Qt::Key_Up, 3, true},
        {Qt::Key_Left, 2, true},  {Qt::Key_Left, 1, true},  {Qt::Key_Left, 0, true},
        {Qt::Key_Left, 0, false}, {Qt::Key_Down, 1, true},  {Qt::Key_Left, 0, true},
    };
    for (const Step& step : steps) {
        form.ClearDiagrams();
        notebook->setFocus();
        QTRY_VERIFY(notebook->hasFocus());
        QTest::keyClick(notebook, step.key);
        QCOMPARE(notebook->PageIndex(), step.pageAfter);
        if (step.redraws) {
            // The Bode labels' colour depends on the page changes; the curve
            // and the Nyquist diagram do not.
            QCOMPARE(colorAt(form.PaintBox1->Image(), 248, 163), QColor(Qt::red));
            QCOMPARE(form.PaintBox2->Image(), reference.nyquist);
            QCOMPARE(form.PaintBox3->Image(), reference.phase);
            QCOMPARE(form.PaintBox4->Image(), reference.step);
        } else {
            QVERIFY(bothBlank(form));
        }
    }
}

void RedrawTest::pressOnPageOrDiagramFiresNothing() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);

    QTest::mouseClick(form.PaintBox1, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(form.TabbedNotebook1->Page(0), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseDClick(form.PaintBox1, Qt::LeftButton, {}, QPoint(200, 200));
    QCOMPARE(form.TabbedNotebook1->PageIndex(), 0);
    QVERIFY(bothBlank(form));
}

void RedrawTest::releaseAwayFromNotebookFiresNothing() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    TTabbedNotebook* notebook = form.TabbedNotebook1;
    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);

    // The press brings the page to the front; the release on the page fires
    // nothing.
    QTest::mousePress(notebook, Qt::LeftButton, {}, notebook->TabRect(1).center());
    QCOMPARE(notebook->PageIndex(), 1);
    QTest::mouseRelease(notebook, Qt::LeftButton, {}, notebook->PageRect().center());
    QVERIFY(bothBlank(form));

    // The right button neither switches nor fires.
    QTest::mouseClick(notebook, Qt::RightButton, {}, notebook->TabRect(0).center());
    QCOMPARE(notebook->PageIndex(), 1);
    QVERIFY(bothBlank(form));

    // A click on the border below the page fires.
    QTest::mouseClick(notebook, Qt::LeftButton, {}, QPoint(200, notebook->height() - 2));
    QVERIFY(!bothBlank(form));
}

void RedrawTest::fieldsBoxesAndLabelsRedrawNothing() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);

    QTest::mouseClick(form.I_System, Qt::LeftButton);
    QVERIFY(form.I_System->isChecked());
    QTest::mouseClick(form.KD_Text, Qt::LeftButton);
    QTest::keyClick(form.KD_Text, Qt::Key_End);
    QTest::keyClicks(form.KD_Text, QStringLiteral("7"));
    QTest::keyClick(form.KD_Text, Qt::Key_Return);
    QTest::mouseClick(form.P_lbl, Qt::LeftButton);
    QTest::mouseClick(form.Systeme, Qt::LeftButton, {}, QPoint(4, 200));
    QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(250, 30));

    QVERIFY(bothBlank(form));
    QCOMPARE(form.KD_Text->text(), QStringLiteral("5E-27"));
    QVERIFY(started->errors.isEmpty());
}

void RedrawTest::programmaticClickIgnoresEnabled() {
    const Drawing reference = support::referenceDrawing();
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;

    form.Zeichnen->setEnabled(false);
    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);  // a disabled button ignores the user
    QVERIFY(bothBlank(form));
    support::clickTab(form, 0);
    QVERIFY(support::drawingOf(form) == reference);
}

void RedrawTest::keysPressTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");

    QTest::newRow("Space") << int(Qt::Key_Space) << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
}

void RedrawTest::keysPressTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(bool, keypad);
    const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    const Drawing reference = support::referenceDrawing();
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    auto press = [&](QPushButton* button) {
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key), modifiers);
    };

    press(form.Loeschen_Btn);
    QVERIFY(bothBlank(form));
    press(form.Zeichnen);
    QVERIFY(support::drawingOf(form) == reference);
    press(form.Loeschen_Btn);
    QVERIFY(bothBlank(form));

    // A held key's repeats press nothing; Ctrl with Return or Enter is no
    // press either.
    QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
    QCoreApplication::sendEvent(form.Zeichnen, &repeat);
    if (key != Qt::Key_Space)
        QTest::keyClick(form.Zeichnen, Qt::Key(key), modifiers | Qt::ControlModifier);
    QVERIFY(bothBlank(form));
    QVERIFY(started->errors.isEmpty());
}

void RedrawTest::repaintShowsLastDrawing() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    const Drawing drawn = support::drawingOf(form);
    // What the screen shows of a box, without the line it paints over its
    // picture (the closed loop's verdict on the Ortskurve).
    auto shown = [](TPaintBox* box) {
        QImage image = box->grab().toImage().convertToFormat(box->Image().format());
        QPainter(&image).drawImage(box->NotePlace(), box->Image(), box->NotePlace());
        return image;
    };

    form.hide();
    form.showMinimized();
    form.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(shown(form.PaintBox1), drawn.bode);

    // Pages brought to the front without a click show their last drawing too;
    // the page cuts the Nyquist box's rightmost columns.
    form.TabbedNotebook1->SetPageIndex(1);
    QCOMPARE(shown(form.PaintBox2), drawn.nyquist);
    form.TabbedNotebook1->SetPageIndex(0);
    QCOMPARE(shown(form.PaintBox1), drawn.bode);
    QVERIFY(support::drawingOf(form) == drawn);

    // The window's own grab, as a person would see it, holds the curve.
    const QPoint atCurve = form.PaintBox1->mapTo(&form, QPoint(248, 163));
    QCOMPARE(QColor(form.grab().toImage().pixel(atCurve)), QColor(Qt::red));
}

void RedrawTest::pageToFrontResetsFontAndBrush() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    const QImage& bode = form.PaintBox1->Image();

    // The start-up draw came after the page was shown: black labels.
    QCOMPARE(support::countColor(bode, kFrequencyLabel, Qt::red), 0);
    QVERIFY(support::countColor(bode, kFrequencyLabel, Qt::black) > 0);

    // A second draw on the same page inherits the red the first one left.
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    QVERIFY(support::countColor(bode, kFrequencyLabel, Qt::red) > 0);
    QCOMPARE(support::countColor(bode, kFrequencyLabel, Qt::black), 0);

    // Away and back: the canvas takes the window text colour and the page's
    // colour again, so the next draw labels in black.
    form.TabbedNotebook1->SetPageIndex(1);
    form.TabbedNotebook1->SetPageIndex(0);
    QCOMPARE(form.PaintBox1->Canvas().Font.Color(), fg::clWindowText);
    QCOMPARE(form.PaintBox1->Canvas().Brush.Color(), fg::FromQColor(pageColor(form, 0)));
    support::clickTab(form, 0);
    QCOMPARE(support::countColor(bode, kFrequencyLabel, Qt::red), 0);
    QVERIFY(support::countColor(bode, kFrequencyLabel, Qt::black) > 0);
}

void RedrawTest::penSettingsPersist() {
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    fg::DrawingSurface& canvas = form.PaintBox2->Canvas();

    // A pen left red and wide stays through page changes, and the next clear
    // frames the box with it.
    canvas.Pen.SetColor(fg::clRed);
    canvas.Pen.SetWidth(3);
    form.TabbedNotebook1->SetPageIndex(1);
    form.TabbedNotebook1->SetPageIndex(0);
    QCOMPARE(canvas.Pen.Color(), fg::clRed);
    QCOMPARE(canvas.Pen.Width(), 3);

    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
    const QImage& nyquist = form.PaintBox2->Image();
    QCOMPARE(colorAt(nyquist, 0, 200), QColor(Qt::red));
    QCOMPARE(colorAt(nyquist, 200, 0), QColor(Qt::red));
    QCOMPARE(colorAt(nyquist, 200, 200), QColor(Qt::white));
    QVERIFY(isBlankFramed(form.PaintBox1->Image()));
}

FG_APP_TEST_MAIN(RedrawTest)
#include "tst_app_redraw.moc"
