// The exporter against the window: for a table of chains, texts, box sizes
// and separators, a real window's first draw of its four pages and the
// exporter's PNG files, pixel for pixel; where the draw fails, the window's
// message and no file.
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "../app/form_support.h"
#include "command_line.h"
#include "desktop_rasters.h"
#include "export_job.h"

namespace {

struct Setting {
    fg::TSystemKind Kind;
    QCheckBox* TForm1::*Box;
};

const Setting kBoxes[] = {
    {fg::TSystemKind::P, &TForm1::P_System},     {fg::TSystemKind::T, &TForm1::T_System},
    {fg::TSystemKind::PT1, &TForm1::PT1_System}, {fg::TSystemKind::PT2, &TForm1::PT2_System},
    {fg::TSystemKind::I, &TForm1::I_System},     {fg::TSystemKind::D, &TForm1::D_System},
    {fg::TSystemKind::DT1, &TForm1::DT1_System},
};

// A box of another size gets its image at once, also on the page behind,
// which is not shown and so would get its resize only when it is.
void resizeBox(TPaintBox* box, QSize size) {
    const QSize old = box->size();
    box->resize(size);
    QResizeEvent resized(size, old);
    QCoreApplication::sendEvent(box, &resized);
}

QImage loaded(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class ExportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void firstDrawOfTheWindow_data();
    void firstDrawOfTheWindow();
    void overlaysFromTheContextMenu();
};

void ExportWindowTest::firstDrawOfTheWindow_data() {
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QStringList>("texts");  // ELEMENT.FIELD=TEXT
    QTest::addColumn<QSize>("bodeSize");
    QTest::addColumn<QSize>("nyquistSize");
    QTest::addColumn<QSize>("phaseSize");
    QTest::addColumn<QSize>("stepSize");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("failure");  // the message; empty when the draw succeeds
    // the pages the exporter writes when the draw fails, as the window shows them
    QTest::addColumn<QStringList>("written");

    // the phase and step pages in the window's boxes, unless a row says otherwise
    const QSize bode(433, 441), nyquist(450, 441), phase(433, 441), step(450, 441);
    const auto row = [&](const char* name, const QString& chain, const QStringList& texts,
                         QSize bodeSize, QSize nyquistSize, const QString& separator,
                         const QString& failure, QSize phaseSize = {}, QSize stepSize = {},
                         const QStringList& written = {}) {
        QTest::newRow(name) << chain << texts << bodeSize << nyquistSize
                            << (phaseSize.isValid() ? phaseSize : phase)
                            << (stepSize.isValid() ? stepSize : step) << separator << failure
                            << written;
    };
    row("window defaults", "PT1,DT1", {}, bode, nyquist, ".", "");
    row("all seven, comma texts", "P,T,PT1,PT2,I,D,DT1", {"PT2.T11=0,5", "I.Ki=1,5", "P.P= 3 "},
        bode, nyquist, ",", "");
    row("nothing ticked", "", {}, bode, nyquist, ".", "");
    row("zero gain, locus at the centre, no phase", "P", {"P.P=0"}, bode, nyquist, ".", "");
    row("one-pixel boxes", "PT1,DT1", {}, QSize(1, 1), QSize(1, 1), ".", "", QSize(1, 1),
        QSize(1, 1));
    row("small and wide boxes", "I,PT2", {"I.Ki=20"}, QSize(120, 90), QSize(640, 200), ".", "",
        QSize(200, 120), QSize(90, 640));
    row("large boxes", "D,T,P", {"D.KD=1E3", "T.T=-1E-3"}, QSize(1400, 1000), QSize(900, 1200),
        ".", "", QSize(1000, 1400), QSize(1200, 900));
    // the step page's impulse arrow, its jumps and a response that grows
    // beyond its range, labels with a comma
    row("impulse and margins, comma labels", "D,P", {"D.KD=2,5", "P.P=0,3"}, bode, nyquist, ",",
        "");
    row("jump and decay, comma labels", "D,PT1", {"D.KD=2,5", "PT1.T1=0,25"}, bode, nyquist, ",",
        "");
    row("jump of DT1 alone", "DT1", {}, bode, nyquist, ".", "");
    row("growing beyond the range", "PT2,I", {"PT2.T11=-1E-3", "PT2.T12=2"}, bode, nyquist, ",",
        "");
    // the pages beyond the two diagrams are drawn from the stored values
    row("negative gain fails the Bode diagram", "PT1", {"PT1.Kp=-2"}, bode, nyquist, ".",
        "Fehler bei Fließkommaoperation", {}, {}, {"phase.png", "step.png"});
    row("two negative gains, comma labels", "P,PT1,I", {"P.P=-1", "PT1.Kp=-0,5"}, bode, nyquist,
        ",", "Fehler bei Fließkommaoperation", {}, {}, {"phase.png", "step.png"});
    row("T1_d zero fails the Nyquist diagram", "DT1", {"DT1.T1=0"}, bode, nyquist, ".",
        "Fließkommadivision durch Null", {}, {}, {"bode.png", "phase.png", "step.png"});
    row("comma rejected under the point", "PT1,DT1", {"PT2.T12=0,1"}, bode, nyquist, ".",
        "'0,1' ist kein gültiger Fließkommawert");
    row("value beyond Real48", "PT1,DT1", {"D.KD=1E50"}, bode, nyquist, ".",
        "Überlauf bei Fließkommaoperation");
}

void ExportWindowTest::firstDrawOfTheWindow() {
    QFETCH(QString, chain);
    QFETCH(QStringList, texts);
    QFETCH(QSize, bodeSize);
    QFETCH(QSize, nyquistSize);
    QFETCH(QSize, phaseSize);
    QFETCH(QSize, stepSize);
    QFETCH(QString, separator);
    QFETCH(QString, failure);
    QFETCH(QStringList, written);

    fg::ChainJob job;
    job.Ticked = fg::ParseChain(chain.toStdString());
    for (const QString& assignment : texts) {
        const qsizetype equals = assignment.indexOf('=');
        const std::optional<fg::ParamStep> step = fg::FieldOfName(assignment.left(equals).toStdString());
        QVERIFY(step);
        job.Texts[std::size_t(*step)] = assignment.mid(equals + 1).toStdString();
    }
    job.BodeSize = {bodeSize.width(), bodeSize.height()};
    job.NyquistSize = {nyquistSize.width(), nyquistSize.height()};
    job.PhaseSize = {phaseSize.width(), phaseSize.height()};
    job.StepSize = {stepSize.width(), stepSize.height()};

    // The window, set up before its start-up tick, so that the tick's draw
    // is its first.
    TForm1 form;
    QStringList errors;
    form.SetErrorDisplay([&](const QString& text, const QString&) { errors << text; });
    form.SetDecimalSeparatorSource([separator] { return separator; });
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&form, &localeChange);
    for (const Setting& setting : kBoxes)
        (form.*setting.Box)->setChecked(job.Ticked.Contains(setting.Kind));
    for (int step = 0; step < fg::kParamCount; ++step)
        form.FieldOfStep(fg::ParamStep(step))->setText(QString::fromStdString(job.Texts[step]));
    resizeBox(form.PaintBox1, bodeSize);
    resizeBox(form.PaintBox2, nyquistSize);
    resizeBox(form.PaintBox3, phaseSize);
    resizeBox(form.PaintBox4, stepSize);
    QVERIFY(support::showAndStart(form));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    job.Bode = folder.filePath("bode.png").toStdString();
    job.Nyquist = folder.filePath("nyquist.png").toStdString();
    job.Phase = folder.filePath("phase.png").toStdString();
    job.Step = folder.filePath("step.png").toStdString();
    fg::ChainExporter exporter(fg::DesktopRasterFactory());
    const fg::ChainOutcome outcome = fg::ExportChain(exporter, job, separator.toStdString());

