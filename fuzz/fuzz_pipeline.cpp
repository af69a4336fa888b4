// Fuzz target: the whole draw command, from the eleven field texts to the
// operations both diagrams send to their surfaces.
//
// Input layout:
//   byte 0      bits 0-6: the ticked elements, bit i for TSystemKind(i)
//               (P, T, PT1, PT2, I, D, DT1); bit 7: decimal separator
//               (clear: ".", set: ",")
//   bytes 1-8   four little-endian 16-bit numbers, each taken as
//               1 + n mod 8000: Bode width, Bode height, Nyquist width,
//               Nyquist height
//   the rest    the field texts in reading order, separated by '\n'; the
//               eleventh takes whatever remains; fields left out keep their
//               default texts
//
// A finding is a crash, undefined behaviour (signed overflow included), a
// hang, an exception other than the four the command may end with, or one
// of those where it cannot arise, a pen not back to black and width 1 on
// either surface, an incomplete curve after a run that did not fail, or a
// coordinate outside what the diagrams' arithmetic can produce.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "draw_command.h"
#include "elements.h"
#include "exceptions.h"
#include "fields.h"
#include "fuzz_support.h"
#include "real48.h"
#include "recording_surface.h"
#include "x87.h"

namespace {

using namespace fg;
using namespace fg::fuzz;

constexpr int kMaxSide = 8000;  // the largest box the exporter draws
constexpr int kHeaderSize = 9;
constexpr int kBodePoints = 3701;
constexpr int kNyquistPoints = 951;

// Farthest a Bode coordinate can lie from the box: each of seven logarithms
// of a Real48 is at most 39 decades, a decade at most 0.2 × 8000 − 20 pixels
// high, and the grid and sweep stay within the box's size around the origin.
constexpr std::int64_t kBodeReach = 7 * 39 * (kMaxSide / 5 - 20) + 2 * kMaxSide;

struct Command {
    TSystemSet ticked;
    char separator = '.';
    int bodeWidth = 1, bodeHeight = 1, nyquistWidth = 1, nyquistHeight = 1;
    FieldTexts texts = DefaultFieldTexts();
};

Command Decode(const std::uint8_t* data, std::size_t size) {
    Command command;
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        if ((data[0] >> kind) & 1)
            command.ticked.Include(TSystemKind(kind));
    command.separator = (data[0] & 0x80) ? ',' : '.';
    const auto side = [&](int index) { return 1 + (data[1 + 2 * index] | (data[2 + 2 * index] << 8)) % kMaxSide; };
    command.bodeWidth = side(0);
    command.bodeHeight = side(1);
    command.nyquistWidth = side(2);
    command.nyquistHeight = side(3);

    std::string_view rest(reinterpret_cast<const char*>(data + kHeaderSize), size - kHeaderSize);
    for (int step = 0; step < kParamCount && !rest.empty(); ++step) {
        const std::size_t end = step + 1 < kParamCount ? std::min(rest.find('\n'), rest.size()) : rest.size();
        command.texts[step] = std::string(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return command;
}

std::string Describe(const Command& command) {
    std::string out = "ticked";
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        if (command.ticked.Contains(TSystemKind(kind)))
            out += " " + std::string(SystemKindName(TSystemKind(kind)));
    out += "; separator '" + std::string(1, command.separator) + "'; Bode " + std::to_string(command.bodeWidth) +
           "x" + std::to_string(command.bodeHeight) + ", Nyquist " + std::to_string(command.nyquistWidth) + "x" +
           std::to_string(command.nyquistHeight) + "; texts";
    for (const std::string& text : command.texts)
        out += " \"" + Printable(text) + "\"";
    return out;
}

// Where the command stopped, and with what.
enum class Stage { Store, Bode, Nyquist, Done };
enum class Failure { None, ConvertError, Overflow, InvalidOp, ZeroDivide };

bool NegativeGainTicked(const Command& command, const TSystemParams& params) {
    const std::pair<TSystemKind, Real48> gains[] = {
        {TSystemKind::P, params.KP},   {TSystemKind::PT1, params.Kp_t1}, {TSystemKind::PT2, params.KP_t2},
        {TSystemKind::I, params.Ki},   {TSystemKind::D, params.KD},      {TSystemKind::DT1, params.KD_t1}};
    return std::any_of(std::begin(gains), std::end(gains), [&](const auto& gain) {
        return command.ticked.Contains(gain.first) && gain.second < 0.0L;
    });
}

// The failure must be one the stage it ended in can raise.
void CheckFailureFits(Stage stage, Failure failure, const Command& command, const TSystemParams& params,
                      const std::string& context) {
    switch (failure) {
    case Failure::None:
    case Failure::Overflow:
        return;
    case Failure::ConvertError:
        if (stage != Stage::Store)
            Fail("EConvertError outside the parameter store", context);
        return;
    case Failure::InvalidOp:
        // only the logarithm of a negative magnitude is invalid
        if (stage != Stage::Bode || !NegativeGainTicked(command, params))
            Fail("EInvalidOp without a negative ticked gain in the Bode diagram", context);
        return;
    case Failure::ZeroDivide:
        // only the DT1 phase divides, and only by a zero T1_d
        if (stage != Stage::Nyquist || !command.ticked.Contains(TSystemKind::DT1) || params.T1_d != 0.0L)
            Fail("EZeroDivide without DT1 and T1_d = 0 in the Nyquist diagram", context);
        return;
    }
}

void CheckPenRestored(const RecordingSurface& surface, const char* which, const std::string& context) {
    if (surface.Pen.Color() != clBlack || surface.Pen.Width() != 1)
        Fail(std::string(which) + " pen not black, width 1",
             "pen colour " + std::to_string(surface.Pen.Color()) + ", width " + std::to_string(surface.Pen.Width()) +
                 "\n" + context);
}

bool InCurvePen(const SurfaceOp& op) {
    return (op.Kind == SurfaceOpKind::MoveTo || op.Kind == SurfaceOpKind::LineTo) && op.State.PenColor == clRed &&
           op.State.PenWidth == 3;
}

void CheckPointCount(const RecordingSurface& surface, int expected, const char* which, const std::string& context) {
    const auto points = std::count_if(surface.Ops().begin(), surface.Ops().end(), InCurvePen);
    if (points != expected)
        Fail(std::string(which) + " curve incomplete after a run that did not fail",
             std::to_string(points) + " points, expected " + std::to_string(expected) + "\n" + context);
}

void CheckCoordinate(Point p, std::int64_t reach, const char* which, const std::string& context) {
    if (std::abs(std::int64_t(p.X)) > reach || std::abs(std::int64_t(p.Y)) > reach)
        Fail(std::string(which) + " coordinate beyond what its arithmetic can produce",
             "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + "), limit " + std::to_string(reach) + "\n" +
                 context);
}

void CheckBodeCoordinates(const RecordingSurface& surface, const std::string& context) {
    for (const SurfaceOp& op : surface.Ops()) {
        if (op.Kind == SurfaceOpKind::LineTo || op.Kind == SurfaceOpKind::Rectangle)
            CheckCoordinate(op.From, kBodeReach, "Bode", context);
        if (op.Kind >= SurfaceOpKind::Rectangle)
            CheckCoordinate(op.To, kBodeReach, "Bode", context);
    }
}

// The scaled locus stays within |Width × 0.5 − 12| of the centre across and
// |Height × 0.5 − 12| along: no coordinate exceeds the largest one, which
// the scale maps to that distance. Frame and axes stay on the box.
void CheckNyquistCoordinates(const RecordingSurface& surface, const std::string& context) {
    const int width = surface.Width(), height = surface.Height();
    const int cx = width / 2, cy = height / 2;
    const int reachX = std::abs(width - 24) / 2, reachY = std::abs(height - 24) / 2;
    for (const SurfaceOp& op : surface.Ops()) {
        if (op.Kind < SurfaceOpKind::Rectangle)
            continue;
        const Point p = op.To;
        const bool fits = InCurvePen(op) ? std::abs(p.X - cx) <= reachX && std::abs(p.Y - cy) <= reachY
                                         : p.X >= 0 && p.X <= width && p.Y >= 0 && p.Y <= height;
        if (!fits)
            Fail("Nyquist coordinate outside its bounds",
                 "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + ") on a " + std::to_string(width) + "x" +
                     std::to_string(height) + " box\n" + context);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize)
        return 0;
    const Command command = Decode(data, size);
    const std::string context = Describe(command);

    TSystemParams params;
    RecordingSurface bode(command.bodeWidth, command.bodeHeight);
    RecordingSurface nyquist(command.nyquistWidth, command.nyquistHeight);
    Failure failure = Failure::None;
    try {
        RunDrawCommand(params, command.texts, std::string_view(&command.separator, 1), command.ticked, bode,
                       nyquist);
    } catch (const EConvertError&) {
        failure = Failure::ConvertError;
    } catch (const EOverflow&) {
        failure = Failure::Overflow;
    } catch (const EInvalidOp&) {
        failure = Failure::InvalidOp;
    } catch (const EZeroDivide&) {
        failure = Failure::ZeroDivide;
    } catch (const std::exception& e) {
        Fail("another exception escaped the draw command", std::string("\"") + e.what() + "\"\n" + context);
    }
    // Each diagram blanks its box before anything else, so the first
    // surface left empty tells where the command stopped.
    const Stage stage = bode.Ops().empty()      ? Stage::Store
                        : nyquist.Ops().empty() ? Stage::Bode
                        : failure != Failure::None ? Stage::Nyquist
                                                   : Stage::Done;

    CheckFailureFits(stage, failure, command, params, context);
    CheckStartState(context);
    CheckPenRestored(bode, "Bode", context);
    CheckPenRestored(nyquist, "Nyquist", context);
    CheckBodeCoordinates(bode, context);
    CheckNyquistCoordinates(nyquist, context);
    if (stage > Stage::Bode)
        CheckPointCount(bode, kBodePoints, "Bode", context);
    if (stage == Stage::Done)
        CheckPointCount(nyquist, kNyquistPoints, "Nyquist", context);
    return 0;
}
