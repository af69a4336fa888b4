// Batch files: many chains in one CSV file, one per row, and chain files,
// the window's chain as such a file of one row.
//
// The file's first line names the columns, in any order and letter case:
//   chain                    the ticked elements, as --chain ("PT1,DT1" quoted,
//                            or "PT1+DT1"); an empty cell, "" or "-" ticks
//                            none, as --chain "" does
//   P.P, T.T, PT1.Kp, ...    the eleven fields, as ELEMENT.FIELD
//   bode, nyquist,           image files (.png or .svg)
//   phase, step
//   csv-bode, csv-nyquist,   CSV files
//   csv-phase, csv-step
//   bode-size, nyquist-size, box sizes, as WxH
//   phase-size, step-size
// Cells are separated by ',' or, when the header holds a ';', by ';' (as
// spreadsheets write it under German settings, which also write numbers
// with a decimal comma: such a file's texts are read with ','). A cell in
// double quotes may hold separators and "" for a quote, but not a line
// break: a quote still open at the end of its line is an error of that row
// alone, and the next line is the next row. Empty lines are skipped. A
// missing column keeps the default (the window's, or what the command line
// gave), and so does an empty cell of any column but chain.
//
// Output names are bare file names (no '/', not "-"), placed in the batch
// file's folder: a batch file cannot write anywhere else, and the same
// batch writes the same files from any working directory. A batch read
// from standard input (under any of its names: "-", /dev/stdin, /dev/fd/0,
// /proc/self/fd/0, whatever it is redirected from) or that is no regular
// file (a pipe, a FIFO, a terminal) has no folder of its own that takes
// files: its outputs go into the working folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chain_job.h"

namespace fg {

struct BatchRow {
    int Line = 0;         // where the row starts in the file; the header is line 1
    ChainJob Job;         // output names with the batch file's folder before them
    std::string Problem;  // German; a row with one fails without drawing
};

struct Batch {
    std::vector<BatchRow> Rows;
    // What the file's number texts are written with: ',' when its header
    // is separated by ';', else '.'.
    std::string DecimalSeparator;
};

// Reads and checks every row; the outputs go beside the file, or into the
// working folder when it is standard input or a special file (see above).
// A row that names an unknown element, a malformed size, an output that is
// not a bare file name or not .png/.svg for an image, an output whose file
// was named before (in it or in an earlier row, under the same name, as a
// symbolic or hard link, or as a link that leads nowhere and its target:
// compared by TargetKey), an output that is the batch file itself, no
// output at all, more cells than the header has columns, or a quote left
// open gets a Problem.
// UsageError for a folder or a file that cannot be read or has no header,
// and for an unknown or doubled column.
Batch ReadBatch(const std::string& path, const ChainJob& defaults);

// The same from the text of a regular file; `path` only places the
// outputs and names the file in messages.
Batch ReadBatchText(std::string text, const std::string& path, const ChainJob& defaults);

// A chain file: the window's ticked elements and its eleven texts as one
// row of this format, with no output column, so that the window can open a
// batch row and a batch can export a chain set up in the window. Every cell
// is in double quotes, so a text keeps whatever it holds (separators,
// quotes, spaces) as typed. The separator follows the texts' decimal
// separator: ';' for ',' (a header with ';' is what makes a batch read the
// texts with ','), else ','. The chain is written as "PT1+DT1", "-" for none.
std::string ChainFileText(const FieldTexts& texts, TSystemSet ticked,
                          std::string_view decimalSeparator);

struct ChainFile {
    FieldTexts Texts;
    TSystemSet Ticked;
};

// Reads a file of this format that holds exactly one row, for the window:
// output columns are allowed and ignored, a missing column keeps the
// window's default, and an empty field cell is the empty text. UsageError,
// German, for a file that cannot be read, a folder, a header that is not
// this format's, no row or several, a row with a problem, and a field text
// that is not well-formed UTF-8 ("ist keine Textdatei in UTF-8"), which no
// field could show as saved.
ChainFile ReadChainFile(const std::string& path);

// The same from the text of a file; `path` names it in messages.
ChainFile ReadChainFileText(std::string text, const std::string& path);

}  // namespace fg
