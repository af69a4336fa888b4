// The exporter's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain_job.h"

namespace fg {

struct CommandLine {
    enum class Action { Help, Export, Batch };
    Action What = Action::Export;
    // Export: the one chain. Batch: what every row starts from (fields,
    // chain, sizes); the rows add their outputs.
    ChainJob Job;
    // none: '.' (kExportDecimalSeparator), or ',' for a batch file whose
    // header is separated by ';'; never the locale's
    std::optional<std::string> DecimalSeparator;
    std::string BatchFile;
    int Jobs = 0;  // batch workers; 0: one per core
};

// Reads the arguments after the program's name:
//   --chain LIST, --separator TEXT, ELEMENT.FIELD=TEXT,
//   --bode FILE, --nyquist FILE, --phase FILE, --step FILE,
//   --bode-size WxH, --nyquist-size WxH, --phase-size WxH, --step-size WxH,
//   --csv-bode FILE, --csv-nyquist FILE, --csv-phase FILE, --csv-step FILE,
//   --margins,
//   --batch FILE, --jobs N, --help (-h)
// An option's value follows it as the next argument or after "="; it never
// starts with "--" (a forgotten value does not turn the next option into a
// file name). UsageError for an unknown option or field, a missing or
// malformed value, a --separator other than ".", "," or "٫" (the decimal
// separators the C library's locales name), an option given twice, an image name without .png or .svg,
// the same file for two outputs (also under two spellings, or through a
// symbolic or hard link), more than one output on standard output ("-" and
// every name of it, /dev/stdout, /dev/fd/1, /proc/self/fd/1, count), outputs
// beside --batch, --jobs without it, or nothing to do. Looks at the file
// system only to tell whether two names are one file.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// The German help text of --help.
std::string HelpText();

}  // namespace fg
