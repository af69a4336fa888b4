// The software extended arithmetic held against the x87 unit: each
// operation run on the hardware instruction and in software with the same
// operands and control word, the result bits and the six sticky flags
// compared. Shared by the test suite (a modest count) and the long run of
// soft_extended_compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "soft_extended.h"

namespace fg::soft::oracle {

enum class Operation {
    Add, Sub, Mul, Div, Sqrt, RoundToIntegral,
    CompareQuiet, CompareSignalling,
    FromInt32, FromInt64, ToInt32, ToInt64, TruncToInt32, TruncToInt64,
    FromDouble, ToDouble, ToReal48,
};

inline constexpr Operation kAllOperations[] = {
    Operation::Add, Operation::Sub, Operation::Mul, Operation::Div, Operation::Sqrt,
    Operation::RoundToIntegral, Operation::CompareQuiet, Operation::CompareSignalling,
    Operation::FromInt32, Operation::FromInt64, Operation::ToInt32, Operation::ToInt64,
    Operation::TruncToInt32, Operation::TruncToInt64, Operation::FromDouble, Operation::ToDouble,
    Operation::ToReal48,
};

std::string_view nameOf(Operation op);

// What one operation leaves: its result's bits (an extended value, an
// integer, a double's bits, an ordering, or a Real48's double bits with
// whether the store succeeded) and the sticky flags it set.
struct Outcome {
    std::uint64_t low = 0;
    std::uint16_t high = 0;
    std::uint16_t flags = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The operands of one case: two extended values, or the integer or double
// in `a.significand`, and the control word to run under.
struct Case {
    SoftExtended a;
    SoftExtended b;
    std::uint16_t controlWord = kStartControlWord;
};

Outcome onHardware(Operation op, const Case& c);
Outcome inSoftware(Operation op, const Case& c);

// name(a, b) cw …: hardware …, software …
std::string describe(std::string_view name, const Case& c, const Outcome& hardware,
                     const Outcome& software);

// Draws `count` cases of `op` from `seed` (random bit patterns, nearby
// exponents, the edges of the extended, double and Real48 ranges,
// subnormals, sparse significands that make ties and exact results) under
// every precision and rounding control, and runs each both ways. Gives the
// number that differ; the first `keep` are described in `differences`.
std::uint64_t compareWithHardware(Operation op, std::uint64_t count, std::uint64_t seed,
                                  std::vector<std::string>& differences, std::size_t keep = 5);

}  // namespace fg::soft::oracle

namespace fg::soft::oracle {

// The transcendental instructions (soft_transcendental.h) and the program's
// compositions of them (x87.h), each over the arguments the program feeds
// it, under the start control word.
enum class Function { Atan2, Arctan, Yl2x, Ln, Exp2m1, Scale, Sin, Cos, Exp };

inline constexpr Function kAllFunctions[] = {Function::Atan2, Function::Arctan, Function::Yl2x,
                                             Function::Ln,    Function::Exp2m1, Function::Scale,
                                             Function::Sin,   Function::Cos,    Function::Exp};

std::string_view nameOf(Function f);

// Operands as for Operation: the first in a, the second in b (atan2's y
// and x, yl2x's y and x, scale's x and y).
Outcome onHardware(Function f, const Case& c);
Outcome inSoftware(Function f, const Case& c);

struct Distance {
    std::uint64_t count = 0;
    std::uint64_t differing = 0;       // values whose bits differ
    std::uint64_t oneUlp = 0;          // of those, by one unit in the last place
    std::uint64_t maxUlps = 0;         // the largest distance (2^64 − 1: of kind)
    std::uint64_t flagsDiffering = 0;  // cases whose flags differ
    std::vector<std::string> examples;
};

// Draws `count` arguments of `f` from `seed` and measures how far the
// software results lie from the unit's, keeping the first `keep` examples.
Distance measureAgainstHardware(Function f, std::uint64_t count, std::uint64_t seed,
                                std::size_t keep = 5);

}  // namespace fg::soft::oracle
