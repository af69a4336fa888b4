// The floor of the draw command: what its chosen arithmetic cannot avoid.
//
// drawCommandFloor runs, for one chain, the x87 instructions that both
// diagrams execute (every fsqrt, division, fyl2x, fpatan, fsin, fcos and
// conversion to an integer, at the diagrams' own counts and with their own
// operands) back to back, without status reads or Real48 stores, and then
// plays the two diagrams' recordings back onto raster images. The operands
// are collected once by evaluating the chain as the elements do; the set-up
// checks that they give exactly the pixels and locus values the diagrams
// give, so the floor cannot drift from what the diagrams compute.
// Multiplications, additions and loads are left out: they take a cycle or
// two each and hide behind the long instructions.
//
// The fair partner is drawCommandOnRaster (bench_diagrams.cpp): both
// diagrams into two images, without the window and without parsing the
// eleven fields, like the floor.
#include <QImage>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bode.h"
#include "nyquist.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "replay.h"
#include "x87.h"
// the chains and parameter sets the diagram tests use
#include "../tests/diagrams/diagram_cases.h"

namespace {

using namespace fg;

constexpr int kBodeWidth = 433;
constexpr int kNyquistWidth = 450;
constexpr int kHeight = 441;

// The operands of the long instructions, one list per instruction.
struct Tape {
    std::vector<long double> squareRoots;
    std::vector<std::pair<long double, long double>> divisions;  // numerator, denominator
    std::vector<long double> logarithms;                         // fyl2x with ln 2
    std::vector<long double> arctangents;                        // fpatan of (a, 1)
    std::vector<long double> angles;                             // fsin and fcos each
    std::vector<long double> roundings;                          // fistp
    std::vector<long double> truncations;                        // fisttp
};

// The element arithmetic as the elements do it, noting every long
// instruction with its operands.
class Recorder {
public:
    explicit Recorder(Tape& tape) : m_tape(tape) {}

