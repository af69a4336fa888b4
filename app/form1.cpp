/*
 * Builds the program's window by hand-placed geometry and runs the cycle of reading the fields,
 * drawing the five pages and recording what each picture shows. Buttons, page clicks and the
 * start-up timer all enter through runHandler and runGuarded, which turn an exception into an
 * error box. ZeichnenClick is the centre: it takes the texts, ticks and overlay choices, lets
 * m_notebook draw them, and passes the outcome of each page to diagramsDrawn. Page order is shared
 * state: the pages, m_diagrams, m_shownChains and the reach of a draw use the same index.
 * m_shownChains keeps the chain behind each picture, so readouts and copies follow the picture and
 * not later edits in the fields.
 */
#include "form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

#include "notebook.h"
#include "error_display.h"
#include "fields.h"
#include "output_files.h"
#include "paint_box.h"
#include "stability.h"
#include "tabbed_notebook.h"
#include "verdict_note.h"
#include "x87.h"

namespace {

// Where the closed loop's verdict goes over the Ortskurve, measured in the
// box's font.
QRect verdictPlace(const fg::NyquistLocus& locus, const QRect& bounds, const QString& text,
                   const QFont& font) {
    // VerdictNotePlace works in coordinates that start at 0 in the box, so the corner of `bounds`
    // is added afterwards. The text is measured in the font it will be drawn in, otherwise the
    // reserved rectangle would not match it.
    const QFontMetrics metrics(font);
    const fg::NoteBox place = fg::VerdictNotePlace(locus, bounds.width(), bounds.height(),
                                                   metrics.horizontalAdvance(text), metrics.height());
    return QRect(bounds.left() + place.X, bounds.top() + place.Y, place.Width, place.Height);
}

constexpr int kTimerInterval = 20;  // milliseconds

// Every child is placed by hand: nothing is anchored, so resizing the window
// moves nothing.
template <class Widget>
Widget* place(QWidget* parent, const char* name, const QRect& geometry) {
    // The parent owns the widget, so callers may drop the returned pointer, as buildControls does
    // for labels it never needs again.
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* caption,
                    const QRect& geometry) {
    auto* box = place<QGroupBox>(parent, name, geometry);
    box->setTitle(QString::fromUtf8(caption));
    return box;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption,
                    const QRect& geometry, bool ticked) {
    auto* box = place<QCheckBox>(parent, name, geometry);
    box->setText(QString::fromUtf8(caption));
    box->setChecked(ticked);
    return box;
}

// Labels size themselves to their text: only their position is fixed.
QLabel* label(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
    auto* lbl = place<QLabel>(parent, name, geometry);
    lbl->setText(QString::fromUtf8(caption));
    lbl->setTextFormat(Qt::PlainText);
    lbl->adjustSize();
    return lbl;
}

// A label whose text comes closer than kClearance pixels to the control to
// its right takes its letters closer together, in quarter pixels, until it
// keeps that distance; its place stays as laid out, and it still takes the
// size of its text, so that a label that fills its background keeps clear
// with its background too.
void keepClearOfNeighbour(QLabel* lbl) {
    constexpr int kClearance = 2;
    constexpr qreal kStep = 0.25;
    constexpr qreal kTightest = -2.0;

    // Room is the distance from this label's left edge to the nearest left edge of a sibling in
    // the same row, less the clearance. For Kp_lbl at x = 72 with its field at x = 104 that is 32
    // - 2 = 30 pixels. Siblings that start further left, such as the check box at x = 8, do not
    // count.
    const QRect own = lbl->geometry();
    int room = std::numeric_limits<int>::max();
    for (const QWidget* other :
         lbl->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect geometry = other->geometry();
        const bool sameRow = geometry.top() <= own.bottom() && geometry.bottom() >= own.top();
        if (other != lbl && sameRow && geometry.left() >= own.left())
            room = std::min(room, geometry.left() - own.left());
    }
    // Without a neighbour the room stays at the largest int, so the loop below does not run.
    if (room != std::numeric_limits<int>::max())
        room -= kClearance;
    QFont tighter = lbl->font();
    // Spacing falls by 0.25 a turn and stops at -2.0, at most eight steps from 0, so the loop ends
    // even when the text cannot be made to fit. The label is resized on each turn because its
    // width is what the condition tests.
    while (lbl->width() > room && tighter.letterSpacing() > kTightest) {
        tighter.setLetterSpacing(QFont::AbsoluteSpacing, tighter.letterSpacing() - kStep);
        lbl->setFont(tighter);
        lbl->adjustSize();
    }
}

// Return and the keypad's Enter press the focused button as Space does.
// Qt leaves them to default buttons, and these buttons are none. A held key's
// repeats press nothing, as with Space.
class EnterPressesButton : public QObject {
public:
    explicit EnterPressesButton(QPushButton* button) : QObject(button), m_button(button) {
        button->installEventFilter(this);
    }

protected:
    // Returning true keeps the key from the button, false lets Qt handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_button || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, which is masked out here; with Ctrl, Shift or
        // Alt held the key is left alone.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!enter || !plain)
            return false;
        // Repeats of a held key are swallowed as well, they just do not click.
        if (!key->isAutoRepeat() && m_button->isEnabled())
            m_button->click();
        return true;
    }

private:
    QPushButton* m_button;
};

