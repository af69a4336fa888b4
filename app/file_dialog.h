// Asking the user for a file name, and handing it to the system: shared by
// the diagram commands (saving images and values) and the chain-file
// commands (saving and opening chains).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

// What a file dialog is asked: to save or to open, its caption, its name
// filters ("PNG-Bild (*.png)"), the first one chosen, and a suggested name.
struct FileRequest {
    bool Save = true;
    QString Caption;
    QStringList Filters;
    QString Suggested;
};
// Asks for a file name; empty when the user cancels.
using FileDialog = std::function<QString(const FileRequest& request)>;

// Qt's own modal file dialog over `parent`, as `request` asks; a name typed
// without extension takes the chosen filter's. Empty when the user cancels.
QString AskFileName(QWidget* parent, const FileRequest& request);

// A file name as the system takes it.
std::string SystemPath(const QString& path);

inline const QString kPngFilter = QStringLiteral("PNG-Bild (*.png)");
inline const QString kSvgFilter = QStringLiteral("SVG-Grafik (*.svg)");
inline const QString kCsvFilter = QStringLiteral("CSV-Datei (*.csv)");
