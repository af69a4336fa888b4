#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x87.h"

namespace fg {

namespace {

using UInt128 = unsigned __int128;

constexpr int kDigits = 21;  // significant digits written
constexpr std::uint64_t kTenTo19 = 10'000'000'000'000'000'000ULL;
constexpr std::uint64_t kFiveTo19 = 19'073'486'328'125ULL;  // 10^19 = 2^19 · 5^19
constexpr UInt128 kTenTo20 = UInt128(kTenTo19) * 10;
constexpr UInt128 kTenTo21 = kTenTo20 * 10;

constexpr std::uint64_t kPowersOfTen[20] = {
    1ULL, 10ULL, 100ULL, 1'000ULL, 10'000ULL, 100'000ULL, 1'000'000ULL, 10'000'000ULL,
    100'000'000ULL, 1'000'000'000ULL, 10'000'000'000ULL, 100'000'000'000ULL,
    1'000'000'000'000ULL, 10'000'000'000'000ULL, 100'000'000'000'000ULL,
    1'000'000'000'000'000ULL, 10'000'000'000'000'000ULL, 100'000'000'000'000'000ULL,
    1'000'000'000'000'000'000ULL, kTenTo19};

// The decimal exponents the quick path covers: there m·10^q (q = 20 − d)
// stays below 2^192 and the result below 2^128.
constexpr int kLowestQuickExponent = -18;
constexpr int kHighestQuickExponent = 20;

// round(m · 10^q · 2^binaryExponent), ties to even; q from 0 to 38, the
// binary exponent from −130 to 7.
UInt128 ScaledAndRounded(std::uint64_t significand, int binaryExponent, int q) {
    // m · 10^q in three limbs, least significant first
    const int first = q < 19 ? q : 19;
    const UInt128 partial = UInt128(significand) * kPowersOfTen[first];
    const std::uint64_t factor = kPowersOfTen[q - first];
    const UInt128 low = UInt128(std::uint64_t(partial)) * factor;
    const UInt128 high = UInt128(std::uint64_t(partial >> 64)) * factor + (low >> 64);
    const std::uint64_t limbs[3] = {std::uint64_t(low), std::uint64_t(high),
                                    std::uint64_t(high >> 64)};

    if (binaryExponent >= 0)  // only for values of 2^63 and above: few bits
        return ((UInt128(limbs[1]) << 64) | limbs[0]) << binaryExponent;

    const auto limbAt = [&limbs](int i) -> std::uint64_t { return i < 3 ? limbs[i] : 0; };
    const int shift = -binaryExponent;
    const int word = shift / 64;
    const int bit = shift % 64;
    UInt128 quotient = ((UInt128(limbAt(word + 1)) << 64) | limbAt(word)) >> bit;
    if (bit != 0)
        quotient |= UInt128(limbAt(word + 2)) << (128 - bit);

    // the first bit shifted out, and whether any below it is set
    const int halfBit = shift - 1;
    const bool half = (limbAt(halfBit / 64) >> (halfBit % 64)) & 1;
    bool sticky = (limbAt(halfBit / 64) & ((std::uint64_t(1) << (halfBit % 64)) - 1)) != 0;
    for (int i = 0; i < halfBit / 64; ++i)
        sticky |= limbs[i] != 0;
    if (half && (sticky || (quotient & 1)))
        ++quotient;
    return quotient;
}

// Two decimal digits of a value below 100.
void WritePair(char* out, std::uint64_t value) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    out[0] = kPairs[2 * value];
    out[1] = kPairs[2 * value + 1];
}

char* WriteDigits(char* out, const char* digits, int count) {
    for (int i = 0; i < count; ++i)
        *out++ = digits[i];
    return out;
}

// The significant digits without the trailing zeros that %g drops.
int SignificantLength(const char* digits, int from) {
    int end = kDigits;
    while (end > from && digits[end - 1] == '0')
        --end;
    return end;
}

// The library's text of %.21Lg, without the locale: once Qt has set the C
// library to the user's locale, printf would write a decimal comma.
char* WriteExtendedByLibrary(char* out, fg::ext value) {
    return std::to_chars(out, out + kNumberTextCapacity, value, std::chars_format::general, kDigits)
        .ptr;
}

}  // namespace