QPushButton* button(QWidget* parent, const char* name, const char* caption,
                    const QRect& geometry) {
    auto* btn = place<QPushButton>(parent, name, geometry);
    btn->setText(QString::fromUtf8(caption));
    btn->setAutoDefault(false);
    btn->setDefault(false);
    // The filter is a child of the button and is deleted with it.
    new EnterPressesButton(btn);
    return btn;
}

// The check boxes are barely wider than box and caption: a narrow gap
// between the two keeps the captions whole in the 13-pixel face.
class CheckBoxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Changes one metric and passes the others to the base style, so the boxes otherwise look like
    // the rest of the window.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_CheckBoxLabelSpacing)
            return 3;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QString systemDecimalPoint() { return QLocale::system().decimalPoint(); }

}  // namespace

TForm1* Form1 = nullptr;

// The order of the calls matters. buildControls creates the widgets the later steps use,
// nameControls fills m_diagrams, and bindDiagramCommands walks that list to attach the menus. The
// timer starts last, so its first tick finds everything in place.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      m_fileDialog([this](const FileRequest& request) { return AskFileName(this, request); }),
      m_separatorSource(systemDecimalPoint),
      m_errorDisplay([this](const QString& text, const QString& title) {
          ShowErrorBox(this, text, title);
      }) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("eMail: frequenzgang@example.org"));
    // This is the area inside the frame; kWindowOuterSize, 734 by 521, allows 8 pixels more in
    // width and 27 in height for frame and title bar.
    resize(726, 494);

    QFont windowFont(QStringLiteral("DejaVu Sans"));
    windowFont.setStyleHint(QFont::SansSerif);
    // Given in pixels, not points, because the controls are placed in pixels: a point size would
    // grow with the screen's dpi while the geometry stayed.
    windowFont.setPixelSize(13);
    setFont(windowFont);

    readDecimalSeparator();
    buildControls();
    nameControls();
    bindReadouts();
    arrangeTabOrder();
    bindEvents();
    bindDiagramCommands();
    bindChainFileCommands();
    Timer1->start();
}

