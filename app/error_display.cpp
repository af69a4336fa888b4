#include "error_display.h"

#include <QFileInfo>
#include <QMessageBox>

#include <new>

#include "exceptions.h"

QString FailureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const fg::Exception& own) {
        return QString::fromStdString(own.Message());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Zu wenig Arbeitsspeicher");
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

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
