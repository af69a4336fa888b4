// A zlib stream (RFC 1950) of deflate blocks (RFC 1951), and the checksums
// that PNG files need, without the zlib library: the exporter's PNG files
// are the same bytes wherever they are made, whichever zlib a platform has
// (or none). No Qt.
//
// The compressor finds repeats in a 32 KiB window through hash chains of
// the next three bytes, with one step of lazy matching, and codes each
// block of symbols with the Huffman codes made for it (or the fixed codes,
// or stored, whichever is shortest). It is deterministic: the same input
// gives the same bytes on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fg {

// The zlib stream of `size` bytes: header, deflate blocks, Adler-32.
std::vector<std::uint8_t> ZlibCompress(const std::uint8_t* data, std::size_t size);

// CRC-32 (ISO 3309, as PNG chunks carry it) of `size` bytes, continued
// from `crc` (0 for the first bytes).
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// Adler-32 of `size` bytes, continued from `adler` (1 for the first bytes).
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

}  // namespace fg
