#include "numtext_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <vector>

namespace fg::fuzz {

namespace {

// --- Natural numbers of any size ----------------------------------------------
// Only what the comparisons need: multiply by a small factor, add a small
// term, shift left, compare. Limbs are 32 bits, least significant first.

class BigNat {
public:
    explicit BigNat(unsigned __int128 value = 0) {
        while (value != 0) {
            m_limbs.push_back(std::uint32_t(value));
            value >>= 32;
        }
    }

    static BigNat FromDecimal(std::string_view digits) {
        BigNat n;
        while (!digits.empty()) {
            const std::size_t take = std::min<std::size_t>(9, digits.size());
            std::uint32_t chunk = 0;
            std::uint32_t factor = 1;
            for (std::size_t i = 0; i < take; ++i) {
                chunk = chunk * 10 + std::uint32_t(digits[i] - '0');
                factor *= 10;
            }
            n.multiplyAdd(factor, chunk);
            digits.remove_prefix(take);
        }
        return n;
    }

    void MultiplyByPowerOfTen(long exponent) {
        for (; exponent >= 9; exponent -= 9)
            multiplyAdd(1000000000u, 0);
        for (; exponent > 0; --exponent)
            multiplyAdd(10, 0);
    }

    void ShiftLeft(long bits) {
        if (m_limbs.empty() || bits == 0)
            return;
        const long wholeLimbs = bits / 32;
        const int rest = int(bits % 32);
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : m_limbs) {
                const std::uint32_t next = limb >> (32 - rest);
                limb = (limb << rest) | carry;
                carry = next;
            }
            if (carry != 0)
                m_limbs.push_back(carry);
        }
        m_limbs.insert(m_limbs.begin(), std::size_t(wholeLimbs), 0u);
    }

    friend int Compare(const BigNat& a, const BigNat& b) {
        if (a.m_limbs.size() != b.m_limbs.size())
            return a.m_limbs.size() < b.m_limbs.size() ? -1 : 1;
        for (std::size_t i = a.m_limbs.size(); i-- > 0;) {
            if (a.m_limbs[i] != b.m_limbs[i])
                return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
        }
        return 0;
    }

private:
    // this := this × factor + term; no leading zero limb is ever kept.
    void multiplyAdd(std::uint32_t factor, std::uint32_t term) {
        std::uint64_t carry = term;
        for (std::uint32_t& limb : m_limbs) {
            const std::uint64_t product = std::uint64_t(limb) * factor + carry;
            limb = std::uint32_t(product);
            carry = product >> 32;
        }
        if (carry != 0)
            m_limbs.push_back(std::uint32_t(carry));
    }

    std::vector<std::uint32_t> m_limbs;
};

// Sign of |number| − n × 2^p, exactly: both sides are brought to integers
// by moving the powers of ten and two to the side where they are positive.
int CompareWithBinary(const DecimalText& number, unsigned __int128 n, long p) {
    BigNat decimal = BigNat::FromDecimal(number.digits);
    BigNat binary(n);
    if (number.scale >= 0)
        decimal.MultiplyByPowerOfTen(number.scale);
    else
        binary.MultiplyByPowerOfTen(-number.scale);
    if (p >= 0)
        binary.ShiftLeft(p);
    else
        decimal.ShiftLeft(-p);
    return Compare(decimal, binary);
}

// --- The extended format, read from its ten bytes --------------------------------

struct ExtendedParts {
    bool negative;
    int biasedExponent;        // 0 .. 0x7FFF
    std::uint64_t significand;  // explicit leading bit
};

ExtendedParts PartsOf(fg::ext value) {
    unsigned char raw[10];
    std::memcpy(raw, &value, 10);
    ExtendedParts parts{};
    for (int i = 7; i >= 0; --i)
        parts.significand = (parts.significand << 8) | raw[i];
    const int signExponent = raw[8] | (raw[9] << 8);
    parts.negative = (signExponent & 0x8000) != 0;
    parts.biasedExponent = signExponent & 0x7FFF;
    return parts;
}

constexpr int kExtendedBias = 16383;
constexpr int kLargestBiasedExponent = 0x7FFE;
// Every finite extended value is S × 2^k with S its 64-bit significand and
// k = max(biased, 1) − 16383 − 63; subnormals share the exponent of the
// smallest normal binade.
long UnitExponent(int biasedExponent) { return long(std::max(biasedExponent, 1)) - kExtendedBias - 63; }

}  // namespace

// --- Grammar ----------------------------------------------------------------------

