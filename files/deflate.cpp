#include "deflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <queue>
#include <stdexcept>

namespace fg {

namespace {

constexpr int kWindowSize = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 14;
constexpr int kHashSize = 1 << kHashBits;
// How many earlier places a search looks at, and the match length from
// which it stops looking and takes no lazy step: the diagrams' rows are
// long runs, found at once.
constexpr int kMaxChain = 32;
constexpr int kGoodEnough = 32;
constexpr int kGoodLength = 8;
constexpr std::size_t kInsertAll = 32;
constexpr std::size_t kInsertTail = 16;
// Symbols per block: each block gets its own codes.
constexpr std::size_t kBlockSymbols = 1 << 15;

constexpr int kLitLenCodes = 286;  // 0–255 literals, 256 end of block, 257–285 lengths
constexpr int kDistCodes = 30;
constexpr int kCodeLengthCodes = 19;
constexpr int kEndOfBlock = 256;
constexpr int kMaxCodeLength = 15;
constexpr int kMaxCodeLengthCodeLength = 7;

// The length codes 257–285: base length and extra bits.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                             15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistBase = {1,    2,    3,    4,     5,     7,    9,    13,
                                           17,   25,   33,   49,    65,    97,   129,  193,
                                           257,  385,  513,  769,   1025,  1537, 2049, 3073,
                                           4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code length code's lengths are sent.
constexpr std::array<int, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

int lengthCode(int length) {  // 257 + index into kLengthBase
    int index = 28;
    while (kLengthBase[std::size_t(index)] > length)
        --index;
    return index;
}

int distCode(int distance) {
    int index = 29;
    while (kDistBase[std::size_t(index)] > distance)
        --index;
    return index;
}

// Bits into bytes, the first bit in the lowest place (RFC 1951, 3.1.1).
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

    void Bits(std::uint32_t value, int count) {
        m_buffer |= std::uint64_t(value) << m_count;
        m_count += count;
        while (m_count >= 8) {
            m_out.push_back(std::uint8_t(m_buffer));
            m_buffer >>= 8;
            m_count -= 8;
        }
    }
    void AlignToByte() {
        if (m_count > 0)
            Bits(0, 8 - m_count);
    }

private:
    std::vector<std::uint8_t>& m_out;
    std::uint64_t m_buffer = 0;
    int m_count = 0;
};

// A Huffman code: each symbol's length and its code, bit-reversed so
// that it can be written lowest bit first.
struct HuffmanCode {
    std::vector<int> Lengths;
    std::vector<std::uint32_t> Codes;
};

// The canonical codes of the lengths (RFC 1951, 3.2.2).
HuffmanCode canonicalCode(std::vector<int> lengths) {
    HuffmanCode code{std::move(lengths), {}};
    std::array<int, kMaxCodeLength + 1> count{};
    for (const int length : code.Lengths)
        ++count[std::size_t(length)];
    count[0] = 0;
    std::array<std::uint32_t, kMaxCodeLength + 2> next{};
    std::uint32_t value = 0;
    for (int bits = 1; bits <= kMaxCodeLength; ++bits) {
        value = (value + std::uint32_t(count[std::size_t(bits - 1)])) << 1;
        next[std::size_t(bits)] = value;
    }
    code.Codes.assign(code.Lengths.size(), 0);
    for (std::size_t symbol = 0; symbol < code.Lengths.size(); ++symbol) {
        const int length = code.Lengths[symbol];
        if (length == 0)
            continue;
        const std::uint32_t canonical = next[std::size_t(length)]++;
        std::uint32_t reversed = 0;
        for (int bit = 0; bit < length; ++bit)
            reversed |= ((canonical >> bit) & 1u) << (length - 1 - bit);
        code.Codes[symbol] = reversed;
    }
    return code;
}

// Code lengths for the frequencies, none longer than `maxLength`: a
// Huffman tree (ties broken by the order nodes were made, so the result is
// the same everywhere), then, where it is too deep, the lengths of the
// deepest moved up and the sum of 2^−length brought back to 1, the most
// frequent symbols keeping the shortest codes. At least two symbols get a
// code, so that every code is complete.
std::vector<int> codeLengths(std::vector<std::uint32_t> frequencies, int maxLength) {
    const std::size_t symbols = frequencies.size();
    int used = 0;
    for (const std::uint32_t f : frequencies)
        used += f > 0;
    for (std::size_t s = 0; used < 2 && s < symbols; ++s)
        if (frequencies[s] == 0) {
            frequencies[s] = 1;
            ++used;
        }

    // the tree: leaves 0 … symbols − 1, inner nodes after them
    struct Node {
        std::uint64_t Weight;
        int Parent = -1;
    };
    std::vector<Node> nodes;
    using Entry = std::pair<std::uint64_t, int>;  // weight, node: the lighter, then the older first
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::size_t s = 0; s < symbols; ++s) {
        nodes.push_back({frequencies[s]});
        if (frequencies[s] > 0)
            queue.push({frequencies[s], int(s)});
    }
    while (queue.size() > 1) {
        const Entry a = queue.top();
        queue.pop();
        const Entry b = queue.top();
        queue.pop();
        const int parent = int(nodes.size());
        nodes.push_back({a.first + b.first});
        nodes[std::size_t(a.second)].Parent = parent;
        nodes[std::size_t(b.second)].Parent = parent;
        queue.push({a.first + b.first, parent});
    }
    std::vector<int> depth(nodes.size(), 0);
    for (std::size_t n = nodes.size(); n-- > 0;)
        if (nodes[n].Parent >= 0)
            depth[n] = depth[std::size_t(nodes[n].Parent)] + 1;

