// Fuzz target: what the exporter reads from outside before it draws
// anything, its command line and its batch files.
//
// Input layout:
//   byte 0      'b': the rest is the text of a batch file;
//               anything else: the rest is a command line, its arguments
//               separated by '\0'
//
// A finding is a crash, undefined behaviour, a hang, an exception other than
// UsageError, or a result the exporter would act on wrongly: a message that
// is not one readable line (a control byte, or longer than any quoted text
// can make it), a batch output outside the batch file's folder, a row that
// has no output and no problem, a batch number separator other than '.' or
// ',', or a command line to export that asks for nothing or puts an
// option's name where a value belongs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch_file.h"
#include "command_line.h"
#include "fuzz_support.h"

namespace {

using namespace fg;
using namespace fg::fuzz;

// Quoted texts are cut to 60 characters of at most 4 bytes, escaped; the
// longest fixed part is the list of the eleven fields.
constexpr std::size_t kLongestMessage = 1000;

constexpr std::string_view kFolder = "fuzz-batch";
constexpr std::string_view kBatchFile = "fuzz-batch/rows.csv";

void CheckMessage(std::string_view kind, const std::string& message, std::string_view input) {
    if (message.empty() || message.size() > kLongestMessage)
        Fail(kind, "message of " + std::to_string(message.size()) + " bytes for " +
                       Printable(input.substr(0, 200)));
    for (const char c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            Fail(kind, "control byte in the message " + Printable(message));
}

void CheckOutput(const std::string& output, const BatchRow& row) {
    if (output.empty())
        return;
    if (!output.starts_with(std::string(kFolder) + "/"))
        Fail("batch output outside its folder", Printable(output));
    const std::string_view name = std::string_view(output).substr(kFolder.size() + 1);
    if (name.empty() ||
        name.find('/') != std::string_view::npos || name == "." || name == ".." ||
        name.find('\0') != std::string_view::npos)
        Fail("batch output outside its folder",
             "line " + std::to_string(row.Line) + ": " + Printable(output));
}

void BatchFileOf(std::string_view text) {
    fg::Batch batch;
    try {
        batch = ReadBatchText(std::string(text), std::string(kBatchFile), ChainJob{});
    } catch (const UsageError& error) {
        CheckMessage("batch usage message", error.what(), text);
        return;
    }
    if (batch.DecimalSeparator != "." && batch.DecimalSeparator != ",")
        Fail("batch separator", Printable(batch.DecimalSeparator));
    int line = 1;
    for (const BatchRow& row : batch.Rows) {
        if (row.Line <= line)
            Fail("batch lines out of order", std::to_string(row.Line));
        line = row.Line;
        if (!row.Problem.empty()) {
            CheckMessage("batch row problem", row.Problem, text);
            continue;
        }
        if (!row.Job.WantsAnything() || row.Job.Margins)
            Fail("batch row without a file", "line " + std::to_string(row.Line));
        for (const std::string* output : row.Job.OutputNames())
            CheckOutput(*output, row);
    }
}

void CommandLineOf(std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        arguments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    CommandLine line;
    try {
        line = ParseCommandLine(views);
    } catch (const UsageError& error) {
        CheckMessage("usage message", error.what(), text);
        return;
    }
    if (line.What == CommandLine::Action::Export && !line.Job.WantsAnything())
        Fail("export with nothing to do", Printable(text.substr(0, 200)));
    if (line.DecimalSeparator && (line.DecimalSeparator->empty() || line.DecimalSeparator->size() > 4))
        Fail("separator not one character", Printable(*line.DecimalSeparator));
    const auto outputs = line.Job.OutputNames();
    std::vector<const std::string*> values(outputs.begin(), outputs.end());
    values.push_back(&line.BatchFile);
    for (const std::string* value : values)
        if (value->starts_with("--"))
            Fail("an option taken as a value", Printable(*value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 'b')
        BatchFileOf(rest);
    else
        CommandLineOf(rest);
    return 0;
}
