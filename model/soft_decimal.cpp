#include "soft_decimal.h"

#include "soft_int128.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fg::soft {

namespace {

using detail::u128;

// A nonnegative integer, 32-bit limbs, least significant first, no leading
// zero limbs (0 is empty).
class Big {
public:
    Big() = default;
    explicit Big(std::uint64_t v) {
        while (v != 0) {
            m_limbs.push_back(std::uint32_t(v));
            v >>= 32;
        }
    }

    bool IsZero() const { return m_limbs.empty(); }

    int BitLength() const {
        if (m_limbs.empty())
            return 0;
        int bits = 32 * int(m_limbs.size() - 1);
        for (std::uint32_t top = m_limbs.back(); top != 0; top >>= 1)
            ++bits;
        return bits;
    }

    bool Bit(int i) const {
        const std::size_t limb = std::size_t(i / 32);
        return limb < m_limbs.size() && ((m_limbs[limb] >> (i % 32)) & 1) != 0;
    }

    // Bits [from, from + count) as an integer, count ≤ 128.
    u128 Bits(int from, int count) const {
        u128 r = 0;
        for (int i = count - 1; i >= 0; --i)
            r = (r << 1) | u128(from + i >= 0 && Bit(from + i));
        return r;
    }

    // Whether any bit below `count` is set.
    bool AnyBelow(int count) const {
        for (int i = 0; i < count; ++i)
            if (Bit(i))
                return true;
        return false;
    }

    void MulSmall(std::uint32_t k) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : m_limbs) {
            const std::uint64_t p = std::uint64_t(limb) * k + carry;
            limb = std::uint32_t(p);
            carry = p >> 32;
        }
        if (carry != 0)
            m_limbs.push_back(std::uint32_t(carry));
    }

    void AddSmall(std::uint32_t k) {
        std::uint64_t carry = k;
        for (std::size_t i = 0; carry != 0; ++i) {
            if (i == m_limbs.size())
                m_limbs.push_back(0);
            const std::uint64_t s = std::uint64_t(m_limbs[i]) + carry;
            m_limbs[i] = std::uint32_t(s);
            carry = s >> 32;
        }
    }

    // Divides by k, gives the remainder.
    std::uint32_t DivSmall(std::uint32_t k) {
        std::uint64_t rest = 0;
        for (std::size_t i = m_limbs.size(); i-- > 0;) {
            const std::uint64_t cur = (rest << 32) | m_limbs[i];
            m_limbs[i] = std::uint32_t(cur / k);
            rest = cur % k;
        }
        trim();
        return std::uint32_t(rest);
    }

    void ShiftLeft(int bits) {
        if (IsZero() || bits == 0)
            return;
        const std::size_t limbs = std::size_t(bits / 32);
        const int rest = bits % 32;
        m_limbs.insert(m_limbs.begin(), limbs, 0);
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (std::size_t i = limbs; i < m_limbs.size(); ++i) {
                const std::uint32_t next = m_limbs[i] >> (32 - rest);
                m_limbs[i] = (m_limbs[i] << rest) | carry;
                carry = next;
            }
            if (carry != 0)
                m_limbs.push_back(carry);
        }
    }

    void MulPow10(int n) {
        for (; n >= 9; n -= 9)
            MulSmall(1000000000);
        static constexpr std::uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        MulSmall(kPowers[n]);
    }

    friend int Compare(const Big& a, const Big& b) {
        if (a.m_limbs.size() != b.m_limbs.size())
            return a.m_limbs.size() < b.m_limbs.size() ? -1 : 1;
        for (std::size_t i = a.m_limbs.size(); i-- > 0;)
            if (a.m_limbs[i] != b.m_limbs[i])
                return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
        return 0;
    }

    // this −= b, b ≤ this
    void Subtract(const Big& b) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < m_limbs.size(); ++i) {
            std::int64_t d = std::int64_t(m_limbs[i]) - borrow - (i < b.m_limbs.size() ? std::int64_t(b.m_limbs[i]) : 0);
            borrow = d < 0 ? 1 : 0;
            if (d < 0)
                d += std::int64_t(1) << 32;
            m_limbs[i] = std::uint32_t(d);
        }
        trim();
    }

    // Decimal digits, most significant first ("0" for zero).
    std::string Digits() const {
        if (IsZero())
            return "0";
        Big q = *this;
        std::string out;
        while (!q.IsZero()) {
            std::uint32_t chunk = q.DivSmall(1000000000);
            for (int i = 0; i < 9; ++i) {
                out.push_back(char('0' + chunk % 10));
                chunk /= 10;
            }
        }
        while (out.size() > 1 && out.back() == '0')
            out.pop_back();
        std::reverse(out.begin(), out.end());
        return out;
    }

