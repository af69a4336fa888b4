#include "real48.h"

#include "exceptions.h"

namespace fg {

namespace detail {
void raiseNonFinite(bool overflow) {
    if (overflow)
        throw EOverflow();
    x87::resetToStartState();
    throw EInvalidOp();
}
}  // namespace detail

Real48::Bytes Real48::ToBytes() const {
    Bytes bytes{};
    if (m_value == 0.0)
        return bytes;

    std::uint64_t bits;
    std::memcpy(&bits, &m_value, 8);
    const int exponent = int((bits >> 52) & 0x7FF) - 1023;
    const std::uint64_t fraction39 = (bits & ((std::uint64_t{1} << 52) - 1)) >> 13;

    bytes[0] = std::uint8_t(exponent + 129);
    for (int i = 0; i < 5; ++i)
        bytes[1 + i] = std::uint8_t(fraction39 >> (8 * i));
    if (bits >> 63)
        bytes[5] |= 0x80;
    return bytes;
}

Real48 Real48::FromBytes(const Bytes& bytes) {
    if (bytes[0] == 0)
        return Real48();

    std::uint64_t fraction39 = 0;
    for (int i = 0; i < 5; ++i)
        fraction39 |= std::uint64_t(bytes[1 + i]) << (8 * i);
    fraction39 &= (std::uint64_t{1} << 39) - 1;
    const bool negative = (bytes[5] & 0x80) != 0;
    const int exponent = int(bytes[0]) - 129;

    const std::uint64_t bits = (negative ? std::uint64_t{1} << 63 : 0) |
                               (std::uint64_t(exponent + 1023) << 52) | (fraction39 << 13);
    double v;
    std::memcpy(&v, &bits, 8);
    return fromExactDouble(v);
}

}  // namespace fg
