// A long random session through the window, as a restless user would have
// it: texts of every kind in the fields, ticks, draws, clears, clicks and
// arrow keys on the notebook, resizes. Every failure is answered in the real
// modal box. The session must end without a crash, every box must show one
// of the program's four messages under the application's title, and once
// the defaults are back the window must draw exactly what a fresh one draws.
//
// The session is random but replayable: the seed is printed, and
// FG_STRESS_SEED=<number> runs the session of that seed.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <random>
#include <vector>

#include "error_display.h"
#include "numtext_reference.h"
#include "form_support.h"

namespace {

constexpr int kActions = 5000;
constexpr quint64 kDefaultSeed = 20240611;

constexpr const char* kCheckBoxes[] = {"P_System", "T_System", "PT1_System", "PT2_System",
                                       "I_System", "D_System", "DT1_System"};

// --- The four messages -------------------------------------------------------

enum class Message { NotANumber, Overflow, InvalidOp, ZeroDivide, Unknown };
constexpr int kMessageKinds = 4;
constexpr const char* kMessageNames[] = {"conversion", "overflow", "invalid operation",
                                         "division by zero"};

const QString kOverflowText = QStringLiteral("Überlauf bei Fließkommaoperation.");
const QString kInvalidOpText = QStringLiteral("Fehler bei Fließkommaoperation.");
const QString kZeroDivideText = QStringLiteral("Fließkommadivision durch Null.");
const QString kNotANumberTail = QStringLiteral("' ist kein gültiger Fließkommawert.");

QString notANumberText(const QString& fieldText) {
    return QLatin1Char('\'') + fieldText + kNotANumberTail;
}

Message kindOf(const QString& shown) {
    if (shown == kOverflowText)
        return Message::Overflow;
    if (shown == kInvalidOpText)
        return Message::InvalidOp;
    if (shown == kZeroDivideText)
        return Message::ZeroDivide;
    if (shown.startsWith(QLatin1Char('\'')) && shown.endsWith(kNotANumberTail))
        return Message::NotANumber;
    return Message::Unknown;
}

// --- What the draw command makes of a text -----------------------------------

enum class Verdict {
    Stored,      // converted and stored (values below the Real48 range as 0)
    NotANumber,  // rejected by the conversion
    TooLarge,    // converted, but beyond the Real48 range
    Borderline,  // within a hair of a range limit, where only exact rounding decides
};

// log10 of 2^127, where stores into Real48 start to overflow (the largest
// Real48 is just below it).
const fg::ext kLog10Real48Max = 127 * std::log10(2.0L);
constexpr fg::ext kBorderMargin = 1e-6L;

// Which texts are accepted comes from the independent reference the fuzz
// targets use; whether an accepted value fits Real48 from its decimal order
// of magnitude, leaving the hair's breadth at the limit to exact rounding.
Verdict verdictOf(const QString& text, const QString& separator) {
    if (separator.size() != 1)
        return Verdict::Borderline;  // the reference reads one-character separators only
    const std::optional<fg::fuzz::DecimalText> number =
        fg::fuzz::ParseReference(text.toStdString(), separator.front().toLatin1());
    if (!number || fg::fuzz::BeyondExtendedRange(*number))
        return Verdict::NotANumber;
    if (number->digits.empty())
        return Verdict::Stored;

    const std::size_t leading = std::min<std::size_t>(number->digits.size(), 18);
    const fg::ext log10Value =
        std::log10(static_cast<fg::ext>(std::stoull(number->digits.substr(0, leading)))) +
        static_cast<fg::ext>(number->scale + long(number->digits.size() - leading));
    if (std::fabs(log10Value - kLog10Real48Max) < kBorderMargin)
        return Verdict::Borderline;
    return log10Value > kLog10Real48Max ? Verdict::TooLarge : Verdict::Stored;
}

// --- Randomness ---------------------------------------------------------------

// A fixed engine reduced by modulo, so that a seed gives the same session
// with every standard library. Callers draw one number per statement: the
// order of function arguments is not fixed.
class Dice {
public:
    explicit Dice(quint64 seed) : m_engine(seed) {}

