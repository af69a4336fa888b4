// Numbers as a person reads them on the pages and in the values under the
// pointer: digits from std::to_chars, never from the C library's locale
// (the window's process has set it from the environment), and the decimal
// point written as the separator the caller gives, the window's or the
// exporter's. What programs read (CSV, SVG) is written elsewhere, always
// with '.'.
#pragma once

#include <string>
#include <string_view>

#include "ext.h"

namespace fg {

// `decimals` digits after the separator ("78,90"); a value that rounds to
// zero has no sign ("0,00", not "-0,00").
std::string FormatFixed(fg::ext value, int decimals, std::string_view separator);

// `digits` significant digits as printf's "%.*Lg" writes them in the C
// locale (trailing zeros dropped, an exponent below 10^−4 and from
// 10^digits on), the exponent's letter as 'E': "3,162E+04", "2E-05", "0,5".
std::string FormatSignificant(fg::ext value, int digits, std::string_view separator);

// Up to three significant digits and never an exponent, trailing zeros
// dropped: "0,25", "10", "1500", "0,001".
std::string FormatShortNumber(fg::ext value, std::string_view separator);

// A number as the step page labels it: up to four significant digits,
// trailing zeros dropped; as "2,5E-7" or "1E+6" outside 10^−4 … 10^6.
std::string FormatStepNumber(fg::ext value, std::string_view decimalSeparator);

}  // namespace fg
