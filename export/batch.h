// Batches: many chains from one CSV file, exported on several threads.
//
// The file's first line names the columns, in any order and letter case:
//   chain                    the ticked elements, as --chain ("PT1,DT1" quoted,
//                            or "PT1+DT1"; "-" for none)
//   P.P, T.T, PT1.Kp, ...    the eleven fields, as ELEMENT.FIELD
//   bode, nyquist            image files (.png or .svg)
//   csv-bode, csv-nyquist    CSV files
//   bode-size, nyquist-size  box sizes, as WxH
// Cells are separated by ',' or, when the header holds a ';', by ';' (as
// spreadsheets write it under German settings); a cell in double quotes may
// hold separators, line breaks and "" for a quote. Empty lines are skipped.
// A missing column or an empty cell keeps the default: the window's, or
// what the command line gave.
//
// Output names are bare file names (no '/', not "-"), placed in the batch
// file's folder: a batch file cannot write anywhere else, and the same
// batch writes the same files from any working directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export_job.h"

namespace fg {

struct BatchRow {
    int Line = 0;         // where the row starts in the file; the header is line 1
    ChainJob Job;         // output names with the batch file's folder before them
    std::string Problem;  // German; a row with one fails without drawing
};

// Reads and checks every row. A row that names an unknown element, a
// malformed size, an output that is not a bare file name or not .png/.svg
// for an image, an output named before (in it or in an earlier row, or the
// batch file itself), no output at all, or more cells than the header has
// columns gets a Problem. UsageError for a file that cannot be read or has
// no header, and for an unknown or doubled column.
std::vector<BatchRow> ReadBatch(const std::string& path, const ChainJob& defaults);

// Exports the rows on `jobs` threads (at most one per row), each with its
// own exporter; a failing row does not stop the others. A row's failure is
// reported on standard error with its line and the German message as it
// happens; when standard error is a terminal, a progress bar stands below.
// Returns the number of rows that failed.
int RunBatch(const std::vector<BatchRow>& rows, std::string_view decimalSeparator, int jobs);

}  // namespace fg
