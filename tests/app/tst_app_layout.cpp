// The window as built: every control with its class, parent, geometry,
// caption, tick and place in the tab order; the window's own properties.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>

#include "form_support.h"

namespace {

// Marks a row whose control has no check mark to test. The other values of that column are 0 for
// unticked and 1 for ticked.
constexpr int kNoTick = -1;
// Must stay -1: QList::indexOf() returns -1 for a widget that is not in the cycle, so controls()
// compares the column with the index directly and needs no special case.
constexpr int kNoTabStop = -1;

// The focus as Tab moves it, starting with the control that has the focus
// when the window opens; it stops where the cycle closes.
QList<QWidget*> tabCycle() {
    QList<QWidget*> cycle;
    QWidget* first = QApplication::focusWidget();
    QWidget* current = first;
    // The bound of 64 ends the walk when the focus never returns to its start. A null focus
    // widget, as in a window that is not active, ends it too.
    while (current && cycle.size() < 64) {
        cycle << current;
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        // The test comes before the next append, so the first control is listed once: 21 tab stops
        // give 21 entries with indexes 0 to 20.
        if (current == first)
            return cycle;
    }
    // A walk that did not close gives an empty list, not a partial one, so the caller's check of
    // the size fails.
    return {};
}

// A parent named "page N" is the notebook's page N.
QWidget* resolveParent(TForm1& form, const QString& name) {
    // "page 2" leaves "2" after the five leading characters and so gives Page(2).
    if (name.startsWith(QLatin1String("page ")))
        return form.TabbedNotebook1->Page(name.mid(5).toInt());
    // findChild() looks at descendants only and would not find the form itself.
    if (name == form.objectName())
        return &form;
    // This search is recursive, so "GroupBox1" is found from the form although it sits inside
    // "Systeme". An unknown name gives null.
    return form.findChild<QWidget*>(name);
}

// The control named `name` in `parent`; an unnamed label is found by its text.
QWidget* findControl(QWidget* parent, const QString& name, const QString& text) {
    // Only direct children count. A recursive search would also accept a control nested deeper,
    // and the parent column would then prove nothing.
    if (!name.isEmpty())
        return parent->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    // The object name must be empty, so a named label with the same text is not taken by mistake.
    // "T1=" occurs in both GroupBox3 and GroupBox7; the parent keeps the two apart.
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->objectName().isEmpty() && label->text() == text)
            return label;
    }
    return nullptr;
}

// Gives the text a control shows, which for a line edit is its content. Other classes give a null
// string, which compares equal to the empty caption in the table.
QString captionOf(const QWidget* widget) {
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    // QAbstractButton covers the check boxes and the push buttons alike.
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and takes a slot ending in _data
// as the source of rows for its namesake, so the two names must match. Each test works on a window
// of its own, so ticks, texts and page changes in one test, or in one row, do not reach the next.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void windowProperties();
    void fontsAndColours();
    void pagesClipTheWiderBox();
    void enlargingMovesNothing();
    void labelsClearOfTheirNeighbours();
    void fieldsTakeTextsOfAnyLength();
    void setUpAsTheProgram();
    void accessibleNames_data();
    void accessibleNames();
    void accessibleTabsAndPages();
    void diagramsDescribeWhatTheyShow();
};

