#include "exceptions.h"
#include "x87.h"

namespace fg::x87 {

void raiseFault(std::uint16_t statusWord) {
    resetToStartState();
    if (statusWord & kInvalidFlag)
        throw EInvalidOp();
    if (statusWord & kZeroDivideFlag)
        throw EZeroDivide();
    throw EOverflow();
}

}  // namespace fg::x87
