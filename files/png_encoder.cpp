/*
 * Turns rows of 32-bit pixels into the bytes of a PNG file held in a string. A first pass tries to
 * express the pixels as palette indices and gives up at the 257th distinct colour; a second pass
 * then writes RGB triples into the same buffer. The rows are compressed as one zlib stream, and
 * the pieces are appended as chunks in the order header, palette if there is one, data, end.
 */
#include "png_encoder.h"

#include <array>
#include <vector>

#include "deflate.h"

namespace fg {

namespace {

constexpr std::size_t kMaxPaletteSize = 256;

void appendBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

// A chunk: length, type, data, CRC over type and data.
void appendChunk(std::string& out, const char (&type)[5], const std::uint8_t* data,
                 std::size_t size) {
    appendBigEndian(out, std::uint32_t(size));
    // An offset is kept, not a pointer, because the appends below can move the string's storage.
    // The CRC starts here, so the length field before it is left out.
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    if (size > 0)
        out.append(reinterpret_cast<const char*>(data), size);
    appendBigEndian(out, Crc32(0, reinterpret_cast<const std::uint8_t*>(out.data() + typeAt), 4 + size));
}

// The pixels' colours, in the order met, when there are few enough for a
// palette; the rows as palette indices. False for more colours.
bool indexColours(PixelRows pixels, std::vector<std::uint32_t>& palette,
                  std::vector<std::uint8_t>& rows) {
    // One filter byte per row and one index byte per pixel: a 3 by 2 image takes 2 * (3 + 1) = 8
    // bytes.
    rows.resize(std::size_t(pixels.Height) * (std::size_t(pixels.Width) + 1));
    std::uint8_t* out = rows.data();
    std::uint32_t lastColour = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int y = 0; y < pixels.Height; ++y) {
        const std::uint32_t* row = pixels.Bits + y * pixels.Stride;
        *out++ = 0;  // filter: none
        for (int x = 0; x < pixels.Width; ++x) {
            // With the top byte forced to 0xFF, pixels that differ just in that ignored byte share
            // one palette entry.
            const std::uint32_t colour = row[x] | 0xFF000000u;
            // The linear search runs when the colour changes, so a run of equal pixels costs one
            // lookup.
            if (!haveLast || colour != lastColour) {
                std::size_t index = 0;
                while (index < palette.size() && palette[index] != colour)
                    ++index;
                if (index == palette.size()) {
                    // Indices 0 to 255 fit a byte. Returning here leaves the rows half filled and
                    // the palette full; the caller then ignores the palette, and rgbRows
                    // overwrites the rows.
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

void rgbRows(PixelRows pixels, std::vector<std::uint8_t>& rows) {
    rows.resize(std::size_t(pixels.Height) * (std::size_t(pixels.Width) * 3 + 1));
    std::uint8_t* out = rows.data();
    for (int y = 0; y < pixels.Height; ++y) {
        const std::uint32_t* row = pixels.Bits + y * pixels.Stride;
        *out++ = 0;  // filter: none
        for (int x = 0; x < pixels.Width; ++x) {
            *out++ = std::uint8_t(row[x] >> 16);
            *out++ = std::uint8_t(row[x] >> 8);
            *out++ = std::uint8_t(row[x]);
        }
    }
}

}  // namespace

std::string EncodePng(PixelRows pixels) {
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> rows;
    const bool indexed = indexColours(pixels, palette, rows);
    if (!indexed)
        rgbRows(pixels, rows);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The zeros left in bytes 10 to 12 mean deflate compression, the standard filter set and no
    // interlace.
    std::array<std::uint8_t, 13> header{};
    const auto putBigEndian = [&header](int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[std::size_t(at + i)] = std::uint8_t(value >> (24 - 8 * i));
    };
    putBigEndian(0, std::uint32_t(pixels.Width));
    putBigEndian(4, std::uint32_t(pixels.Height));
    header[8] = 8;                // bits per sample (per index for a palette)
    header[9] = indexed ? 3 : 2;  // colour type: palette or RGB
    appendChunk(png, "IHDR", header.data(), header.size());
    if (indexed) {
        std::vector<std::uint8_t> entries;
        for (const std::uint32_t colour : palette) {
            entries.push_back(std::uint8_t(colour >> 16));
            entries.push_back(std::uint8_t(colour >> 8));
            entries.push_back(std::uint8_t(colour));
        }
        appendChunk(png, "PLTE", entries.data(), entries.size());
    }
    const std::vector<std::uint8_t> compressed = ZlibCompress(rows.data(), rows.size());
    appendChunk(png, "IDAT", compressed.data(), compressed.size());
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

std::string EncodePng(const PixelImage& image) {
    // A pixel count that does not match the dimensions yields empty rows, so the loops never read
    // past the vector.
    const bool whole = image.Width > 0 && image.Height > 0 &&
                       image.Pixels.size() == std::size_t(image.Width) * std::size_t(image.Height);
    return EncodePng(whole ? PixelRows{image.Pixels.data(), image.Width, image.Width, image.Height}
                           : PixelRows{});
}

}  // namespace fg