private:
    void trim() {
        while (!m_limbs.empty() && m_limbs.back() == 0)
            m_limbs.pop_back();
    }

    std::vector<std::uint32_t> m_limbs;
};

// floor(a / b) and whether the remainder, doubled, lies below (−1), on
// (0) or above (+1) b; b nonzero.
struct Quotient {
    Big q;
    int half;
    bool exact;
};

Quotient Divide(Big a, const Big& b) {
    Quotient r{Big(), 0, true};
    const int shift = a.BitLength() - b.BitLength();
    if (shift >= 0) {
        Big d = b;
        d.ShiftLeft(shift);
        for (int i = shift; i >= 0; --i) {
            r.q.ShiftLeft(1);
            if (Compare(a, d) >= 0) {
                a.Subtract(d);
                r.q.AddSmall(1);
            }
            if (i > 0) {
                // d >>= 1 by rebuilding: shift b anew (d is b << (i − 1))
                d = b;
                d.ShiftLeft(i - 1);
            }
        }
    }
    r.exact = a.IsZero();
    a.ShiftLeft(1);
    r.half = r.exact ? -1 : Compare(a, b);
    return r;
}

// q rounded to nearest with ties to even, from Divide's result.
Big RoundedQuotient(Quotient d) {
    if (d.half > 0 || (d.half == 0 && d.q.Bit(0)))
        d.q.AddSmall(1);
    return std::move(d.q);
}

struct Unpacked {
    bool negative;
    bool zero, infinite, nan;
    std::uint64_t significand;  // value = significand × 2^exponent
    int exponent;
};

Unpacked unpack(SoftExtended x) {
    Unpacked u{signOfExtended(x), false, false, false, x.significand, 0};
    const int e = expOfExtended(x);
    if (e == kMaxExponent) {
        u.infinite = (x.significand << 1) == 0;
        u.nan = !u.infinite;
        return u;
    }
    u.zero = x.significand == 0;
    u.exponent = (e == 0 ? 1 : e) - kExponentBias - 63;
    return u;
}

// |x| × 10^scale as a fraction num/den of big integers.
void fractionOf(const Unpacked& u, int scale, Big& num, Big& den) {
    num = Big(u.significand);
    den = Big(1);
    if (u.exponent >= 0)
        num.ShiftLeft(u.exponent);
    else
        den.ShiftLeft(-u.exponent);
    if (scale >= 0)
        num.MulPow10(scale);
    else
        den.MulPow10(-scale);
}

// round(|x| × 10^scale), ties to even.
Big scaledRounded(const Unpacked& u, int scale) {
    Big num, den;
    fractionOf(u, scale, num, den);
    return RoundedQuotient(Divide(std::move(num), den));
}

Big powerOfTen(int n) {
    Big p(1);
    p.MulPow10(n);
    return p;
}

// The value rounded to `digits` significant digits: the digits and the
// decimal exponent of the first. Zero gives "0…0" and exponent 0.
std::string significantDigits(const Unpacked& u, int digits, int& exponent10) {
    if (u.zero) {
        exponent10 = 0;
        return std::string(std::size_t(digits), '0');
    }
    // 2^(bits − 1) ≤ |x| < 2^bits
    int bits = u.exponent + 64;
    for (std::uint64_t s = u.significand; (s >> 63) == 0; s <<= 1)
        --bits;
    int x10 = int((std::int64_t(bits - 1) * 30103) / 100000);
    if (bits - 1 < 0)
        x10 = -int((std::int64_t(1 - bits) * 30103 + 99999) / 100000);
    for (;;) {
        Big n = scaledRounded(u, digits - 1 - x10);
        const Big upper = powerOfTen(digits);
        if (Compare(n, upper) >= 0) {  // the estimate was one low, or rounding carried
            ++x10;
            continue;
        }
        if (Compare(n, powerOfTen(digits - 1)) < 0) {
            --x10;
            continue;
        }
        exponent10 = x10;
        return n.Digits();
    }
}

struct Writer {
    char* cur;
    char* last;
    bool ok = true;
    void put(char c) {
        if (cur == last) {
            ok = false;
            return;
        }
        *cur++ = c;
    }
    void put(std::string_view s) {
        for (char c : s)
            put(c);
    }
    std::to_chars_result done() {
        if (!ok)
            return {last, std::errc::value_too_large};
        return {cur, std::errc()};
    }
};