void TForm1::buildControls() {
    // The notebook and its two pages.
    TabbedNotebook1 = place<TTabbedNotebook>(this, "TabbedNotebook1", QRect(264, 8, 457, 481));
    QFont tabFont = font();
    tabFont.setPixelSize(11);
    TabbedNotebook1->SetTabFont(tabFont);
    // The order of these calls fixes the page index, 0 for Bode up to 4 for Wurzelortskurve.
    // m_diagrams, notebookPages and the readouts count on it, so a new page has to be added in all
    // of them at the same position.
    TTabPage* bodePage = TabbedNotebook1->AddPage(QStringLiteral("Bode-Diagramm"));
    TTabPage* nyquistPage = TabbedNotebook1->AddPage(QStringLiteral("Ortskurve"));
    TTabPage* phasePage = TabbedNotebook1->AddPage(QStringLiteral("Phasengang"));
    TTabPage* stepPage = TabbedNotebook1->AddPage(QStringLiteral("Sprungantwort"));
    TTabPage* wokPage = TabbedNotebook1->AddPage(QStringLiteral("Wurzelortskurve"));
    PaintBox1 = new TPaintBox(bodePage, QRect(8, 8, 433, 441));
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox2 = new TPaintBox(nyquistPage, QRect(8, 8, 450, 441));
    PaintBox2->setObjectName(QStringLiteral("PaintBox2"));
    // The phase page takes the geometry of the Bode page, and the step and root locus pages that
    // of the Ortskurve, so a change to one of the two originals moves its followers too.
    PaintBox3 = new TPaintBox(phasePage, PaintBox1->geometry());
    PaintBox3->setObjectName(QStringLiteral("PaintBox3"));
    PaintBox4 = new TPaintBox(stepPage, PaintBox2->geometry());
    PaintBox4->setObjectName(QStringLiteral("PaintBox4"));
    PaintBox5 = new TPaintBox(wokPage, PaintBox2->geometry());
    PaintBox5->setObjectName(QStringLiteral("PaintBox5"));

    // The seven element groups.
    Systeme = groupBox(this, "Systeme", "Systeme in Reihe schalten", QRect(8, 56, 257, 425));
    GroupBox1 = groupBox(Systeme, "GroupBox1", "P-System", QRect(8, 16, 241, 45));
    GroupBox2 = groupBox(Systeme, "GroupBox2", "T-System", QRect(8, 72, 241, 45));
    GroupBox3 = groupBox(Systeme, "GroupBox3", "PT1-System", QRect(8, 120, 241, 45));
    GroupBox4 = groupBox(Systeme, "GroupBox4", "PT2-System", QRect(8, 168, 241, 81));
    GroupBox5 = groupBox(Systeme, "GroupBox5", "I-System", QRect(8, 272, 241, 45));
    GroupBox6 = groupBox(Systeme, "GroupBox6", "D-System", QRect(8, 328, 241, 45));
    GroupBox7 = groupBox(Systeme, "GroupBox7", "DT1-System", QRect(8, 376, 241, 45));

    P_System = checkBox(GroupBox1, "P_System", "P", QRect(8, 24, 25, 17), false);
    P_lbl = label(GroupBox1, "P_lbl", "P =", QRect(80, 24, 21, 16));
    KP_Text = place<QLineEdit>(GroupBox1, "KP_Text", QRect(104, 24, 40, 24));

    T_System = checkBox(GroupBox2, "T_System", "T", QRect(8, 24, 25, 17), false);
    T_lbl = label(GroupBox2, "T_lbl", "T=", QRect(80, 24, 16, 16));
    T_Text = place<QLineEdit>(GroupBox2, "T_Text", QRect(104, 24, 49, 24));

    // PT1 and DT1 are the two elements ticked at the start, so the first draw shows these two in
    // series.
    PT1_System = checkBox(GroupBox3, "PT1_System", "PT1", QRect(8, 24, 41, 17), true);
    Kp_lbl = label(GroupBox3, "Kp_lbl", "Kp=", QRect(72, 24, 25, 16));
    Kp_t1_Text = place<QLineEdit>(GroupBox3, "Kp_t1_Text", QRect(104, 24, 41, 24));
    // This label gets no object name and no member, since nothing refers to it later; findChildren
    // below still reaches it for the spacing.
    label(GroupBox3, "", "T1=", QRect(152, 24, 24, 16));
    T1_p_Text = place<QLineEdit>(GroupBox3, "T1_p_Text", QRect(184, 24, 49, 24));

    PT2_System = checkBox(GroupBox4, "PT2_System", "PT2", QRect(8, 24, 41, 17), false);
    KpT2_Lbl = label(GroupBox4, "KpT2_Lbl", "Kp=", QRect(104, 16, 25, 16));
    KP_t2_Text = place<QLineEdit>(GroupBox4, "KP_t2_Text", QRect(136, 16, 40, 24));
    label(GroupBox4, "", "T11=", QRect(32, 48, 32, 16));
    T11_p_Text = place<QLineEdit>(GroupBox4, "T11_p_Text", QRect(64, 48, 49, 24));
    label(GroupBox4, "", "T12=", QRect(136, 48, 32, 16));
    T12_P_Text = place<QLineEdit>(GroupBox4, "T12_P_Text", QRect(176, 48, 49, 24));

    I_System = checkBox(GroupBox5, "I_System", "I", QRect(8, 24, 25, 17), false);
    Ki_lbl = label(GroupBox5, "Ki_lbl", "Ki=", QRect(72, 24, 21, 16));
    Ki_Text = place<QLineEdit>(GroupBox5, "Ki_Text", QRect(104, 24, 40, 24));

    D_System = checkBox(GroupBox6, "D_System", "D", QRect(8, 24, 25, 17), false);
    KD_lbl = label(GroupBox6, "KD_lbl", "KD=", QRect(72, 24, 27, 16));
    KD_Text = place<QLineEdit>(GroupBox6, "KD_Text", QRect(104, 24, 40, 24));

    DT1_System = checkBox(GroupBox7, "DT1_System", "DT1", QRect(8, 24, 41, 17), true);
    KDT1_lbl = label(GroupBox7, "KDT1_lbl", "KD=", QRect(72, 24, 27, 16));
    KD_t1_Text = place<QLineEdit>(GroupBox7, "KD_t1_Text", QRect(104, 24, 40, 24));
    label(GroupBox7, "", "T1=", QRect(160, 24, 24, 16));
    T1_d_Text = place<QLineEdit>(GroupBox7, "T1_d_Text", QRect(184, 24, 49, 24));

    // A proxy style takes ownership of its base, so it gets a fresh style of the same name rather
    // than the application's own, which would otherwise be deleted with it.
    auto* checkBoxStyle = new CheckBoxStyle(QStyleFactory::create(QApplication::style()->name()));
    // QWidget::setStyle does not take ownership, and the seven boxes share this one object, so the
    // window has to own it.
    checkBoxStyle->setParent(this);
    for (QCheckBox* box : {P_System, T_System, PT1_System, PT2_System, I_System, D_System,
                           DT1_System})
        box->setStyle(checkBoxStyle);

    // The one label with a look of its own.
    QFont boldFont = font();
    boldFont.setBold(true);
    P_lbl->setFont(boldFont);
    // A label is transparent by default; without this the silver Window colour set below would not
    // show.
    P_lbl->setAutoFillBackground(true);
    QPalette silver = P_lbl->palette();
    silver.setColor(QPalette::WindowText, Qt::black);
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    P_lbl->setPalette(silver);
    // Bold letters are wider, so the size from label() no longer fits.
    P_lbl->adjustSize();
    // Runs after all label fonts are final, because it measures widths; a font changed later would
    // undo the clearance.
    for (QLabel* lbl : findChildren<QLabel*>())
        keepClearOfNeighbour(lbl);

    // The fields in the draw command's reading order, with their defaults.
    m_fieldOfStep = {KP_Text,  T_Text,     Kp_t1_Text, KP_t2_Text, Ki_Text,   KD_Text,
                     KD_t1_Text, T1_p_Text, T1_d_Text,  T11_p_Text, T12_P_Text};
    // A field takes any text at any length: a cap would cut a long paste
    // silently, and what the user typed belongs in the message as typed.
    for (const fg::FieldInfo& field : fg::kFields) {
        // Step is the position of the field in the reading order, so the table in kFields may list
        // the fields in another order than m_fieldOfStep.
        QLineEdit* edit = m_fieldOfStep[std::size_t(field.Step)];
        edit->setMaxLength(std::numeric_limits<int>::max());
        // The length is passed along because a string view need not end in a zero byte.
        edit->setText(QString::fromUtf8(field.DefaultText.data(), qsizetype(field.DefaultText.size())));
    }

    // The buttons and the timer, directly on the window.
    Zeichnen = button(this, "Zeichnen", "Zeichnen", QRect(30, 16, 75, 33));
    Loeschen_Btn = button(this, "Loeschen_Btn", "Löschen", QRect(142, 16, 75, 33));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerInterval);
}

