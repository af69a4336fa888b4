// Prints the software transcendentals' results for arguments read from
// standard input, for the independent high-precision check of
// soft_transcendental_reference.py. A line is
//   FUNCTION ROUNDING A [B]
// FUNCTION one of atan2 (A = y, B = x), yl2x (A = y, B = x), exp2m1, sin,
// cos, ln, and of the arithmetic beneath them add, sub, mul, div, sqrt; ROUNDING one of nearest, down, up, zero; each argument the
// format's 80 bits as 20 hex digits, sign and exponent first. It prints
// the result the same way and the sticky flags in hex, one line each.
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "soft_transcendental.h"

namespace {

using fg::soft::SoftExtended;

SoftExtended parsed(const std::string& hex) {
    return {std::stoull(hex.substr(4), nullptr, 16), std::uint16_t(std::stoul(hex.substr(0, 4), nullptr, 16))};
}

std::uint16_t roundingOf(const std::string& name) {
    if (name == "down")
        return fg::soft::kRoundDown;
    if (name == "up")
        return fg::soft::kRoundUp;
    if (name == "zero")
        return fg::soft::kRoundTowardZero;
    return fg::soft::kRoundNearest;
}

}  // namespace

int main() {
    using namespace fg::soft;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string function, rounding, a, b;
        if (!(in >> function >> rounding >> a))
            continue;
        in >> b;
        resetToStartState();
        setControlWord(std::uint16_t((kStartControlWord & ~kRoundingControl) | roundingOf(rounding)));
        SoftExtended r{};
        if (function == "atan2")
            r = atan2(parsed(a), parsed(b));
        else if (function == "yl2x")
            r = yl2x(parsed(a), parsed(b));
        else if (function == "exp2m1")
            r = exp2m1(parsed(a));
        else if (function == "sin")
            r = sin(parsed(a));
        else if (function == "cos")
            r = cos(parsed(a));
        else if (function == "ln")
            r = ln(parsed(a));
        else if (function == "add")
            r = add(parsed(a), parsed(b));
        else if (function == "sub")
            r = sub(parsed(a), parsed(b));
        else if (function == "mul")
            r = mul(parsed(a), parsed(b));
        else if (function == "div")
            r = div(parsed(a), parsed(b));
        else if (function == "sqrt")
            r = sqrt(parsed(a));
        else
            r = kDefaultNaN;
        std::cout << std::hex << std::uppercase << std::setfill('0') << std::setw(4) << r.signExponent
                  << std::setw(16) << r.significand << ' ' << std::setw(2) << statusWord() << '\n';
    }
}
