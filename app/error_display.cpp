#include "error_display.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include "failure_text.h"

QString FailureMessage(const std::exception_ptr& failure) {
    return QString::fromStdString(fg::FailureText(failure));
}

QString ErrorBoxText(const QString& message) {
    const QList<uint> codePoints = message.toUcs4();
    if (!codePoints.isEmpty() && fg::TakesFullStop(char32_t(codePoints.back())))
        return message + QLatin1Char('.');
    return message;
}

QString ApplicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

namespace {

// Qt's message label breaks lines only between words and widens the box up
// to the whole screen for a text that has none, cutting off what does not
// fit. In its place goes a read-only view of the same text that breaks
// between words where it can and anywhere where it must, takes at most half
// the screen's width, and scrolls where the text is taller than half the
// screen's height. The box's text() stays the text as given.
void showWholeText(QMessageBox& box, const QString& text) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout())
        return;
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();

    auto* view = new QTextEdit(&box);
    view->setObjectName(QStringLiteral("errorText"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFocusPolicy(Qt::NoFocus);  // Return and Escape stay with the box
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->viewport()->setAutoFillBackground(false);
    view->setFont(label->font());
    view->document()->setDocumentMargin(0);
    view->setPlainText(text);

    // As wide as the text on one line, up to half the screen; as high as the
    // lines it then takes, up to half the screen. Measured on a document of
    // its own: the view lays its text out for its own width.
    QTextDocument measure;
    measure.setDefaultFont(view->font());
    measure.setDocumentMargin(0);
    QTextOption wrap = measure.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrap);
    measure.setPlainText(text);
    const int widest = std::max(available.width() / 2, 120);
    const int width = std::min(int(std::ceil(measure.idealWidth())), widest);
    measure.setTextWidth(width);
    const int textHeight = int(std::ceil(measure.size().height()));
    const int highest = std::max(available.height() / 2, 3 * view->fontMetrics().lineSpacing());
    if (textHeight <= highest) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFixedSize(width, textHeight);
    } else {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        view->setFixedSize(width + scrollBar, highest);
    }

    delete box.layout()->replaceWidget(label, view);  // the label's item, now unused
    label->hide();
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    showWholeText(box, text);
    box.exec();
}