void writeExponent(Writer& w, int exponent10) {
    w.put('e');
    w.put(exponent10 < 0 ? '-' : '+');
    const std::string e = std::to_string(exponent10 < 0 ? -exponent10 : exponent10);
    if (e.size() < 2)
        w.put('0');
    w.put(e);
}

// digits d1 d2 … as d1.d2…e±xx
void writeScientific(Writer& w, const std::string& digits, int exponent10) {
    w.put(digits[0]);
    if (digits.size() > 1) {
        w.put('.');
        w.put(std::string_view(digits).substr(1));
    }
    writeExponent(w, exponent10);
}

// The integer n / 10^decimals with `decimals` digits after the point.
void writeFixed(Writer& w, std::string digits, int decimals) {
    if (int(digits.size()) <= decimals)
        digits.insert(0, std::size_t(decimals + 1 - int(digits.size())), '0');
    const std::size_t whole = digits.size() - std::size_t(decimals);
    w.put(std::string_view(digits).substr(0, whole));
    if (decimals > 0) {
        w.put('.');
        w.put(std::string_view(digits).substr(whole));
    }
}

bool writeSpecial(Writer& w, const Unpacked& u) {
    if (u.nan) {
        w.put(u.negative ? "-nan" : "nan");
        return true;
    }
    if (u.infinite) {
        w.put(u.negative ? "-inf" : "inf");
        return true;
    }
    if (u.negative)
        w.put('-');
    return false;
}

SoftExtended parse(std::string_view text, bool& ok);

}  // namespace

std::to_chars_result ExtendedToChars(char* first, char* last, SoftExtended x, std::chars_format format,
                                     int precision) {
    Writer w{first, last};
    const Unpacked u = unpack(x);
    if (writeSpecial(w, u))
        return w.done();
    if (precision < 0)
        precision = 6;
    if (format == std::chars_format::fixed) {
        writeFixed(w, u.zero ? std::string("0") : scaledRounded(u, precision).Digits(), precision);
    } else if (format == std::chars_format::scientific) {
        int exponent10 = 0;
        const std::string digits = significantDigits(u, precision + 1, exponent10);
        writeScientific(w, digits, exponent10);
    } else {
        const int p = precision == 0 ? 1 : precision;
        int exponent10 = 0;
        std::string digits = significantDigits(u, p, exponent10);
        if (p > exponent10 && exponent10 >= -4) {
            const int decimals = p - 1 - exponent10;
            std::string fixed = u.zero ? std::string(std::size_t(p), '0') : digits;
            // digits × 10^(exponent10 − p + 1) with `decimals` places
            if (int(fixed.size()) <= decimals)
                fixed.insert(0, std::size_t(decimals + 1 - int(fixed.size())), '0');
            std::size_t whole = fixed.size() - std::size_t(decimals);
            std::string fraction = fixed.substr(whole);
            while (!fraction.empty() && fraction.back() == '0')
                fraction.pop_back();
            w.put(std::string_view(fixed).substr(0, whole));
            if (!fraction.empty()) {
                w.put('.');
                w.put(fraction);
            }
        } else {
            while (digits.size() > 1 && digits.back() == '0')
                digits.pop_back();
            writeScientific(w, digits, exponent10);
        }
    }
    return w.done();
}

