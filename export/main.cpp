// frequenzgang-export: the window's two diagrams as PNG, SVG and CSV from
// the command line, without a display. The work is in fg_export and,
// beneath it and the window, fg_files_core. Its images are plain pixels
// with the carried glyphs (PixelRasterFactory), the window's pixels byte for
// byte for every separator it accepts, and it loads no Qt.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "batch.h"
#include "command_line.h"
#include "export_job.h"

namespace {

int Fail(fg::ExitStatus status, const std::string& message) {
    std::fprintf(stderr, "frequenzgang-export: %s\n", message.c_str());
    if (status == fg::ExitStatus::Usage)
        std::fputs("Hilfe: frequenzgang-export --help\n", stderr);
    return int(status);
}

// A standard stream that was closed (">&-") stays closed: /dev/null, read
// only, holds its number, so that no file opened later (a temporary, the
// event loop's eventfd) takes the number and gets the CSV text written
// into it; a write there fails as on the closed stream.
void HoldClosedStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        // the lowest free number: this one, as the ones below are open
        const int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd)
            close(held);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    HoldClosedStandardStreams();
    // A reader that goes away (a pipe into head, a FIFO closed) is a write
    // error of that output, status 3 with nothing changed and the other
    // rows of a batch going on, not a signal that ends the process between
    // a temporary and its rename.
    signal(SIGPIPE, SIG_IGN);
    fg::RemoveTemporariesOnInterrupt();

    fg::CommandLine line;
    fg::Batch batch;
    const std::vector<fg::BatchRow>& rows = batch.Rows;
    try {
        line = fg::ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
        if (line.What == fg::CommandLine::Action::Help) {
            std::fputs(fg::HelpText().c_str(), stdout);
            return 0;
        }
    } catch (const fg::UsageError& error) {
        return Fail(fg::ExitStatus::Usage, error.what());
    }
    try {
        if (line.What == fg::CommandLine::Action::Batch)
            batch = fg::ReadBatch(line.BatchFile, line.Job);
    } catch (const fg::UsageError& error) {
        return Fail(fg::ExitStatus::Usage, error.what());
    }

    const std::string separator = line.DecimalSeparator.value_or(
        line.What == fg::CommandLine::Action::Batch ? batch.DecimalSeparator
                                                    : std::string(fg::kExportDecimalSeparator));

    if (line.What == fg::CommandLine::Action::Batch) {
        const int jobs =
            line.Jobs > 0 ? line.Jobs : std::max(1, int(std::thread::hardware_concurrency()));
        return fg::RunBatch(rows, separator, jobs, fg::PixelRasterFactory) > 0
                   ? int(fg::ExitStatus::Failed)
                   : 0;
    }
    fg::ChainExporter exporter(fg::PixelRasterFactory());
    const fg::ChainOutcome outcome = fg::ExportChain(exporter, line.Job, separator);
    if (outcome.Status != fg::ExitStatus::Done)
        return Fail(outcome.Status, outcome.Message);
    return 0;
}
