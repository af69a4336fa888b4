// The PNG files' deflate beside zlib's, in the same run, on the default
// chain's Bode and Nyquist pages as the exporter paints them:
//   - encodePng/…: the exporter's encoder, our own deflate (files/deflate.h);
//   - zlibRleReference/…: the same rows through the zlib library at its
//     default level with run-length matching, as the exporter once wrote
//     them;
//   - zlibDefaultReference/…: the same rows through zlib's default
//     strategy.
// Each reports its compressed bytes as the counter "bytes".
#include <zlib.h>

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <stdexcept>
#include <vector>

#include "chain_job.h"
#include "draw_command.h"
#include "fields.h"
#include "headless.h"
#include "png_writer.h"
#include "raster_surface.h"
#include "run_benchmarks.h"

namespace fg {
namespace {

struct Pages {
    QImage Bode{kBodeBoxSize.Width, kBodeBoxSize.Height, QImage::Format_RGB32};
    QImage Nyquist{kNyquistBoxSize.Width, kNyquistBoxSize.Height, QImage::Format_RGB32};
};

const Pages& defaultPages() {
    static const Pages pages = [] {
        Pages p;
        RasterSurface bode(p.Bode), nyquist(p.Nyquist);
        TSystemParams params{};
        RunDrawCommand(params, DefaultFieldTexts(), ".", {TSystemKind::PT1, TSystemKind::DT1}, bode,
                       nyquist);
        return p;
    }();
    return pages;
}

const QImage& pageOf(const benchmark::State& state) {
    return state.range(0) == 0 ? defaultPages().Bode : defaultPages().Nyquist;
}

// The rows EncodePng compresses: filter byte 0 and palette indices.
std::vector<std::uint8_t> rowsOf(const QImage& image) {
    std::vector<QRgb> palette;
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.push_back(0);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y);
            std::size_t index = 0;
            while (index < palette.size() && palette[index] != colour)
                ++index;
            if (index == palette.size())
                palette.push_back(colour);
            rows.push_back(std::uint8_t(index));
        }
    }
    return rows;
}

void encodePng(benchmark::State& state) {
    const QImage& page = pageOf(state);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string png = EncodePng(page);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = double(bytes);
}

void zlibReference(benchmark::State& state, int strategy) {
    const std::vector<std::uint8_t> rows = rowsOf(pageOf(state));
    std::vector<std::uint8_t> out(compressBound(uLong(rows.size())));
    std::size_t bytes = 0;
    for (auto _ : state) {
        z_stream stream{};
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, strategy) != Z_OK)
            throw std::runtime_error("deflateInit2");
        stream.next_in = const_cast<Bytef*>(rows.data());
        stream.avail_in = uInt(rows.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        bytes = stream.total_out;
        deflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}

void zlibRleReference(benchmark::State& state) { zlibReference(state, Z_RLE); }
void zlibDefaultReference(benchmark::State& state) { zlibReference(state, Z_DEFAULT_STRATEGY); }

const auto kPageNames = [](benchmark::internal::Benchmark* b) {
    b->ArgName("page")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
};
BENCHMARK(encodePng)->Apply(kPageNames);
BENCHMARK(zlibRleReference)->Apply(kPageNames);
BENCHMARK(zlibDefaultReference)->Apply(kPageNames);

}  // namespace
}  // namespace fg

int main(int argc, char** argv) {
    fg::UseOffscreenPlatformUnlessAsked();
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