    long double sqrt(long double x) {
        m_tape.squareRoots.push_back(x);
        return x87::sqrt(x);
    }
    long double divide(long double n, long double d) {
        m_tape.divisions.emplace_back(n, d);
        return n / d;
    }
    long double ln(long double x) {
        m_tape.logarithms.push_back(x);
        return x87::ln(x);
    }
    long double arctan(long double a) {
        m_tape.arctangents.push_back(a);
        return x87::arctan(a);
    }
    long double lag(long double t, long double omega) {
        const long double p = t * omega;
        return divide(1.0L, sqrt(p * p + 1.0L));
    }
    long double magnitudeFactor(TSystemKind kind, const TSystemParams& params,
                                long double omega) {
        switch (kind) {
        case TSystemKind::P: return params.KP;
        case TSystemKind::PT1: return params.Kp_t1 * lag(params.T1_p, omega);
        case TSystemKind::I: return divide(params.Ki, omega);
        case TSystemKind::D: return params.KD * omega;
        case TSystemKind::T: return lag(params.T, omega);
        case TSystemKind::DT1: {
            const long double numerator = params.KD_t1 * omega;
            const long double p = params.T1_d * omega;
            return divide(numerator, sqrt(p * p + 1.0L));
        }
        case TSystemKind::PT2:
            return params.KP_t2 * lag(params.T11_p, omega) * lag(params.T12_P, omega);
        }
        return 1.0L;
    }
    long double phaseIncrement(TSystemKind kind, const TSystemParams& params, long double omega) {
        switch (kind) {
        case TSystemKind::P: return 0.0L;
        case TSystemKind::PT1: return arctan(-omega * params.T1_p);
        case TSystemKind::I: return -x87::kHalfPi;
        case TSystemKind::D: return x87::kHalfPi;
        case TSystemKind::T: return arctan(-omega * params.T);
        case TSystemKind::DT1: return arctan(divide(1.0L, omega * params.T1_d));
        case TSystemKind::PT2: break;  // two first-order steps, taken by the caller
        }
        return 0.0L;
    }
    // Log10OrZero of a stored value.
    long double log10OrZero(Real48 x) {
        if (static_cast<long double>(x) == 0.0L)
            return 0.0L;
        return Real48(divide(ln(x), x87::ln(10.0L)));
    }

private:
    Tape& m_tape;
};

// The Bode curve's operands; false when its pixels differ from the diagram's.
bool recordBode(Tape& tape, TSystemSet ticked, const TSystemParams& params) {
    RecordingSurface diagram(kBodeWidth, kHeight);
    DrawBode(diagram, ticked, params);
    const std::vector<Point> drawn = testing::curvePoints(diagram);

    Recorder recorder(tape);
    const int dx = x87::truncToInt32(0.2L * kBodeWidth - 20.0L);
    const int dy = x87::truncToInt32(0.2L * kHeight - 20.0L);
    // the P term is taken once per curve; the frequencies' logarithms once
    // per program
    const long double pTerm =
        ticked.Contains(TSystemKind::P) ? recorder.log10OrZero(params.KP) : 0.0L;
    std::vector<Point> computed;
    long double omega = 0.0L;
    do {
        omega += omega < 1000.0L ? 1.0L : omega < 10000.0L ? 10.0L : omega < 100000.0L ? 100.0L
                                                                                      : 1000.0L;
        long double s = 0.0L;
        for (TSystemKind kind : kEvaluationOrder) {
            if (!ticked.Contains(kind))
                continue;
            if (kind == TSystemKind::P) {
                s += pTerm;
                continue;
            }
            const long double factor = recorder.magnitudeFactor(kind, params, omega);
            if (factor != MagnitudeFactor(kind, params, omega))
                return false;
            s += recorder.log10OrZero(factor);
        }
        tape.roundings.push_back(s * dy);
        tape.roundings.push_back(Log10OrZero(omega) * dx);
        const int y = 210 - x87::roundToInt32(s * dy);
        computed.push_back(omega == 1.0L ? Point{50, y}
                                         : Point{50 + x87::roundToInt32(Log10OrZero(omega) * dx), y});
    } while (!(omega > kSweepEnd));
    return computed == drawn;
}

// The Nyquist locus's operands; false when its stored values differ from
// the diagram's.
bool recordNyquist(Tape& tape, TSystemSet ticked, const TSystemParams& params) {
    NyquistLocus locus;
    SweepNyquist(ticked, params, locus);

    Recorder recorder(tape);
    Real48 omega = 0.0L;
    int count = 0;
    do {
        omega = NextSweepFrequency(omega);
        Real48 magnitude = 1.0L;
        Real48 phase = 0.0L;
        for (TSystemKind kind : kEvaluationOrder) {
            if (!ticked.Contains(kind))
                continue;
            if (kind == TSystemKind::PT2) {
                magnitude = (params.KP_t2 * recorder.lag(params.T11_p, omega)) * magnitude;
                phase = phase + recorder.arctan(-omega * params.T11_p);
                magnitude = recorder.lag(params.T12_P, omega) * magnitude;
                phase = phase + recorder.arctan(-omega * params.T12_P);
                continue;
            }
            magnitude = recorder.magnitudeFactor(kind, params, omega) * magnitude;
            phase = phase + recorder.phaseIncrement(kind, params, omega);
        }
        tape.angles.push_back(phase);
        const Real48 real = magnitude * x87::cos(phase);
        const Real48 imag = magnitude * x87::sin(phase);
        if (real.ToBytes() != locus.RealParts[std::size_t(count)].ToBytes() ||
            imag.ToBytes() != locus.ImagParts[std::size_t(count)].ToBytes())
            return false;
        ++count;
    } while (!(omega > kSweepEnd));

    // the two scales, then two truncations per point
    const Real48 yScale = recorder.divide(kHeight * 0.5L - 12.0L, locus.LargestCoordinate);
    const Real48 xScale = recorder.divide(kNyquistWidth * 0.5L - 12.0L, locus.LargestCoordinate);
    for (int i = 0; i < count; ++i) {
        tape.truncations.push_back(locus.ImagParts[std::size_t(i)] * yScale);
        tape.truncations.push_back(locus.RealParts[std::size_t(i)] * xScale);
    }
    return count == locus.Count;
}

// Every instruction of the tape once, back to back.
void runTape(const Tape& tape) {
    long double sum = 0.0L;
    std::int32_t pixels = 0;
    for (const long double x : tape.squareRoots)
        sum += x87::sqrt(x);
    for (const auto& [numerator, denominator] : tape.divisions)
        sum += numerator / denominator;
    for (const long double x : tape.logarithms)
        sum += x87::ln(x);
    for (const long double a : tape.arctangents)
        sum += x87::arctan(a);
    for (const long double angle : tape.angles)
        sum += x87::sin(angle) + x87::cos(angle);
    for (const long double x : tape.roundings)
        pixels += x87::roundToInt32(x);
    for (const long double x : tape.truncations)
        pixels += x87::truncToInt32(x);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(pixels);
}

// The tape of both diagrams for a chain; empty, with an error set, when it
// does not reproduce them.
Tape tapeOf(benchmark::State& state, TSystemSet ticked, const TSystemParams& params) {
    Tape tape;
    x87::resetToStartState();
    if (!recordBode(tape, ticked, params) || !recordNyquist(tape, ticked, params)) {
        state.SkipWithError("the floor's operands do not reproduce the diagrams");
        return {};
    }
    state.SetLabel(std::to_string(tape.logarithms.size()) + " fyl2x " +
                   std::to_string(tape.arctangents.size()) + " fpatan " +
                   std::to_string(tape.angles.size()) + " fsin+fcos " +
                   std::to_string(tape.squareRoots.size()) + " fsqrt " +
                   std::to_string(tape.divisions.size()) + " fdiv");
    return tape;
}

// The arithmetic alone.
void floorArithmetic(benchmark::State& state, TSystemSet ticked) {
    const Tape tape = tapeOf(state, ticked, testing::defaultParams());
    for (auto _ : state)
        runTape(tape);
}

// The whole floor: the arithmetic and the painting of both diagrams.
void drawCommandFloor(benchmark::State& state, TSystemSet ticked) {
    const TSystemParams params = testing::defaultParams();
    const Tape tape = tapeOf(state, ticked, params);
    RecordingSurface bodeTrace(kBodeWidth, kHeight);
    RecordingSurface nyquistTrace(kNyquistWidth, kHeight);
    DrawBode(bodeTrace, ticked, params);
    DrawNyquist(nyquistTrace, ticked, params);

    QImage bodeImage(kBodeWidth, kHeight, QImage::Format_RGB32);
    QImage nyquistImage(kNyquistWidth, kHeight, QImage::Format_RGB32);
    RasterSurface bode(bodeImage);
    RasterSurface nyquist(nyquistImage);
    for (auto _ : state) {
        runTape(tape);
        Replay(bodeTrace, bode);
        Replay(nyquistTrace, nyquist);
        benchmark::DoNotOptimize(bodeImage.constBits());
        benchmark::DoNotOptimize(nyquistImage.constBits());
    }
}

const TSystemSet kAllSevenElements{TSystemKind::P, TSystemKind::T,  TSystemKind::PT1,
                                   TSystemKind::PT2, TSystemKind::I, TSystemKind::D,
                                   TSystemKind::DT1};

BENCHMARK_CAPTURE(floorArithmetic, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(floorArithmetic, all_seven, kAllSevenElements);
BENCHMARK_CAPTURE(drawCommandFloor, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(drawCommandFloor, all_seven, kAllSevenElements);

}  // namespace