    int below(int n) { return int(m_engine() % quint64(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    // An index drawn with the given weights.
    template <std::size_t N>
    int weighted(const std::array<int, N>& weights) {
        int total = 0;
        for (int w : weights)
            total += w;
        int roll = below(total);
        for (std::size_t i = 0; i < N; ++i) {
            if (roll < weights[i])
                return int(i);
            roll -= weights[i];
        }
        return int(N - 1);
    }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[std::size_t(below(int(items.size())))];
    }

private:
    std::mt19937_64 m_engine;
};

QString randomDigits(Dice& dice, int count) {
    QString digits(count, u'0');
    for (QChar& c : digits)
        c = QChar(u'0' + dice.below(10));
    return digits;
}

// A number the user might well mean, with the given separator: a few
// digits, perhaps a fraction, an exponent, a sign and spaces around.
QString plainNumber(Dice& dice, const QString& separator, bool forceFraction = false) {
    QString text;
    if (dice.chance(10))
        text += QString(dice.between(1, 3), u' ');
    if (dice.chance(20))
        text += dice.chance(80) ? u'-' : u'+';
    const int integerDigits = dice.below(4);
    text += randomDigits(dice, integerDigits);
    if (forceFraction || integerDigits == 0 || dice.chance(40))
        text += separator + randomDigits(dice, dice.between(forceFraction ? 1 : 0, 3));
    if (dice.chance(70)) {
        text += dice.chance(50) ? u'E' : u'e';
        text += QString::number(dice.between(-60, 30));
    }
    if (dice.chance(10))
        text += QString(dice.between(1, 3), u' ');
    return text;
}

enum class TextKind {
    Default, Number, ZeroOrNegative, OtherSeparator, Extreme, Empty, Blanks, NonAscii, Long,
    Junk, kCount
};
constexpr std::array<int, int(TextKind::kCount)> kTextKindWeights = {
    30, 18, 10, 6, 10, 3, 6, 6, 4, 7};

// Texts that the user should not get away with, and a few that look wrong
// but are numbers.
QString extremeText(Dice& dice, const QString& separator) {
    const std::vector<QString> texts = {
        "1E4999", "1E-4999", "1E5000", "1E-5000", "1E500", "-1E500", "1E39", "-1E39",
        "1E-40",  "1E38",    "2E38",   "1E4932",  "1E4933", "1E",   "1e",   "-1E-",
        "1E+",    "E5",      "-",      "+",       "+-2",    "--2",  "0x10", "1E2E3",
        "1EE",    separator, separator + "E5", "1" + separator + "5E-3",
        "5" + separator, "-" + separator + "5"};
    return dice.pick(texts);
}

QString blanksText(Dice& dice) {
    const std::vector<QString> texts = {
        " 2 ", "   ", "\t", "\t2", "2\t", "2 0", " 2\t", "1E 2", "- 2", "2\u00A0", "  -1E-2  ",
        "\u20032", "2\t0"};
    return dice.pick(texts);
}

QString nonAsciiText(Dice& dice) {
    const std::vector<QString> texts = {
        "ä", "2ö", "Überlauf", "ß", "😀", "2😀", "😀2", "שלום", "٣", "١٢٣", "٢E-2",
        "２", "1E-2ß", "\u200F2", "2\u200F", "مرحبا 3", "½", "∞", "\u22122", "NaN", "Inf",
        "ＥＥ", "2ä0"};
    return dice.pick(texts);
}

QString longText(Dice& dice, const QString& separator) {
    const int n = dice.between(1000, 4000);
    switch (dice.below(8)) {
    case 0: return QString(n, u' ') + "2" + QString(dice.below(2000), u' ');
    case 1: return "0" + separator + QString(n, u'0') + "1";
    case 2: return "1" + randomDigits(dice, n);                   // far beyond Real48
    case 3: return "9" + randomDigits(dice, n + 5000);            // beyond the extended range
    case 4: return QString(n, dice.chance(50) ? u'x' : u'ä');
    case 5: return QString(n, u'0') + "2E-2";
    case 6: return QStringLiteral("1E-2").repeated(n / 4);
    default: return QStringLiteral("😀").repeated(n / 2);
    }
}

QString junkText(Dice& dice, const QString& separator) {
    const QString alphabet = QStringLiteral("0123456789.,Ee+- \tä") + separator;
    QString text;
    for (int length = dice.between(1, 12); length > 0; --length)
        text += alphabet[dice.below(int(alphabet.size()))];
    return text;
}

// --- Answering the boxes ------------------------------------------------------

// Answers every modal window the moment it is up, as a user would: notes
// what the box shows and clicks its OK button. Anything that is not a stop
// box with one OK button is noted as a problem and closed.
class BoxAnswerer : public QObject {
public:
    struct Box {
        QString title;
        QString text;
    };

    BoxAnswerer() {
        m_poll.setInterval(0);
        connect(&m_poll, &QTimer::timeout, this, &BoxAnswerer::answer);
        m_poll.start();
    }

    const std::vector<Box>& boxes() const { return m_boxes; }
    const QStringList& problems() const { return m_problems; }

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr;
        if (!box || box->icon() != QMessageBox::Critical || !ok || box->buttons().size() != 1) {
            m_problems << QStringLiteral("a modal %1 \"%2\" that is no stop box with one OK button")
                              .arg(QLatin1String(modal->metaObject()->className()),
                                   modal->windowTitle());
            modal->close();
            return;
        }
        m_boxes.push_back({box->windowTitle(), box->text()});
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    QTimer m_poll;
    std::vector<Box> m_boxes;
    QStringList m_problems;
};

// --- The session ----------------------------------------------------------------

enum class Action { SetText, TypeText, Tick, Draw, Clear, TabClick, ArrowKey, Resize, kCount };
constexpr std::array<int, int(Action::kCount)> kActionWeights = {34, 6, 14, 14, 6, 12, 8, 6};
constexpr const char* kActionNames[] = {"text set",   "text typed", "tick",      "Zeichnen",
                                        "Löschen",    "tab click",  "arrow key", "resize"};

// The page Bode-Diagramm is 0, Ortskurve 1, Phasengang 2.
constexpr int kPages = 5;

QString shortened(const QString& text) {
    return text.size() <= 40 ? text
                             : text.left(30) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// True when everything inside the outermost `inset` pixels is white.
bool blankInside(const QImage& image, int inset) {
    return support::countColor(image, image.rect().adjusted(inset, inset, -inset, -inset),
                               Qt::white) ==
           (image.width() - 2 * inset) * (image.height() - 2 * inset);
}

class Session {
public:
    Session(TForm1& form, const BoxAnswerer& answerer, quint64 seed)
        : m_form(form), m_answerer(answerer), m_dice(seed), m_size(form.size()),
          m_notebookPlace(form.TabbedNotebook1->geometry()) {
        // in the order the draw command reads them: the first text it cannot
        // store decides the message
        for (int step = 0; step < fg::kParamCount; ++step) {
            QLineEdit* edit = form.FieldOfStep(fg::ParamStep(step));
            m_fields.push_back({edit, edit->text()});
        }
        for (const char* name : kCheckBoxes) {
            auto* box = form.findChild<QCheckBox*>(QLatin1String(name));
            m_boxes.push_back({box, box && box->isChecked()});
        }
    }

    bool complete() const {
        for (const Field& field : m_fields) {
            if (!field.edit)
                return false;
        }
        for (const Tick& tick : m_boxes) {
            if (!tick.box)
                return false;
        }
        return true;
    }

    // Performs one random action and checks what followed. Returns what went
    // wrong, empty when nothing did.
    QString act();

    // Puts the default texts, ticks and size back, as the user would.
    void restoreDefaults();

    const std::array<int, int(Action::kCount)>& actionCounts() const { return m_actionCounts; }
    const std::array<int, kMessageKinds>& messageCounts() const { return m_messageCounts; }
    int drawsReachingDiagrams() const { return m_drawsReachingDiagrams; }
    const QString& lastAction() const { return m_lastAction; }

private:
    struct Field {
        QLineEdit* edit;
        QString defaultText;
    };
    struct Tick {
        QCheckBox* box;
        bool byDefault;
    };

    // A draw is about to be fired, or not: what must be seen afterwards.
    struct DrawExpectation {
        bool fires = false;
        QString parseMessage;  // empty when all eleven texts can be stored
        int failingField = -1;
    };

    QString separator() const { return QString::fromStdString(m_form.DecimalSeparator()); }
    QString randomText(int field);
    QString setRandomText();
    QString tick();
    QString draw();
    QString clear();
    QString tabClick();
    QString arrowKey();
    QString resize();

    DrawExpectation expectDraw(bool fires) const;
    // Checks the boxes shown since `boxesBefore` against the expectation.
    QString checkShown(std::size_t boxesBefore, const DrawExpectation& expected);
    QString checkPage(int expected) const;

    TForm1& m_form;
    const BoxAnswerer& m_answerer;
    Dice m_dice;
    const QSize m_size;
    const QRect m_notebookPlace;
    std::vector<Field> m_fields;
    std::vector<Tick> m_boxes;
    // The field the last box complained about: users correct it soon.
    int m_toCorrect = -1;
    std::array<int, int(Action::kCount)> m_actionCounts{};
    std::array<int, kMessageKinds> m_messageCounts{};
    int m_drawsReachingDiagrams = 0;
    QString m_lastAction;
};

QString Session::act() {
    const std::size_t boxesBefore = m_answerer.boxes().size();
    const auto action = Action(m_dice.weighted(kActionWeights));
    QString problem;
    switch (action) {
    case Action::SetText:
    case Action::TypeText: problem = setRandomText(); break;
    case Action::Tick: problem = tick(); break;
    case Action::Draw: problem = draw(); break;
    case Action::Clear: problem = clear(); break;
    case Action::TabClick: problem = tabClick(); break;
    case Action::ArrowKey: problem = arrowKey(); break;
    case Action::Resize: problem = resize(); break;
    case Action::kCount: break;
    }
    // The event loop runs between two actions of a user: repaints, the
    // window system's answers to resizes.
    QCoreApplication::processEvents();

    if (problem.isEmpty() && !m_answerer.problems().isEmpty())
        problem = m_answerer.problems().join(QLatin1Char('\n'));
    if (problem.isEmpty() && QApplication::activeModalWidget())
        problem = QStringLiteral("a modal window is still up");
    if (problem.isEmpty() && m_answerer.boxes().size() > boxesBefore &&
        action != Action::Draw && action != Action::TabClick && action != Action::ArrowKey)
        problem = QStringLiteral("a box after an action that draws nothing: ") +
                  m_answerer.boxes().back().text;
    return problem;
}

QString Session::randomText(int field) {
    const QString sep = separator();
    const QString otherSeparator = sep == QStringLiteral(",") ? QStringLiteral(".")
                                                             : QStringLiteral(",");
    // The field the last box named is put right more often than not.
    const bool correcting = field == m_toCorrect && m_dice.chance(70);
    for (;;) {
        const auto kind = correcting ? (m_dice.chance(50) ? TextKind::Default : TextKind::Number)
                                     : TextKind(m_dice.weighted(kTextKindWeights));
        QString text;
        switch (kind) {
        case TextKind::Default: text = m_fields[std::size_t(field)].defaultText; break;
        case TextKind::Number: text = plainNumber(m_dice, sep); break;
        case TextKind::ZeroOrNegative:
            text = m_dice.chance(40) ? m_dice.pick(std::vector<QString>{"0", "-0", "0E0", "000",
                                                                        "0" + sep + "0"})
                                     : "-" + plainNumber(m_dice, sep).trimmed().remove('-').remove('+');
            break;
        case TextKind::OtherSeparator: text = plainNumber(m_dice, otherSeparator, true); break;
        case TextKind::Extreme: text = extremeText(m_dice, sep); break;
        case TextKind::Empty: break;
        case TextKind::Blanks: text = blanksText(m_dice); break;
        case TextKind::NonAscii: text = nonAsciiText(m_dice); break;
        case TextKind::Long: text = longText(m_dice, sep); break;
        case TextKind::Junk: text = junkText(m_dice, sep); break;
        case TextKind::kCount: break;
        }
        const Verdict verdict = verdictOf(text, sep);
        if (verdict == Verdict::Borderline)
            continue;
        if (correcting && verdict != Verdict::Stored)
            continue;
        return text;
    }
}

// Puts a random text into a random field, mostly with setText; short texts
// that a keyboard can produce are sometimes typed key by key.
QString Session::setRandomText() {
    const int field = m_toCorrect >= 0 && m_dice.chance(50)
                          ? m_toCorrect
                          : m_dice.below(int(m_fields.size()));
    QLineEdit* edit = m_fields[std::size_t(field)].edit;
    const QString text = randomText(field);
    if (field == m_toCorrect)
        m_toCorrect = -1;

    const bool typeable = text.size() <= 40 && !text.contains(u'\t');
    if (typeable && m_dice.chance(15)) {
        ++m_actionCounts[int(Action::TypeText)];
        m_lastAction = QStringLiteral("typing '%1' into %2").arg(text, edit->objectName());
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const char32_t codePoint : text.toUcs4()) {
            const QString typed = QString::fromUcs4(&codePoint, 1);
            const auto key = codePoint < 0x100 ? Qt::Key(typed.toUpper().at(0).unicode())
                                               : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, edit, key, typed, Qt::NoModifier);
        }
    } else {
        ++m_actionCounts[int(Action::SetText)];
        m_lastAction = QStringLiteral("setting %1 to '%2'").arg(edit->objectName(), shortened(text));
        edit->setText(text);
    }
    if (edit->text() != text)
        return QStringLiteral("the field holds '%1'").arg(shortened(edit->text()));
    return {};
}

QString Session::tick() {
    ++m_actionCounts[int(Action::Tick)];
    QCheckBox* box = m_boxes[std::size_t(m_dice.below(int(m_boxes.size())))].box;
    const bool before = box->isChecked();
    m_lastAction = QStringLiteral("clicking %1").arg(box->objectName());
    QTest::mouseClick(box, Qt::LeftButton);
    if (box->isChecked() == before)
        return QStringLiteral("the click did not change the tick");
    return {};
}

QString Session::draw() {
    ++m_actionCounts[int(Action::Draw)];
    m_lastAction = QStringLiteral("clicking Zeichnen");
    const DrawExpectation expected = expectDraw(true);
    const support::Drawing before = support::drawingOf(m_form);
    const std::size_t boxesBefore = m_answerer.boxes().size();
    QTest::mouseClick(m_form.Zeichnen, Qt::LeftButton);
    if (QString problem = checkShown(boxesBefore, expected); !problem.isEmpty())
        return problem;
    // A text that cannot be stored ends the command before any drawing.
    if (!expected.parseMessage.isEmpty() && !(support::drawingOf(m_form) == before))
        return QStringLiteral("a diagram changed although a text was rejected");
    return {};
}

QString Session::clear() {
    ++m_actionCounts[int(Action::Clear)];
    m_lastAction = QStringLiteral("clicking Löschen");
    QTest::mouseClick(m_form.Loeschen_Btn, Qt::LeftButton);
    // The frame takes whatever pen the last draw left, up to 3 pixels wide.
    if (!blankInside(m_form.PaintBox1->Image(), 4) || !blankInside(m_form.PaintBox2->Image(), 4) ||
        !blankInside(m_form.PaintBox3->Image(), 4) || !blankInside(m_form.PaintBox4->Image(), 4))
        return QStringLiteral("a box is not blank after clearing");
    return {};
}

// A press and release on the tab row: mostly on a tab's centre, sometimes
// anywhere in the row, tab or not. Either way the notebook's click fires.
QString Session::tabClick() {
    ++m_actionCounts[int(Action::TabClick)];
    TTabbedNotebook* notebook = m_form.TabbedNotebook1;
    QPoint at;
    if (m_dice.chance(70)) {
        at = notebook->TabRect(m_dice.below(kPages)).center();
    } else {
        at.setX(m_dice.below(notebook->width()));
        at.setY(m_dice.below(TTabbedNotebook::kTabRowHeight));
    }
    m_lastAction = QStringLiteral("clicking the tab row at (%1, %2)").arg(at.x()).arg(at.y());
    int page = notebook->PageIndex();
    for (int i = 0; i < kPages; ++i) {
        if (notebook->TabRect(i).contains(at))
            page = i;
    }
    const DrawExpectation expected = expectDraw(true);
    const std::size_t boxesBefore = m_answerer.boxes().size();
    QTest::mouseClick(notebook, Qt::LeftButton, {}, at);
    if (QString problem = checkPage(page); !problem.isEmpty())
        return problem;
    return checkShown(boxesBefore, expected);
}

// An arrow key on the focused notebook: it fires only when it moves to
// another page.
QString Session::arrowKey() {
    ++m_actionCounts[int(Action::ArrowKey)];
    TTabbedNotebook* notebook = m_form.TabbedNotebook1;
    const Qt::Key key =
        m_dice.pick(std::vector<Qt::Key>{Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down});
    m_lastAction = QStringLiteral("pressing key %1 on the notebook").arg(int(key), 0, 16);
    // A closed box may leave no window active; the user brings the window
    // back to the front before pressing keys in it.
    if (!m_form.isActiveWindow()) {
        m_form.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_form, 1000))
            return QStringLiteral("the window does not become active");
    }
    notebook->setFocus();
    if (!QTest::qWaitFor([notebook] { return notebook->hasFocus(); }, 1000))
        return QStringLiteral("the notebook does not take the focus");