// The order follows its own list and not the layout: KP_Text comes before P_System, for example,
// but T_System before T_Text.
void TForm1::arrangeTabOrder() {
    QWidget* const order[] = {
        TabbedNotebook1,
        KP_Text,    P_System,
        T_System,   T_Text,
        PT1_System, Kp_t1_Text, T1_p_Text,
        PT2_System, T11_p_Text, KP_t2_Text, T12_P_Text,
        I_System,   Ki_Text,
        D_System,   KD_Text,
        DT1_System, T1_d_Text,  KD_t1_Text,
        Zeichnen,
        Loeschen_Btn,
    };
    // setTabOrder places its second widget directly after its first, so the pairs are linked from
    // front to back: 21 widgets, 20 calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The first control in the order has the focus when the window opens.
    TabbedNotebook1->setFocus();
}

void TForm1::bindEvents() {
    connect(Zeichnen, &QPushButton::clicked, this,
            [this] { runHandler(&TForm1::ZeichnenClick, Zeichnen); });
    connect(Loeschen_Btn, &QPushButton::clicked, this,
            [this] { runHandler(&TForm1::Loeschen_BtnClick, Loeschen_Btn); });
    connect(TabbedNotebook1, &TTabbedNotebook::Click, this,
            [this] { runHandler(&TForm1::TabbedNotebook1Click, TabbedNotebook1); });
    // A tick before the window's first paint is dropped: the timer is still
    // running, so the next one comes 20 ms later.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (m_windowPainted)
            runHandler(&TForm1::Timer1Timer, Timer1);
    });
}

