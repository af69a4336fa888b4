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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bode.h"
#include "frequency_response.h"
#include "nyquist.h"
#include "phase.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "replay.h"
#include "step.h"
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
    std::vector<fg::ext> squareRoots;
    std::vector<std::pair<fg::ext, fg::ext>> divisions;  // numerator, denominator
    std::vector<fg::ext> logarithms;                         // fyl2x with ln 2
    std::vector<fg::ext> arctangents;                        // fpatan of (a, 1)
    std::vector<fg::ext> angles;                             // fsin and fcos each
    std::vector<fg::ext> roundings;                          // fistp
    std::vector<fg::ext> truncations;                        // fisttp
    std::vector<fg::ext> exponentials;                       // e^x (f2xm1, fscale)
};

// The element arithmetic as the elements do it, noting every long
// instruction with its operands.
class Recorder {
public:
    explicit Recorder(Tape& tape) : m_tape(tape) {}

    fg::ext sqrt(fg::ext x) {
        m_tape.squareRoots.push_back(x);
        return x87::sqrt(x);
    }
    fg::ext divide(fg::ext n, fg::ext d) {
        m_tape.divisions.emplace_back(n, d);
        return n / d;
    }
    fg::ext ln(fg::ext x) {
        m_tape.logarithms.push_back(x);
        return x87::ln(x);
    }
    fg::ext arctan(fg::ext a) {
        m_tape.arctangents.push_back(a);
        return x87::arctan(a);
    }
    fg::ext lag(fg::ext t, fg::ext omega) {
        const fg::ext p = t * omega;
        return divide(1.0L, sqrt(p * p + 1.0L));
    }
    fg::ext magnitudeFactor(TSystemKind kind, const TSystemParams& params,
                                fg::ext omega) {
        switch (kind) {
        case TSystemKind::P: return params.KP;
        case TSystemKind::PT1: return params.Kp_t1 * lag(params.T1_p, omega);
        case TSystemKind::I: return divide(params.Ki, omega);
        case TSystemKind::D: return params.KD * omega;
        case TSystemKind::T: return lag(params.T, omega);
        case TSystemKind::DT1: {
            const fg::ext numerator = params.KD_t1 * omega;
            const fg::ext p = params.T1_d * omega;
            return divide(numerator, sqrt(p * p + 1.0L));
        }
        case TSystemKind::PT2:
            return params.KP_t2 * lag(params.T11_p, omega) * lag(params.T12_P, omega);
        }
        return 1.0L;
    }
    fg::ext phaseIncrement(TSystemKind kind, const TSystemParams& params, fg::ext omega) {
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
    fg::ext log10OrZero(Real48 x) {
        if (static_cast<fg::ext>(x) == 0.0L)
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
    const fg::ext pTerm =
        ticked.Contains(TSystemKind::P) ? recorder.log10OrZero(params.KP) : 0.0L;
    std::vector<Point> computed;
    fg::ext omega = 0.0L;
    do {
        omega += omega < 1000.0L ? 1.0L : omega < 10000.0L ? 10.0L : omega < 100000.0L ? 100.0L
                                                                                      : 1000.0L;
        fg::ext s = 0.0L;
        for (TSystemKind kind : kEvaluationOrder) {
            if (!ticked.Contains(kind))
                continue;
            if (kind == TSystemKind::P) {
                s += pTerm;
                continue;
            }
            const fg::ext factor = recorder.magnitudeFactor(kind, params, omega);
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

// The phase page's operands: one fpatan per lag and point at the Bode
// frequencies, summed as the chain's argument sums them, then one division
// and one rounding to the pixel row per point. False when the degrees
// differ from those the page drew.
bool recordPhase(Tape& tape, TSystemSet ticked, const TSystemParams& params) {
    const StabilityMargins margins = ComputeMargins(ticked, params);
    NullSurface surface(kBodeWidth, kHeight);
    auto drawn = std::make_unique<PhaseCurve>();
    DrawPhase(surface, ticked, params, margins, ".", drawn.get());
    if (drawn->Count != kBodeSweepPoints)
        return false;

    Recorder recorder(tape);
    bool negative = false;
    for (TSystemKind kind : kEvaluationOrder) {
        if (!ticked.Contains(kind))
            continue;
        const Real48 gain = kind == TSystemKind::P     ? params.KP
                            : kind == TSystemKind::PT1 ? params.Kp_t1
                            : kind == TSystemKind::PT2 ? params.KP_t2
                            : kind == TSystemKind::I   ? params.Ki
                            : kind == TSystemKind::D   ? params.KD
                            : kind == TSystemKind::DT1 ? params.KD_t1
                                                       : Real48(1.0L);
        negative = negative != (gain < 0.0L);
    }
    const auto lag = [&](Real48 t, fg::ext omega) { return recorder.arctan(-omega * t); };
    const auto argumentAt = [&](fg::ext omega) {
        fg::ext argument = negative ? -x87::kPi : 0.0L;
        for (TSystemKind kind : kEvaluationOrder) {
            if (!ticked.Contains(kind))
                continue;
            switch (kind) {
            case TSystemKind::P: break;
            case TSystemKind::PT1: argument += lag(params.T1_p, omega); break;
            case TSystemKind::I: argument -= x87::kHalfPi; break;
            case TSystemKind::D: argument += x87::kHalfPi; break;
            case TSystemKind::T: argument += lag(params.T, omega); break;
            case TSystemKind::DT1: argument += x87::kHalfPi + lag(params.T1_d, omega); break;
            case TSystemKind::PT2:
                argument += lag(params.T11_p, omega) + lag(params.T12_P, omega);
                break;
            }
        }
        return argument;
    };
    fg::ext omega = 0.0L;
    std::vector<fg::ext> degrees;
    for (int i = 0; i < kBodeSweepPoints; ++i) {
        omega = NextBodeFrequency(omega);
        degrees.push_back(argumentAt(omega) * x87::kDegreesPerRadian);
        if (degrees.back() != drawn->Degrees[std::size_t(i)])
            return false;
    }
    // the rows: (high − φ) / (high − low) of the plot's height, the axis
    // from multiples of 45° around the curve
    const auto [low, high] = std::minmax_element(degrees.begin(), degrees.end());
    const fg::ext top = 45.0L * std::ceil(*high / 45.0L + 1.0L);
    const fg::ext bottom = 45.0L * std::floor(*low / 45.0L - 1.0L);
    for (const fg::ext d : degrees)
        tape.roundings.push_back(recorder.divide(top - d, top - bottom) * (kHeight - 108));
    return true;
}

// The step page's operands: one exponential per distinct nonzero pole and
// sample (e^(λt) at the page's own times), summed with the residues of the
// partial fractions (a double pole as (a + b·t)·e^(λt)), and one rounding to
// the pixel row per sample. False when the chain is not of that form (an
// impulse, a leftover power of s, a pole of higher order), when the sum
// differs from the page's values by more than 10^−9 of the largest, or when
// the rows differ from the page's.
bool recordStep(Tape& tape, TSystemSet ticked, const TSystemParams& params) {
    NullSurface surface(kStepWidth, kStepHeight);
    StepCurve drawn;
    DrawStep(surface, ticked, params, ".", &drawn);

    // H(s) = C / Π(s − ν): the lags' poles, s^(integrators + 1 − zeros) below
    fg::ext factor = 1.0L;
    int atZero = 1;
    std::vector<fg::ext> poles;
    const auto lag = [&](Real48 t) {
        if (static_cast<fg::ext>(t) == 0.0L)
            return;
        factor /= t;
        poles.push_back(-1.0L / static_cast<fg::ext>(t));
    };
    for (TSystemKind kind : kEvaluationOrder) {
        if (!ticked.Contains(kind))
            continue;
        switch (kind) {
        case TSystemKind::P: factor *= params.KP; break;
        case TSystemKind::PT1: factor *= params.Kp_t1; lag(params.T1_p); break;
        case TSystemKind::I: factor *= params.Ki; ++atZero; break;
        case TSystemKind::D: factor *= params.KD; --atZero; break;
        case TSystemKind::T: lag(params.T); break;
        case TSystemKind::DT1: factor *= params.KD_t1; --atZero; lag(params.T1_d); break;
        case TSystemKind::PT2:
            factor *= params.KP_t2;
            lag(params.T11_p);
            lag(params.T12_P);
            break;
        }
    }
    if (atZero < 0 || poles.size() + std::size_t(atZero) == 0)
        return false;
    for (int i = 0; i < atZero; ++i)
        poles.push_back(0.0L);
    std::sort(poles.begin(), poles.end());

    // residues: simple poles R·e^(νt), double ones (A + B·t)·e^(νt)
    struct Term {
        fg::ext pole, constant, linear;
    };
    std::vector<Term> terms;
    for (std::size_t i = 0; i < poles.size();) {
        std::size_t order = 1;
        while (i + order < poles.size() && poles[i + order] == poles[i])
            ++order;
        if (order > 2)
            return false;
        fg::ext product = factor;
        fg::ext derivative = 0.0L;  // d/ds ln of the rest
        for (std::size_t k = 0; k < poles.size(); ++k)
            if (poles[k] != poles[i]) {
                product /= poles[i] - poles[k];
                derivative -= 1.0L / (poles[i] - poles[k]);
            }
        terms.push_back(order == 1 ? Term{poles[i], product, 0.0L}
                                   : Term{poles[i], product * derivative, product});
        i += order;
    }

    const fg::ext step = drawn.Axis.Step.Value();
    const fg::ext lowest = drawn.Axis.First * step;
    const int plotHeight = kStepHeight - 28 - 42;
    const fg::ext pixelsPerUnit = plotHeight / (drawn.Axis.Last * step - lowest);
    fg::ext largest = 0.0L;
    for (const StepSample& sample : drawn.Samples)
        largest = std::max(largest, sample.H < 0.0L ? -sample.H : sample.H);
    for (const StepSample& sample : drawn.Samples) {
        fg::ext h = 0.0L;
        for (const Term& term : terms) {
            fg::ext e = 1.0L;
            if (term.pole != 0.0L) {
                tape.exponentials.push_back(term.pole * sample.T);
                e = x87::exp(term.pole * sample.T);
            }
            h += (term.constant + term.linear * sample.T) * e;
        }
        const fg::ext error = h - sample.H;
        if (sample.BeyondRange || (error < 0.0L ? -error : error) > 1e-9L * largest)
            return false;
        const fg::ext rows = (sample.H - lowest) * pixelsPerUnit;
        tape.roundings.push_back(rows);
        if (sample.Pixel.Y != 28 + plotHeight - x87::roundToInt32(rows))
            return false;
    }
    return true;
}

// Every instruction of the tape once, back to back.
void runTape(const Tape& tape) {
    fg::ext sum = 0.0L;
    std::int32_t pixels = 0;
    for (const fg::ext x : tape.squareRoots)
        sum += x87::sqrt(x);
    for (const auto& [numerator, denominator] : tape.divisions)
        sum += numerator / denominator;
    for (const fg::ext x : tape.logarithms)
        sum += x87::ln(x);
    for (const fg::ext a : tape.arctangents)
        sum += x87::arctan(a);
    for (const fg::ext angle : tape.angles)
        sum += x87::sin(angle) + x87::cos(angle);
    for (const fg::ext x : tape.roundings)
        pixels += x87::roundToInt32(x);
    for (const fg::ext x : tape.truncations)
        pixels += x87::truncToInt32(x);
    for (const fg::ext x : tape.exponentials)
        sum += x87::exp(x);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(pixels);
}

// The tape of both diagrams for a chain, with `fourPages` also of the phase
// and step pages; empty, with an error set, when it does not reproduce them.
Tape tapeOf(benchmark::State& state, TSystemSet ticked, const TSystemParams& params,
            bool fourPages = false) {
    Tape tape;
    x87::resetToStartState();
    if (!recordBode(tape, ticked, params) || !recordNyquist(tape, ticked, params) ||
        (fourPages && (!recordPhase(tape, ticked, params) || !recordStep(tape, ticked, params)))) {
        state.SkipWithError("the floor's operands do not reproduce the diagrams");
        return {};
    }
    x87::resetToStartState();
    std::string label = std::to_string(tape.logarithms.size()) + " fyl2x " +
                        std::to_string(tape.arctangents.size()) + " fpatan " +
                        std::to_string(tape.angles.size()) + " fsin+fcos " +
                        std::to_string(tape.squareRoots.size()) + " fsqrt " +
                        std::to_string(tape.divisions.size()) + " fdiv";
    if (fourPages) {
        // appended, not concatenated: GCC 12 warns falsely (-Wrestrict) on
        // a literal joined to a temporary here
        label += ' ';
        label += std::to_string(tape.exponentials.size());
        label += " exp";
    }
    state.SetLabel(label);
    return tape;
}

// The arithmetic alone.
void floorArithmetic(benchmark::State& state, TSystemSet ticked) {
    const Tape tape = tapeOf(state, ticked, testing::defaultParams());
    for (auto _ : state)
        runTape(tape);
}

// A page's recording and the image it is played back onto.
struct ReplayedPage {
    RecordingSurface trace;
    QImage image;
    RasterSurface surface;

    ReplayedPage(int width, int height)
        : trace(width, height), image(width, height, QImage::Format_RGB32), surface(image) {}
    void paint() {
        Replay(trace, surface);
        benchmark::DoNotOptimize(image.constBits());
    }
};

// The whole floor: the arithmetic and the painting of both diagrams, with
// `fourPages` also of the phase and step pages.
void floorOfPages(benchmark::State& state, TSystemSet ticked, bool fourPages) {
    const TSystemParams params = testing::defaultParams();
    const Tape tape = tapeOf(state, ticked, params, fourPages);
    ReplayedPage bode(kBodeWidth, kHeight);
    ReplayedPage nyquist(kNyquistWidth, kHeight);
    ReplayedPage phase(kBodeWidth, kHeight);
    ReplayedPage step(kStepWidth, kStepHeight);
    DrawBode(bode.trace, ticked, params);
    DrawNyquist(nyquist.trace, ticked, params);
    DrawPhase(phase.trace, ticked, params, ComputeMargins(ticked, params), ".");
    DrawStep(step.trace, ticked, params, ".");
    x87::resetToStartState();
    for (auto _ : state) {
        runTape(tape);
        bode.paint();
        nyquist.paint();
        if (fourPages) {
            phase.paint();
            step.paint();
        }
    }
}

void drawCommandFloor(benchmark::State& state, TSystemSet ticked) {
    floorOfPages(state, ticked, false);
}

// The floor of the command with all four pages: the phase page's fpatan per
// lag and point and the step page's exponential per distinct pole and
// sample added, with their pixel rows, and both pages painted.
void fourPagesFloor(benchmark::State& state, TSystemSet ticked) {
    floorOfPages(state, ticked, true);
}

const TSystemSet kAllSevenElements{TSystemKind::P, TSystemKind::T,  TSystemKind::PT1,
                                   TSystemKind::PT2, TSystemKind::I, TSystemKind::D,
                                   TSystemKind::DT1};

BENCHMARK_CAPTURE(floorArithmetic, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(floorArithmetic, all_seven, kAllSevenElements);
BENCHMARK_CAPTURE(drawCommandFloor, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(drawCommandFloor, all_seven, kAllSevenElements);
BENCHMARK_CAPTURE(fourPagesFloor, default_chain, testing::kDefaultChain);
BENCHMARK_CAPTURE(fourPagesFloor, all_seven, kAllSevenElements);

}  // namespace