    const int step = key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1;
    const int target = notebook->PageIndex() + step;
    const bool moves = target >= 0 && target < kPages;
    const DrawExpectation expected = expectDraw(moves);
    const std::size_t boxesBefore = m_answerer.boxes().size();
    QTest::keyClick(notebook, key);
    if (QString problem = checkPage(moves ? target : target - step); !problem.isEmpty())
        return problem;
    return checkShown(boxesBefore, expected);
}

// Smaller and larger than the window's own size; nothing inside may move.
QString Session::resize() {
    ++m_actionCounts[int(Action::Resize)];
    QSize size;
    size.setWidth(m_dice.between(40, 1600));
    size.setHeight(m_dice.between(30, 1100));
    m_lastAction = QStringLiteral("resizing to %1 x %2").arg(size.width()).arg(size.height());
    m_form.resize(size);
    if (m_form.TabbedNotebook1->geometry() != m_notebookPlace)
        return QStringLiteral("the notebook moved");
    return {};
}

Session::DrawExpectation Session::expectDraw(bool fires) const {
    DrawExpectation expected;
    expected.fires = fires;
    const QString sep = separator();
    for (std::size_t i = 0; i < m_fields.size() && expected.parseMessage.isEmpty(); ++i) {
        const QString text = m_fields[i].edit->text();
        switch (verdictOf(text, sep)) {
        case Verdict::NotANumber: expected.parseMessage = notANumberText(text); break;
        case Verdict::TooLarge: expected.parseMessage = kOverflowText; break;
        case Verdict::Borderline:
            expected.parseMessage = QStringLiteral("(no verdict for '%1')").arg(text);
            break;
        case Verdict::Stored: continue;
        }
        expected.failingField = int(i);
    }
    return expected;
}