// Draws all pages from what the window holds now. It lets a failure pass on after the books are in
// order, so it has to run under runGuarded, either through runHandler or through a handler that
// calls clickZeichnen.
void TForm1::ZeichnenClick(QObject*) {
    fg::FieldTexts texts;
    for (int step = 0; step < fg::kParamCount; ++step)
        texts[step] = m_fieldOfStep[step]->text().toStdString();
    const fg::TSystemSet ticked = TickedSystems();
    // Taken before drawing, so that the record of each finished page holds the same inputs the
    // command was given.
    const fg::DrawnChain chain{texts,          ticked,          m_decimalSeparator,
                               m_bodeOverlays, m_phaseOverlays, m_stepLoops};
    // No readout while the command draws; each page that comes out whole,
    // or keeps its picture, shows it again with what that picture was
    // drawn from.
    for (const Diagram& diagram : m_diagrams)
        diagram.Box->DisarmReadout();
    // Handed to Draw by reference, so that after an exception it still tells how far the drawing
    // came.
    fg::NotebookReach reach;
    fg::StabilityVerdict verdict;
    try {
        // Draw also receives m_params; diagramsDrawn stores a copy of it with each page that was
        // drawn.
        verdict = m_notebook.Draw(m_params,
                                  {texts, ticked, m_decimalSeparator, m_bodeOverlays,
                                   m_phaseOverlays, m_stepLoops},
                                  notebookPages(), reach);
    } catch (...) {
        // Where the command had begun the Ortskurve, its note of the chain
        // before goes with the picture.
        if (reach.Pages[1] != fg::PageOutcome::Untouched)
            PaintBox2->SetNote({}, {});
        // Pages finished before the failure are kept and get their readouts back; skipping this
        // call would leave every readout disarmed.
        diagramsDrawn(reach, chain);
        throw;
    }
    const QString verdictText = QString::fromStdString(fg::VerdictText(verdict));
    // The place is worked out from the locus just drawn, so the note can be set only once Draw has
    // returned.
    PaintBox2->SetNote(verdictText,
                       verdictPlace(m_notebook.ShownLocus(), PaintBox2->rect(), verdictText, PaintBox2->font()));
    diagramsDrawn(reach, chain);
}