std::to_chars_result ExtendedToCharsShortest(char* first, char* last, SoftExtended x) {
    Writer w{first, last};
    const Unpacked u = unpack(x);
    if (writeSpecial(w, u))
        return w.done();
    if (u.zero) {
        w.put('0');
        return w.done();
    }
    const SoftExtended magnitude{x.significand, std::uint16_t(x.signExponent & 0x7FFF)};
    const auto readsBack = [&](const std::string& digits, int exponent10) {
        const std::string text = digits + "e" + std::to_string(exponent10 - int(digits.size()) + 1);
        bool ok = false;
        return parse(text, ok) == magnitude;
    };
    std::string digits;
    int exponent10 = 0;
    for (int n = 1; n <= 21; ++n) {
        digits = significantDigits(u, n, exponent10);
        if (readsBack(digits, exponent10))
            break;
        // Next to a power of two the values below lie closer: the
        // neighbours of the nearest may read back where it does not.
        bool found = false;
        for (const int step : {-1, 1}) {
            Big candidate;
            for (char c : digits) {
                candidate.MulSmall(10);
                candidate.AddSmall(std::uint32_t(c - '0'));
            }
            if (step > 0) {
                candidate.AddSmall(1);
            } else {
                Big one(1);
                candidate.Subtract(one);
            }
            std::string text = candidate.Digits();
            int e = exponent10;
            if (int(text.size()) > n) {  // 99…9 + 1
                text.pop_back();
                ++e;
            } else if (int(text.size()) < n) {
                continue;  // below 10^(n−1): not n digits
            }
            if (readsBack(text, e)) {
                digits = text;
                exponent10 = e;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    const int n = int(digits.size());
    const int sciLength = n + (n > 1 ? 1 : 0) + 2 + std::max(2, int(std::to_string(std::abs(exponent10)).size()));
    int fixedLength;
    if (exponent10 >= n - 1)
        fixedLength = exponent10 + 1;
    else if (exponent10 >= 0)
        fixedLength = n + 1;
    else
        fixedLength = 1 + 1 + (-exponent10 - 1) + n;
    if (fixedLength <= sciLength) {
        if (exponent10 >= n - 1) {
            w.put(digits);
            for (int i = 0; i < exponent10 - n + 1; ++i)
                w.put('0');
        } else {
            writeFixed(w, digits, n - 1 - exponent10);
        }
    } else {
        writeScientific(w, digits, exponent10);
    }
    return w.done();
}

namespace {

constexpr std::size_t kKeptDigits = 1100;

SoftExtended parse(std::string_view text, bool& ok) {
    ok = false;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::string digits;
    long exponent10 = 0;
    bool sticky = false, seen = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        seen = true;
        if (digits.empty() && c == '0') {
            if (point)
                --exponent10;
            continue;
        }
        if (digits.size() < kKeptDigits) {
            digits.push_back(c);
            if (point)
                --exponent10;
        } else {
            sticky = sticky || c != '0';
            if (!point)
                ++exponent10;
        }
    }
    if (!seen)
        return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            expNegative = text[i++] == '-';
        if (i == text.size())
            return {};
        long e = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            e = std::min(e * 10 + (text[i] - '0'), 100000L);
        exponent10 += expNegative ? -e : e;
    }
    if (i != text.size())
        return {};
    ok = true;
    if (digits.empty())
        return packToExtended(negative, 0, 0);
    if (sticky) {  // a nonzero digit beyond the kept ones: below any tie
        digits.push_back('1');
        --exponent10;
    }
    // digits × 10^exponent10: out of range on either side at once
    const long magnitude10 = exponent10 + long(digits.size());
    if (magnitude10 > 4940)
        return packToExtended(negative, kMaxExponent, 0x8000000000000000);
    if (magnitude10 < -4960)
        return packToExtended(negative, 0, 0);

    Big num;
    for (char c : digits) {
        num.MulSmall(10);
        num.AddSmall(std::uint32_t(c - '0'));
    }
    Big den(1);
    if (exponent10 >= 0)
        num.MulPow10(int(exponent10));
    else
        den.MulPow10(int(-exponent10));
    // num/den = q × 2^-shift with q of 66 bits or more
    int shift = 68 - (num.BitLength() - den.BitLength());
    if (shift > 0)
        num.ShiftLeft(shift);
    else if (shift < 0)
        den.ShiftLeft(-shift);
    const Quotient d = Divide(std::move(num), den);
    const int length = d.q.BitLength();  // 68 or 69
    // value = q × 2^(−shift), 2^(length − 1 − shift) ≤ value
    int exponent = length - 1 - shift;      // unbiased exponent of the leading bit
    int keep = 64;
    if (exponent < 1 - kExponentBias) {  // denormal: fewer bits on the fixed grid
        keep = 64 - (1 - kExponentBias - exponent);
        if (keep < 0)  // below half the smallest denormal
            return packToExtended(negative, 0, 0);
    }
    const int drop = length - keep;
    std::uint64_t sig = keep == 0 ? 0 : std::uint64_t(d.q.Bits(drop, keep));
    const bool roundBit = d.q.Bit(drop - 1);
    const bool below = d.q.AnyBelow(drop - 1) || !d.exact;
    if (roundBit && (below || (sig & 1) != 0)) {
        ++sig;
        if (keep == 64 && sig == 0) {
            sig = 0x8000000000000000;
            ++exponent;
        }
    }
    if (keep < 64) {  // denormal grid: sig counts units of 2^(1 − bias − 63)
        if ((sig >> 63) != 0)
            return packToExtended(negative, 1, sig);
        return packToExtended(negative, 0, sig);
    }
    const int biased = exponent + kExponentBias;
    if (biased >= kMaxExponent)
        return packToExtended(negative, kMaxExponent, 0x8000000000000000);
    return packToExtended(negative, biased, sig);
}

}  // namespace

SoftExtended DecimalToExtended(std::string_view text, bool& ok) { return parse(text, ok); }

}  // namespace fg::soft