QString Session::checkShown(std::size_t boxesBefore, const DrawExpectation& expected) {
    const std::vector<BoxAnswerer::Box>& boxes = m_answerer.boxes();
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    for (std::size_t i = boxesBefore; i < boxes.size(); ++i) {
        const Message kind = kindOf(boxes[i].text);
        if (kind == Message::Unknown)
            return QStringLiteral("a box shows '%1'").arg(shortened(boxes[i].text));
        if (boxes[i].title != title)
            return QStringLiteral("a box is titled '%1'").arg(boxes[i].title);
        ++m_messageCounts[int(kind)];
    }

    const std::size_t shown = boxes.size() - boxesBefore;
    if (!expected.fires)
        return shown == 0 ? QString() : QStringLiteral("a box although nothing was drawn");
    if (!expected.parseMessage.isEmpty()) {
        m_toCorrect = expected.failingField;
        if (shown != 1 || boxes.back().text != expected.parseMessage) {
            QStringList texts;
            for (const Field& field : m_fields)
                texts << QLatin1Char('\'') + shortened(field.edit->text()) + QLatin1Char('\'');
            return QStringLiteral("expected the one box '%1', saw %2 box(es), the last '%3'; "
                                  "the fields in reading order: %4")
                .arg(shortened(expected.parseMessage))
                .arg(shown)
                .arg(shown ? shortened(boxes.back().text) : QString())
                .arg(texts.join(QStringLiteral(", ")));
        }
        return {};
    }
    ++m_drawsReachingDiagrams;
    if (shown > 1)
        return QStringLiteral("%1 boxes for one draw").arg(shown);
    if (shown == 1 && kindOf(boxes.back().text) == Message::NotANumber)
        return QStringLiteral("a conversion message for texts that all convert: ") +
               shortened(boxes.back().text);
    return {};
}

