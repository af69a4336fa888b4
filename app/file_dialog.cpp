#include "file_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>

namespace {

// "png" of "PNG-Bild (*.png)".
QString suffixOfFilter(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(filter).captured(1);
}

}  // namespace

QString AskFileName(QWidget* parent, const FileRequest& request) {
    // Qt's own dialog, not the desktop's: its texts come from Qt's German
    // catalogue, as the window's other standard texts do.
    QFileDialog dialog(parent, request.Caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.Filters);
    // a name typed without extension takes the chosen filter's
    dialog.setDefaultSuffix(suffixOfFilter(request.Filters.value(0)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) {
                         dialog.setDefaultSuffix(suffixOfFilter(filter));
                     });
    if (!request.Suggested.isEmpty())
        dialog.selectFile(request.Suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::string SystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
