// One chain exported: its outputs made (ChainExporter) and written whole,
// with the exit status and German message the exporter reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chain_exporter.h"

namespace fg {

struct ChainOutcome {
    ExitStatus Status = ExitStatus::Done;
    std::string Message;  // German; empty when done
    // The draw ran out of memory (std::bad_alloc): nothing was written, and
    // the same job may succeed where less else is held at the same time.
    bool OutOfMemory = false;
};

// The margins of the job's chain without any diagram (ComputeMargins on
// the stored texts), for a job whose draw failed in a diagram; none when a
// text does not store. Leaves the arithmetic unit in its start state.
std::optional<StabilityMargins> MarginsWithoutDiagrams(const ChainJob& job,
                                                       std::string_view decimalSeparator);

// The closed loop's report (StabilityReport) of the job's chain on the
// stored texts, likewise; empty when a text does not store.
std::string StabilityWithoutDiagrams(const ChainJob& job, std::string_view decimalSeparator);

// Renders the job and writes its files and its standard output whole
// (WriteFilesWhole): standard output before any file is renamed, so that a
// failure there leaves every file as it was. No file is written when the
// draw fails, but where the texts stored and a diagram failed, the margins
// and the closed loop's report asked for are still printed: they need no
// diagram (and a job that asks for nothing but them is done). A file that
// cannot be written leaves every file of the job unwritten.
ChainOutcome ExportChain(ChainExporter& exporter, const ChainJob& job,
                         std::string_view decimalSeparator);

}  // namespace fg
