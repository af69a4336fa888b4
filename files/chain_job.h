// One chain as the exporter is asked for it: the window's inputs (field
// texts, ticked elements, box sizes) and the outputs, and the readings of
// the texts that name them. Nothing here needs Qt: the command line and the
// batch files are read with it alone.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "elements.h"
#include "fields.h"

namespace fg {

// The program's exit status.
enum class ExitStatus : int {
    Done = 0,
    Failed = 1,       // a text rejected, a failure in a diagram, a batch row failed
    Usage = 2,        // the command line (or a batch file) asks for something unknown
    CannotWrite = 3,  // an output file cannot be written
};

// A request that names something unknown or malformed; German message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BoxSize {
    int Width;
    int Height;
};

// The window's five paint boxes and its start-up chain: the phase page's
// box has the Bode page's size, the step and root locus pages' the Nyquist
// page's.
inline constexpr BoxSize kBodeBoxSize{433, 441};
inline constexpr BoxSize kNyquistBoxSize{450, 441};
inline constexpr BoxSize kPhaseBoxSize = kBodeBoxSize;
inline constexpr BoxSize kStepBoxSize = kNyquistBoxSize;
inline constexpr BoxSize kWokBoxSize = kNyquistBoxSize;
inline constexpr TSystemSet kWindowChain{TSystemKind::PT1, TSystemKind::DT1};
inline constexpr int kLargestBoxSide = 8000;

// The name that stands for standard output in the CSV outputs.
inline constexpr std::string_view kStandardOutput = "-";

// The decimal separator of the exporter's number texts when none is asked
// for: scripts and CSV files write numbers with a point, on any locale.
inline constexpr std::string_view kExportDecimalSeparator = ".";

enum class ImageFormat { Png, Svg };

// A text from outside as a message quotes it: in single quotes, cut after
// 60 characters with "…", every byte that is not printable UTF-8 (control
// characters, broken sequences) written as \xNN. A message stays one
// readable line whatever was typed.
std::string Quoted(std::string_view text);

// The format a file name asks for by its extension: ".png" or ".svg", in
// any letter case. UsageError for any other name.
ImageFormat ImageFormatOfName(std::string_view path);

// "PT1,DT1" (also "PT1+DT1", spaces around names allowed, any letter case):
// the ticked elements. "" and "-" tick none. UsageError for an unknown name.
TSystemSet ParseChain(std::string_view text);

// "WxH" with W and H from 1 to 8000 ("800x600", also "800X600").
// UsageError for anything else.
BoxSize ParseBoxSize(std::string_view text);

struct ChainJob {
    FieldTexts Texts = DefaultFieldTexts();
    TSystemSet Ticked = kWindowChain;
    BoxSize BodeSize = kBodeBoxSize;
    BoxSize NyquistSize = kNyquistBoxSize;
    BoxSize PhaseSize = kPhaseBoxSize;
    BoxSize StepSize = kStepBoxSize;
    BoxSize WokSize = kWokBoxSize;
    // Output names; empty when not asked for. The CSV ones may be
    // kStandardOutput.
    std::string Bode;
    std::string Nyquist;
    std::string Phase;
    std::string Step;
    std::string Wok;  // the root locus ("Wurzelortskurve")
    std::string CsvBode;
    std::string CsvNyquist;
    std::string CsvPhase;
    std::string CsvStep;
    std::string CsvWok;
    bool Margins = false;
    // The closed loop: verdict, critical gains, poles at V = 1 (--stability).
    bool Stability = false;
    // Over the Bode and the phase diagram: each element's own curve, the
    // chain's asymptotes (--einzelglieder, --asymptoten).
    bool Elements = false;
    bool Asymptotes = false;
    // The loops the step page shows, the chain's own and its closed loop's
    // (the window's menu items); both here.
    bool StepOpen = true;
    bool StepClosed = true;

    bool WantsImages() const {
        return !Bode.empty() || !Nyquist.empty() || !Phase.empty() || !Step.empty() ||
               !Wok.empty();
    }
    bool WantsCsv() const {
        return !CsvBode.empty() || !CsvNyquist.empty() || !CsvPhase.empty() || !CsvStep.empty() ||
               !CsvWok.empty();
    }
    bool WantsReports() const { return Margins || Stability; }
    bool WantsAnything() const { return WantsImages() || WantsCsv() || WantsReports(); }
    // Every output name, images first, empty ones included.
    std::array<const std::string*, 10> OutputNames() const {
        return {&Bode, &Nyquist, &Phase, &Step, &Wok,
                &CsvBode, &CsvNyquist, &CsvPhase, &CsvStep, &CsvWok};
    }
};

}  // namespace fg