void TForm1::Loeschen_BtnClick(QObject*) { ClearDiagrams(); }

// The pointers are borrowed from the paint boxes, and their order is the page order.
fg::NotebookPages TForm1::notebookPages() const {
    return {&PaintBox1->Canvas(), &PaintBox2->Canvas(), &PaintBox3->Canvas(),
            &PaintBox4->Canvas(), &PaintBox5->Canvas()};
}

// A click on the notebook redraws everything from the current fields, so edits made since the last
// draw take effect here as well.
void TForm1::TabbedNotebook1Click(QObject*) {
    ClearDiagrams();
    clickZeichnen();
}

void TForm1::Timer1Timer(QObject*) {
    // Stopped before drawing: if the draw throws, the lines after it are skipped, and a timer
    // still running would repeat the failure, with its error box, every 20 ms.
    Timer1->stop();
    ClearDiagrams();
    clickZeichnen();
}

// Wipes the canvases and forgets the chains behind them. Without a stored chain the Bode and phase
// readouts return nothing, and copying or saving a page raises a UsageError.
void TForm1::ClearDiagrams() {
    fg::ClearNotebook(notebookPages());
    m_shownChains.assign(m_diagrams.size(), std::nullopt);
    for (const Diagram& diagram : m_diagrams)
        diagram.Box->setAccessibleDescription(diagram.Caption + QStringLiteral(": leer"));
}

// Sets the names that screen readers announce and fills m_diagrams with box, caption and
// description of each page. It needs the notebook's pages to exist, because the captions are read
// from them.
void TForm1::nameControls() {
    for (const fg::FieldInfo& field : fg::kFields) {
        const std::string name = std::string(fg::SystemKindName(field.Element)) + "-System " +
                                 std::string(field.Name) + "=";
        m_fieldOfStep[std::size_t(field.Step)]->setAccessibleName(QString::fromStdString(name));
    }
    // The outer group Systeme is left out on purpose: findChildren searches all levels, so its
    // title would replace the name of every check box inside.
    for (QGroupBox* group : {GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5, GroupBox6,
                             GroupBox7}) {
        for (QCheckBox* box : group->findChildren<QCheckBox*>())
            box->setAccessibleName(group->title());
    }
    for (QPushButton* btn : {Zeichnen, Loeschen_Btn})
        btn->setAccessibleName(btn->text());

    // Reads the separator when a description is made, not now, so a later change of locale is
    // taken up. The page entries below copy this local lambda; a reference to it would dangle once
    // the method returns.
    const auto range = [this](fg::ext from) {
        return QStringLiteral(" von ") + readout::Number(from, m_decimalSeparator) +
               QStringLiteral(" bis 10^6 rad/s");
    };
    m_diagrams = {
        {PaintBox1, TabbedNotebook1->PageCaption(0),
         [range] {
             return QStringLiteral("Betrag |G| über ω") + range(1.0L) +
                    QStringLiteral(", beide Achsen logarithmisch");
         }},
        {PaintBox2, TabbedNotebook1->PageCaption(1),
         [range] {
             return QStringLiteral("G(jω) in der komplexen Ebene, Realteil nach rechts, "
                                   "Imaginärteil nach oben, ω") +
                    range(0.02L);
         }},
        {PaintBox3, TabbedNotebook1->PageCaption(2),
         [range] {
             return QStringLiteral("Phase φ in Grad über ω") + range(1.0L) +
                    QStringLiteral(", ω logarithmisch, mit Durchtritts- und Phasenschnittfrequenz");
         }},
        {PaintBox4, TabbedNotebook1->PageCaption(3),
         [this] {
             // The end of the time axis depends on the drawn chain, so this text is correct only
             // when asked for after a draw, as diagramsDrawn does.
             return QStringLiteral("Antwort h(t) auf einen Einheitssprung über t von 0 bis ") +
                    QString::fromStdString(fg::FormatStepNumber(m_notebook.ShownStep().TimeEnd.Value(),
                                                                m_decimalSeparator)) +
                    QStringLiteral(" s");
         }},
        {PaintBox5, TabbedNotebook1->PageCaption(4),
         [] {
             return QStringLiteral("Pole des geschlossenen Kreises in der s-Ebene, während der "
                                   "Faktor V von 0 bis ∞ läuft");
         }},
    };
    for (const Diagram& diagram : m_diagrams) {
        diagram.Box->setAccessibleName(diagram.Caption);
        diagram.Box->setAccessibleDescription(diagram.Caption + QStringLiteral(": leer"));
    }
}

