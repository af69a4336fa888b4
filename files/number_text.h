// Numbers as the exporter's CSV files write them: with '.', and with enough
// digits that reading the text back gives the very value that was written.
#pragma once

#include <cstdint>

#include "real48.h"

namespace fg {

// Room for the longest text any of these writes.
inline constexpr int kNumberTextCapacity = 40;

// An extended value with 21 significant digits, exactly as
// printf("%.21Lg") writes it under round-to-nearest: "0.0199999999999999999996",
// "-1.2345e-07", "1001000". Read back with strtold (80-bit), the text gives
// the same value. Returns the end of the text written at `out`.
char* WriteExtended(char* out, fg::ext value);

// A Real48 value as the shortest decimal text that reads back as the same
// double ("0.020000000000010232"); every Real48 value is exactly a double,
// so strtod (or any reader of doubles) gives the stored value exactly.
char* WriteReal48(char* out, Real48 value);

char* WriteInteger(char* out, std::int64_t value);

}  // namespace fg
