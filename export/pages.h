// Where the exporter's images get their pixels. Two programs share the
// exporter's entry (main.cpp) and differ only here:
//   - frequenzgang-export paints plain pixels with the carried glyphs
//     (PixelRasterFactory) and loads no Qt, so that it starts as fast as a
//     program without a window system;
//   - frequenzgang-export-desktop paints on the desktop's QImages with
//     QPainter's texts on the offscreen platform, for a decimal separator
//     the carried glyphs lack, which the desktop takes from another face.
// Both make the same files byte for byte for every text the carried glyphs
// hold, which are all the diagrams' own; the first hands a run over to the
// second where a separator would make them differ.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "chain_exporter.h"
#include "command_line.h"

namespace fg {

// What the pages need while the program runs (the desktop's: its
// application), kept until the end of main.
class ExportPages {
public:
    virtual ~ExportPages() = default;
    // The pages of one exporter (each batch worker has its own); callable
    // from any thread.
    virtual std::unique_ptr<RasterFactory> MakeRasters() = 0;
};

// Called once the command line is read, before any input is: replaces the
// process with the desktop exporter, with the same arguments, when the
// images' texts need the desktop's faces (a separator the carried glyphs
// lack). Returns only when this program does the run itself, or with the
// German message when the hand-over failed.
std::optional<std::string> HandOverWhereTextsNeedIt(const CommandLine& line, char* argv[]);

// The pages for a run; `drawsImages` tells whether any PNG or SVG file is
// asked for, `threads` whether several threads will draw (a batch).
std::unique_ptr<ExportPages> StartPages(bool drawsImages, bool threads, char* program);

}  // namespace fg
