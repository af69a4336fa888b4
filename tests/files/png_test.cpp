// The PNG files of the pages: the zlib library inflates them to exactly
// the rows their pixels make, Qt's decoder gives back every pixel, and
// they are not much larger than zlib's own deflate made them.
#include <zlib.h>

#include <QImage>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../diagrams/seeded_chains.h"
#include "chain_job.h"
#include "deflate.h"
#include "draw_command.h"
#include "exceptions.h"
#include "png_writer.h"
#include "raster_surface.h"

namespace fg {
namespace {

// One chunk without its framing: the four-letter type and the payload, but neither the length nor
// the CRC.
struct Chunk {
    std::string Type;
    std::string Data;
};

// The chunks of a PNG file, each CRC checked.
std::vector<Chunk> chunksOf(const std::string& png) {
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::vector<Chunk> chunks;
    std::size_t at = 8;
    // PNG stores its numbers high byte first. The cast to uint8_t keeps a char of 0x80 or more
    // from being sign-extended over the bytes already shifted in.
    const auto bigEndian = [&png](std::size_t from) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | std::uint8_t(png[from + std::size_t(i)]);
        return value;
    };
    // Twelve bytes are the smallest chunk: length, type and CRC of four each around an empty
    // payload. The walk has to land exactly on the end of the file, so stray bytes after the last
    // chunk fail the check below.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian(at);
        const auto* typeAndData = reinterpret_cast<const std::uint8_t*>(png.data() + at + 4);
        // The CRC covers type and payload but not the length, hence 4 + length bytes starting at
        // the type.
        EXPECT_EQ(bigEndian(at + 8 + length), crc32(0, typeAndData, 4 + length));
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    return chunks;
}

std::vector<std::uint8_t> inflate(const std::string& stream, std::size_t expected) {
    // The 64 spare bytes let a stream with slightly too much data inflate whole, so that the
    // caller sees the wrong size and not just a full buffer.
    std::vector<std::uint8_t> out(expected + 64);
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                         uLong(stream.size())),
              Z_OK);
    out.resize(size);
    return out;
}

// What zlib's deflate makes of the rows, set up as the exporter's encoder
// once was: run-length matching at the default level.
std::size_t zlibSize(const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> out(compressBound(uLong(rows.size())));
    z_stream stream{};
    // The window of 15 bits also asks for zlib's head and checksum, so this size counts the same
    // framing as the IDAT bytes it is compared with.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
    stream.next_in = const_cast<Bytef*>(rows.data());
    stream.avail_in = uInt(rows.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    // A single call with Z_FINISH gives Z_STREAM_END only if the output buffer takes the whole
    // stream, which is why compressBound sized it.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

struct Decoded {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;  // 0xFFRRGGBB
    std::size_t Idat = 0;               // compressed bytes
    std::size_t ZlibIdat = 0;           // the same rows through zlib
};

// The file taken apart by hand: header, palette, the rows inflated (each
// with filter type 0), the pixels they name.
Decoded decode(const std::string& png) {
    Decoded image;
    std::vector<std::uint32_t> palette;
    std::string idat;
    int colourType = -1;
    for (const Chunk& chunk : chunksOf(png)) {
        const auto byte = [&chunk](std::size_t i) { return std::uint32_t(std::uint8_t(chunk.Data[i])); };
        if (chunk.Type == "IHDR") {
            image.Width = int(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
            image.Height = int(byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7));
            // Eight bits per sample: one byte is one palette index or one colour channel, on which
            // the row arithmetic below relies.
            EXPECT_EQ(byte(8), 8u);
            colourType = int(byte(9));
        } else if (chunk.Type == "PLTE") {
            for (std::size_t i = 0; i + 2 < chunk.Data.size(); i += 3)
                palette.push_back(0xFF000000u | byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2));
        } else if (chunk.Type == "IDAT") {
            // The zlib stream may be spread over several IDAT chunks, so the pieces are joined
            // here and inflated only after the loop.
            idat += chunk.Data;
        }
    }
    const std::size_t channels = colourType == 3 ? 1 : 3;
    // A row is its filter byte and then its samples: at 300 pixels wide, 301 bytes with a palette
    // and 901 as RGB triples.
    const std::size_t rowBytes = 1 + channels * std::size_t(image.Width);
    const std::vector<std::uint8_t> rows = inflate(idat, rowBytes * std::size_t(image.Height));
    EXPECT_EQ(rows.size(), rowBytes * std::size_t(image.Height));
    if (rows.size() != rowBytes * std::size_t(image.Height))
        return image;
    image.Idat = idat.size();
    image.ZlibIdat = zlibSize(rows);
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* row = rows.data() + std::size_t(y) * rowBytes;
        // With filter type 0 the bytes are the samples themselves. Under another filter they would
        // be differences, and the pixels read below would be wrong.
        EXPECT_EQ(row[0], 0) << "filter of row " << y;
        for (int x = 0; x < image.Width; ++x) {
            if (channels == 1) {
                EXPECT_LT(row[1 + x], palette.size());
                image.Pixels.push_back(palette.at(row[1 + x]));
            } else {
                const std::uint8_t* p = row + 1 + 3 * x;
                image.Pixels.push_back(0xFF000000u | std::uint32_t(p[0]) << 16 |
                                       std::uint32_t(p[1]) << 8 | p[2]);
            }
        }
    }
    return image;
}

