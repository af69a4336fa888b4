#include "png_writer.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <new>
#include <vector>

namespace fg {

namespace {

constexpr int kMaxPaletteSize = 256;

void AppendBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

// A chunk: length, type, data, CRC over type and data.
void AppendChunk(std::string& out, const char (&type)[5], const std::uint8_t* data,
                 std::size_t size) {
    AppendBigEndian(out, std::uint32_t(size));
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    const auto* crcFrom = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    AppendBigEndian(out, std::uint32_t(crc32(crc32(0, nullptr, 0), crcFrom, uInt(4 + size))));
}

// The image's colours, in the order met, when there are few enough for a
// palette; the rows as palette indices. False for more colours.
bool IndexColours(const QImage& image, std::vector<QRgb>& palette,
                  std::vector<std::uint8_t>& rows) {
    const int width = image.width();
    rows.resize(std::size_t(image.height()) * std::size_t(width + 1));
    std::uint8_t* out = rows.data();
    QRgb lastColour = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        *out++ = 0;  // filter: none
        for (int x = 0; x < width; ++x) {
            const QRgb colour = pixels[x] | 0xFF000000u;
            if (!haveLast || colour != lastColour) {
                std::size_t index = 0;
                while (index < palette.size() && palette[index] != colour)
                    ++index;
                if (index == palette.size()) {
                    if (palette.size() == kMaxPaletteSize)
                        return false;
                    palette.push_back(colour);
                }
                lastColour = colour;
                lastIndex = std::uint8_t(index);
                haveLast = true;
            }
            *out++ = lastIndex;
        }
    }
    return true;
}

void RgbRows(const QImage& image, std::vector<std::uint8_t>& rows) {
    const int width = image.width();
    rows.resize(std::size_t(image.height()) * (std::size_t(width) * 3 + 1));
    std::uint8_t* out = rows.data();
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        *out++ = 0;  // filter: none
        for (int x = 0; x < width; ++x) {
            *out++ = std::uint8_t(qRed(pixels[x]));
            *out++ = std::uint8_t(qGreen(pixels[x]));
            *out++ = std::uint8_t(qBlue(pixels[x]));
        }
    }
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> compressed(compressBound(uLong(rows.size())));
    // Runs of one colour are what the diagrams consist of: run-length
    // matching finds them at a fraction of the default's cost.
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        throw std::bad_alloc();
    stream.next_in = const_cast<Bytef*>(rows.data());
    stream.avail_in = uInt(rows.size());
    stream.next_out = compressed.data();
    stream.avail_out = uInt(compressed.size());
    // the buffer holds the worst case, so one call compresses everything
    const int status = deflate(&stream, Z_FINISH);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::bad_alloc();
    return compressed;
}

}  // namespace

std::string EncodePng(const QImage& image) {
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> palette;
    std::vector<std::uint8_t> rows;
    const bool indexed = IndexColours(rgb, palette, rows);
    if (!indexed)
        RgbRows(rgb, rows);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::array<std::uint8_t, 13> header{};
    const auto putBigEndian = [&header](int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[std::size_t(at + i)] = std::uint8_t(value >> (24 - 8 * i));
    };
    putBigEndian(0, std::uint32_t(rgb.width()));
    putBigEndian(4, std::uint32_t(rgb.height()));
    header[8] = 8;                // bits per sample (per index for a palette)
    header[9] = indexed ? 3 : 2;  // colour type: palette or RGB
    AppendChunk(png, "IHDR", header.data(), header.size());
    if (indexed) {
        std::vector<std::uint8_t> entries;
        for (const QRgb colour : palette) {
            entries.push_back(std::uint8_t(qRed(colour)));
            entries.push_back(std::uint8_t(qGreen(colour)));
            entries.push_back(std::uint8_t(qBlue(colour)));
        }
        AppendChunk(png, "PLTE", entries.data(), entries.size());
    }
    const std::vector<std::uint8_t> compressed = Compress(rows);
    AppendChunk(png, "IDAT", compressed.data(), compressed.size());
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace fg
