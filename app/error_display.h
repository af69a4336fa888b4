// The default error display: what a failure that ends a handler shows.
#pragma once

#include <QString>

class QWidget;

// The box's text: `message`, followed by "." when its last character sorts
// after "." by code point. An empty message stays empty.
QString ErrorBoxText(const QString& message);

// The application's title from the path of its executable: the file name
// without directory, cut off at its first ".", every character after the
// first in lower case ("/opt/FREQUENZGANG.bin" gives "Frequenzgang").
QString ApplicationTitle(const QString& executablePath);

// Shows `text` under `title` in a modal box with the stop icon and one OK
// button, and returns when the box is closed. Every other window of the
// application is blocked meanwhile. The text is shown as typed: no markup.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& title);
