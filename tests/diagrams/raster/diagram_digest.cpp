// A digest of everything the draw command draws, stores and raises, over all
// 128 tick sets crossed with a table of field texts (the defaults, the
// failures and fallbacks the diagrams know, rejected texts, the comma as
// separator, random values) and two box sizes per diagram.
//
//   diagram_digest --check FILE   compares with the digests in FILE; the
//                                 first case that differs is named
//   diagram_digest --write FILE   writes the digests of this build to FILE
//
// Each case runs the draw command twice on one pair of recording surfaces,
// so that what a failed run leaves on the canvas, and in the parameters, for
// the next one is covered too. Per case it keeps five digests: the Bode
// recordings with how each run ended; the Nyquist recordings with how each
// run ended and the stored parameters; every point of the stored locus; and
// the pixels of all four recordings played back onto raster images, in two
// parts: the text cells (every pixel inside the cell of a TextOut), which
// hold the canvas font's glyphs, and all other pixels, which are the raster
// surface's own rules alone. A new version of the font package changes the
// first and never the second, and the check says so. A last line takes the
// pixels of random lines, rectangles and texts in every pen width from 1 to
// 6, partly or wholly outside the image, in the same two parts.
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "draw_command.h"
#include "exceptions.h"
#include "fields.h"
#include "nyquist.h"
#include "raster_surface.h"
#include "recording_surface.h"
#include "replay.h"
#include "x87.h"
#include "headless.h"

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
    fg::ext unit() { return static_cast<fg::ext>(next() >> 11) * 0x1p-53L; }

private:
    std::uint64_t m_state = 0x5EED;
};

// The texts of one row of the table, with the separator they are read with.
struct FieldSet {
    FieldTexts Texts;
    std::string Separator;
};

// Mostly ordinary magnitudes, some zeros, negative gains, and now and then a
// value near the ends of the Real48 range, where stores overflow and flush.
fg::ext parameterValue(Sequence& random, bool gain) {
    const std::uint64_t pick = random.next() % 32;
    if (pick == 0)
        return 0.0L;
    const fg::ext decades = pick == 1 ? 76.0L * random.unit() - 38.0L
                                          : 12.0L * random.unit() - 6.0L;
    fg::ext value = x87::exp(decades * x87::ln(10.0L));
    if (gain && pick % 8 == 3)
        value = -value;
    return value;
}

// A Real48 is a double exactly, so 17 significant digits give it back.
std::string exactText(Real48 value, char separator) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", double(static_cast<fg::ext>(value)));
    std::string text(buffer);
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

FieldSet withText(FieldSet set, ParamStep step, std::string text) {
    set.Texts[std::size_t(step)] = std::move(text);
    return set;
}

