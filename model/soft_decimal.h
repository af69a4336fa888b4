// Decimal text of extended values and extended values of decimal text, in
// plain integers: what the C library does for long double (strtold,
// to_chars) where the library's long double is not the x87 format.
//
// Both directions are exact: a value's text is its exact decimal value
// rounded to the digits asked for (ties to even, as printf rounds under
// round-to-nearest), and a text's value is its exact decimal value rounded
// once to the extended format (nearest, ties to even, as strtold under the
// start state's rounding), worked out with big integers.
#pragma once

#include <charconv>
#include <string_view>

#include "soft_extended.h"

namespace fg::soft {

// `text`: [+-] digits [. digits] [(e|E) [+-] digits], at least one digit
// before the exponent, "." as the separator; nothing else, no spaces. The
// value rounded to nearest with ties to even: beyond the largest finite
// value it is infinite, below half the smallest denormal ±0. No flag is
// set. Digits past the 1100th significant one count only as "something
// nonzero follows", which decides every tie that the extended format can
// meet (its values have at most 64 significant bits). `ok` false: not such
// a text (the value is then +0).
SoftExtended DecimalToExtended(std::string_view text, bool& ok);

// As std::to_chars does for long double: [-]d.ddde±xx (scientific),
// [-]ddd.ddd (fixed), printf's %g without '#' (general), each with
// `precision` digits; "inf", "-inf", "nan", "-nan" for those. Fails with
// value_too_large where [first, last) is too short.
std::to_chars_result ExtendedToChars(char* first, char* last, SoftExtended x, std::chars_format format,
                                     int precision);
// The shortest text that reads back as `x` (of several, the nearest to
// it), fixed or scientific as std::to_chars chooses: whichever is shorter,
// fixed where both are as long.
std::to_chars_result ExtendedToCharsShortest(char* first, char* last, SoftExtended x);

}  // namespace fg::soft
