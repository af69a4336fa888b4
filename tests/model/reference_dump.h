// What the programs that feed the high-precision reference scripts share:
// reading a chain line and writing numbers for the scripts to read back.
// A line is
//   CHAIN [ELEMENT.FIELD=TEXT …]
// with CHAIN as "PT1,DT1" ("-" for none) and the other fields at their
// default texts; the texts store with the point as separator.
#pragma once

#include <charconv>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "elements.h"
#include "fields.h"

namespace fg::reference {

// x in scientific notation with `digits` significant digits.
inline std::string ExtendedText(fg::ext x, int digits) {
    char buffer[80];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific,
                                 digits - 1);
    return std::string(buffer, r.ptr);
}

// The shortest text that reads back as x.
inline std::string ShortestText(double x) {
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, r.ptr);
}

struct DumpChain {
    TSystemSet Ticked;
    TSystemParams Params;
};

// The chain of a line, its texts stored; none for an empty line.
inline std::optional<DumpChain> ReadDumpChain(const std::string& line) {
    if (line.empty())
        return std::nullopt;
    std::istringstream words(line);
    std::string chain;
    words >> chain;
    DumpChain result;
    if (chain != "-") {
        std::istringstream names(chain);
        std::string name;
        while (std::getline(names, name, ','))
            result.Ticked.Include(*SystemKindOfName(name));
    }
    FieldTexts texts = DefaultFieldTexts();
    std::string setting;
    while (words >> setting) {
        const std::size_t eq = setting.find('=');
        texts[std::size_t(*FieldOfName(setting.substr(0, eq)))] = setting.substr(eq + 1);
    }
    StoreParams(result.Params, texts, ".");
    return result;
}

// "param NAME VALUE" for each stored parameter, VALUE the shortest text of
// its double.
inline void PrintStoredParams(const TSystemParams& params) {
    for (int s = 0; s < kParamCount; ++s)
        std::cout << "param " << QualifiedFieldName(ParamStep(s)) << ' '
                  << ShortestText(static_cast<double>(static_cast<fg::ext>(
                         ParamOfStep(params, ParamStep(s)))))
                  << '\n';
}

}  // namespace fg::reference