std::vector<FieldSet> fieldSets(int count) {
    const FieldSet defaults{DefaultFieldTexts(), "."};
    std::vector<FieldSet> sets;
    sets.push_back(defaults);

    // the failures and fallbacks the diagrams know, on top of the defaults
    FieldSet zeros = defaults;  // DT1 divides by zero, the locus collapses
    zeros.Texts.fill("0");
    sets.push_back(zeros);
    sets.push_back(withText(defaults, ParamStep::T1_d, "0"));
    // the D magnitude leaves Real48 part-way along the sweep
    sets.push_back(withText(withText(defaults, ParamStep::KD, "1E37"), ParamStep::Ki, "1E37"));
    // a locus this small needs a scale beyond Real48
    sets.push_back(withText(defaults, ParamStep::KP, "1E-37"));
    // the store: a rejected text, a value beyond Real48, the comma
    sets.push_back(withText(defaults, ParamStep::Kp_t1, "2x"));
    sets.push_back(withText(defaults, ParamStep::T1_d, "1E50"));
    FieldSet comma = withText(withText(defaults, ParamStep::KP, "-0,5"), ParamStep::T1_p, "2,5E-2");
    comma.Separator = ",";
    sets.push_back(withText(comma, ParamStep::T11_p, "1,25E-1"));

    Sequence random;
    while (int(sets.size()) < count) {
        const char separator = sets.size() % 2 ? ',' : '.';
        FieldSet set{{}, std::string(1, separator)};
        // in the order of the parameter set: gains first
        const ParamStep byMember[] = {ParamStep::KP,   ParamStep::Kp_t1, ParamStep::KP_t2,
                                      ParamStep::Ki,   ParamStep::KD,    ParamStep::KD_t1,
                                      ParamStep::T,    ParamStep::T1_p,  ParamStep::T1_d,
                                      ParamStep::T11_p, ParamStep::T12_P};
        for (int i = 0; i < kParamCount; ++i) {
            x87::resetToStartState();
            Real48 value;
            try {
                value = parameterValue(random, i < 6);
            } catch (const EOverflow&) {
                value = 0.0L;  // beyond Real48: the field would have been rejected
            }
            set.Texts[std::size_t(byMember[i])] = exactText(value, separator);
        }
        sets.push_back(set);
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

void addParams(Digest& digest, const TSystemParams& params) {
    for (int step = 0; step < kParamCount; ++step)
        digest.add(ParamOfStep(params, ParamStep(step)).ToBytes());
}

// How the runs ended, over the whole table.
struct Outcomes {
    int completed = 0;
    int convertError = 0;
    int invalidOp = 0;
    int zeroDivide = 0;
    int overflow = 0;
};

// Runs the draw command; the failure's kind and message go into the text
// that both diagram digests take.
std::string runDrawCommand(Outcomes& outcomes, TSystemParams& params, const FieldSet& set,
                           TSystemSet ticked, DrawingSurface& bode, DrawingSurface& nyquist) {
    try {
        RunDrawCommand(params, set.Texts, set.Separator, ticked, bode, nyquist);
        ++outcomes.completed;
        return "completed";
    } catch (const Exception& failure) {
        outcomes.convertError += dynamic_cast<const EConvertError*>(&failure) != nullptr;
        outcomes.invalidOp += dynamic_cast<const EInvalidOp*>(&failure) != nullptr;
        outcomes.zeroDivide += dynamic_cast<const EZeroDivide*>(&failure) != nullptr;
        outcomes.overflow += dynamic_cast<const EOverflow*>(&failure) != nullptr;
        return std::string(typeid(failure).name()) + ": " + failure.Message();
    }
}

void addLocus(Digest& digest, TSystemSet ticked, const TSystemParams& params) {
    NyquistLocus locus;
    x87::resetToStartState();
    try {
        SweepNyquist(ticked, params, locus);
    } catch (const Exception& failure) {
        digest.add(std::string_view(failure.Message()));
    }
    x87::resetToStartState();
    digest.add(locus.Count);
    digest.add(locus.LargestCoordinate.ToBytes());
    for (int i = 0; i < locus.Count; ++i) {
        digest.add(locus.RealParts[std::size_t(i)].ToBytes());
        digest.add(locus.ImagParts[std::size_t(i)].ToBytes());
    }
}

// The two digests of an image's pixels: the text cells, and the rest.
struct PixelDigests {
    Digest Rest;
    Digest Text;
};

// A raster surface that marks the cell of every text it paints, clipped to
// the image: whatever is painted there later counts as part of the cell too.
class CellMarkingSurface final : public RasterSurface {
public:
    explicit CellMarkingSurface(QImage& image)
        : RasterSurface(image),
          m_inCell(std::size_t(image.width()) * std::size_t(image.height())) {}

    void TextOut(int x, int y, std::string_view text) override {
        RasterSurface::TextOut(x, y, text);
        static const int cellHeight = RasterTextMetrics().Height;
        const std::int64_t width = Image().width();
        const std::int64_t left = std::max<std::int64_t>(x, 0);
        const std::int64_t right = std::min<std::int64_t>(PenPos().X, width);
        const std::int64_t top = std::max<std::int64_t>(y, 0);
        const std::int64_t bottom =
            std::min<std::int64_t>(std::int64_t(y) + cellHeight, Image().height());
        for (std::int64_t row = top; row < bottom; ++row)
            for (std::int64_t col = left; col < right; ++col)
                m_inCell[std::size_t(row * width + col)] = 1;
    }

    void addPixels(PixelDigests& digests) {
        const QImage& image = Image();
        const std::size_t width = std::size_t(image.width());
        for (int y = 0; y < image.height(); ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            const std::uint8_t* inCell = m_inCell.data() + std::size_t(y) * width;
            for (std::size_t x = 0; x < width; ++x)
                (inCell[x] ? digests.Text : digests.Rest).add(pixels[x]);
        }
    }

private:
    std::vector<std::uint8_t> m_inCell;
};

// The recording's pixels on a white image of its size.
void addPlayedBack(PixelDigests& digests, const RecordingSurface& recording) {
    QImage image(recording.Width(), recording.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    CellMarkingSurface surface(image);
    Replay(recording, surface);
    surface.addPixels(digests);
}

// Random primitives on a small image: coordinates mostly around it, now and
// then far beyond it.
PixelDigests randomPrimitivesDigests(int count) {
    PixelDigests digests;
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    CellMarkingSurface surface(image);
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
            surface.addPixels(digests);
    }
    return digests;
}

TSystemSet tickSet(unsigned bits) {
    TSystemSet ticked;
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        if (bits & (1u << kind))
            ticked.Include(TSystemKind(kind));
    return ticked;
}

std::string tickNames(TSystemSet ticked) {
    std::string names;
    for (int kind = 0; kind < kSystemKindCount; ++kind) {
        if (!ticked.Contains(TSystemKind(kind)))
            continue;
        if (!names.empty())
            names += '+';
        names += SystemKindName(TSystemKind(kind));
    }
    return names.empty() ? "-" : names;
}

std::string hex(std::uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, value);
    return buffer;
}

constexpr int kFieldSets = 24;
constexpr int kRandomPrimitives = 200000;
constexpr std::array<const char*, 5> kColumns = {"bode", "nyquist", "locus", "pixels", "text"};
constexpr std::size_t kTextColumn = 4;

struct BoxSize {
    int Width, Height;
};
// The window's boxes, and one wide and one tall.
constexpr BoxSize kBodeSizes[] = {{433, 441}, {1200, 97}};
constexpr BoxSize kNyquistSizes[] = {{450, 441}, {31, 1500}};

// The digest lines of this build: a header naming the columns, a line per
// field set and tick set, the random primitives, and the outcome counts.
std::vector<std::string> digestLines() {
    std::vector<std::string> lines;
    lines.push_back("# set ticks bode nyquist locus pixels text");
    Outcomes outcomes;
    const std::vector<FieldSet> sets = fieldSets(kFieldSets);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (unsigned bits = 0; bits < 128; ++bits) {
            const TSystemSet ticked = tickSet(bits);
            Digest bode, nyquist, locus;
            PixelDigests pixels;
            TSystemParams params;
            for (int size = 0; size < 2; ++size) {
                RecordingSurface bodeSurface(kBodeSizes[size].Width, kBodeSizes[size].Height);
                RecordingSurface nyquistSurface(kNyquistSizes[size].Width,
                                                kNyquistSizes[size].Height);
                for (int run = 0; run < 2; ++run) {
                    const std::string ending = runDrawCommand(outcomes, params, sets[s], ticked,
                                                              bodeSurface, nyquistSurface);
                    bode.add(std::string_view(ending));
                    nyquist.add(std::string_view(ending));
                    addParams(nyquist, params);
                }
                addRecording(bode, bodeSurface);
                addRecording(nyquist, nyquistSurface);
                addPlayedBack(pixels, bodeSurface);
                addPlayedBack(pixels, nyquistSurface);
            }
            addLocus(locus, ticked, params);

            char set[24];
            std::snprintf(set, sizeof set, "%02zu", s);
            lines.push_back(std::string(set) + " " + tickNames(ticked) + " " + hex(bode.value()) +
                            " " + hex(nyquist.value()) + " " + hex(locus.value()) + " " +
                            hex(pixels.Rest.value()) + " " + hex(pixels.Text.value()));
        }
    }
    const PixelDigests primitives = randomPrimitivesDigests(kRandomPrimitives);
    lines.push_back("random-primitives " + std::to_string(kRandomPrimitives) + " " +
                    hex(primitives.Rest.value()) + " " + hex(primitives.Text.value()));
    lines.push_back("outcomes " + std::to_string(outcomes.completed) + " completed, " +
                    std::to_string(outcomes.convertError) + " EConvertError, " +
                    std::to_string(outcomes.invalidOp) + " EInvalidOp, " +
                    std::to_string(outcomes.zeroDivide) + " EZeroDivide, " +
                    std::to_string(outcomes.overflow) + " EOverflow");
    return lines;
}

