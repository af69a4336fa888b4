// The exporter's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_job.h"

namespace fg {

struct CommandLine {
    enum class Action { Help, Export, Batch };
    Action What = Action::Export;
    // Export: the one chain. Batch: what every row starts from (fields,
    // chain, sizes); the rows add their outputs.
    ChainJob Job;
    std::optional<std::string> DecimalSeparator;  // none: the locale's
    std::string BatchFile;
    int Jobs = 0;  // batch workers; 0: one per core
};

// Reads the arguments after the program's name:
//   --chain LIST, --separator TEXT, ELEMENT.FIELD=TEXT,
//   --bode FILE, --nyquist FILE, --bode-size WxH, --nyquist-size WxH,
//   --csv-bode FILE, --csv-nyquist FILE, --margins,
//   --batch FILE, --jobs N, --help (-h)
// An option's value follows it as the next argument or after "=". UsageError
// for an unknown option or field, a missing or malformed value, an option
// given twice, an image name without .png or .svg, the same file for two
// outputs, more than one output on standard output, outputs beside
// --batch, --jobs without it, or nothing to do.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// The German help text of --help.
std::string HelpText();

}  // namespace fg
