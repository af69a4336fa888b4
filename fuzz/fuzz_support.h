// What both fuzz targets share: stopping with a readable report, and the
// check that nothing is left behind in the x87 unit between commands.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "x87.h"

namespace fg::fuzz {

// Prints the finding and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(std::string_view what, const std::string& detail) {
    std::fprintf(stderr, "\n*** FINDING: %.*s\n%s\n", int(what.size()), what.data(), detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// The text with every byte outside printable ASCII (and the backslash)
// written as \xNN, so that a report shows exactly what was typed.
inline std::string Printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += char(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        }
    }
    return out;
}

// After a command, whether it succeeded or failed, the unit must be in its
// start state: no fault flag pending, the start control word loaded.
// Otherwise the next command would fail on a stale flag or round differently.
inline void CheckStartState(const std::string& context) {
    const std::uint16_t status = x87::statusWord();
    const std::uint16_t control = x87::controlWord();
    if ((status & x87::kFaultFlags) != 0 || control != x87::kStartControlWord) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "status word %04X, control word %04X (start %04X)\n",
                      unsigned(status), unsigned(control), unsigned(x87::kStartControlWord));
        Fail("x87 unit not in its start state", buffer + context);
    }
}

}  // namespace fg::fuzz
