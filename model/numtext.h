// Text to number, as the draw command reads its fields.
//
// Accepted, and nothing else:
//   spaces*  [+|-]  digits*  [sep digits*]  [(E|e) [+|-] digits*]  spaces*
// where a space is code 32 only, digits are ASCII 0-9 and `sep` is the
// decimal separator passed in (any UTF-8 text, normally "." or ",").
//   - Between the sign and the exponent at least one digit or the separator
//     must stand: "" and "-" are rejected, "." gives 0, ",E5" (sep ',') too.
//   - An exponent letter without digits is exponent 0: "1E" and "1E-" give 1.
//   - Exponent digits are read only while the exponent read so far is below
//     500; a digit left over rejects the text: "1E500" is accepted,
//     "1E5000" is not.
//   - The value is the text's decimal value correctly rounded to the
//     extended format (ties to even). A value that rounds beyond the
//     extended range rejects the text; one below it gives a subnormal or 0.
// A rejected text raises EConvertError carrying the whole text as given.
#pragma once

#include <string>
#include <string_view>

#include "ext.h"

namespace fg {

fg::ext TextToFloat(std::string_view text, std::string_view decimalSeparator);

}  // namespace fg
