#include "error_display.h"

#include <QFileInfo>
#include <QMessageBox>

QString ErrorBoxText(const QString& message) {
    const QList<uint> codePoints = message.toUcs4();
    if (!codePoints.isEmpty() && codePoints.back() > uint('.'))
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

void ShowErrorBox(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