    // how many codes of each length, the too long ones moved up
    std::vector<int> perLength(std::size_t(std::max(maxLength, 64)) + 1, 0);
    for (std::size_t s = 0; s < symbols; ++s)
        if (frequencies[s] > 0)
            ++perLength[std::size_t(std::min(depth[s], 64))];
    for (std::size_t length = std::size_t(maxLength) + 1; length < perLength.size(); ++length) {
        perLength[std::size_t(maxLength)] += perLength[length];
        perLength[length] = 0;
    }
    std::uint64_t kraft = 0;  // in units of 2^−maxLength
    for (int length = 1; length <= maxLength; ++length)
        kraft += std::uint64_t(perLength[std::size_t(length)]) << (maxLength - length);
    while (kraft > (std::uint64_t(1) << maxLength)) {
        // a deepest code goes; one shorter code splits into two one longer
        --perLength[std::size_t(maxLength)];
        for (int length = maxLength - 1; length > 0; --length)
            if (perLength[std::size_t(length)] > 0) {
                --perLength[std::size_t(length)];
                perLength[std::size_t(length + 1)] += 2;
                break;
            }
        --kraft;
    }

    // the most frequent symbols take the shortest lengths
    std::vector<int> order;
    for (std::size_t s = 0; s < symbols; ++s)
        if (frequencies[s] > 0)
            order.push_back(int(s));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return frequencies[std::size_t(a)] > frequencies[std::size_t(b)];
    });
    std::vector<int> lengths(symbols, 0);
    std::size_t next = 0;
    for (int length = 1; length <= maxLength; ++length)
        for (int k = 0; k < perLength[std::size_t(length)]; ++k)
            lengths[std::size_t(order[next++])] = length;
    return lengths;
}

// A literal (Distance 0) or a match.
struct Symbol {
    std::uint16_t LiteralOrLength;
    std::uint16_t Distance;
};

// The code-length symbols that send the lengths of both codes, with runs
// (16: repeat the last 3–6 times, 17: 3–10 zeros, 18: 11–138 zeros).
struct CodeLengthRun {
    int Symbol;
    int Extra;
};
std::vector<CodeLengthRun> runsOf(const std::vector<int>& lengths) {
    std::vector<CodeLengthRun> runs;
    std::size_t i = 0;
    while (i < lengths.size()) {
        const int length = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == length)
            ++run;
        i += run;
        if (length == 0) {
            while (run >= 11) {
                const std::size_t take = std::min<std::size_t>(run, 138);
                runs.push_back({18, int(take - 11)});
                run -= take;
            }
            if (run >= 3) {
                runs.push_back({17, int(run - 3)});
                run = 0;
            }
        } else {
            runs.push_back({length, 0});
            --run;
            while (run >= 3) {
                const std::size_t take = std::min<std::size_t>(run, 6);
                runs.push_back({16, int(take - 3)});
                run -= take;
            }
        }
        for (; run > 0; --run)
            runs.push_back({length, 0});
    }
    return runs;
}