    if (failure.isEmpty()) {
        QCOMPARE(errors, QStringList());
        QCOMPARE(outcome.Status, fg::ExitStatus::Done);
        QCOMPARE(form.PaintBox1->Image().size(), bodeSize);
        QCOMPARE(form.PaintBox2->Image().size(), nyquistSize);
        QCOMPARE(form.PaintBox3->Image().size(), phaseSize);
        QCOMPARE(form.PaintBox4->Image().size(), stepSize);
        QVERIFY(loaded(folder.filePath("bode.png")) == form.PaintBox1->Image());
        QVERIFY(loaded(folder.filePath("nyquist.png")) == form.PaintBox2->Image());
        QVERIFY(loaded(folder.filePath("phase.png")) == form.PaintBox3->Image());
        QVERIFY(loaded(folder.filePath("step.png")) == form.PaintBox4->Image());
    } else {
        QCOMPARE(errors, QStringList{failure + '.'});
        QCOMPARE(outcome.Status, fg::ExitStatus::Failed);
        QCOMPARE(QString::fromStdString(outcome.Message), failure);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 written);
        const std::pair<const char*, TPaintBox*> pages[] = {{"bode.png", form.PaintBox1},
                                                            {"phase.png", form.PaintBox3},
                                                            {"step.png", form.PaintBox4}};
        for (const auto& [name, box] : pages)
            if (written.contains(name))
                QVERIFY2(loaded(folder.filePath(name)) == box->Image(), name);
    }
}

