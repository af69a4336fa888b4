// What the user reads of a failure that ended a command: the window's
// message box and the web page's show the same text under the same title.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace fg {

// The message for a failure that ended a command. The program's own
// failures (fg::Exception and its kinds) carry their German message, and so
// do a file that cannot be written (OutputFailure) and a request or file
// that cannot be used (UsageError); running out of memory is "Zu wenig
// Arbeitsspeicher"; anything else, which has no German message of its own,
// is "Unbekannter Fehler".
std::string FailureText(const std::exception_ptr& failure);

// Whether the box's text takes a full stop after a message whose last
// character is `last`: when it sorts after "." by code point.
inline bool TakesFullStop(char32_t last) { return last > U'.'; }

// The box's text for a UTF-8 `message`: the message, followed by "." when
// its last character takes one (TakesFullStop). A byte that is not the end
// of a valid character stands for U+FFFD, as the window reads it. An empty
// message stays empty.
std::string ErrorBoxText(std::string_view message);

}  // namespace fg
