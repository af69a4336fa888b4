// The default error display: the box's text and title, and the modal stop
// box itself, shown by a failing handler of the real window.
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "error_display.h"
#include "exceptions.h"
#include "form_support.h"

// --- Running out of memory on demand -----------------------------------------
//
// Every form of new and delete of this program goes through malloc and free
// (kept in pairs, also for the sanitizers), and one allocation of at least
// the armed size fails as it would when memory runs out.

namespace {

// A threshold in bytes, read by every allocation that goes through the operators below.
std::size_t g_failAllocationFrom = 0;  // 0: nothing fails

// Fails once: the first request that reaches the threshold clears it and gets null, so the
// allocations needed to report the failure succeed again. Armed with 200000, a request for 199999
// bytes passes and one for 200000 fails.
void* allocate(std::size_t size) {
    if (g_failAllocationFrom != 0 && size >= g_failAllocationFrom) {
        g_failAllocationFrom = 0;
        return nullptr;
    }
    // malloc(0) may return null, which would look like exhausted memory, while operator new has to
    // return a real pointer for size 0 as well.
    return std::malloc(size == 0 ? 1 : size);
}

// Turns the null of allocate() into the exception that the ordinary forms of new must throw.
void* allocateOrThrow(std::size_t size) {
    if (void* memory = allocate(size))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

// Replacements of new and delete must stand in the global namespace, which is why the anonymous
// one is closed before them and opened again after.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
// The nothrow forms report failure by returning null. They are noexcept, so going through
// allocateOrThrow would end the program instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
// All delete forms end in free, which accepts null. The size handed to the sized forms is not
// needed.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// Called when a constructor throws after a nothrow new, so this form has to match malloc too.
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

// What a message box looked like while it was up.
struct BoxSeen {
    // Stays false when no box came up. The defaults of icon, format and modality differ from what
    // the tests expect, so a box never inspected cannot pass for a correct one.
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
    // -1 means that no click was tried, 0 that one was tried and blocked.
    int clicksThroughIt = -1;  // clicks that reached another window meanwhile
};

// Waits for the next modal message box, notes what it shows, tries to click
// `other` through it, then presses its OK button.
void inspectNextBox(BoxSeen& seen, QPushButton* other) {
    // Has to be armed before the box is opened: showing the box blocks the caller, and only the
    // box's own event loop lets this timer fire. The timer lives on the heap because this function
    // has returned by then. `seen` and `other` must outlive the box.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, other] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box on the screen yet: the next tick looks again.
        if (!box || !box->isVisible())
            return;
        // Stopped first, because the click below may process events and a further tick would enter
        // this handler again. The timer is deleted later since it is still running this very
        // handler.
        poll->stop();
        poll->deleteLater();
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.format = box->textFormat();
        seen.modality = box->windowModality();
        if (other) {
            // Through the window system, as a user's click comes.
            QSignalSpy clicks(other, &QPushButton::clicked);
            QTest::mouseClick(other->windowHandle(), Qt::LeftButton, {}, other->rect().center());
            seen.clicksThroughIt = int(clicks.size());
        }
        // Closing the box ends the blocking call in the test, which can then look at what was
        // noted.
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(10);
}

}  // namespace

// Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same name
// once for each row.
class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void boxText_data();
    void boxText();
    void title_data();
    void title();
    void stopBoxBlocksOtherWindows();
    void failingHandlerShowsBoxAndLoopGoesOn();
    void longTextShownWholeWithinScreen_data();
    void longTextShownWholeWithinScreen();
    void failureMessage_data();
    void failureMessage();
    void outOfMemoryInHandlerShowsGermanMessage();
};

// The rows lie on both sides of the full stop in character order: apostrophe (0x27), comma (0x2C)
// and the full stop itself (0x2E) keep the text as it is, while the slash (0x2F), letters and ß
// get a full stop added.
void ErrorDisplayTest::boxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ends in a letter: full stop added")
        << "Fehler bei Fließkommaoperation" << "Fehler bei Fließkommaoperation.";
    QTest::newRow("ends in an apostrophe, before the full stop: kept")
        << "'x'" << "'x'";
    QTest::newRow("ends in a full stop: kept") << "Fertig." << "Fertig.";
    QTest::newRow("ends in a comma, before the full stop: kept") << "a," << "a,";
    QTest::newRow("ends in a slash, just after the full stop: added") << "a/" << "a/.";
    QTest::newRow("ends in an umlaut: added") << "Grüß" << "Grüß.";
    QTest::newRow("empty stays empty") << "" << "";
}

void ErrorDisplayTest::boxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