namespace {

// The context menu's overlay items of `box`, by their texts.
QMap<QString, QAction*> overlayItems(TForm1& form, TPaintBox* box, QMenu& menu) {
    form.addOverlayItems(menu, box);
    QMap<QString, QAction*> items;
    for (QAction* action : menu.actions())
        items.insert(action->text(), action);
    return items;
}

}  // namespace

// Both items off at start and the pages as before; switched on, the Bode
// and phase pages are redrawn with them, keep them across a tab click, and
// the Bode page is the exporter's with --einzelglieder --asymptoten; switched
// off, the page is the one from before to the pixel.
void ExportWindowTest::overlaysFromTheContextMenu() {
    const auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;
    const support::Drawing plain = support::drawingOf(form);

    QMenu nyquistMenu;
    QVERIFY(overlayItems(form, form.PaintBox2, nyquistMenu).isEmpty());

    for (TPaintBox* box : {form.PaintBox1, form.PaintBox3}) {
        QMenu menu;
        const QMap<QString, QAction*> items = overlayItems(form, box, menu);
        QCOMPARE(items.keys(), (QStringList{"Asymptoten anzeigen", "Einzelglieder anzeigen"}));
        for (QAction* item : items) {
            QVERIFY(item->isCheckable());
            QVERIFY(!item->isChecked());
        }
        items["Einzelglieder anzeigen"]->trigger();
        items["Asymptoten anzeigen"]->trigger();
        QCOMPARE(form.OverlaysOf(box), (fg::DiagramOverlays{true, true}));
        QVERIFY(box->Image() != (box == form.PaintBox1 ? plain.bode : plain.phase));
    }
    // the other pages stay as they were
    QVERIFY(form.PaintBox2->Image() == plain.nyquist);
    QVERIFY(form.PaintBox4->Image() == plain.step);

    // a menu opened again shows them ticked; a tab click draws them again,
    // with the page state the exporter's first draw starts from
    QMenu again;
    QVERIFY(overlayItems(form, form.PaintBox1, again)["Asymptoten anzeigen"]->isChecked());
    support::clickTab(form, 1);
    support::clickTab(form, 0);
    const QImage bodeWith = form.PaintBox1->Image().copy();
    QVERIFY(bodeWith != plain.bode);
    QVERIFY(form.PaintBox3->Image() != plain.phase);
    QCOMPARE(started->errors, QStringList());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const fg::CommandLine line = fg::ParseCommandLine(
        {"--bode", folder.filePath("bode.png").toStdString(), "--einzelglieder", "--asymptoten"});
    fg::ChainExporter exporter(fg::DesktopRasterFactory());
    QCOMPARE(fg::ExportChain(exporter, line.Job, ".").Status, fg::ExitStatus::Done);
    QVERIFY(loaded(folder.filePath("bode.png")) == bodeWith);

    // switched off, the page is the one without them
    for (TPaintBox* box : {form.PaintBox1, form.PaintBox3}) {
        QMenu menu;
        const QMap<QString, QAction*> items = overlayItems(form, box, menu);
        items["Einzelglieder anzeigen"]->trigger();
        items["Asymptoten anzeigen"]->trigger();
    }
    support::clickTab(form, 1);
    support::clickTab(form, 0);
    QVERIFY(form.PaintBox1->Image() == plain.bode);
    QVERIFY(form.PaintBox3->Image() == plain.phase);
}

QTEST_MAIN(ExportWindowTest)
#include "tst_export_window.moc"
