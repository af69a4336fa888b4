// Batches: the rows of a batch file (batch_file.h) exported on several
// threads, with a progress bar on a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch_file.h"
#include "chain_exporter.h"

namespace fg {

// The progress bar's line for a terminal `columns` wide: always shorter
// than the terminal, so that "\r" redraws it in place.
std::string ProgressLine(std::size_t done, std::size_t rows, int columns);

// How many of `jobs` workers can hold their images at once in the memory
// available: each the largest image of every page (Bode, Nyquist, phase,
// step, root locus) the rows write as PNG, as a worker keeps them between
// rows, and one being encoded (an 8000x8000 PNG row takes about 0.8 GB);
// at least 1.
int WorkersThatFit(const std::vector<BatchRow>& rows, int jobs);

// Exports the rows on `jobs` threads, fewer where their images would not
// fit in memory (WorkersThatFit), at most one per row, each with its
// own exporter on the pages `rasters` makes; a failing row does not stop
// the others. A row that runs out of memory while other rows run is run
// again alone after them, and fails only when it fails so. A row's failure
// is reported on standard error with its line and the German message as it
// happens; when standard error is a terminal, a progress bar stands below.
// Returns the number of rows that failed.
int RunBatch(const std::vector<BatchRow>& rows, std::string_view decimalSeparator, int jobs,
             const std::function<std::unique_ptr<RasterFactory>()>& rasters);

}  // namespace fg
