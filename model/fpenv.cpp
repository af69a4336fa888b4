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

#if !FG_SOFT_X87
void detail::raiseOnUnit(std::uint16_t flags) {
    // The environment in the 32-bit layout fnstenv writes: control word,
    // status word, tag word (each in 32 bits), then the last instruction's
    // and operand's pointers.
    struct {
        std::uint32_t control, status, tag, pointers[4];
    } environment;
    asm volatile("fnstenv %0" : "=m"(environment));
    environment.status |= flags;
    asm volatile("fldenv %0" : : "m"(environment));
}
#endif

}  // namespace fg::x87