std::vector<std::string> fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// How an expected and a computed line differ: the columns whose digests
// changed (none when the lines are equal), or the whole line when they are
// not the same case.
struct LineDifference {
    std::vector<std::size_t> Columns;
    bool Whole = false;
    std::string Text;
};

LineDifference difference(const std::string& expected, const std::string& got) {
    LineDifference d;
    if (expected == got)
        return d;
    const std::vector<std::string> e = fields(expected), g = fields(got);
    const auto columnsFrom = [&](std::size_t first, std::size_t column) {
        for (std::size_t i = first; i < e.size(); ++i, ++column)
            if (e[i] != g[i]) {
                d.Columns.push_back(column);
                d.Text += std::string(" ") + kColumns[column] + " (expected " + e[i] + ", got " +
                          g[i] + ")";
            }
    };
    if (e.size() == 2 + kColumns.size() && g.size() == e.size() && e[0] == g[0] && e[1] == g[1]) {
        d.Text = "field set " + e[0] + ", ticked " + e[1] + ":";
        columnsFrom(2, 0);
        return d;
    }
    if (e.size() == 4 && g.size() == 4 && e[0] == "random-primitives" && e[0] == g[0] &&
        e[1] == g[1]) {
        d.Text = "random primitives:";
        columnsFrom(2, 3);  // pixels, text
        return d;
    }
    d.Whole = true;
    d.Text = "expected \"" + expected + "\", got \"" + got + "\"";
    return d;
}