// Fills the table for controls(), one row for each control. Rectangles are x, y, width and height
// relative to the direct parent, so moving a group changes its own row but not those of its
// contents.
void LayoutTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("ticked");
    // Zero-based place in the cycle that tabCycle() returns, counted from the notebook at 0.
    QTest::addColumn<int>("tabPlace");

    // The stream order must match the order of the columns above, as Qt Test checks each value's
    // type against its column. The texts go through fromUtf8() because captions such as "Löschen"
    // are not plain ASCII.
    auto row = [](const char* tag, const char* name, const char* cls, const char* parent,
                  QRect geometry, const char* caption, int ticked, int tabPlace) {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(cls)
                           << QString::fromUtf8(parent) << geometry << QString::fromUtf8(caption)
                           << ticked << tabPlace;
    };

    row("notebook on the right, first in the tab order", "TabbedNotebook1", "TTabbedNotebook",
        "Form1", QRect(264, 8, 457, 481), "", kNoTick, 0);
    row("Bode box on the first page", "PaintBox1", "TPaintBox", "page 0", QRect(8, 8, 433, 441),
        "", kNoTick, kNoTabStop);
    // With x = 8 and a width of 450 the box ends at column 457 of its page, past the page's last
    // column 448. pagesClipTheWiderBox() pins that overhang.
    row("Nyquist box on the second page, 17 pixels wider", "PaintBox2", "TPaintBox", "page 1",
        QRect(8, 8, 450, 441), "", kNoTick, kNoTabStop);
    row("phase box on the third page, as the Bode box", "PaintBox3", "TPaintBox", "page 2",
        QRect(8, 8, 433, 441), "", kNoTick, kNoTabStop);
    row("step box on the fourth page, as the Nyquist box", "PaintBox4", "TPaintBox", "page 3",
        QRect(8, 8, 450, 441), "", kNoTick, kNoTabStop);
    row("element groups frame", "Systeme", "QGroupBox", "Form1", QRect(8, 56, 257, 425),
        "Systeme in Reihe schalten", kNoTick, kNoTabStop);

    row("P group", "GroupBox1", "QGroupBox", "Systeme", QRect(8, 16, 241, 45), "P-System",
        kNoTick, kNoTabStop);
    // The P group is reached field first (1) and check box second (2). The other groups start with
    // their check box, so the order cannot be derived from one common pattern.
    row("P field before its check box", "KP_Text", "QLineEdit", "GroupBox1",
        QRect(104, 24, 40, 24), "2", kNoTick, 1);
    row("P check box after its field", "P_System", "QCheckBox", "GroupBox1",
        QRect(8, 24, 25, 17), "P", 0, 2);
    // For labels only the position in the rectangle is compared. The width and height given here
    // have no effect on the result, because controls() checks a label's size against its size
    // hint.
    row("P label", "P_lbl", "QLabel", "GroupBox1", QRect(80, 24, 21, 16), "P =", kNoTick,
        kNoTabStop);

    row("T group", "GroupBox2", "QGroupBox", "Systeme", QRect(8, 72, 241, 45), "T-System",
        kNoTick, kNoTabStop);
    row("T check box", "T_System", "QCheckBox", "GroupBox2", QRect(8, 24, 25, 17), "T", 0, 3);
    row("T label", "T_lbl", "QLabel", "GroupBox2", QRect(80, 24, 16, 16), "T=", kNoTick,
        kNoTabStop);
    row("T field", "T_Text", "QLineEdit", "GroupBox2", QRect(104, 24, 49, 24), "1E-2", kNoTick, 4);

    row("PT1 group", "GroupBox3", "QGroupBox", "Systeme", QRect(8, 120, 241, 45), "PT1-System",
        kNoTick, kNoTabStop);
    row("PT1 check box ticked", "PT1_System", "QCheckBox", "GroupBox3", QRect(8, 24, 41, 17),
        "PT1", 1, 5);
    row("PT1 gain label", "Kp_lbl", "QLabel", "GroupBox3", QRect(72, 24, 25, 16), "Kp=", kNoTick,
        kNoTabStop);
    row("PT1 gain field", "Kp_t1_Text", "QLineEdit", "GroupBox3", QRect(104, 24, 41, 24), "2",
        kNoTick, 6);
    // The empty name makes findControl() look for the caption, so the caption has to be unique
    // among the unnamed labels of this group.
    row("PT1 time label without a name", "", "QLabel", "GroupBox3", QRect(152, 24, 24, 16), "T1=",
        kNoTick, kNoTabStop);
    row("PT1 time field", "T1_p_Text", "QLineEdit", "GroupBox3", QRect(184, 24, 49, 24), "20E-3",
        kNoTick, 7);

    row("PT2 group, taller", "GroupBox4", "QGroupBox", "Systeme", QRect(8, 168, 241, 81),
        "PT2-System", kNoTick, kNoTabStop);
    row("PT2 check box", "PT2_System", "QCheckBox", "GroupBox4", QRect(8, 24, 41, 17), "PT2", 0,
        8);
    row("PT2 gain label", "KpT2_Lbl", "QLabel", "GroupBox4", QRect(104, 16, 25, 16), "Kp=",
        kNoTick, kNoTabStop);
    // Tab goes from the check box (8) down to the first time field (9), up to this field (10) and
    // down again to the second time field (11). The places follow neither the rows on screen nor
    // the order of this table.
    row("PT2 gain field after the first time field", "KP_t2_Text", "QLineEdit", "GroupBox4",
        QRect(136, 16, 40, 24), "2", kNoTick, 10);
    row("PT2 first time label without a name", "", "QLabel", "GroupBox4", QRect(32, 48, 32, 16),
        "T11=", kNoTick, kNoTabStop);
    row("PT2 first time field before the gain", "T11_p_Text", "QLineEdit", "GroupBox4",
        QRect(64, 48, 49, 24), "10E-2", kNoTick, 9);
    row("PT2 second time label without a name", "", "QLabel", "GroupBox4",
        QRect(136, 48, 32, 16), "T12=", kNoTick, kNoTabStop);
    row("PT2 second time field", "T12_P_Text", "QLineEdit", "GroupBox4", QRect(176, 48, 49, 24),
        "10E-2", kNoTick, 11);

    row("I group", "GroupBox5", "QGroupBox", "Systeme", QRect(8, 272, 241, 45), "I-System",
        kNoTick, kNoTabStop);
    row("I check box", "I_System", "QCheckBox", "GroupBox5", QRect(8, 24, 25, 17), "I", 0, 12);
    row("I label", "Ki_lbl", "QLabel", "GroupBox5", QRect(72, 24, 21, 16), "Ki=", kNoTick,
        kNoTabStop);
    row("I field", "Ki_Text", "QLineEdit", "GroupBox5", QRect(104, 24, 40, 24), "2", kNoTick, 13);

    row("D group", "GroupBox6", "QGroupBox", "Systeme", QRect(8, 328, 241, 45), "D-System",
        kNoTick, kNoTabStop);
    row("D check box", "D_System", "QCheckBox", "GroupBox6", QRect(8, 24, 25, 17), "D", 0, 14);
    row("D label", "KD_lbl", "QLabel", "GroupBox6", QRect(72, 24, 27, 16), "KD=", kNoTick,
        kNoTabStop);
    row("D field", "KD_Text", "QLineEdit", "GroupBox6", QRect(104, 24, 40, 24), "5E-2", kNoTick,
        15);

    row("DT1 group", "GroupBox7", "QGroupBox", "Systeme", QRect(8, 376, 241, 45), "DT1-System",
        kNoTick, kNoTabStop);
    row("DT1 check box ticked", "DT1_System", "QCheckBox", "GroupBox7", QRect(8, 24, 41, 17),
        "DT1", 1, 16);
    row("DT1 gain label", "KDT1_lbl", "QLabel", "GroupBox7", QRect(72, 24, 27, 16), "KD=",
        kNoTick, kNoTabStop);
    // Here Tab visits the right-hand time field (17) before this one on the left (18).
    row("DT1 gain field after the time field", "KD_t1_Text", "QLineEdit", "GroupBox7",
        QRect(104, 24, 40, 24), "5E-2", kNoTick, 18);
    row("DT1 time label without a name", "", "QLabel", "GroupBox7", QRect(160, 24, 24, 16), "T1=",
        kNoTick, kNoTabStop);
    row("DT1 time field before the gain", "T1_d_Text", "QLineEdit", "GroupBox7",
        QRect(184, 24, 49, 24), "1E-4", kNoTick, 17);

    // The buttons sit at the top of the window but come last in the cycle. The notebook at 0,
    // seven check boxes and eleven fields at 1 to 18 and the buttons at 19 and 20 make the 21
    // stops that controls() expects.
    row("draw button", "Zeichnen", "QPushButton", "Form1", QRect(30, 16, 75, 33), "Zeichnen",
        kNoTick, 19);
    row("clear button with its umlaut, last in the tab order", "Loeschen_Btn", "QPushButton",
        "Form1", QRect(142, 16, 75, 33), "Löschen", kNoTick, 20);
}