char* WriteExtended(char* out, fg::ext value) {
    const x87::ExtendedBits bits = x87::bitsOfExtended(value);
    const bool negative = bits.signExponent & 0x8000;
    const int biased = bits.signExponent & 0x7FFF;
    if (biased == 0 && bits.significand == 0) {
        if (negative)
            *out++ = '-';
        *out++ = '0';
        return out;
    }
    const int unbiased = biased - x87::kExponentBias;
    // subnormals, infinities, NaNs and values far from 1 take the library's
    // path; its text is the same
    if (biased == 0 || biased == 0x7FFF || !(bits.significand >> 63) || unbiased < -64 ||
        unbiased > 70)
        return WriteExtendedByLibrary(out, value);

    const int binaryExponent = unbiased - 63;
    // floor(log10 |value|), or one below it; corrected by the loop
    int decimalExponent = unbiased >= 0 ? int(unbiased * 0.30102999566398119521L)
                                        : -int(-unbiased * 0.30102999566398119521L) - 1;
    UInt128 scaled = 0;
    for (;;) {
        if (decimalExponent < kLowestQuickExponent || decimalExponent > kHighestQuickExponent)
            return WriteExtendedByLibrary(out, value);
        scaled = ScaledAndRounded(bits.significand, binaryExponent, kDigits - 1 - decimalExponent);
        if (scaled >= kTenTo21)
            ++decimalExponent;
        else if (scaled < kTenTo20)
            --decimalExponent;
        else
            break;
    }

    // the two leading digits, then the 19 after them as 9 and 10, in pairs:
    // 64-bit divisions by constants only, which the compiler turns into
    // multiplications, in two chains the processor can run side by side
    char digits[kDigits];
    const std::uint64_t leading = std::uint64_t(scaled >> 19) / kFiveTo19;
    const std::uint64_t rest = std::uint64_t(scaled - UInt128(leading) * kTenTo19);
    WritePair(digits, leading);
    std::uint64_t upper = rest / kPowersOfTen[10];  // digits 2 … 10
    std::uint64_t lower = rest % kPowersOfTen[10];  // digits 11 … 20
    for (int i = 19; i >= 13; i -= 2, lower /= 100, upper /= 100) {
        WritePair(digits + i, lower % 100);
        WritePair(digits + i - 10, upper % 100);
    }
    WritePair(digits + 11, lower);
    digits[2] = char('0' + upper);

    if (negative)
        *out++ = '-';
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
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

#if !defined(__cpp_lib_to_chars)
namespace {

// std::to_chars(double)'s text where the library lacks it (the browser's,
// whose C library knows no locale but "C"): the fewest significant digits
// that read back as the value, as %f or %e, whichever is shorter, %f on a
// tie. The digits are those of %.*e at the least precision that reads
// back, the nearest of that length.
char* writeShortest(char* out, double value) {
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (value == 0.0) {
        *out++ = '0';
        return out;
    }
    char scientific[32];
    int precision = 0;
    for (; precision < 17; ++precision) {
        std::snprintf(scientific, sizeof scientific, "%.*e", precision, value);
        if (std::strtod(scientific, nullptr) == value)
            break;
    }
    const char* const e = std::strchr(scientific, 'e');
    const int exponent = std::atoi(e + 1);
    std::string digits;
    for (const char* c = scientific; c != e; ++c)
        if (*c != '.')
            digits += *c;
    const int count = int(digits.size());
    std::string fixed;
    if (exponent >= count - 1)
        fixed = digits + std::string(std::size_t(exponent - (count - 1)), '0');
    else if (exponent >= 0)
        fixed = digits.substr(0, std::size_t(exponent + 1)) + "." + digits.substr(std::size_t(exponent + 1));
    else
        fixed = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    const std::string shortest = fixed.size() <= std::strlen(scientific) ? fixed : scientific;
    return std::copy(shortest.begin(), shortest.end(), out);
}

}  // namespace
#endif

char* WriteReal48(char* out, Real48 value) {
    const double exact = double(static_cast<fg::ext>(value));
#if defined(__cpp_lib_to_chars)
    return std::to_chars(out, out + kNumberTextCapacity, exact).ptr;
#else
    return writeShortest(out, exact);
#endif
}

char* WriteInteger(char* out, std::int64_t value) {
    return std::to_chars(out, out + kNumberTextCapacity, value).ptr;
}

}  // namespace fg
