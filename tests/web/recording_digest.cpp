// Digests of what the draw command records on the window's five pages, for
// the window's default chain and a seeded sequence of random chains: every
// step each page records (state, arguments, texts), how the command ended,
// the stored parameters and the stored points of the locus. A line holds
// the chain's number, the digest of it all, then one per page and one of
// the stored values, then how the command ended. Built natively
// (recording_digest [count]: one line per chain on standard output) and as
// a WebAssembly module for the browser tests (digests(count): the same
// lines), so that the browser's arithmetic can be held to the unit's,
// chain by chain.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "chain_job.h"
#include "exceptions.h"
#include "fields.h"
#include "notebook.h"
#include "recording_surface.h"
#include "x87.h"

#ifdef FG_RECORDING_DIGEST_MODULE
#include <emscripten/bind.h>
#endif

namespace {

using namespace fg;

// 64-bit FNV-1a.
class Digest {
public:
    void add(std::string_view bytes) {
        for (const char byte : bytes) {
            m_hash ^= static_cast<unsigned char>(byte);
            m_hash *= 0x100000001B3ull;
        }
    }
    void add(std::int64_t value) {
        for (int i = 0; i < 8; ++i) {
            m_hash ^= std::uint8_t(std::uint64_t(value) >> (8 * i));
            m_hash *= 0x100000001B3ull;
        }
    }
    void add(Real48 value) {
        for (const std::uint8_t byte : value.ToBytes())
            add(std::int64_t(byte));
    }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

// splitmix64: the same sequence on every platform.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t m_state;
};

// A field text: mostly a number between 10^-6 and 10^6 written with up to
// five digits and an exponent, at times a zero, a negative gain or a
// magnitude near the ends of Real48, now and then a text that is no number.
std::string randomText(Sequence& random, bool gain, char separator) {
    const std::uint64_t pick = random.next() % 400;
    if (pick < 2)
        return "0";
    if (pick == 2)
        return "x1";
    const int exponent = pick < 7 ? int(random.next() % 77) - 38 : int(random.next() % 13) - 6;
    std::string text = (gain && pick % 16 == 7) ? "-" : "";
    const auto digits = random.next() % 90000 + 10000;
    text += std::to_string(digits / 10000);
    text += separator;
    text += std::to_string(digits % 10000);
    text += "E" + std::to_string(exponent);
    return text;
}

// The window's start-up chain first, then random ones: random ticks, and
// random texts read with "." or, for some, with ",".
struct Chain {
    FieldTexts Texts;
    TSystemSet Ticked;
    std::string Separator;
};

Chain chainAt(int index) {
    if (index == 0)
        return {DefaultFieldTexts(), kWindowChain, "."};
    Sequence random(0xF9E00000ull + std::uint64_t(index));
    Chain chain;
    chain.Separator = random.next() % 4 == 0 ? "," : ".";
    const std::uint64_t ticks = random.next() % 128;
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        if (ticks & (1u << kind))
            chain.Ticked.Include(TSystemKind(kind));
    for (const FieldInfo& field : kFields) {
        const bool gain = field.Name.front() == 'K' || field.Name == "P";
        chain.Texts[std::size_t(field.Step)] = randomText(random, gain, chain.Separator.front());
    }
    return chain;
}

std::string hex(std::uint64_t value) {
    char buffer[17] = {};
    std::to_chars(buffer, buffer + 16, value, 16);
    std::string text(buffer);
    return std::string(16 - text.size(), '0') + text;
}

std::string digestLine(int index) {
    const Chain chain = chainAt(index);
    RecordingSurface bode(kBodeBoxSize.Width, kBodeBoxSize.Height);
    RecordingSurface nyquist(kNyquistBoxSize.Width, kNyquistBoxSize.Height);
    RecordingSurface phase(kPhaseBoxSize.Width, kPhaseBoxSize.Height);
    RecordingSurface step(kStepBoxSize.Width, kStepBoxSize.Height);
    RecordingSurface wok(kWokBoxSize.Width, kWokBoxSize.Height);
    auto locus = std::make_unique<NyquistLocus>();
    auto bodeCurve = std::make_unique<BodeCurve>();
    auto stepCurve = std::make_unique<StepCurve>();
    auto wokCurve = std::make_unique<RootLocusCurve>();
    StabilityVerdict verdict;
    TSystemParams params{};
    NotebookReach reach;
    std::string outcome = "ok";
    x87::resetToStartState();
    try {
        DrawNotebook(params, {chain.Texts, chain.Ticked, chain.Separator},
                     {&bode, &nyquist, &phase, &step, &wok},
                     {locus.get(), bodeCurve.get(), stepCurve.get(), wokCurve.get(), &verdict},
                     reach);
        outcome += " " + VerdictText(verdict);
    } catch (const Exception& failure) {
        outcome = failure.Message();
    }

    // One digest per page and one of the stored values, so that a line
    // that differs says where.
    std::string parts;
    Digest whole;
    whole.add(outcome);
    for (const PageOutcome page : reach.Pages)
        whole.add(std::int64_t(page));
    for (const RecordingSurface* page : {&bode, &nyquist, &phase, &step, &wok}) {
        Digest digest;
        digest.add(std::int64_t(page->Ops().size()));
        for (const SurfaceOp& op : page->Ops()) {
            digest.add(std::int64_t(op.Kind));
            for (const std::int64_t value :
                 {std::int64_t(op.From.X), std::int64_t(op.From.Y), std::int64_t(op.To.X),
                  std::int64_t(op.To.Y), std::int64_t(op.State.PenColor),
                  std::int64_t(op.State.PenWidth), std::int64_t(op.State.BrushColor),
                  std::int64_t(op.State.FontColor)})
                digest.add(value);
            if (op.Kind == SurfaceOpKind::TextOut)
                digest.add(page->TextOf(op));
        }
        parts += " " + hex(digest.value());
        whole.add(std::int64_t(digest.value()));
    }
    Digest stored;
    for (int step = 0; step < kParamCount; ++step)
        stored.add(ParamOfStep(params, ParamStep(step)));
    stored.add(std::int64_t(locus->Count));
    for (int i = 0; i < locus->Count; ++i) {
        const auto at = std::size_t(i);
        for (const Real48 value : {locus->Frequencies[at], locus->Magnitudes[at], locus->Phases[at],
                                   locus->RealParts[at], locus->ImagParts[at]})
            stored.add(value);
    }
    parts += " " + hex(stored.value());
    whole.add(std::int64_t(stored.value()));
    return std::to_string(index) + " " + hex(whole.value()) + parts + " " + outcome;
}

// The chain's texts and every stored value as its six bytes, one a line:
// where a chain's stored values differ, which.
std::string storedValues(int index) {
    const Chain chain = chainAt(index);
    std::string lines = "separator " + chain.Separator + "\n";
    for (const std::string& text : chain.Texts)
        lines += "text " + text + "\n";
    NullSurface bode(kBodeBoxSize.Width, kBodeBoxSize.Height);
    NullSurface nyquist(kNyquistBoxSize.Width, kNyquistBoxSize.Height);
    auto locus = std::make_unique<NyquistLocus>();
    TSystemParams params{};
    x87::resetToStartState();
    try {
        RunDrawCommand(params, chain.Texts, chain.Separator, chain.Ticked, bode, nyquist,
                       locus.get());
    } catch (const Exception& failure) {
        lines += failure.Message() + "\n";
    }
    const auto bytes = [](Real48 value) {
        std::string text;
        for (const std::uint8_t byte : value.ToBytes())
            text += hex(byte).substr(14);
        return text;
    };
    for (int step = 0; step < kParamCount; ++step)
        lines += "param " + std::to_string(step) + " " + bytes(ParamOfStep(params, ParamStep(step))) + "\n";
    for (int i = 0; i < locus->Count; ++i) {
        const auto at = std::size_t(i);
        lines += "locus " + std::to_string(i);
        for (const Real48 value : {locus->Frequencies[at], locus->Magnitudes[at], locus->Phases[at],
                                   locus->RealParts[at], locus->ImagParts[at]})
            lines += " " + bytes(value);
        lines += "\n";
    }
    return lines;
}

// The lines of the default chain and `count` random ones.
std::string digests(int count) {
    std::string lines;
    for (int index = 0; index <= count; ++index)
        lines += digestLine(index) + "\n";
    return lines;
}

}  // namespace

#ifdef FG_RECORDING_DIGEST_MODULE
EMSCRIPTEN_BINDINGS(fg_web_digest) {
    emscripten::function("digests", &digests);
    emscripten::function("storedValues", &storedValues);
}
#else
// recording_digest [count] | recording_digest --stored INDEX
int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "--stored") {
        std::fputs(storedValues(std::atoi(argv[2])).c_str(), stdout);
        return 0;
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    std::fputs(digests(count).c_str(), stdout);
    return 0;
}
#endif
