// Our zlib streams against the zlib library's inflate: every stream
// inflates to exactly the bytes given, and the checksums are zlib's.
#include <zlib.h>

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "deflate.h"

namespace fg {
namespace {

std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::size_t expected) {
    std::vector<std::uint8_t> out(expected + 16);
    uLongf size = uLongf(out.size());
    const int status = uncompress(out.data(), &size, stream.data(), uLong(stream.size()));
    EXPECT_EQ(status, Z_OK);
    out.resize(status == Z_OK ? size : 0);
    return out;
}

struct Input {
    const char* Name;
    std::vector<std::uint8_t> (*Make)();
};
void PrintTo(const Input& input, std::ostream* os) { *os << input.Name; }

std::vector<std::uint8_t> randomBytes(std::size_t size, int alphabet, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& b : bytes)
        b = std::uint8_t(engine() % std::uint64_t(alphabet));
    return bytes;
}

const Input kInputs[] = {
    {"empty", [] { return std::vector<std::uint8_t>{}; }},
    {"one_byte", [] { return std::vector<std::uint8_t>{42}; }},
    {"two_bytes", [] { return std::vector<std::uint8_t>{0, 0}; }},
    {"one_long_run", [] { return std::vector<std::uint8_t>(1 << 20, 7); }},
    // incompressible: stored blocks, more than 65535 bytes of them
    {"random_bytes", [] { return randomBytes(200000, 256, 1); }},
    // few symbols, short repeats: many small matches, several blocks
    {"random_few_symbols", [] { return randomBytes(300000, 3, 2); }},
    // every distance code up to the window's end, and lengths of all codes
    {"repeats_at_every_distance",
     [] {
         std::vector<std::uint8_t> bytes = randomBytes(40000, 256, 3);
         std::mt19937_64 engine(4);
         for (int k = 0; k < 3000; ++k) {
             const std::size_t length = 3 + engine() % 300;
             const std::size_t distance = 1 + engine() % 32768;
             for (std::size_t i = 0; i < length && bytes.size() >= distance; ++i)
                 bytes.push_back(bytes[bytes.size() - distance]);
         }
         return bytes;
     }},
    // rows of palette indices as the diagrams make them: white runs with
    // short strokes
    {"diagram_like_rows",
     [] {
         std::vector<std::uint8_t> bytes;
         std::mt19937_64 engine(5);
         for (int row = 0; row < 441; ++row) {
             bytes.push_back(0);
             for (int x = 0; x < 433; ++x)
                 bytes.push_back(engine() % 40 == 0 ? std::uint8_t(1 + engine() % 3) : 0);
         }
         return bytes;
     }},
};

class ZlibStream : public ::testing::TestWithParam<Input> {};

TEST_P(ZlibStream, InflatesToTheBytesGivenAndIsTheSameEveryTime) {
    const std::vector<std::uint8_t> bytes = GetParam().Make();
    const std::vector<std::uint8_t> stream = ZlibCompress(bytes.data(), bytes.size());
    EXPECT_EQ(inflated(stream, bytes.size()), bytes);
    EXPECT_EQ(ZlibCompress(bytes.data(), bytes.size()), stream);
    // never much more than stored blocks would take: a block's 5 bytes of
    // head for at most every 32768 bytes, the stream's 6 of head and tail
    EXPECT_LE(stream.size(), bytes.size() + 5 * (bytes.size() / 32768 + 1) + 6);
}

TEST_P(ZlibStream, ChecksumsAreZlibs) {
    const std::vector<std::uint8_t> bytes = GetParam().Make();
    EXPECT_EQ(Crc32(0, bytes.data(), bytes.size()),
              crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
    EXPECT_EQ(Adler32(1, bytes.data(), bytes.size()),
              adler32(adler32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ZlibStream, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ZlibStream, ChecksumsContinueAcrossPieces) {
    const std::vector<std::uint8_t> bytes = randomBytes(10000, 256, 6);
    EXPECT_EQ(Crc32(Crc32(0, bytes.data(), 3333), bytes.data() + 3333, bytes.size() - 3333),
              Crc32(0, bytes.data(), bytes.size()));
    EXPECT_EQ(Adler32(Adler32(1, bytes.data(), 7000), bytes.data() + 7000, bytes.size() - 7000),
              Adler32(1, bytes.data(), bytes.size()));
    // the PNG signature's IEND chunk: a CRC every PNG file ends with
    const std::uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(Crc32(0, iend, 4), 0xAE426082u);
}

}  // namespace
}  // namespace fg