// Runs once for each row with a new window: it finds the parent, then the control in it, and
// compares the properties. The walk through the tab order comes last because it moves the focus.
void LayoutTest::controls() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, ticked);
    QFETCH(int, tabPlace);

    TForm1 form;
    // Drops both texts it is given, so an error reported through it shows nothing on screen. It is
    // set before show() to be in place while the window opens.
    form.SetErrorDisplay([](const QString&, const QString&) {});
    form.show();
    // Being exposed would not be enough here: QApplication::focusWidget() is null while no window
    // of the program is active, and tabCycle() would then come back empty.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QWidget* parentWidget = resolveParent(form, parent);
    // Has to stop the test here, since findControl() dereferences the parent.
    QVERIFY2(parentWidget, qPrintable(parent));
    QWidget* control = findControl(parentWidget, name, caption);
    QVERIFY2(control, "not found in its parent");

    // Compares the exact class name. A qobject_cast would also accept a subclass.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    if (qobject_cast<QLabel*>(control)) {
        // a label sits where the table puts it and takes the size of its text
        QCOMPARE(control->pos(), geometry.topLeft());
        // The size hint depends on the font, which fontsAndColours() pins separately.
        QCOMPARE(control->size(), control->sizeHint());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    // An unnamed label was found by this very text, so for it the comparison cannot fail; a wrong
    // caption shows up earlier as a control that is not found.
    QCOMPARE(captionOf(control), caption);

    if (ticked != kNoTick) {
        auto* box = qobject_cast<QCheckBox*>(control);
        QVERIFY(box);
        QCOMPARE(box->isChecked(), ticked == 1);
    }

    const QList<QWidget*> cycle = tabCycle();
    // The size has to be checked before the index. In an empty list indexOf() gives -1, which
    // would pass for every row marked kNoTabStop.
    QCOMPARE(cycle.size(), 21);
    QCOMPARE(cycle.indexOf(control), tabPlace);
}