QString Session::checkPage(int expected) const {
    const int page = m_form.TabbedNotebook1->PageIndex();
    if (page != expected)
        return QStringLiteral("page %1 in front, expected %2").arg(page).arg(expected);
    return {};
}

void Session::restoreDefaults() {
    for (const Field& field : m_fields)
        field.edit->setText(field.defaultText);
    for (const Tick& tick : m_boxes) {
        if (tick.box->isChecked() != tick.byDefault)
            QTest::mouseClick(tick.box, Qt::LeftButton);
    }
    m_form.resize(m_size);
    QCoreApplication::processEvents();
}

// What both windows do at the end: the Bode page to the front by its tab, a
// press of Zeichnen there, then the tab Ortskurve.
support::Drawing drawOnBothPages(TForm1& form) {
    support::clickTab(form, 0);
    QTest::mouseClick(form.Zeichnen, Qt::LeftButton);
    support::clickTab(form, 1);
    QCoreApplication::processEvents();
    return support::drawingOf(form);
}

// The offscreen platform warns on every box and resize that it cannot pass
// size hints on; the warning says nothing about the program, and thousands
// of it would bury the session's figures.
QtMessageHandler g_testLogHandler = nullptr;

void dropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type == QtWarningMsg &&
        message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_testLogHandler(type, context, message);
}

}  // namespace

class StressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { g_testLogHandler = qInstallMessageHandler(dropSizeHintWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_testLogHandler); }
    void randomSessionEndsLikeFreshStart();
};

void StressTest::randomSessionEndsLikeFreshStart() {
    quint64 seed = kDefaultSeed;
    if (qEnvironmentVariableIsSet("FG_STRESS_SEED")) {
        bool valid = false;
        seed = qEnvironmentVariable("FG_STRESS_SEED").toULongLong(&valid);
        QVERIFY2(valid, "FG_STRESS_SEED must be an unsigned number");
    }
    qInfo("seed %llu (FG_STRESS_SEED=%llu replays this session)", seed, seed);

    BoxAnswerer answerer;
    auto form = std::make_unique<TForm1>();  // with the real, modal error display
    QVERIFY(support::showAndStart(*form));
    QVERIFY(answerer.boxes().empty());
    Session session(*form, answerer, seed);
    QVERIFY(session.complete());

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kActions; ++i) {
        const QString problem = session.act();
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("action %1 (%2), seed %3: %4")
                                                   .arg(i)
                                                   .arg(session.lastAction())
                                                   .arg(seed)
                                                   .arg(problem)));
    }
    const qint64 sessionMs = clock.elapsed();

    // Every kind of message came up: the session went through the modal box
    // for each of them.
    for (int kind = 0; kind < kMessageKinds; ++kind) {
        qInfo("%-18s %d boxes", kMessageNames[kind], session.messageCounts()[std::size_t(kind)]);
        QVERIFY2(session.messageCounts()[std::size_t(kind)] > 0, kMessageNames[kind]);
    }
    for (int action = 0; action < int(Action::kCount); ++action)
        qInfo("%-18s %d", kActionNames[action], session.actionCounts()[std::size_t(action)]);
    qInfo("draws that got past the texts: %d; %d actions in %lld ms",
          session.drawsReachingDiagrams(), kActions, sessionMs);

    // Back to the defaults, the window draws what a fresh one draws.
    const std::size_t boxesBefore = answerer.boxes().size();
    session.restoreDefaults();
    const support::Drawing afterSession = drawOnBothPages(*form);
    QCOMPARE(answerer.boxes().size(), boxesBefore);
    form.reset();

    auto fresh = support::startForm();
    QVERIFY(fresh);
    const support::Drawing freshStart = drawOnBothPages(*fresh->form);
    QVERIFY(fresh->errors.isEmpty());
    QCOMPARE(afterSession.bode, freshStart.bode);
    QCOMPARE(afterSession.nyquist, freshStart.nyquist);
    QVERIFY(answerer.problems().isEmpty());
}

FG_APP_TEST_MAIN(StressTest)
#include "tst_app_stress.moc"
