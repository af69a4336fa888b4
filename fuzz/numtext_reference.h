// A slow, deliberately simple second reading of number texts and of the
// Real48 store, against which the fuzz targets check the model.
//
// It shares nothing with the model's scanner or conversion: acceptance is a
// regular expression plus a separate rule for the exponent digits, and the
// value is judged by exact integer arithmetic on the text's decimal digits
// (no strtold, no floating-point operation).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ext.h"

namespace fg::fuzz {

// A text the grammar accepts, reduced to sign, decimal digits and a power of
// ten: the value is (−1)^negative × digits × 10^scale. `digits` has no
// leading zeros; it is empty for the value 0.
struct DecimalText {
    bool negative = false;
    std::string digits;
    long scale = 0;
};

// The grammar, with `separator` being "." or ",":
//   " "* [+-] [0-9]* (sep [0-9]*)? ([Ee] [+-] [0-9]*)? " "*
// with a digit or the separator before the exponent, and an exponent whose
// digits are all read: its significant digits are at most three, or four
// whose leading three form a number below 500. nullopt: not accepted.
std::optional<DecimalText> ParseReference(std::string_view text, char separator);

// The value rounded to the nearest extended value (ties to even) lies
// beyond the largest finite one.
bool BeyondExtendedRange(const DecimalText& number);

// How `candidate` relates to the correctly rounded value of `number`.
enum class RoundingVerdict {
    Correct,
    TooLarge,    // the exact value lies below the candidate's rounding interval
    TooSmall,    // the exact value lies above it
    WrongSign,
    NotFinite,
};
RoundingVerdict JudgeRounding(const DecimalText& number, fg::ext candidate);

// The six bytes of the Real48 store of an extended value, taken from its bit
// pattern step by step: upper 40 significand bits, the 41st rounds the
// magnitude up, a carry moves the exponent, exponent byte = exponent + 129,
// 0 or less gives six zero bytes. nullopt: the store overflows.
using Real48Bytes = std::array<std::uint8_t, 6>;
std::optional<Real48Bytes> ReferenceStore(fg::ext value);

// Hexadecimal dumps for failure reports.
std::string HexOfBytes(const Real48Bytes& bytes);
std::string HexOfExtended(fg::ext value);

}  // namespace fg::fuzz