// The window is never shown here, so these values must already hold when the constructor returns.
void LayoutTest::windowProperties() {
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("eMail: frequenzgang@example.org"));
    QCOMPARE(form.size(), QSize(726, 494));
    // A window of fixed size has equal minimum and maximum sizes.
    QVERIFY(form.minimumSize() != form.maximumSize());  // sizeable

    // The timer runs from creation on.
    QCOMPARE(form.Timer1->objectName(), QStringLiteral("Timer1"));
    // The interval is in milliseconds.
    QCOMPARE(form.Timer1->interval(), 20);
    QVERIFY(form.Timer1->isActive());

    // The first page is in front, and the pages are in their order.
    QCOMPARE(form.TabbedNotebook1->PageCount(), 5);
    QCOMPARE(form.TabbedNotebook1->PageCaption(0), QStringLiteral("Bode-Diagramm"));
    QCOMPARE(form.TabbedNotebook1->PageCaption(1), QStringLiteral("Ortskurve"));
    QCOMPARE(form.TabbedNotebook1->PageCaption(2), QStringLiteral("Phasengang"));
    QCOMPARE(form.TabbedNotebook1->PageCaption(3), QStringLiteral("Sprungantwort"));
    QCOMPARE(form.TabbedNotebook1->PageCaption(4), QStringLiteral("Wurzelortskurve"));
    QCOMPARE(form.TabbedNotebook1->PageIndex(), 0);

    // Neither button is a default button.
    for (QPushButton* button : {form.Zeichnen, form.Loeschen_Btn}) {
        QVERIFY(!button->isDefault());
        // An auto-default button in a dialog acts as the default button while it has the focus, so
        // ruling out isDefault() alone would not be enough.
        QVERIFY(!button->autoDefault());
    }

    // No caption carries an accelerator.
    for (QWidget* widget : form.findChildren<QWidget*>())
        QVERIFY2(!captionOf(widget).contains(QLatin1Char('&')), qPrintable(widget->objectName()));
}

