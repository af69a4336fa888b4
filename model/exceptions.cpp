/*
 * Constructors that tie each failure to its German text; only the conversion error builds its
 * message from input.
 */
#include "exceptions.h"

namespace fg {

EConvertError::EConvertError(const std::string& text)
    : Exception("'" + text + "' ist kein gültiger Fließkommawert") {}

EOverflow::EOverflow() : EMathError(kOverflowMessage) {}
EInvalidOp::EInvalidOp() : EMathError(kInvalidOpMessage) {}
EZeroDivide::EZeroDivide() : EMathError(kZeroDivideMessage) {}

}  // namespace fg
