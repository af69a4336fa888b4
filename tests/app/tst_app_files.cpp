// Copying and saving the diagrams from the window, and chain files: the
// window's files are the exporter's, byte for byte, written whole or not at
// all; a chain file brings back exactly what was typed.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "form_support.h"

using support::startForm;

namespace {

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing check here returns from this helper only and marks the test as failed. The file is
// flushed and closed when `file` goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Runs the exporter; its exit code.
int runExporter(const QStringList& arguments) {
    QProcess exporter;
    exporter.start(QStringLiteral(FG_EXPORT_PROGRAM), arguments);
    // False when the exporter could not be started as well as after 60 seconds. -1 keeps both
    // apart from the success code 0.
    if (!exporter.waitForFinished(60000))
        return -1;
    // The exporter's own words go into the test log, since the caller sees only the code.
    if (exporter.exitCode() != 0)
        qWarning() << exporter.readAllStandardError();
    return exporter.exitCode();
}

// Looks the box up by its object name, such as "PaintBox1". The result is null when there is none.
TPaintBox* boxOf(TForm1& form, const QString& page) {
    return form.findChild<TPaintBox*>(page);
}

// The fields' texts and ticks, and the pixels: what a failed open must leave.
struct WindowState {
    QStringList texts;
    fg::TSystemSet ticked;
    support::Drawing drawing;
    // Compares member by member, so two states are equal only if texts, ticks and drawing all
    // agree.
    bool operator==(const WindowState&) const = default;
};

WindowState stateOf(const TForm1& form) {
    WindowState state{{}, form.TickedSystems(), support::drawingOf(form)};
    // Texts are gathered in the order of the parameter steps, so entry i belongs to step i, the
    // same order in which the round trip test fills the fields.
    for (int step = 0; step < fg::kParamCount; ++step)
        state.texts << form.FieldOfStep(fg::ParamStep(step))->text();
    return state;
}

}  // namespace

// Most tests compare the window's output with files the exporter has written for the same chain.
// These are made once in m_exported before the first test and only read afterwards. Each test
// starts its own form and writes into its own temporary folder.
class TestFiles : public QObject {
    Q_OBJECT

private slots:
    // The exporter's files for the window's start-up chain, made once.
    void initTestCase() {
        QVERIFY(m_exported.isValid());
        // The chain must be the one ticked at start-up, and the exporter's default values those of
        // the window. Otherwise the byte comparisons in the tests below fail.
        QCOMPARE(runExporter({"--chain", "PT1,DT1", "--bode", m_exported.filePath("bode.png"),
                              "--nyquist", m_exported.filePath("nyquist.svg"), "--csv-bode",
                              m_exported.filePath("bode.csv"), "--csv-nyquist",
                              m_exported.filePath("nyquist.csv")}),
                 0);
        // The same two diagrams in the other format each: an option takes one file, and its ending
        // chooses PNG or SVG.
        QCOMPARE(runExporter({"--chain", "PT1,DT1", "--bode", m_exported.filePath("bode.svg"),
                              "--nyquist", m_exported.filePath("nyquist.png")}),
                 0);
        QCOMPARE(runExporter({"--chain", "PT1,DT1", "--phase", m_exported.filePath("phase.png"),
                              "--step", m_exported.filePath("step.svg"), "--csv-phase",
                              m_exported.filePath("phase.csv"), "--csv-step",
                              m_exported.filePath("step.csv")}),
                 0);
    }

    void copyGivesTheExportersPngAndSvg() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Emptied first, so that what is found below can only come from this copy.
        clipboard->clear();
        // Ctrl+C on the shown page, the Bode diagram at start-up
        QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
        // The clipboard owns this object and may replace it with the next copy, which is why it is
        // fetched again each time.
        const QMimeData* data = clipboard->mimeData();
        QVERIFY(data);
        QCOMPARE(data->data("image/png"), readAll(m_exported.filePath("bode.png")));
        QCOMPARE(data->data("image/svg+xml"), readAll(m_exported.filePath("bode.svg")));