void LayoutTest::fontsAndColours() {
    TForm1 form;
    QCOMPARE(form.font().family(), QStringLiteral("DejaVu Sans"));
    // pixelSize() is -1 for a font set in points, so this also proves that the size is given in
    // pixels and does not vary with the screen's resolution.
    QCOMPARE(form.font().pixelSize(), 13);
    QVERIFY(!form.font().bold());
    // font() tells the family that was asked for, QFontInfo the one in use. This line fails when
    // the font is not installed and Qt falls back to another, which would also change the label
    // sizes.
    QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("DejaVu Sans"));

    // Every control but P_lbl has the window's face; a label may set its
    // letters closer to stay clear of its field.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (widget == form.P_lbl)
            continue;
        // A copy, so the widget keeps its own spacing. For labels the spacing is overwritten with
        // the window's before the comparison; family, size, weight and the rest must still match.
        QFont face = widget->font();
        if (qobject_cast<QLabel*>(widget))
            face.setLetterSpacing(form.font().letterSpacingType(), form.font().letterSpacing());
        QCOMPARE(face, form.font());
    }
    QVERIFY(form.P_lbl->font().bold());
    QCOMPARE(form.P_lbl->font().pixelSize(), 13);
    // A child widget does not paint its palette's Window colour unless this is set, so the grey
    // checked below would otherwise have no effect.
    QVERIFY(form.P_lbl->autoFillBackground());
    QCOMPARE(form.P_lbl->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(form.P_lbl->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));

    QCOMPARE(form.TabbedNotebook1->TabFont().pixelSize(), 11);
}