// Reads the file twice, by decode and by Qt, so that a misreading of the format shared by the
// encoder and decode still shows. Differing pixels are counted, which gives one failure per image
// instead of one per pixel.
void expectSamePixels(const QImage& image, const std::string& png) {
    const Decoded decoded = decode(png);
    ASSERT_EQ(decoded.Width, image.width());
    ASSERT_EQ(decoded.Height, image.height());
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += decoded.Pixels[std::size_t(y * image.width() + x)] != (image.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(differing, 0);

    const QImage byQt = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG")
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(byQt.isNull());
    EXPECT_EQ(byQt, image.convertToFormat(QImage::Format_RGB32));
}

// The five pages of a chain, as the exporter paints them.
std::vector<QImage> pagesOf(const testing::SeededChain& chain) {
    const BoxSize sizes[] = {kBodeBoxSize, kNyquistBoxSize, kPhaseBoxSize, kStepBoxSize, kWokBoxSize};
    // The vector is filled before the surfaces are made on its elements and does not grow while
    // they are in use.
    std::vector<QImage> images;
    for (const BoxSize size : sizes)
        images.emplace_back(size.Width, size.Height, QImage::Format_RGB32);
    RasterSurface bode(images[0]), nyquist(images[1]), phase(images[2]), step(images[3]),
        wok(images[4]);
    TSystemParams params{};
    // A chain whose draw throws still gives five images, in the state the draw left them. The
    // encoder has to reproduce those pixels too.
    try {
        // The comma has to match the separator with which the callers ask for their seeded chains,
        // or the texts would not parse.
        RunDrawCommand(params, chain.Texts, ",", chain.Ticked, bode, nyquist, nullptr, nullptr,
                       {.Phase = &phase, .Step = &step, .RootLocus = &wok});
    } catch (const Exception&) {
    }
    return images;
}

TEST(PngFile, PagesOfTheDefaultChainDecodeToTheirPixelsAndStayNearZlibsSize) {
    const char* const names[] = {"Bode-Diagramm", "Ortskurve", "Phasengang", "Sprungantwort",
                                 "Wurzelortskurve"};
    // Asking for zero seeded chains still gives the default chain, at index 0.
    const std::vector<QImage> pages = pagesOf(testing::SeededChains(0, ",")[0]);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(names[page]);
        const std::string png = EncodePng(pages[page]);
        expectSamePixels(pages[page], png);
        const Decoded decoded = decode(png);
        std::printf("%-16s deflate %6zu bytes, zlib %6zu bytes, ratio %.3f\n", names[page],
                    decoded.Idat, decoded.ZlibIdat, double(decoded.Idat) / double(decoded.ZlibIdat));
        // The bound leaves half as much again: where zlib needs 4000 bytes, up to 6000 pass. The
        // ratio printed above shows how much of that is used.
        EXPECT_LE(double(decoded.Idat), 1.5 * double(decoded.ZlibIdat));
    }
}

TEST(PngFile, PagesOfSeededChainsDecodeToTheirPixels) {
    for (const testing::SeededChain& chain : testing::SeededChains(12, ",", 21))
        for (const QImage& page : pagesOf(chain))
            expectSamePixels(page, EncodePng(page));
}

// More than 256 colours: RGB triples instead of a palette; and a palette
// of exactly 256.
TEST(PngFile, ManyColoursAsTriplesAndAFullPalette) {
    // A byte can index 256 palette entries, 257 is the first count beyond that, and 70000 still
    // fits into the 300 x 240 = 72000 pixels, so each colour really occurs.
    for (const int colours : {256, 257, 70000}) {
        SCOPED_TRACE(colours);
        QImage image(300, 240, QImage::Format_RGB32);
        // Multiplying by the odd number 0x10101 modulo 2^24 maps different counts to different
        // colours: 255 gives 0xFFFFFF and 256 gives 0x010100. The product may wrap at 32 bits
        // without harm, because 2^24 divides 2^32.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xFF000000u | std::uint32_t((y * image.width() + x) % colours) * 0x10101u % 0x1000000u);
        const std::string png = EncodePng(image);
        expectSamePixels(image, png);
        // Byte 25 of the file: 8 of signature, 8 of length and type, then offset 9 in the payload.
        EXPECT_EQ(png[8 + 8 + 9], colours <= 256 ? 3 : 2);  // IHDR's colour type
    }
}

}  // namespace
}  // namespace fg