// The expected titles follow from three steps: drop the directories, cut at the first dot, then
// lower every character but the first. "/opt/Frequenzgang.Bin.exe" becomes "Frequenzgang.Bin.exe"
// and then "Frequenzgang". The first character is not raised, as the plain name shows.
void ErrorDisplayTest::title_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain name kept") << "/usr/bin/frequenzgang" << "frequenzgang";
    QTest::newRow("cut at the first dot") << "/opt/Frequenzgang.Bin.exe" << "Frequenzgang";
    QTest::newRow("lower case after the first character") << "/opt/FREQUENZGANG" << "Frequenzgang";
    QTest::newRow("dots in directories ignored") << "/opt/v1.2/prog" << "prog";
    QTest::newRow("leading dot leaves nothing") << "/opt/.hidden" << "";
}

void ErrorDisplayTest::title() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

void ErrorDisplayTest::stopBoxBlocksOtherWindows() {
    QPushButton other(QStringLiteral("other window"));
    other.show();
    // The window must be on the screen first: the clicks go to its window handle.
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    BoxSeen seen;
    inspectNextBox(seen, &other);
    // The tags in the text make the format matter: read as rich text they would turn into bold
    // type instead of being shown as typed.
    ShowErrorBox(nullptr, QStringLiteral("<b>'x'</b> ist kein gültiger Fließkommawert."),
                 QStringLiteral("Frequenzgang"));

    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Frequenzgang"));
    QCOMPARE(seen.text, QStringLiteral("<b>'x'</b> ist kein gültiger Fließkommawert."));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box has no parent here, so only application-wide modality keeps it in front of an
    // unrelated window.
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.clicksThroughIt, 0);

    // With the box gone the other window takes clicks again.
    QSignalSpy clicks(&other, &QPushButton::clicked);
    // The counter-check for the zero above: the same click at the same spot arrives now, so it was
    // the box that held it back.
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, other.rect().center());
    QCOMPARE(clicks.size(), 1);
}