void LayoutTest::pagesClipTheWiderBox() {
    TForm1 form;
    // A QRect built from two points includes both corners. From (4, 27) to (452, 476) it is 449
    // wide and 450 high, which leaves 4 pixels at the left, right and bottom of the 457 by 481
    // notebook and 27 at the top.
    const QRect page(QPoint(4, 27), QPoint(457 - 4 - 1, 481 - 4 - 1));
    QCOMPARE(form.TabbedNotebook1->PageRect(), page);
    for (int i = 0; i < form.TabbedNotebook1->PageCount(); ++i)
        QCOMPARE(form.TabbedNotebook1->Page(i)->geometry(), page);

    // The page shows all of PaintBox1 but cuts PaintBox2's rightmost columns.
    QVERIFY(form.PaintBox1->geometry().right() < page.width());
    // The last column is 8 + 450 - 1 = 457 against the page's 448, so 9 columns are cut off.
    QCOMPARE(form.PaintBox2->geometry().right() - (page.width() - 1), 9);
    QCOMPARE(form.PaintBox2->visibleRegion().boundingRect().width(), 0);  // page not in front
    form.TabbedNotebook1->SetPageIndex(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The region is in the box's own coordinates and so starts at 0. Of 450 columns 441 remain;
    // the height is whole, since 8 + 441 = 449 fits in 450.
    QCOMPARE(form.PaintBox2->visibleRegion().boundingRect(), QRect(0, 0, 441, 441));
}

void LayoutTest::enlargingMovesNothing() {
    TForm1 form;
    form.SetErrorDisplay([](const QString&, const QString&) {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Taken after the window is exposed, so changes made while it opens do not count as movement.
    // Position and size are both kept, so a stretched control is caught as well as a shifted one.
    QList<QPair<QWidget*, QRect>> before;
    for (QWidget* widget : form.findChildren<QWidget*>())
        before << qMakePair(widget, widget->geometry());
    form.resize(1000, 700);
    // The window system may apply the new size later, hence the repeated comparison.
    QTRY_COMPARE(form.size(), QSize(1000, 700));
    for (const auto& [widget, geometry] : before)
        QCOMPARE(widget->geometry(), geometry);
}

void LayoutTest::labelsClearOfTheirNeighbours() {
    TForm1 form;
    form.SetErrorDisplay([](const QString&, const QString&) {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QList<QLabel*> labels = form.findChildren<QLabel*>();
    // One label for each of the eleven fields. The fixed count also keeps the loop from passing on
    // an empty list.
    QCOMPARE(labels.size(), 11);
    for (const QLabel* label : labels) {
        const QString name = label->text();
        // The whole text fits, and the label's box, background included,
        // touches no other control of its group.
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
        // Siblings share one coordinate system, so their rectangles can be compared as they are.
        // For example, "P =" starts at 80 and its field at 104, so the label may be at most 24
        // pixels wide.
        for (const QWidget* other :
             label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != label)
                QVERIFY2(!label->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
        }
    }
    // What it paints ends at least 2 pixels before the frame of the control
    // on its right.
    const QStringList tooClose = support::labelsTooClose(form, 2);
    QVERIFY2(tooClose.isEmpty(), qPrintable(tooClose.join(QStringLiteral(", "))));
}

// Far beyond Qt's default cap of 32767 characters, typed, set and pasted.
void LayoutTest::fieldsTakeTextsOfAnyLength() {
    TForm1 form;
    form.SetErrorDisplay([](const QString&, const QString&) {});
    form.show();
    // Key events and focus need an active window, not merely a visible one.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    const QString pasted = QStringLiteral("1E-2 ").repeated(20000);  // 100000 characters
    QApplication::clipboard()->setText(pasted);
    const QList<QLineEdit*> fields = form.findChildren<QLineEdit*>();
    QCOMPARE(fields.size(), 11);
    for (QLineEdit* field : fields) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Selects the preset text first, so the paste replaces it. Without this the preset would
        // remain and the comparison with the pasted text would fail.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), pasted);
        // After the paste the cursor stands at the end with nothing selected, so the typed digit
        // is appended: 100001 characters. A length limit reached by the paste would swallow it.
        QTest::keyClicks(field, QStringLiteral("7"));
        QCOMPARE(field->text().size(), pasted.size() + 1);
        // Setting a text from code is a separate path from typing and pasting, tried here with
        // 200000 characters.
        field->setText(pasted + pasted);
        QCOMPARE(field->text(), pasted + pasted);
    }
}

// The suites run under what the program sets up: its style, Qt's German
// texts and its icon.
void LayoutTest::setUpAsTheProgram() {
    QCOMPARE(QApplication::style()->name(), QStringLiteral("windows"));
    // translate() returns the source text when no translation is loaded, so without the German
    // catalogue this would yield "&Paste".
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Paste"), QStringLiteral("Einf&ügen"));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // QIcon scales pictures down but not up, so a missing 256 pixel picture gives a smaller
        // pixmap and fails here.
        const QPixmap pixmap = QApplication::windowIcon().pixmap(QSize(size, size));
        QCOMPARE(pixmap.size(), QSize(size, size));
    }
    TForm1 form;
    // The loop above would also pass with smaller sizes scaled down from the largest picture.
    // Counting the available sizes shows that there are seven distinct ones.
    QCOMPARE(form.windowIcon().availableSizes().size(), 7);

    // A field's context menu speaks German.
    const std::unique_ptr<QMenu> menu(form.KP_Text->createStandardContextMenu());
    const QStringList english = {QStringLiteral("Undo"),  QStringLiteral("Redo"),
                                 QStringLiteral("Cut"),   QStringLiteral("Copy"),
                                 QStringLiteral("Paste"), QStringLiteral("Delete"),
                                 QStringLiteral("Select All")};
    QStringList texts;  // without accelerator marks and shortcuts
    for (const QAction* action : menu->actions()) {
        // The shortcut follows the text after a tab, so only the part before it is kept;
        // "Einf&ügen" becomes "Einfügen".
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    }
    // Equal counts show that the menu has no entry beyond the seven whose English texts are ruled
    // out below.
    QCOMPARE(texts.size(), english.size());
    for (const QString& text : texts)
        QVERIFY2(!english.contains(text), qPrintable(text));
    // The loop above would accept empty or otherwise wrong texts, so one entry is checked for its
    // actual German wording.
    QVERIFY(texts.contains(QStringLiteral("Alles auswählen")));
}

namespace {

// The interface belongs to Qt's accessibility cache and must not be deleted here. An object
// without one gives a readable text, so a comparison fails with a clear message and no null
// pointer is used.
QString accessibleText(QObject* object, QAccessible::Text text) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(text) : QStringLiteral("(no interface)");
}

}  // namespace

void LayoutTest::accessibleNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    // A field is named by its group's title and its label, because the label alone is ambiguous:
    // "Kp=" stands in both the PT1 and the PT2 group. The name of KP_Text has no space although
    // its label reads "P =". The check boxes bear the group's title, not their own short caption.
    const char* const rows[][2] = {
        {"KP_Text", "P-System P="},          {"T_Text", "T-System T="},
        {"Kp_t1_Text", "PT1-System Kp="},    {"T1_p_Text", "PT1-System T1="},
        {"KP_t2_Text", "PT2-System Kp="},    {"T11_p_Text", "PT2-System T11="},
        {"T12_P_Text", "PT2-System T12="},   {"Ki_Text", "I-System Ki="},
        {"KD_Text", "D-System KD="},         {"KD_t1_Text", "DT1-System KD="},
        {"T1_d_Text", "DT1-System T1="},     {"P_System", "P-System"},
        {"T_System", "T-System"},            {"PT1_System", "PT1-System"},
        {"PT2_System", "PT2-System"},        {"I_System", "I-System"},
        {"D_System", "D-System"},            {"DT1_System", "DT1-System"},
        {"Zeichnen", "Zeichnen"},            {"Loeschen_Btn", "Löschen"},
        {"PaintBox1", "Bode-Diagramm"},      {"PaintBox2", "Ortskurve"},
        {"PaintBox3", "Phasengang"},         {"PaintBox4", "Sprungantwort"},
    };
    // The object name also serves as the row's tag, so it must be unique in the table.
    for (const auto& [name, accessible] : rows)
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(accessible);
}

void LayoutTest::accessibleNames() {
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    TForm1 form;
    QWidget* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(accessibleText(control, QAccessible::Name), accessible);

    // No field, check box or button goes without a name.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractButton*>(widget))
            QVERIFY2(!accessibleText(widget, QAccessible::Name).isEmpty(),
                     qPrintable(widget->objectName()));
    }
}

