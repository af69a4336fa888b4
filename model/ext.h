// The program's arithmetic type: the 80-bit extended format.
//
// On the x87 unit (the default build) `fg::ext` is `long double` itself,
// nothing wrapped. Built with FG_SOFT_X87 (for platforms without the unit,
// such as WebAssembly) it is the same format done in software
// (soft_extended.h, soft_transcendental.h): a value class with the
// operators, conversions and library functions the program uses, each
// rounding and flagging as the unit does. x87.h keeps the environment and
// the transcendental helpers behind the same names in both builds.
#pragma once

#if FG_SOFT_X87
#include "soft_ext.h"
#else
namespace fg {
using ext = long double;
}  // namespace fg
#endif
