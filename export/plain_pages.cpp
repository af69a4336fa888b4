// frequenzgang-export's pages: plain pixels, the carried glyphs, no Qt.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "canvas_glyphs.h"
#include "output_files.h"
#include "pages.h"

namespace fg {

namespace {

class PlainPages final : public ExportPages {
public:
    std::unique_ptr<RasterFactory> MakeRasters() override { return PixelRasterFactory(); }
};

// The desktop exporter: installed beside this program's folder
// (FG_DESKTOP_EXPORTER_FROM_BINDIR, from the folder of programs), in a
// build tree in this program's own folder.
std::filesystem::path desktopExporter() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path installed = folder / FG_DESKTOP_EXPORTER_FROM_BINDIR;
    const std::filesystem::path beside = folder / installed.filename();
    // a message about a missing twin names where it is installed
    return access(installed.c_str(), X_OK) != 0 && access(beside.c_str(), X_OK) == 0
               ? beside
               : installed.lexically_normal();
}

}  // namespace

std::optional<std::string> HandOverWhereTextsNeedIt(const CommandLine& line, char* argv[]) {
    if (!line.DecimalSeparator || IsCarriedText(*line.DecimalSeparator))
        return std::nullopt;
    // Only where images may be drawn: a chain that asks for one, and any
    // batch, whose rows are not read yet (its file may be standard input,
    // which the twin must still find whole).
    if (line.What == CommandLine::Action::Export && !line.Job.WantsImages())
        return std::nullopt;
    const std::filesystem::path program = desktopExporter();
    execv(program.c_str(), argv);
    const int error = errno;
    return "das Trennzeichen " + Quoted(*line.DecimalSeparator) + " zeichnet " +
           program.filename().string() + " (" + Quoted(program.string()) +
           "), das nicht startet: " +
           (error == ENOENT ? std::string("nicht vorhanden") : GermanReason(error));
}

std::unique_ptr<ExportPages> StartPages(bool, bool, char*) { return std::make_unique<PlainPages>(); }

}  // namespace fg
