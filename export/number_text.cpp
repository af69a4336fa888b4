/*
 * Turns numbers into decimal text in the caller's buffer, which must offer kNumberTextCapacity
 * characters; each writer returns the end of its text, and callers must use that instead of
 * expecting a terminating null. Extended values get up to 21 significant digits in the manner of
 * %.21Lg: for moderate magnitudes the significand is scaled by a power of ten in 256-bit integers,
 * rounded once and laid out digit by digit, while the rest goes to snprintf. The other writers
 * rely on std::to_chars.
 */
#include "number_text.h"

#include <charconv>
#include <cstdio>

#include "x87.h"

namespace fg {

namespace {

using UInt128 = unsigned __int128;

constexpr int kDigits = 21;                      // significant digits written
constexpr UInt128 kTenTo20 = UInt128(10'000'000'000ULL) * 10'000'000'000ULL;
constexpr UInt128 kTenTo21 = kTenTo20 * 10;

// The decimal exponents the quick path covers: there m·10^q (q = 20 − d)
// stays below 2^231 and the binary shift below 2^8.
constexpr int kLowestQuickExponent = -30;
constexpr int kHighestQuickExponent = 20;

// An unsigned integer of four 64-bit limbs, least significant first.
struct Wide {
    std::uint64_t Limb[4] = {};

    // A carry out of the top limb is dropped, so the product must stay below 2^256.
    void Multiply(std::uint64_t factor) {
        UInt128 carry = 0;
        for (std::uint64_t& limb : Limb) {
            const UInt128 product = UInt128(limb) * factor + carry;
            limb = std::uint64_t(product);
            carry = product >> 64;
        }
    }

    bool Bit(int index) const { return (Limb[index / 64] >> (index % 64)) & 1u; }

    bool AnyBitBelow(int index) const {
        for (int limb = 0; limb < 4; ++limb) {
            const int first = limb * 64;
            if (index <= first)
                break;
            // For index 70 the lowest limb counts whole and the next one with its low 6 bits.
            const std::uint64_t mask =
                index >= first + 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (index - first)) - 1;
            if (Limb[limb] & mask)
                return true;
        }
        return false;
    }

    // The bits from `shift` upwards, at most 128 of them.
    UInt128 ShiftedRight(int shift) const {
        const auto limbAt = [this](int i) -> UInt128 { return i < 4 ? Limb[i] : 0; };
        const int first = shift / 64;
        const int bit = shift % 64;
        UInt128 result = (limbAt(first) | (limbAt(first + 1) << 64)) >> bit;
        // A shift that is a multiple of 64 must skip this, as shifting 128 bits by 128 is
        // undefined.
        if (bit != 0)
            result |= limbAt(first + 2) << (128 - bit);
        return result;
    }
};

// round(m · 2^binaryExponent · 10^q), ties to even; q in 0 … 50.
UInt128 ScaledAndRounded(std::uint64_t significand, int binaryExponent, int q) {
    Wide wide;
    wide.Limb[0] = significand;
    // 10^19 is the largest power of ten that fits in 64 bits, so 10^50 is applied as 10^19, 10^19
    // and 10^12.
    for (; q >= 19; q -= 19)
        wide.Multiply(10'000'000'000'000'000'000ULL);
    std::uint64_t rest = 1;
    for (; q > 0; --q)
        rest *= 10;
    wide.Multiply(rest);

    if (binaryExponent >= 0)  // only for values of 2^63 and above: few bits
        return ((UInt128(wide.Limb[1]) << 64) | wide.Limb[0]) << binaryExponent;

    const int shift = -binaryExponent;
    UInt128 quotient = wide.ShiftedRight(shift);
    // The highest bit cut off is the half: 2.5 has nothing below it and an even quotient, so it
    // stays 2, while 3.5 becomes 4.
    const bool half = wide.Bit(shift - 1);
    if (half && (wide.AnyBitBelow(shift - 1) || (quotient & 1)))
        ++quotient;
    return quotient;
}

char* WriteDigits(char* out, const char* digits, int count) {
    for (int i = 0; i < count; ++i)
        *out++ = digits[i];
    return out;
}

// The significant digits without the trailing zeros that %g drops.
int SignificantLength(const char* digits, int from) {
    // The first `from` digits are kept even when zero: 100 passes 3, so its integer zeros survive
    // and no fraction remains.
    int end = kDigits;
    while (end > from && digits[end - 1] == '0')
        --end;
    return end;
}

char* WriteExtendedBySnprintf(char* out, long double value) {
    const int length = std::snprintf(out, kNumberTextCapacity, "%.21Lg", value);
    return out + length;
}

}  // namespace

char* WriteExtended(char* out, long double value) {
    const x87::ExtendedBits bits = x87::bitsOfExtended(value);
    const bool negative = bits.signExponent & 0x8000;
    const int biased = bits.signExponent & 0x7FFF;
    // Zero has no leading digit for the loop below to find; its sign is kept, giving -0.
    if (biased == 0 && bits.significand == 0) {
        if (negative)
            *out++ = '-';
        *out++ = '0';
        return out;
    }
    const int unbiased = biased - x87::kExponentBias;
    // subnormals, infinities, NaNs and values far from 1 take the library's
    // path; its text is the same
    if (biased == 0 || biased == 0x7FFF || !(bits.significand >> 63) || unbiased < -101 ||
        unbiased > 70)
        return WriteExtendedBySnprintf(out, value);

    // The significand is taken as an integer with bit 63 set, so 1.0 is 2^63 · 2^-63.
    const int binaryExponent = unbiased - 63;
    // floor(log10 |value|), or one below it; corrected by the loop
    int decimalExponent = unbiased >= 0 ? int(unbiased * 0.30102999566398119521L)
                                        : -int(-unbiased * 0.30102999566398119521L) - 1;
    UInt128 scaled = 0;
    // 10 starts with exponent 0, scales to 10^21 and is redone with exponent 1, giving 10^20. A
    // value that rounds up to 10^21 takes the same step, and scaling afresh from the significand
    // avoids rounding twice.
    for (;;) {
        if (decimalExponent < kLowestQuickExponent || decimalExponent > kHighestQuickExponent)
            return WriteExtendedBySnprintf(out, value);
        scaled = ScaledAndRounded(bits.significand, binaryExponent, kDigits - 1 - decimalExponent);
        if (scaled >= kTenTo21)
            ++decimalExponent;
        else if (scaled < kTenTo20)
            --decimalExponent;
        else
            break;
    }

    // one 128-bit division, then 64-bit ones, which the compiler turns into
    // multiplications
    char digits[kDigits];
    constexpr std::uint64_t kTenTo19 = 10'000'000'000'000'000'000ULL;
    // The low part holds the last 19 digits and the high part the first two, so both fit in 64
    // bits.
    std::uint64_t low = std::uint64_t(scaled % kTenTo19);
    std::uint64_t high = std::uint64_t(scaled / kTenTo19);
    for (int i = kDigits - 1; i >= kDigits - 19; --i, low /= 10)
        digits[i] = char('0' + low % 10);
    for (int i = kDigits - 20; i >= 0; --i, high /= 10)
        digits[i] = char('0' + high % 10);

    if (negative)
        *out++ = '-';
    // %g's rule for 21 digits: 2^-10 has exponent -4 and becomes 0.0009765625, while 2^-17 becomes
    // 7.62939453125e-06.
    if (decimalExponent >= -4 && decimalExponent < kDigits) {
        if (decimalExponent >= 0) {
            out = WriteDigits(out, digits, decimalExponent + 1);
            const int end = SignificantLength(digits, decimalExponent + 1);
            if (end > decimalExponent + 1) {
                *out++ = '.';
                out = WriteDigits(out, digits + decimalExponent + 1, end - decimalExponent - 1);
            }
        } else {
            *out++ = '0';
            *out++ = '.';
            for (int zero = 0; zero < -decimalExponent - 1; ++zero)
                *out++ = '0';
            out = WriteDigits(out, digits, SignificantLength(digits, 1));
        }
        return out;
    }

    *out++ = digits[0];
    const int end = SignificantLength(digits, 1);
    if (end > 1) {
        *out++ = '.';
        out = WriteDigits(out, digits + 1, end - 1);
    }
    *out++ = 'e';
    *out++ = decimalExponent < 0 ? '-' : '+';
    const int magnitude = decimalExponent < 0 ? -decimalExponent : decimalExponent;
    // The exponent has at least two digits, as printf writes it.
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

char* WriteReal48(char* out, Real48 value) {
    // Without a precision, to_chars gives the shortest text that reads back as the same double.
    const double exact = double(static_cast<long double>(value));
    return std::to_chars(out, out + kNumberTextCapacity, exact).ptr;
}

char* WriteInteger(char* out, std::int64_t value) {
    return std::to_chars(out, out + kNumberTextCapacity, value).ptr;
}

}  // namespace fg
