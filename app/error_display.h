// The default error display: what a failure that ends a handler shows.
#pragma once

#include <QString>

#include <exception>

class QWidget;

// The message for a failure that ended a handler, as fg::FailureText says
// it (files/failure_text.h): the German message of the program's own
// failures, of a file that cannot be written and of a request that cannot
// be used; "Zu wenig Arbeitsspeicher" when memory ran out; "Unbekannter
// Fehler" for anything else.
QString FailureMessage(const std::exception_ptr& failure);

// The box's text: `message`, followed by "." when its last character sorts
// after "." by code point. An empty message stays empty.
QString ErrorBoxText(const QString& message);

// The application's title from the path of its executable: the file name
// without directory, cut off at its first ".", every character after the
// first in lower case ("/opt/FREQUENZGANG.bin" gives "Frequenzgang").
QString ApplicationTitle(const QString& executablePath);

// Shows `text` under `title` in a modal box with the stop icon and one OK
// button, and returns when the box is closed. Every other window of the
// application is blocked meanwhile. The text is shown whole and as typed (no
// markup), broken between words, or anywhere where a word is too long, and
// scrolled where it is taller than half the screen; the box stays within the
// screen.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& title);