        // CopyDiagram takes the box directly, so a page that is not in front can be copied too.
        form.CopyDiagram(form.PaintBox2);
        data = clipboard->mimeData();
        QCOMPARE(data->data("image/png"), readAll(m_exported.filePath("nyquist.png")));
        QCOMPARE(data->data("image/svg+xml"), readAll(m_exported.filePath("nyquist.svg")));

        // every page's PNG shows the box's pixels
        for (TPaintBox* box : {form.PaintBox1, form.PaintBox2, form.PaintBox3, form.PaintBox4,
                               form.PaintBox5}) {
            form.CopyDiagram(box);
            // Decoded and converted before comparing: the PNG reader may choose another pixel
            // format, which alone would make the images unequal.
            const QImage copied = QImage::fromData(clipboard->mimeData()->data("image/png"), "PNG");
            QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), box->Image());
            QVERIFY(clipboard->mimeData()->data("image/svg+xml").startsWith("<?xml"));
        }
        QVERIFY(started->errors.isEmpty());

        // a cleared diagram is not there to copy
        form.ClearDiagrams();
        // After the clearing there is no picture to put on the clipboard. The error names the page
        // by its caption.
        form.CopyDiagram(form.PaintBox3);
        QCOMPARE(started->errors.size(), 1);
        QVERIFY(started->errors.front().contains("„Phasengang“ ist nicht gezeichnet"));
    }

    // `name` does three jobs: its ending chooses the format, it is the name saved under, and it
    // finds the exporter's counterpart in m_exported.
    void saveWritesTheExportersFiles_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("name");
        QTest::newRow("Bode PNG") << "PaintBox1" << "Bild speichern unter …" << "bode.png";
        QTest::newRow("Bode SVG") << "PaintBox1" << "Bild speichern unter …" << "bode.svg";
        QTest::newRow("Ortskurve PNG") << "PaintBox2" << "Bild speichern unter …" << "nyquist.png";
        QTest::newRow("Ortskurve SVG") << "PaintBox2" << "Bild speichern unter …" << "nyquist.svg";
        QTest::newRow("Bode CSV") << "PaintBox1" << "Werte speichern unter …" << "bode.csv";
        QTest::newRow("Ortskurve CSV") << "PaintBox2" << "Werte speichern unter …" << "nyquist.csv";
        QTest::newRow("Phasengang PNG") << "PaintBox3" << "Bild speichern unter …" << "phase.png";
        QTest::newRow("Sprungantwort SVG") << "PaintBox4" << "Bild speichern unter …" << "step.svg";
        QTest::newRow("Phasengang CSV") << "PaintBox3" << "Werte speichern unter …" << "phase.csv";
        QTest::newRow("Sprungantwort CSV") << "PaintBox4" << "Werte speichern unter …" << "step.csv";
    }

    // Through the context menu and the file dialog, as the user saves.
    void saveWritesTheExportersFiles() {
        QFETCH(QString, box);
        QFETCH(QString, menuItem);
        QFETCH(QString, name);
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        QTemporaryDir folder;
        QStringList asked;
        // Stands in for the file dialog: notes the filters offered and answers with a path at
        // once, so no window waits for input.
        form.SetFileDialog([&](const TForm1::FileRequest& request) {
            asked << request.Filters;
            return folder.filePath(name);
        });
        // The menu is only built, not shown. Its action is triggered directly, and the menu
        // belongs to the caller.
        QMenu* menu = form.diagramMenu(boxOf(form, box));
        const QList<QAction*> actions = menu->actions();
        const auto item = std::find_if(actions.begin(), actions.end(),
                                       [&](QAction* a) { return a->text() == menuItem; });
        // Checked before the iterator is dereferenced, so a renamed menu item fails the test
        // instead of crashing it.
        QVERIFY(item != actions.end());
        (*item)->trigger();
        // Only after the trigger, since the action belongs to the menu and goes with it.
        delete menu;
        QVERIFY2(started->errors.isEmpty(), qPrintable(started->errors.join('\n')));
        QCOMPARE(readAll(folder.filePath(name)), readAll(m_exported.filePath(name)));
        // Hidden files are counted too, so a temporary file left behind by the saving would show.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // The filter offered has to suit the kind of file: the value items ask for CSV, the
        // picture items offer PNG.
        QVERIFY(asked.contains(name.endsWith(".csv") ? "CSV-Datei (*.csv)" : "PNG-Bild (*.png)"));
    }

    // DT1 with T1=0 is a D element to the Bode diagram, which stands whole
    // where the Ortskurve then fails on the division by T1: its files are
    // the exporter's for PT1 and D, and the Ortskurve's are not to be had.
    void bodeFilesBesideAFailedOrtskurve() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        QTemporaryDir exported;
        QCOMPARE(runExporter({"--chain", "PT1,D", "--bode", exported.filePath("bode.png"),
                              "--csv-bode", exported.filePath("bode.csv")}),
                 0);
        form.T1_d_Text->setText(QStringLiteral("0"));
        QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
        // The one error is the Ortskurve's. It is cleared so that the checks below count from
        // zero.
        QCOMPARE(started->errors.size(), 1);
        started->errors.clear();

        QTemporaryDir folder;
        // With a path given, saving asks no dialog.
        form.SaveDiagramImage(form.PaintBox1, folder.filePath("bode.png"));
        form.SaveDiagramValues(form.PaintBox1, folder.filePath("bode.csv"));
        QVERIFY2(started->errors.isEmpty(), qPrintable(started->errors.join('\n')));
        for (const char* name : {"bode.png", "bode.csv"})
            QVERIFY2(readAll(folder.filePath(name)) == readAll(exported.filePath(name)), name);

        form.SaveDiagramValues(form.PaintBox2, folder.filePath("nyquist.csv"));
        QCOMPARE(started->errors.size(), 1);
        QVERIFY(started->errors.front().contains("„Ortskurve“ ist nicht gezeichnet"));
        // A refused save must not leave an empty file behind either.
        QVERIFY(!QFile::exists(folder.filePath("nyquist.csv")));
    }

    void menusOfEveryPage() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        for (TPaintBox* box : {form.PaintBox1, form.PaintBox2, form.PaintBox3, form.PaintBox4}) {
            // diagramMenu hands over ownership, so the pointer deletes each menu at the end of its
            // round.
            std::unique_ptr<QMenu> menu(form.diagramMenu(box));
            QStringList texts;
            for (QAction* action : menu->actions())
                texts << action->text();
            // the Bode and phase pages begin with what they show over their
            // curve, the step page with the loops it shows
            const bool overlays = box == form.PaintBox1 || box == form.PaintBox3;
            // The empty text is the separator, which is an action of the menu as well.
            const QStringList first =
                overlays ? QStringList{"Einzelglieder anzeigen", "Asymptoten anzeigen", ""}
                : box == form.PaintBox4
                    ? QStringList{"Offenen Kreis anzeigen", "Geschlossenen Kreis anzeigen", ""}
                    : QStringList{};
            QCOMPARE(texts, first + QStringList({"Bild kopieren", "Bild speichern unter …",
                                                 "Werte speichern unter …"}));
        }
    }

    // With the notebook focused, the context-menu key and Shift+F10 open
    // the menu of the page in front, and the arrow keys and Return run its
    // items: the check items and the downloads alike.
    void menusOpenFromTheKeyboard_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // The number of Down presses from a menu that has just opened with nothing selected: the
        // first press selects the first item. On the Ortskurve page three presses reach the third
        // item, the values. On the phase page two reach the asymptotes.
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("item");
        const int menuKey = Qt::Key_Menu;
        const int f10 = Qt::Key_F10;
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("Bode, Einzelglieder") << 0 << menuKey << none << 1 << "Einzelglieder anzeigen";
        QTest::newRow("Ortskurve, Werte") << 1 << f10 << shift << 3 << "Werte speichern unter …";
        QTest::newRow("Phasengang, Asymptoten") << 2 << f10 << shift << 2 << "Asymptoten anzeigen";
        QTest::newRow("Sprungantwort, offener Kreis") << 3 << menuKey << none << 1
                                                    << "Offenen Kreis anzeigen";
        QTest::newRow("Wurzelortskurve, Bild") << 4 << menuKey << none << 2 << "Bild speichern unter …";
    }

    void menusOpenFromTheKeyboard() {
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, downs);
        QFETCH(QString, item);
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        QStringList asked;
        // Notes the suggested name and gives back an empty one, so the download stops there and no
        // file is written.
        form.SetFileDialog([&](const TForm1::FileRequest& request) {
            asked << request.Suggested;
            return QString();
        });
        // Pages count from 0 and the boxes from 1: page 4 has PaintBox5.
        TPaintBox* const box = form.findChild<TPaintBox*>(QStringLiteral("PaintBox%1").arg(page + 1));
        QVERIFY(box);
        // Kept for the comparison at the end, which has to show that the item switched its overlay
        // on.
        const fg::DiagramOverlays before = form.OverlaysOf(box);
        form.TabbedNotebook1->SetPageIndex(page);
        form.activateWindow();
        form.TabbedNotebook1->setFocus();
        // Focus arrives through the event loop. Without the wait the key could be sent before the
        // notebook has it.
        QVERIFY(QTest::qWaitFor([&] { return form.TabbedNotebook1->hasFocus(); }));

        QTest::keyClick(form.TabbedNotebook1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The menu has to open without blocking: keyClick returns only when the key's handler has,
        // and the test goes on with the popup still open.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // A second menu for the same box, never shown, tells which items the page in front must
        // offer.
        std::unique_ptr<QMenu> expected(form.diagramMenu(box));
        QStringList texts, expectedTexts;
        for (QAction* action : menu->actions())
            texts << action->text();
        for (QAction* action : expected->actions())
            expectedTexts << action->text();
        QCOMPARE(texts, expectedTexts);
        // beside the picture's top left corner, where no pointer tells a place
        QCOMPARE(menu->pos(), box->mapToGlobal(QPoint(0, 0)));

        QString triggered;
        // The text is copied at the moment of the trigger, so the check below does not depend on
        // the menu still existing.
        connect(menu, &QMenu::triggered, this, [&](QAction* action) { triggered = action->text(); });
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(triggered, item);
        // The popup must be gone before the effects are looked at, as the menus built below are
        // read for the form's new state.
        QVERIFY(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }));
        QVERIFY2(started->errors.isEmpty(), qPrintable(started->errors.join('\n')));

        // what the item does: a check item changes the page's choice, a
        // download asks for a name
        const fg::DiagramOverlays after = form.OverlaysOf(box);
        // The step page's choice is read from a newly built menu, where the first item must now be
        // unchecked. The downloads must have asked exactly once, with the page's caption as the
        // name: page 4 with a picture item suggests "Wurzelortskurve.png".
        if (item == "Einzelglieder anzeigen")
            QVERIFY(!before.Elements && after.Elements);
        else if (item == "Asymptoten anzeigen")
            QVERIFY(!before.Asymptotes && after.Asymptotes);
        else if (item == "Offenen Kreis anzeigen")
            QVERIFY(!std::unique_ptr<QMenu>(form.diagramMenu(box))->actions().at(0)->isChecked());
        else
            QCOMPARE(asked, QStringList{form.TabbedNotebook1->PageCaption(page) +
                                        (item.startsWith("Werte") ? ".csv" : ".png")});
    }

    // Elsewhere the keys are the focused control's: a field keeps them.
    void menuKeysInAFieldOpenNoDiagramMenu() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        form.activateWindow();
        form.KP_Text->setFocus();
        // Both ways of opening the menu are tried in turn, and neither may bring up a popup.
        QTest::keyClick(form.KP_Text, Qt::Key_F10, Qt::ShiftModifier);
        QTest::keyClick(form.KP_Text, Qt::Key_Menu);
        QVERIFY(!qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    }

    // Unticking the chain's own curve redraws without it, the choice stays
    // for the next menu, and the saved page is the page as shown.
    void stepLoopItemsAreKeptAndSaved() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        // Builds a new menu for each look, so the ticks come from what the form remembers and not
        // from an action toggled earlier.
        const auto checks = [&] {
            std::unique_ptr<QMenu> menu(form.diagramMenu(form.PaintBox4));
            const QList<QAction*> actions = menu->actions();
            return std::make_pair(actions.at(0)->isChecked(), actions.at(1)->isChecked());
        };
        // At start-up both loops are shown.
        QCOMPARE(checks(), std::make_pair(true, true));
        {
            // Triggering a checkable action toggles it, here from on to off. The block deletes
            // this menu before the next one is built.
            std::unique_ptr<QMenu> menu(form.diagramMenu(form.PaintBox4));
            menu->actions().at(0)->trigger();
        }
        QVERIFY2(started->errors.isEmpty(), qPrintable(started->errors.join('\n')));
        QCOMPARE(checks(), std::make_pair(false, true));
        QTemporaryDir folder;
        form.SaveDiagramImage(form.PaintBox4, folder.filePath("sprung.svg"));
        const QByteArray svg = readAll(folder.filePath("sprung.svg"));
        // The angle brackets make the search match the whole text of an SVG element, not a part of
        // a longer label.
        QVERIFY(svg.contains(">geschlossener Kreis<"));
        QVERIFY(!svg.contains(">offener Kreis<"));
    }

    void saveThatCannotBeWrittenWritesNothing() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir("fest"));
        // Mode 0555 lets the folder be read and entered, but no file be created in it.
        const QString fixed = folder.filePath("fest");
        // root writes into any folder: there, the system's own folder that
        // takes no files stands in
        const bool root = geteuid() == 0;
        // For root the chmod is skipped, since permission bits would not stop it, and the check
        // passes.
        QVERIFY(root || chmod(QFile::encodeName(fixed).constData(), 0555) == 0);
        const QString readOnly = root ? QStringLiteral("/proc/self") : fixed;

        // Four refusals for different reasons, in the order the errors are checked below: a folder
        // without write permission, a folder that does not exist, the same read-only folder for a
        // chain file, and an ending that is not supported.
        form.SaveDiagramImage(form.PaintBox1, readOnly + "/bode.png");
        form.SaveDiagramValues(form.PaintBox2, folder.filePath("fehlt/nyquist.csv"));
        form.SaveChainFile(readOnly + "/kette.csv");
        form.SaveDiagramImage(form.PaintBox1, folder.filePath("bode.jpg"));
        QCOMPARE(started->errors.size(), 4);
        // An entry is the title, a bar and the message. The title is cut out of the first entry
        // and used to build the second one in full.
        const QString title = started->errors[0].section('|', 0, 0);
        QCOMPARE(started->errors[0].section('|', 1),
                 "'" + readOnly + "/bode.png' kann nicht geschrieben werden: " +
                     "keine Berechtigung.");
        QCOMPARE(started->errors[1], title + "|'" + folder.filePath("fehlt/nyquist.csv") +
                                         "' kann nicht geschrieben werden: Ordner nicht vorhanden.");
        QVERIFY(started->errors[3].contains("die Endung muss .png oder .svg sein"));
        chmod(QFile::encodeName(fixed).constData(), 0755);
        // Lists hidden entries as well: neither a half-written nor a temporary file may remain,
        // here or in the folder above, where only "fest" was made.
        QCOMPARE(QDir(fixed).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"fest"});
    }

    void chainFileRoundTrip_data() {
        QTest::addColumn<QString>("separator");
        QTest::newRow("Punkt") << ".";
        QTest::newRow("Komma") << ",";
    }

    // Whatever was typed comes back as typed: a text the draw rejects, a
    // decimal comma, the file's own quote and separators, nothing at all.
    void chainFileRoundTrip() {
        QFETCH(QString, separator);
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        // The new source takes effect through the LocaleChange event. sendEvent delivers it before
        // returning and does not take ownership, so the event can live on the stack.
        form.SetDecimalSeparatorSource([separator] { return separator; });
        QEvent localeChange(QEvent::LocaleChange);
        QApplication::sendEvent(&form, &localeChange);

        // One text for each parameter step, eleven in all. The loop below indexes this list up to
        // kParamCount, so a new parameter needs a new text here.
        const QStringList typed = {"2,5", "1x",     " 0.3 ", "a\"b;c,d", "", "1e-3",
                                   "äö",  "0,01", "7",     "-1",       "0.5"};
        for (int step = 0; step < fg::kParamCount; ++step)
            form.FieldOfStep(fg::ParamStep(step))->setText(typed[step]);
        // Moves the chain away from the start-up one, so that the ticks restored later cannot be
        // mere defaults.
        for (QCheckBox* box : {form.PT1_System, form.DT1_System})
            box->setChecked(false);
        for (QCheckBox* box : {form.P_System, form.PT2_System, form.I_System})
            box->setChecked(true);
        // Only texts and ticks are compared with this later. The drawing is left out because
        // opening the file draws again.
        const WindowState saved = stateOf(form);

        QTemporaryDir folder;
        const QString path = folder.filePath("kette.csv");
        QStringList captions;
        // Saving and opening get the same path. The captions tell which of the two dialogs asked.
        form.SetFileDialog([&](const TForm1::FileRequest& request) {
            captions << request.Caption;
            return path;
        });
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(started->errors.isEmpty());
        // With a decimal comma the columns are divided by semicolons, with a decimal point by
        // commas, so the header shows which form was written.
        const QByteArray header = readAll(path).split('\n').front();
        QVERIFY(header.startsWith(separator == "," ? "\"chain\";\"P.P\";" : "\"chain\",\"P.P\","));

        // Every field and one tick are changed first, so that what is found after opening must
        // come from the file.
        for (int step = 0; step < fg::kParamCount; ++step)
            form.FieldOfStep(fg::ParamStep(step))->setText("1");
        form.P_System->setChecked(false);
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(captions, QStringList({"Kette speichern unter", "Kette öffnen"}));
        QCOMPARE(stateOf(form).texts, saved.texts);
        QVERIFY(form.TickedSystems() == saved.ticked);
        // the draw ran on them: the first text in reading order is rejected
        // in the "." window, the second in the "," one
        QCOMPARE(started->errors.size(), 1);
        QVERIFY2(started->errors.front().endsWith(separator == "," ? "'1x' ist kein gültiger Fließkommawert."
                                                                   : "'2,5' ist kein gültiger Fließkommawert."),
                 qPrintable(started->errors.front()));
    }

    // `says` is a part of the expected message. A single "/" as content stands for a folder in
    // place of the file.
    void badFileChangesNothing_data() {
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("says");
        QTest::newRow("fehlt") << QByteArray() << "kann nicht gelesen werden: nicht vorhanden";
        // The length is given because the bytes contain zeros, at the first of which a plain
        // string constructor would stop.
        QTest::newRow("binär") << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff", 11) << "unbekannte Spalte";
        QTest::newRow("falsche Kopfzeile") << QByteArray("name,wert\nP,1\n") << "unbekannte Spalte";
        QTest::newRow("leer") << QByteArray("\n") << "hat keine Kopfzeile";
        QTest::newRow("ohne Zeile") << QByteArray("chain,PT1.Kp\n") << "enthält keine Kette";
        // A chain file holds exactly one chain: the row before has none, this one two.
        QTest::newRow("zwei Zeilen") << QByteArray("chain,PT1.Kp\nPT1,2\nDT1,3\n") << "enthält 2 Ketten";
        QTest::newRow("unbekanntes Glied") << QByteArray("chain,PT1.Kp\nPT3,2\n") << "Unbekanntes Glied 'PT3'";
        // The byte 0xE4 opens a three-byte sequence in UTF-8, but a line break follows, so the
        // text is not valid.
        QTest::newRow("kein UTF-8") << QByteArray("chain,PT1.Kp\nPT1,\xe4\n") << "keine Textdatei in UTF-8";
        QTest::newRow("Ordner") << QByteArray("/") << "ist ein Ordner, keine Datei";
    }

    void badFileChangesNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        QTemporaryDir folder;
        QString path = folder.filePath("kette.csv");
        // Chooses among three cases: the folder itself, no file at all for empty content, or a
        // file with these bytes.
        if (content == "/")
            path = folder.path();
        else if (!content.isEmpty())
            writeAll(path, content);
        const WindowState before = stateOf(form);
        // The refusal shows in the return value, in one error, and in a window left as it was, its
        // pixels included.
        QVERIFY(!form.OpenChainFile(path));
        QVERIFY(stateOf(form) == before);
        QCOMPARE(started->errors.size(), 1);
        QVERIFY2(started->errors.front().contains("Kettendatei") &&
                     started->errors.front().contains(says),
                 qPrintable(started->errors.front()));
    }

    // A chain set up in the window, exported in a batch with an output
    // column added, gives the diagram the window saves.
    void savedChainRunsThroughTheBatch() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        // Values and ticks other than the start-up ones, so the batch can only match if it really
        // reads them from the file.
        form.Kp_t1_Text->setText("3.5");
        form.T1_p_Text->setText("0.02");
        form.PT2_System->setChecked(true);
        form.I_System->setChecked(true);
        QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
        QTemporaryDir folder;
        form.SaveChainFile(folder.filePath("kette.csv"));
        form.SaveDiagramImage(form.PaintBox1, folder.filePath("fenster.png"));
        QVERIFY(started->errors.isEmpty());

        QList<QByteArray> lines = readAll(folder.filePath("kette.csv")).split('\n');
        lines[0] += ",\"bode\"";
        lines[1] += ",\"stapel.png\"";
        writeAll(folder.filePath("stapel.csv"), lines.join('\n'));
        // The batch names its output without a folder, and the picture is then read from the
        // folder of the batch file.
        QCOMPARE(runExporter({"--batch", folder.filePath("stapel.csv")}), 0);
        QCOMPARE(readAll(folder.filePath("stapel.png")), readAll(folder.filePath("fenster.png")));
    }

    void droppedFileIsOpened() {
        auto started = startForm();
        QVERIFY(started);
        TForm1& form = *started->form;
        QTemporaryDir folder;
        const QString path = folder.filePath("kette.csv");
        writeAll(path, "\"chain\",\"D.KD\"\n\"D\",\"3\"\n");
        // The events below only point to this object, so it has to outlive both of them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        // The drop follows only an accepted enter: a window that ignores the drag would get no
        // drop from the system.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        // The field holds the text of the file. The parameter checked below is 3 only once a draw
        // has taken the field over.
        QCOMPARE(form.KD_Text->text(), "3");
        QVERIFY(form.TickedSystems() == fg::TSystemSet{fg::TSystemKind::D});
        QCOMPARE(double(fg::ext(form.Params().KD)), 3.0);
        QVERIFY(started->errors.isEmpty());
    }

    // The program's argument: the file's chain is what the start-up draws.
    void startUpArgumentOpensTheFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath("kette.csv");
        writeAll(path, "\"chain\",\"I.Ki\",\"PT1.T1\"\n\"I+PT1\",\"4\",\"0.25\"\n");
        // Built by hand instead of with startForm(), because the file has to be opened between the
        // construction and the first showing.
        TForm1 form;
        QStringList errors;
        // Set before the file is opened, so that a failure is recorded instead of raising a modal
        // box that would hold up the test.
        form.SetErrorDisplay([&errors](const QString& text, const QString&) { errors << text; });
        OpenStartFile(form, {path});
        // The start-up draw runs here, on the fields and ticks already taken from the file.
        QVERIFY(support::showAndStart(form));
        QVERIFY(errors.isEmpty());
        QCOMPARE(form.Ki_Text->text(), "4");
        QCOMPARE(form.T1_p_Text->text(), "0.25");
        // The outer parentheses keep the comma between the braces from splitting the macro's
        // argument in two.
        QVERIFY(form.TickedSystems() == (fg::TSystemSet{fg::TSystemKind::PT1, fg::TSystemKind::I}));
        // Shows that the draw used the value, beyond its standing in the field.
        QCOMPARE(double(fg::ext(form.Params().Ki)), 4.0);
    }

private:
    // The exporter's files for all tests. The folder is deleted with the test object.
    QTemporaryDir m_exported;
};

// The .moc file is included at the end because the Q_OBJECT class is declared in this source file
// and not in a header.
FG_APP_TEST_MAIN(TestFiles)
#include "tst_app_files.moc"