void ErrorDisplayTest::failingHandlerShowsBoxAndLoopGoesOn() {
    TForm1 form;  // the default display, not a recording
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Waits until Timer1 has stopped, so that the start-up is over before the box is awaited.
    QTRY_VERIFY(!form.Timer1->isActive());

    BoxSeen seen;
    inspectNextBox(seen, nullptr);
    // Well formed as a number but beyond even the 80-bit extended range, which ends near
    // 1.19E4932. The message quotes the text as typed.
    form.KD_t1_Text->setText(QStringLiteral("1E5000"));
    // Returns only after the box is closed, because the handler of the click shows it and waits.
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);

    QVERIFY(seen.seen);
    QCOMPARE(seen.text, QStringLiteral("'1E5000' ist kein gültiger Fließkommawert."));
    QCOMPARE(seen.title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    // The literal pins the title itself, not only its agreement with ApplicationTitle.
    QCOMPARE(seen.title, QStringLiteral("tst_app_errordisplay"));
    QCOMPARE(seen.icon, QMessageBox::Critical);

    // The event loop goes on: the window still draws.
    form.KD_t1_Text->setText(QStringLiteral("5E-2"));
    QTest::mouseClick(form.Loeschen_Btn, Qt::LeftButton);
    support::clickTab(form, 1);
    QTRY_COMPARE(form.TabbedNotebook1->PageIndex(), 1);
    QVERIFY(!support::isBlankFramed(form.PaintBox2->Image()));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// `scrolls` tells whether the text is too tall for the view. The last row repeats 5 characters
// 20000 times, which gives 100000.
void ErrorDisplayTest::longTextShownWholeWithinScreen_data() {
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("short text on one line") << "2x" << false;
    QTest::newRow("400 characters without a space, wrapped") << QString(400, u'x') << false;
    QTest::newRow("300 umlauts without a space, wrapped") << QString(300, u'ä') << false;
    QTest::newRow("100000 characters, scrolled")
        << QStringLiteral("1E-2 ").repeated(20000) << true;
}

void ErrorDisplayTest::longTextShownWholeWithinScreen() {
    QFETCH(QString, fieldText);
    QFETCH(bool, scrolls);
    const QString text =
        QLatin1Char('\'') + fieldText + QStringLiteral("' ist kein gültiger Fließkommawert.");

    bool seen = false;
    QTimer poll;
    // The handler captures this function's locals by reference. They stay valid because
    // ShowErrorBox returns only after the handler has pressed OK.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        seen = true;
        auto* view = box->findChild<QTextEdit*>(QStringLiteral("errorText"));
        const QRect available = box->screen()->availableGeometry();
        // A failing QVERIFY or QCOMPARE returns from the function it stands in. Inside this lambda
        // it leaves only the lambda, so OK is still pressed and the test cannot hang in an open
        // box.
        [&] {
            QVERIFY(view);
            QCOMPARE(box->windowIcon().availableSizes().size(), 7);  // the program's icon
            QCOMPARE(box->text(), text);
            QCOMPARE(view->toPlainText(), text);
            QVERIFY2(available.contains(box->frameGeometry()),
                     qPrintable(QStringLiteral("%1 wide").arg(box->frameGeometry().width())));
            // Nothing runs off to the right; what is below is reached by scrolling.
            QVERIFY(view->document()->size().width() <= view->viewport()->width());
            // Compares the laid-out text with the visible part of the view. The scroll bar must
            // appear exactly when the text is taller.
            const bool cutBelow = view->document()->size().height() > view->viewport()->height();
            QCOMPARE(cutBelow, scrolls);
            QCOMPARE(view->verticalScrollBar()->isVisible(), scrolls);
            // Only the "2x" row is this short: its view must be one line high, with no empty space
            // below the text.
            if (fieldText.size() < 10)
                QCOMPARE(view->height(), view->fontMetrics().lineSpacing());
        }();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    ShowErrorBox(nullptr, text, QStringLiteral("Frequenzgang"));
    QVERIFY(seen);
}

// The table holds a name for each failure instead of the exception itself. The throw happens in
// the test, where the types can differ freely.
enum class Thrown { ConvertError, Overflow, EmptyOwnMessage, OutOfMemory, StandardError, Integer };
Q_DECLARE_METATYPE(Thrown)

void ErrorDisplayTest::failureMessage_data() {
    QTest::addColumn<Thrown>("thrown");
    QTest::addColumn<QString>("message");

    QTest::newRow("own conversion failure: its message")
        << Thrown::ConvertError << "'2x' ist kein gültiger Fließkommawert";
    QTest::newRow("own overflow: its message")
        << Thrown::Overflow << "Überlauf bei Fließkommaoperation";
    QTest::newRow("own failure with an empty message: empty") << Thrown::EmptyOwnMessage << "";
    QTest::newRow("out of memory: German, not what() says")
        << Thrown::OutOfMemory << "Zu wenig Arbeitsspeicher";
    QTest::newRow("library failure: German, not what() says")
        << Thrown::StandardError << "Unbekannter Fehler";
    QTest::newRow("not an exception class") << Thrown::Integer << "Unbekannter Fehler";
}

void ErrorDisplayTest::failureMessage() {
    QFETCH(Thrown, thrown);
    QFETCH(QString, message);
    // Thrown and caught for real, because std::current_exception() gives the failure only while it
    // is being handled.
    try {
        switch (thrown) {
        case Thrown::ConvertError: throw fg::EConvertError("2x");
        case Thrown::Overflow: throw fg::EOverflow();
        case Thrown::EmptyOwnMessage: throw fg::Exception("");
        case Thrown::OutOfMemory: throw std::bad_alloc();
        case Thrown::StandardError: throw std::runtime_error("vector::_M_realloc_insert");
        case Thrown::Integer: throw 42;
        }
    } catch (...) {
        QCOMPARE(FailureMessage(std::current_exception()), message);
        // Leaves before the QFAIL below, which is reached only when no case has thrown.
        return;
    }
    QFAIL("nothing thrown");
}

// Memory runs out while the draw command copies a long text: the box shows
// the German message, and the next draw works.
void ErrorDisplayTest::outOfMemoryInHandlerShowsGermanMessage() {
    // Drawn before the allocation is armed, so the reference cannot be hit by the failure.
    const support::Drawing reference = support::referenceDrawing();
    auto started = support::startForm();
    QVERIFY(started);
    TForm1& form = *started->form;

    constexpr std::size_t kLongText = 200000;
    // Set before arming, so that filling the field does not use up the single failure. A copy of
    // the 200000 digits then needs at least 200000 bytes and reaches the threshold.
    form.KP_Text->setText(QString(qsizetype(kLongText), u'7'));
    g_failAllocationFrom = kLongText;
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    // Zero proves that the failure was used. Had the draw made no such large allocation, the
    // threshold would still stand here.
    QCOMPARE(g_failAllocationFrom, std::size_t(0));  // the allocation did fail
    // Each entry is the title, a bar and the text of the box, the latter with its full stop added.
    QCOMPARE(started->errors,
             QStringList{QStringLiteral("tst_app_errordisplay|Zu wenig Arbeitsspeicher.")});

    form.KP_Text->setText(QStringLiteral("2"));
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    // Still one error, the earlier one: the second draw added none.
    QCOMPARE(started->errors.size(), 1);
    QVERIFY(support::drawingOf(form) == reference);
}

FG_APP_TEST_MAIN(ErrorDisplayTest)
#include "tst_app_errordisplay.moc"