std::optional<DecimalText> ParseReference(std::string_view text, char separator) {
    //                                sign      int digits  separator, fraction   exponent
    static const std::regex withPoint(" *([+-]?)([0-9]*)(\\.([0-9]*))?([Ee]([+-]?)([0-9]*))? *");
    static const std::regex withComma(" *([+-]?)([0-9]*)(,([0-9]*))?([Ee]([+-]?)([0-9]*))? *");

    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, separator == ',' ? withComma : withPoint))
        return std::nullopt;

    const std::string integerDigits = m[2].str();
    const bool separatorSeen = m[3].matched;
    if (integerDigits.empty() && !separatorSeen)
        return std::nullopt;

    // Exponent digits are read while the exponent so far is below 500: with
    // leading zeros dropped, up to three digits always are, a fourth only
    // behind a three-digit prefix below 500, a fifth never.
    std::string exponentDigits = m[7].str();
    exponentDigits.erase(0, exponentDigits.find_first_not_of('0'));
    if (exponentDigits.size() > 4)
        return std::nullopt;
    if (exponentDigits.size() == 4 && std::stoi(exponentDigits.substr(0, 3)) >= 500)
        return std::nullopt;
    long exponent = exponentDigits.empty() ? 0 : std::stol(exponentDigits);
    if (m[6].str() == "-")
        exponent = -exponent;

    DecimalText number;
    number.negative = m[1].str() == "-";
    const std::string fractionDigits = m[4].str();
    number.digits = integerDigits + fractionDigits;
    number.scale = exponent - long(fractionDigits.size());
    number.digits.erase(0, number.digits.find_first_not_of('0'));
    // trailing zeros only make the integers longer
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.scale;
    }
    return number;
}

// --- Value ------------------------------------------------------------------------

bool BeyondExtendedRange(const DecimalText& number) {
    if (number.digits.empty())
        return false;
    // Halfway between the largest finite value, (2^64 − 1) × 2^k, and 2^64 × 2^k:
    // (4 × (2^64 − 1) + 2) × 2^(k − 2). The tie goes to the even side, 2^16384,
    // which is beyond the range.
    const unsigned __int128 largest = ~std::uint64_t{0};
    const long k = UnitExponent(kLargestBiasedExponent);
    return CompareWithBinary(number, 4 * largest + 2, k - 2) >= 0;
}

RoundingVerdict JudgeRounding(const DecimalText& number, fg::ext candidate) {
    const ExtendedParts parts = PartsOf(candidate);
    const bool leadingBit = (parts.significand >> 63) != 0;
    if (parts.biasedExponent == 0x7FFF || leadingBit != (parts.biasedExponent != 0))
        return RoundingVerdict::NotFinite;
    if (parts.negative != number.negative)
        return RoundingVerdict::WrongSign;

    const unsigned __int128 s = parts.significand;
    if (number.digits.empty())
        return s == 0 ? RoundingVerdict::Correct : RoundingVerdict::TooLarge;

    // The candidate S × 2^k stands for the exact values between the midpoints
    // to its neighbours, in units of 2^(k − 2): (4S − 2, 4S + 2), or (4S − 1, …)
    // at the bottom of a binade above the smallest, where the lower neighbour
    // is half as far. A value on a midpoint belongs to the even significand.
    const long k = UnitExponent(parts.biasedExponent);
    const bool even = (s & 1) == 0;
    if (s != 0) {
        const bool binadeBottom = s == (unsigned __int128)1 << 63 && parts.biasedExponent > 1;
        const int below = CompareWithBinary(number, 4 * s - (binadeBottom ? 1 : 2), k - 2);
        if (below < 0 || (below == 0 && !even))
            return RoundingVerdict::TooLarge;
    }
    const int above = CompareWithBinary(number, 4 * s + 2, k - 2);
    if (above > 0 || (above == 0 && !even))
        return RoundingVerdict::TooSmall;
    return RoundingVerdict::Correct;
}

// --- Store ------------------------------------------------------------------------

std::optional<Real48Bytes> ReferenceStore(fg::ext value) {
    const ExtendedParts parts = PartsOf(value);
    Real48Bytes bytes{};
    if (parts.biasedExponent == 0x7FFF)
        return std::nullopt;  // infinity (a NaN never reaches a store)
    if (parts.biasedExponent == 0)
        return bytes;  // zero and subnormals

    std::uint64_t kept = parts.significand >> 24;  // upper 40 bits
    int exponent = parts.biasedExponent - kExtendedBias;
    if ((parts.significand >> 23) & 1)
        ++kept;
    if (kept == std::uint64_t{1} << 40) {
        kept = std::uint64_t{1} << 39;
        ++exponent;
    }

    const int exponentByte = exponent + 129;
    if (exponentByte <= 0)
        return bytes;
    if (exponentByte >= 256)
        return std::nullopt;

    const std::uint64_t fraction = kept & ((std::uint64_t{1} << 39) - 1);
    bytes[0] = std::uint8_t(exponentByte);
    for (int i = 0; i < 5; ++i)
        bytes[1 + i] = std::uint8_t(fraction >> (8 * i));
    if (parts.negative)
        bytes[5] |= 0x80;
    return bytes;
}

// --- Reports ----------------------------------------------------------------------

std::string HexOfBytes(const Real48Bytes& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string HexOfExtended(fg::ext value) {
    const ExtendedParts parts = PartsOf(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%04X:%016llX", parts.negative ? "-" : "+",
                  unsigned(parts.biasedExponent), static_cast<unsigned long long>(parts.significand));
    return buffer;
}

}  // namespace fg::fuzz
