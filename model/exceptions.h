// The failures of the program. Each carries its fixed German message
// (UTF-8); nothing handles them below the window's handler boundary.
#pragma once

#include <exception>
#include <string>

namespace fg {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// A field's text is not a number: "'<text>' ist kein gültiger Fließkommawert".
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& text);
};

class EMathError : public Exception {
public:
    using Exception::Exception;
};

// A value too large for Real48 or for the extended format.
class EOverflow : public EMathError {
public:
    EOverflow();
};

// An invalid operation, such as the logarithm of a negative number.
class EInvalidOp : public EMathError {
public:
    EInvalidOp();
};

// A division of a non-zero number by zero.
class EZeroDivide : public EMathError {
public:
    EZeroDivide();
};

inline constexpr const char* kOverflowMessage   = "Überlauf bei Fließkommaoperation";
inline constexpr const char* kInvalidOpMessage  = "Fehler bei Fließkommaoperation";
inline constexpr const char* kZeroDivideMessage = "Fließkommadivision durch Null";

// What the programs say of a failure that is not one of these: memory that
// ran out, and anything else, which has no German message of its own.
inline constexpr const char* kOutOfMemoryMessage = "Zu wenig Arbeitsspeicher";
inline constexpr const char* kUnknownFailureMessage = "Unbekannter Fehler";

}  // namespace fg