int check(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "diagram_digest: cannot read %s\n", path.c_str());
        return 2;
    }
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);

    const std::vector<std::string> got = digestLines();
    std::size_t differing = 0;
    bool onlyText = true;  // every difference lies in the text cells alone
    std::string first;
    for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
        const std::string e = i < expected.size() ? expected[i] : "(nothing)";
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        const LineDifference d = difference(e, g);
        if (!d.Whole && d.Columns.empty())
            continue;
        onlyText = onlyText && !d.Whole && d.Columns == std::vector<std::size_t>{kTextColumn};
        if (differing++ == 0)
            first = "line " + std::to_string(i + 1) + ": " + d.Text;
    }
    std::printf("%s\n", got.back().c_str());
    if (differing == 0) {
        std::printf("all %zu digests as committed\n", got.size() - 1);
        return 0;
    }
    if (onlyText)
        std::printf("the text cells differ in %zu of %zu lines, every other pixel and value is as "
                    "committed: the canvas font's glyphs changed (a new version of the font "
                    "package?); the first at %s\n",
                    differing, got.size(), first.c_str());
    else
        std::printf("%zu of %zu lines differ; the first at %s\n", differing, got.size(),
                    first.c_str());
    return 1;
}

int write(const std::string& path) {
    std::ofstream out(path);
    for (const std::string& line : digestLines())
        out << line << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "diagram_digest: cannot write %s\n", path.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // the raster surface's texts need an application; no window is shown
    fg::UseOffscreenPlatformUnlessAsked();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication application(qtArgc, qtArgv);

    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
        return check(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return write(argv[2]);
    std::fprintf(stderr, "usage: diagram_digest --check FILE | --write FILE\n");
    return 2;
}