// Gives each box a function that turns a pointer position into a readout. The Bode and phase pages
// compute their values from the stored chain at that moment, while the other three look up the
// curve m_notebook keeps from its drawing.
void TForm1::bindReadouts() {
    PaintBox1->SetReadoutProvider([this](QPointF at) -> std::optional<readout::Readout> {
        // Index 0 is the Bode page; a cleared or failed page has no chain and therefore no
        // readout.
        const ShownChain* shown = shownChainOf(0);
        if (!shown)
            return std::nullopt;
        return readout::BodeReadout(shown->Chain.Ticked, shown->Params, PaintBox1->width(), at,
                                    m_decimalSeparator);
    });
    PaintBox2->SetReadoutProvider([this](QPointF at) {
        return readout::NyquistReadout(m_notebook.ShownLocus(), at, m_decimalSeparator);
    });
    PaintBox3->SetReadoutProvider([this](QPointF at) -> std::optional<readout::Readout> {
        const ShownChain* shown = shownChainOf(2);
        // The phase page uses the Bode page's frequency axis, so the same conversion from x to ω
        // serves both; where it yields no frequency there is no readout.
        const std::optional<fg::ext> omega = readout::BodeFrequencyAt(at.x(), PaintBox3->width());
        if (!shown || !omega)
            return std::nullopt;
        // Uses the parameters stored with the picture and not m_params, which a later draw may
        // have changed while this page kept its old picture.
        return readout::PhaseReadout(shown->Chain.Ticked, shown->Params, *omega,
                                     m_decimalSeparator);
    });
    PaintBox4->SetReadoutProvider([this](QPointF at) {
        return readout::StepReadoutAt(m_notebook.ShownStep(), at, m_decimalSeparator);
    });
    PaintBox5->SetReadoutProvider([this](QPointF at) {
        return readout::RootLocusReadout(m_notebook.ShownRootLocus(), at, m_decimalSeparator);
    });
}

// Brings the stored chains, readouts and descriptions in line with the outcome of each page. If
// Bode is drawn, the Ortskurve fails and the phase page is untouched, the first gets the new
// chain, the second loses its chain, and the third keeps the old one.
void TForm1::diagramsDrawn(const fg::NotebookReach& reach, const fg::DrawnChain& chain) {
    // Resizing keeps the entries already there, which untouched pages still need; before the first
    // draw it adds empty ones.
    m_shownChains.resize(m_diagrams.size());
    for (std::size_t i = 0; i < m_diagrams.size(); ++i) {
        const Diagram& diagram = m_diagrams[i];
        const fg::PageOutcome outcome = reach.Pages.at(i);
        if (outcome == fg::PageOutcome::Untouched) {
            // untouched by this draw: as it was
            if (m_shownChains[i])
                diagram.Box->ArmReadout();
        } else if (outcome == fg::PageOutcome::Drawn) {
            // Copies, so that later edits and draws do not alter what this page reports.
            m_shownChains[i] = ShownChain{chain, m_params};
            diagram.Box->ArmReadout();
            diagram.Box->setAccessibleDescription(diagram.Caption + QStringLiteral(": ") +
                                                  diagram.Shows() + QStringLiteral(", ") +
                                                  chainDescription(chain.Ticked));
        } else {
            // The readout stays off, as ZeichnenClick disarmed it before drawing; the description
            // says that the page failed instead of repeating the old chain.
            m_shownChains[i].reset();
            diagram.Box->setAccessibleDescription(
                diagram.Caption + QStringLiteral(": nicht gezeichnet, das Zeichnen ist "
                                                 "fehlgeschlagen"));
        }
    }
}

