// A digest of everything the two diagrams draw, store and raise, over all 128
// tick sets crossed with a spread of parameter sets and two surface sizes.
// Speed work on the number core or the diagrams must leave both lines of its
// output unchanged: run it before and after, and compare.
//
//   diagram_digest [parameter sets]   (default 24; the first five are fixed)
//
// Each case draws twice on one recording surface, so that what a failed run
// leaves on the canvas for the next one is covered too. The Nyquist digest
// also takes the bits of every stored locus value. The raster digest takes
// the pixels of every recording played back onto a raster surface, and of
// random lines, rectangles and texts in every pen width from 1 to 6, partly
// or wholly outside the image.
#include <QGuiApplication>
#include <QImage>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "bode.h"
#include "exceptions.h"
#include "nyquist.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "replay.h"
#include "x87.h"

namespace {

using namespace fg;

// 64-bit FNV-1a over raw bytes.
class Digest {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_hash ^= bytes[i];
            m_hash *= 0x100000001B3ull;
        }
    }
    void add(std::string_view text) {
        add(text.data(), text.size());
        add(std::uint64_t(text.size()));
    }
    // Plain values only: padding bytes or pointers would make the digest
    // differ from run to run.
    template <typename T>
    void add(const T& value) {
        static_assert(std::has_unique_object_representations_v<T>);
        add(&value, sizeof value);
    }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

// A fixed, portable pseudo-random sequence (splitmix64).
class Sequence {
public:
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    long double unit() { return static_cast<long double>(next() >> 11) * 0x1p-53L; }

private:
    std::uint64_t m_state = 0x5EED;
};

// Mostly ordinary magnitudes, some zeros, negative gains, and now and then a
// value near the ends of the Real48 range, where stores overflow and flush.
long double parameterValue(Sequence& random, bool gain) {
    const std::uint64_t pick = random.next() % 32;
    if (pick == 0)
        return 0.0L;
    const long double decades = pick == 1 ? 76.0L * random.unit() - 38.0L
                                          : 12.0L * random.unit() - 6.0L;
    long double value = x87::exp(decades * x87::ln(10.0L));
    if (gain && pick % 8 == 3)
        value = -value;
    return value;
}

std::vector<TSystemParams> parameterSets(int count) {
    std::vector<TSystemParams> sets;
    sets.reserve(std::size_t(count) + 5);
    std::array<std::string, kParamCount> defaultTexts;
    for (int step = 0; step < kParamCount; ++step)
        defaultTexts[std::size_t(step)] = std::string(kDefaultTexts[std::size_t(step)]);
    TSystemParams defaults;
    StoreParams(defaults, defaultTexts, ".");
    sets.push_back(defaults);

    // the failures and fallbacks the diagrams know, on top of the defaults
    sets.push_back(TSystemParams{});  // all 0: DT1 divides by zero, the locus collapses
    TSystemParams noLag = defaults;
    noLag.T1_d = 0.0L;
    sets.push_back(noLag);
    TSystemParams huge = defaults;
    huge.KD = 1e37L;  // the D magnitude leaves Real48 part-way along the sweep
    huge.Ki = 1e37L;
    sets.push_back(huge);
    TSystemParams tiny = defaults;
    tiny.KP = 1e-37L;  // a locus this small needs a scale beyond Real48
    sets.push_back(tiny);

    Sequence random;
    while (int(sets.size()) < count) {
        TSystemParams params;
        Real48* members[] = {&params.KP, &params.Kp_t1, &params.KP_t2, &params.Ki,
                             &params.KD, &params.KD_t1, &params.T,     &params.T1_p,
                             &params.T1_d, &params.T11_p, &params.T12_P};
        for (int i = 0; i < kParamCount; ++i) {
            x87::resetToStartState();
            try {
                *members[i] = parameterValue(random, i < 6);
            } catch (const EOverflow&) {
                *members[i] = 0.0L;  // beyond Real48: the field would have been rejected
            }
        }
        sets.push_back(params);
    }
    sets.resize(std::size_t(count));
    return sets;
}

void addRecording(Digest& digest, const RecordingSurface& surface) {
    for (const SurfaceOp& op : surface.Ops()) {
        digest.add(op.Kind);
        digest.add(op.From);
        digest.add(op.To);
        digest.add(op.State.PenColor);
        digest.add(op.State.PenWidth);
        digest.add(op.State.BrushColor);
        digest.add(op.State.FontColor);
        if (op.Kind == SurfaceOpKind::TextOut)
            digest.add(surface.TextOf(op));
    }
}

using DrawRoutine = void (*)(DrawingSurface&, TSystemSet, const TSystemParams&);

// How the runs of one diagram ended.
struct Outcomes {
    int completed = 0;
    int invalidOp = 0;
    int zeroDivide = 0;
    int overflow = 0;
};

// Runs `draw` as a handler would: on a clean unit, the failure's kind and
// message taken into the digest.
void runOnce(Digest& digest, Outcomes& outcomes, DrawRoutine draw, DrawingSurface& surface,
             TSystemSet ticked, const TSystemParams& params) {
    x87::resetToStartState();
    try {
        draw(surface, ticked, params);
        digest.add(std::string_view("completed"));
        ++outcomes.completed;
    } catch (const Exception& failure) {
        digest.add(std::string_view(typeid(failure).name()));
        digest.add(std::string_view(failure.Message()));
        outcomes.invalidOp += dynamic_cast<const EInvalidOp*>(&failure) != nullptr;
        outcomes.zeroDivide += dynamic_cast<const EZeroDivide*>(&failure) != nullptr;
        outcomes.overflow += dynamic_cast<const EOverflow*>(&failure) != nullptr;
    }
}

