#include "real48.h"

#include "exceptions.h"

namespace fg {

namespace detail {

bool roundFromExtendedBits(fg::ext x, Real48& out) {
    const x87::ExtendedBits b = x87::bitsOfExtended(x);
    const int biased = b.signExponent & 0x7FFF;
    const bool negative = (b.signExponent & 0x8000) != 0;

    // infinities and NaNs have no Real48
    if (biased == 0x7FFF)
        return false;
    // zero and subnormal: nothing of 40 bits survives
    if (biased == 0 || (b.significand >> 63) == 0) {
        out = Real48();
        return true;
    }

    // round the magnitude to 40 bits: the 41st bit decides
    std::uint64_t sig = b.significand + (std::uint64_t{1} << 23);
    int exponent = biased - x87::kExponentBias;
    if (sig < b.significand) {  // carried out of the 64 bits
        sig = std::uint64_t{1} << 63;
        ++exponent;
    }
    sig &= ~((std::uint64_t{1} << 24) - 1);

    const int exponentByte = exponent + 129;
    if (exponentByte <= 0) {
        out = Real48();
        return true;
    }
    if (exponentByte >= 256)
        return false;

    const std::uint64_t doubleBits = (negative ? std::uint64_t{1} << 63 : 0) |
                                     (std::uint64_t(exponent + 1023) << 52) |
                                     ((sig >> 11) & ((std::uint64_t{1} << 52) - 1));
    out = Real48::fromExactDouble(x87::doubleOfBits(doubleBits));
    return true;
}

void raiseStoreFailure(fg::ext x) {
    x87::clearFlags();
    // a NaN only comes from an invalid operation; everything else overflows
    const x87::ExtendedBits b = x87::bitsOfExtended(x);
    const bool notANumber = (b.signExponent & 0x7FFF) == 0x7FFF && b.significand << 1 != 0;
    if (!notANumber)
        throw EOverflow();
    x87::resetToStartState();
    throw EInvalidOp();
}

}  // namespace detail

Real48::Bytes Real48::ToBytes() const {
    Bytes bytes{};
    if (m_value == 0.0)
        return bytes;

    const std::uint64_t bits = x87::bitsOfDouble(m_value);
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
    return fromExactDouble(x87::doubleOfBits(bits));
}

}  // namespace fg