// The notebook is a list of page tabs named by their captions, the one in
// front selected, and each page bears its tab's caption.
void LayoutTest::accessibleTabsAndPages() {
    TForm1 form;
    form.SetErrorDisplay([](const QString&, const QString&) {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* notebook = QAccessible::queryAccessibleInterface(form.TabbedNotebook1);
    QVERIFY(notebook);
    QCOMPARE(notebook->role(), QAccessible::PageTabList);
    const int pages = form.TabbedNotebook1->PageCount();
    // With five pages there are ten children. Indexes 0 to 4 are the tabs, as the loop below
    // relies on; the other five match the pages in number.
    QCOMPARE(notebook->childCount(), 2 * pages);

    // Brings each page to the front in turn and checks all tabs each time, so a selection that
    // stays on the old tab is noticed as well as one that is missing.
    for (int front = 0; front < pages; ++front) {
        form.TabbedNotebook1->SetPageIndex(front);
        for (int i = 0; i < pages; ++i) {
            const QString caption = form.TabbedNotebook1->PageCaption(i);
            QAccessibleInterface* tab = notebook->child(i);
            QVERIFY(tab);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->text(QAccessible::Name), caption);
            QCOMPARE(tab->state().selected, i == front);
            // child() and indexOfChild() must be inverse to each other, and parent() must lead
            // back to the same notebook interface.
            QCOMPARE(notebook->indexOfChild(tab), i);
            QCOMPARE(tab->parent(), notebook);
            // TabRect() is relative to the notebook, while accessible rectangles are in screen
            // coordinates. Only the corner is mapped; the size stays as it is.
            const QRect onScreen(form.TabbedNotebook1->mapToGlobal(
                                     form.TabbedNotebook1->TabRect(i).topLeft()),
                                 form.TabbedNotebook1->TabRect(i).size());
            QCOMPARE(tab->rect(), onScreen);
            QCOMPARE(accessibleText(form.TabbedNotebook1->Page(i), QAccessible::Name), caption);
        }
    }
}

// Each diagram tells what it shows, with the window's separator: after the
// start-up draw, after draws of other chains, when cleared, when its draw
// failed.
void LayoutTest::diagramsDescribeWhatTheyShow() {
    auto started = support::startForm();
    QVERIFY(started);
    // A reference into what started holds, so started has to live until the end of the test.
    TForm1& form = *started->form;
    // Taken from the form and not written out, so the expected text holds for either separator:
    // with a comma it reads "0,02".
    const QString separator = QString::fromStdString(form.DecimalSeparator());
    const QString bodeShows = QStringLiteral(
        "Bode-Diagramm: Betrag |G| über ω von 1 bis 10^6 rad/s, beide Achsen logarithmisch, ");
    const QString nyquistShows =
        QStringLiteral("Ortskurve: G(jω) in der komplexen Ebene, Realteil nach rechts, "
                       "Imaginärteil nach oben, ω von 0") +
        separator + QStringLiteral("02 bis 10^6 rad/s, ");
    // Asks for the description anew at each call, so the checks below see the state after the
    // latest draw or clear.
    const auto described = [&form](TPaintBox* box) {
        return accessibleText(box, QAccessible::Description);
    };
    // PT1 and DT1 are the two boxes that are ticked when the window opens.
    QCOMPARE(described(form.PaintBox1), bodeShows + QStringLiteral("Kette PT1, DT1"));
    QCOMPARE(described(form.PaintBox2), nyquistShows + QStringLiteral("Kette PT1, DT1"));

    form.P_System->setChecked(true);
    form.PT2_System->setChecked(true);
    form.Zeichnen->click();
    // P and PT2 were ticked last, yet the chain lists the elements in the order of their groups,
    // not in the order of ticking.
    QCOMPARE(described(form.PaintBox1), bodeShows + QStringLiteral("Kette P, PT1, PT2, DT1"));
    QCOMPARE(described(form.PaintBox2), nyquistShows + QStringLiteral("Kette P, PT1, PT2, DT1"));

    for (QCheckBox* box : form.findChildren<QCheckBox*>())
        box->setChecked(false);
    form.Zeichnen->click();
    // With no element chosen there is still a drawing, of the constant G = 1, so the text differs
    // from that of a cleared diagram.
    QCOMPARE(described(form.PaintBox1), bodeShows + QStringLiteral("kein Glied gewählt, G = 1"));

    form.Loeschen_Btn->click();
    QCOMPARE(described(form.PaintBox1), QStringLiteral("Bode-Diagramm: leer"));
    QCOMPARE(described(form.PaintBox2), QStringLiteral("Ortskurve: leer"));

    // DT1 with T1=0: the Bode diagram is drawn, the Ortskurve is not.
    form.DT1_System->setChecked(true);
    form.T1_d_Text->setText(QStringLiteral("0"));
    form.Zeichnen->click();
    // Nothing in this test empties the list, so a single entry also shows that the draws before
    // this one reported no error.
    QCOMPARE(started->errors.size(), 1);
    QCOMPARE(described(form.PaintBox1), bodeShows + QStringLiteral("Kette DT1"));
    QCOMPARE(described(form.PaintBox2),
             QStringLiteral("Ortskurve: nicht gezeichnet, das Zeichnen ist fehlgeschlagen"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated
// meta-object code has to be included after it.
FG_APP_TEST_MAIN(LayoutTest)
#include "tst_app_layout.moc"