void report(const char* diagram, const Digest& digest, const Outcomes& outcomes) {
    std::printf("%-8s %016llx  runs: %d completed, %d EInvalidOp, %d EZeroDivide, %d EOverflow\n",
                diagram, static_cast<unsigned long long>(digest.value()), outcomes.completed,
                outcomes.invalidOp, outcomes.zeroDivide, outcomes.overflow);
}

void addLocus(Digest& digest, TSystemSet ticked, const TSystemParams& params) {
    NyquistLocus locus;
    x87::resetToStartState();
    try {
        SweepNyquist(ticked, params, locus);
    } catch (const Exception& failure) {
        digest.add(std::string_view(failure.Message()));
    }
    digest.add(locus.Count);
    digest.add(locus.LargestCoordinate.ToBytes());
    for (int i = 0; i < locus.Count; ++i) {
        digest.add(locus.RealParts[std::size_t(i)].ToBytes());
        digest.add(locus.ImagParts[std::size_t(i)].ToBytes());
    }
}

void addPixels(Digest& digest, const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        digest.add(image.constScanLine(y), std::size_t(image.width()) * 4);
}

// The recording's pixels on a white image of its size.
void addPlayedBack(Digest& digest, const RecordingSurface& recording) {
    QImage image(recording.Width(), recording.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    RasterSurface surface(image);
    Replay(recording, surface);
    addPixels(digest, image);
}

// Random primitives on a small image: coordinates mostly around it, now and
// then far beyond it.
void addRandomPrimitives(Digest& digest, int count) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    RasterSurface surface(image);
    Sequence random;
    const auto coordinate = [&random]() -> int {
        const std::uint64_t r = random.next();
        if (r % 64 == 0)
            return int(std::int64_t((r >> 8) % 4000000000u) - 2000000000);
        return int((r >> 8) % 500) - 170;
    };
    const TColor colours[] = {clRed, clBlack, clWhite, 0x00FF00};
    for (int i = 1; i <= count; ++i) {
        const std::uint64_t r = random.next();
        surface.Pen.SetWidth(int(r % 6) + 1);
        surface.Pen.SetColor(colours[(r >> 3) % 4]);
        surface.Brush.SetColor(colours[(r >> 5) % 4]);
        surface.Font.SetColor(colours[(r >> 7) % 4]);
        switch ((r >> 9) % 8) {
        case 0: surface.Rectangle(coordinate(), coordinate(), coordinate(), coordinate()); break;
        case 1: surface.TextOut(coordinate(), coordinate(), "5E-3"); break;
        case 2: surface.MoveTo(coordinate(), coordinate()); break;
        default: {
            // mostly short steps, as a curve takes them
            const Point from = surface.PenPos();
            if ((r >> 12) % 2 == 0)
                surface.LineTo(from.X + int((r >> 16) % 9) - 4, from.Y + int((r >> 24) % 9) - 4);
            else
                surface.LineTo(coordinate(), coordinate());
        }
        }
        if (i % 64 == 0)
            addPixels(digest, image);
    }
}

TSystemSet tickSet(unsigned bits) {
    TSystemSet ticked;
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        if (bits & (1u << kind))
            ticked.Include(TSystemKind(kind));
    return ticked;
}

}  // namespace

int main(int argc, char** argv) {
    // the raster surface's texts need an application; no window is shown
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication application(qtArgc, qtArgv);

    const int count = argc > 1 ? std::atoi(argv[1]) : 24;
    if (count < 1) {
        std::fprintf(stderr, "usage: diagram_digest [parameter sets >= 1]\n");
        return 2;
    }
    const std::vector<TSystemParams> sets = parameterSets(count);
    struct Size {
        int width, height;
    };
    const Size bodeSizes[] = {{433, 441}, {1200, 97}};
    const Size nyquistSizes[] = {{450, 441}, {31, 1500}};

    Digest bode, nyquist, raster;
    Outcomes bodeOutcomes, nyquistOutcomes;
    for (const TSystemParams& params : sets) {
        for (unsigned bits = 0; bits < 128; ++bits) {
            const TSystemSet ticked = tickSet(bits);
            for (int s = 0; s < 2; ++s) {
                RecordingSurface bodeSurface(bodeSizes[s].width, bodeSizes[s].height);
                runOnce(bode, bodeOutcomes, DrawBode, bodeSurface, ticked, params);
                runOnce(bode, bodeOutcomes, DrawBode, bodeSurface, ticked, params);
                addRecording(bode, bodeSurface);
                addPlayedBack(raster, bodeSurface);

                RecordingSurface nyquistSurface(nyquistSizes[s].width, nyquistSizes[s].height);
                runOnce(nyquist, nyquistOutcomes, DrawNyquist, nyquistSurface, ticked, params);
                runOnce(nyquist, nyquistOutcomes, DrawNyquist, nyquistSurface, ticked, params);
                addRecording(nyquist, nyquistSurface);
                addPlayedBack(raster, nyquistSurface);
            }
            addLocus(nyquist, ticked, params);
        }
    }
    constexpr int kRandomPrimitives = 200000;
    addRandomPrimitives(raster, kRandomPrimitives);

    report("bode", bode, bodeOutcomes);
    report("nyquist", nyquist, nyquistOutcomes);
    std::printf("%-8s %016llx  every recording played back, %d random primitives\n", "raster",
                static_cast<unsigned long long>(raster.value()), kRandomPrimitives);
    return 0;
}