int extraBitsOfRun(int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

class BlockWriter {
public:
    BlockWriter(BitWriter& bits, const std::uint8_t* data) : m_bits(bits), m_data(data) {}

    // The symbols that code bytes begin … end − 1 as one block (or as
    // stored blocks, when that is shorter).
    void Write(const std::vector<Symbol>& symbols, std::size_t begin, std::size_t end, bool last) {
        std::vector<std::uint32_t> litLenFrequencies(kLitLenCodes, 0);
        std::vector<std::uint32_t> distFrequencies(kDistCodes, 0);
        for (const Symbol& s : symbols) {
            if (s.Distance == 0) {
                ++litLenFrequencies[s.LiteralOrLength];
            } else {
                ++litLenFrequencies[std::size_t(257 + lengthCode(s.LiteralOrLength))];
                ++distFrequencies[std::size_t(distCode(s.Distance))];
            }
        }
        litLenFrequencies[kEndOfBlock] = 1;

        // the block's own codes, and how they are sent
        const HuffmanCode litLen = canonicalCode(codeLengths(litLenFrequencies, kMaxCodeLength));
        const HuffmanCode dist = canonicalCode(codeLengths(distFrequencies, kMaxCodeLength));
        int litLenCount = kLitLenCodes;
        while (litLenCount > 257 && litLen.Lengths[std::size_t(litLenCount - 1)] == 0)
            --litLenCount;
        int distCount = kDistCodes;
        while (distCount > 1 && dist.Lengths[std::size_t(distCount - 1)] == 0)
            --distCount;
        std::vector<int> allLengths(litLen.Lengths.begin(), litLen.Lengths.begin() + litLenCount);
        allLengths.insert(allLengths.end(), dist.Lengths.begin(), dist.Lengths.begin() + distCount);
        const std::vector<CodeLengthRun> runs = runsOf(allLengths);
        std::vector<std::uint32_t> runFrequencies(kCodeLengthCodes, 0);
        for (const CodeLengthRun& run : runs)
            ++runFrequencies[std::size_t(run.Symbol)];
        const HuffmanCode codeLength =
            canonicalCode(codeLengths(runFrequencies, kMaxCodeLengthCodeLength));
        int codeLengthCount = kCodeLengthCodes;
        while (codeLengthCount > 4 &&
               codeLength.Lengths[std::size_t(kCodeLengthOrder[std::size_t(codeLengthCount - 1)])] == 0)
            --codeLengthCount;

        // the cost of each way, in bits
        std::uint64_t dynamicBits = 5 + 5 + 4 + 3 * std::uint64_t(codeLengthCount);
        for (const CodeLengthRun& run : runs)
            dynamicBits += std::uint64_t(codeLength.Lengths[std::size_t(run.Symbol)]) +
                           std::uint64_t(extraBitsOfRun(run.Symbol));
        dynamicBits += payloadBits(symbols, litLen, dist);
        const std::uint64_t fixedBits = payloadBits(symbols, fixedLitLen(), fixedDist());
        const std::size_t size = end - begin;
        const std::uint64_t storedBits = 8 * (size + 5 * (size / 65535 + 1)) + 7;

        if (storedBits < std::min(dynamicBits, fixedBits)) {
            writeStored(begin, end, last);
            return;
        }
        if (fixedBits <= dynamicBits) {
            m_bits.Bits(last ? 1 : 0, 1);
            m_bits.Bits(1, 2);
            writePayload(symbols, fixedLitLen(), fixedDist());
            return;
        }
        m_bits.Bits(last ? 1 : 0, 1);
        m_bits.Bits(2, 2);
        m_bits.Bits(std::uint32_t(litLenCount - 257), 5);
        m_bits.Bits(std::uint32_t(distCount - 1), 5);
        m_bits.Bits(std::uint32_t(codeLengthCount - 4), 4);
        for (int i = 0; i < codeLengthCount; ++i)
            m_bits.Bits(std::uint32_t(codeLength.Lengths[std::size_t(kCodeLengthOrder[std::size_t(i)])]), 3);
        for (const CodeLengthRun& run : runs) {
            m_bits.Bits(codeLength.Codes[std::size_t(run.Symbol)],
                        codeLength.Lengths[std::size_t(run.Symbol)]);
            if (const int extra = extraBitsOfRun(run.Symbol))
                m_bits.Bits(std::uint32_t(run.Extra), extra);
        }
        writePayload(symbols, litLen, dist);
    }

private:
    static const HuffmanCode& fixedLitLen() {
        static const HuffmanCode code = [] {
            std::vector<int> lengths(288);
            for (std::size_t s = 0; s < 288; ++s)
                lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            return canonicalCode(lengths);
        }();
        return code;
    }
    static const HuffmanCode& fixedDist() {
        static const HuffmanCode code = canonicalCode(std::vector<int>(30, 5));
        return code;
    }

    static std::uint64_t payloadBits(const std::vector<Symbol>& symbols, const HuffmanCode& litLen,
                                     const HuffmanCode& dist) {
        std::uint64_t bits = std::uint64_t(litLen.Lengths[kEndOfBlock]);
        for (const Symbol& s : symbols) {
            if (s.Distance == 0) {
                bits += std::uint64_t(litLen.Lengths[s.LiteralOrLength]);
                continue;
            }
            const int lc = lengthCode(s.LiteralOrLength);
            const int dc = distCode(s.Distance);
            bits += std::uint64_t(litLen.Lengths[std::size_t(257 + lc)] + kLengthExtra[std::size_t(lc)] +
                                  dist.Lengths[std::size_t(dc)] + kDistExtra[std::size_t(dc)]);
        }
        return bits;
    }

    void writePayload(const std::vector<Symbol>& symbols, const HuffmanCode& litLen,
                      const HuffmanCode& dist) {
        for (const Symbol& s : symbols) {
            if (s.Distance == 0) {
                m_bits.Bits(litLen.Codes[s.LiteralOrLength], litLen.Lengths[s.LiteralOrLength]);
                continue;
            }
            const std::size_t lc = std::size_t(lengthCode(s.LiteralOrLength));
            m_bits.Bits(litLen.Codes[257 + lc], litLen.Lengths[257 + lc]);
            m_bits.Bits(std::uint32_t(s.LiteralOrLength - kLengthBase[lc]), kLengthExtra[lc]);
            const std::size_t dc = std::size_t(distCode(s.Distance));
            m_bits.Bits(dist.Codes[dc], dist.Lengths[dc]);
            m_bits.Bits(std::uint32_t(s.Distance - kDistBase[dc]), kDistExtra[dc]);
        }
        m_bits.Bits(litLen.Codes[kEndOfBlock], litLen.Lengths[kEndOfBlock]);
    }

    void writeStored(std::size_t begin, std::size_t end, bool last) {
        do {
            const std::size_t take = std::min<std::size_t>(end - begin, 65535);
            const bool final = last && begin + take == end;
            m_bits.Bits(final ? 1 : 0, 1);
            m_bits.Bits(0, 2);
            m_bits.AlignToByte();
            m_bits.Bits(std::uint32_t(take), 16);
            m_bits.Bits(std::uint32_t(~take & 0xFFFF), 16);
            for (std::size_t i = 0; i < take; ++i)
                m_bits.Bits(m_data[begin + i], 8);
            begin += take;
        } while (begin < end);
    }

    BitWriter& m_bits;
    const std::uint8_t* m_data;
};

// Repeats of earlier bytes, found through chains of the places where the
// same three bytes began. Places are kept as place + 1, 0 for none.
class Matcher {
public:
    Matcher(const std::uint8_t* data, std::size_t size)
        : m_data(data),
          m_size(size),
          m_head(new std::uint32_t[kHashSize]()),
          // read only where Insert wrote first: no need to clear it
          m_previous(new std::uint32_t[kWindowSize]) {}

    // Enters place `at` into its chain (when three bytes start there).
    void Insert(std::size_t at) {
        if (at + kMinMatch > m_size)
            return;
        const std::uint32_t h = hash(at);
        m_previous[at % kWindowSize] = m_head[h];
        m_head[h] = std::uint32_t(at + 1);
    }

    // The longest repeat at `at` of at least kMinMatch bytes, and its
    // distance (the nearest of equal length); length 0 when none.
    std::pair<int, int> Longest(std::size_t at, int maxChain) const {
        if (at + kMinMatch > m_size)
            return {0, 0};
        const std::size_t limit = std::min<std::size_t>(kMaxMatch, m_size - at);
        const std::uint8_t* const here = m_data + at;
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        std::uint32_t candidate = m_head[hash(at)];
        for (int chain = 0; chain < maxChain && candidate != 0; ++chain) {
            const std::size_t from = candidate - 1;
            if (from >= at || at - from > std::size_t(kWindowSize))
                break;
            const std::uint8_t* const there = m_data + from;
            if (there[bestLength] == here[bestLength]) {
                std::size_t length = 0;
                // eight bytes at a time while they agree
                while (length + 8 <= limit) {
                    std::uint64_t a, b;
                    std::memcpy(&a, there + length, 8);
                    std::memcpy(&b, here + length, 8);
                    if (a != b)
                        break;
                    length += 8;
                }
                while (length < limit && there[length] == here[length])
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = at - from;
                    if (length == limit)
                        break;
                }
            }
            const std::uint32_t earlier = m_previous[from % kWindowSize];
            if (earlier >= candidate)  // the slot was taken by a newer place
                break;
            candidate = earlier;
        }
        if (bestLength < std::size_t(kMinMatch))
            return {0, 0};
        return {int(bestLength), int(bestDistance)};
    }

private:
    std::uint32_t hash(std::size_t at) const {
        const std::uint32_t v = std::uint32_t(m_data[at]) << 16 | std::uint32_t(m_data[at + 1]) << 8 |
                                m_data[at + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::unique_ptr<std::uint32_t[]> m_head;
    std::unique_ptr<std::uint32_t[]> m_previous;
};

}  // namespace

std::vector<std::uint8_t> ZlibCompress(const std::uint8_t* data, std::size_t size) {
    // the matcher keeps places in 32 bits
    if (size >= 0xFFFFFFFFu)
        throw std::length_error("ZlibCompress: 4 GiB or more");
    std::vector<std::uint8_t> out{0x78, 0x9C};  // deflate, 32 KiB window, default level
    BitWriter bits(out);
    BlockWriter blocks(bits, data);
    Matcher matcher(data, size);

    std::vector<Symbol> symbols;
    symbols.reserve(kBlockSymbols);
    std::size_t blockBegin = 0;
    std::size_t at = 0;
    const auto literal = [&](std::size_t place) { symbols.push_back({data[place], 0}); };
    while (at < size) {
        std::pair<int, int> match = matcher.Longest(at, kMaxChain);
        matcher.Insert(at);
        // one lazy step: a longer repeat one byte on makes this byte a literal
        while (match.first > 0 && match.first < kGoodEnough && at + 1 < size) {
            // a repeat that is long already is looked past less hard
            const std::pair<int, int> next =
                matcher.Longest(at + 1, match.first >= kGoodLength ? kMaxChain / 4 : kMaxChain);
            if (next.first <= match.first)
                break;
            literal(at);
            ++at;
            matcher.Insert(at);
            match = next;
        }
        if (match.first == 0) {
            literal(at);
            ++at;
        } else {
            symbols.push_back({std::uint16_t(match.first), std::uint16_t(match.second)});
            // of a long repeat only the places near its end enter the
            // chains: the repeat is found from its start, and what follows
            // from there
            const std::size_t length = std::size_t(match.first);
            const std::size_t firstInserted = length > kInsertAll ? length - kInsertTail : 1;
            for (std::size_t k = firstInserted; k < length; ++k)
                matcher.Insert(at + k);
            at += std::size_t(match.first);
        }
        if (symbols.size() >= kBlockSymbols && at < size) {
            blocks.Write(symbols, blockBegin, at, false);
            symbols.clear();
            blockBegin = at;
        }
    }
    blocks.Write(symbols, blockBegin, size, true);
    bits.AlignToByte();

    const std::uint32_t adler = Adler32(1, data, size);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(adler >> shift));
    return out;
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        // 5552 bytes keep the sums within 32 bits before they are reduced
        const std::size_t take = std::min<std::size_t>(size, 5552);
        for (std::size_t i = 0; i < take; ++i) {
            a += data[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
        data += take;
        size -= take;
    }
    return b << 16 | a;
}

}  // namespace fg