// Lists the names in the numeric order of TSystemKind, whatever order they were ticked in. With
// nothing ticked the product of the elements is empty, hence G = 1.
QString TForm1::chainDescription(fg::TSystemSet ticked) const {
    QStringList names;
    for (int kind = 0; kind < fg::kSystemKindCount; ++kind) {
        if (ticked.Contains(fg::TSystemKind(kind))) {
            const std::string_view name = fg::SystemKindName(fg::TSystemKind(kind));
            names << QString::fromUtf8(name.data(), qsizetype(name.size()));
        }
    }
    if (names.isEmpty())
        return QStringLiteral("kein Glied gewählt, G = 1");
    return QStringLiteral("Kette ") + names.join(QStringLiteral(", "));
}

// The one table that pairs element kinds with check boxes. TickedSystems reads the boxes through
// it and OpenChainFile sets them, so a new element entered here is covered in both directions.
std::array<std::pair<fg::TSystemKind, QCheckBox*>, fg::kSystemKindCount> TForm1::checkBoxes() const {
    return {{
        {fg::TSystemKind::P, P_System},     {fg::TSystemKind::T, T_System},
        {fg::TSystemKind::PT1, PT1_System}, {fg::TSystemKind::PT2, PT2_System},
        {fg::TSystemKind::I, I_System},     {fg::TSystemKind::D, D_System},
        {fg::TSystemKind::DT1, DT1_System},
    }};
}

fg::TSystemSet TForm1::TickedSystems() const {
    fg::TSystemSet ticked;
    for (const auto& [kind, box] : checkBoxes()) {
        if (box->isChecked())
            ticked.Include(kind);
    }
    return ticked;
}

// Calls the handler directly and not through runHandler, because its callers already run under a
// guard: an exception travels up to that guard and is shown once.
void TForm1::clickZeichnen() { ZeichnenClick(Zeichnen); }

void TForm1::runHandler(Handler handler, QObject* sender) {
    runGuarded([this, handler, sender] { (this->*handler)(sender); });
}

// Runs an action and catches whatever it throws, so that no exception reaches Qt's event loop. The
// caller gets no result back; OpenChainFile, for instance, sees a failure by the value its action
// did not set.
void TForm1::runGuarded(const std::function<void()>& action) {
    // Each handler starts on a clean floating-point unit, so that a fault
    // left pending by code outside the program is never reported as its own.
    fg::x87::resetToStartState();
    std::optional<QString> failure;
    try {
        action();
    } catch (...) {
        // Only the message text is taken out of the exception, which is released when this block
        // ends.
        failure = FailureMessage(std::current_exception());
    }
    // Shown once the failure is gone: whatever it held, memory above all, is
    // free again while the box is up.
    if (failure)
        showError(*failure);
}

// The executable's name, cut at its first dot, becomes the title, and the message gets its closing
// full stop where ErrorBoxText finds one missing.
void TForm1::showError(const QString& message) {
    m_errorDisplay(ErrorBoxText(message),
                   ApplicationTitle(QCoreApplication::applicationFilePath()));
}

// Falls back to a point when there is no source or the source gives an empty text. The result is
// UTF-8 and may be longer than one byte, which is why it is kept as a string.
void TForm1::readDecimalSeparator() {
    const QString separator = m_separatorSource ? m_separatorSource() : QString();
    m_decimalSeparator = separator.isEmpty() ? std::string(".") : separator.toStdString();
}

void TForm1::paintEvent(QPaintEvent* event) {
    // Lets the next timer tick through to Timer1Timer; setting it again on later paints changes
    // nothing, as the timer has been stopped by then.
    m_windowPainted = true;
    QWidget::paintEvent(event);
}

// Takes up a new decimal separator without redrawing. Readouts use it at once, while pictures
// already drawn keep the separator stored with their chain, also when they are copied or saved.
void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        readDecimalSeparator();
    QWidget::changeEvent(event);
}

