/*
 * Draws pseudo-random operands for one function at a time and evaluates them twice, through the
 * public function and through its accurate variant, under the same control word. The generator
 * gives the operands, tells whether they are ordinary ones, and then gives the control word. A
 * runner resets the software unit's state, makes one call and captures value and status. The final
 * loop compares the two captures, tallies fallbacks from a running counter and keeps some
 * differing cases as text. One engine feeds the draws, so an added draw shifts the arguments after
 * it.
 */
#include "soft_transcendental_paths.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace fg::soft::paths {

namespace {

constexpr std::uint64_t kIntegerBit = 0x8000000000000000;

class PathDraw {
public:
    explicit PathDraw(std::uint64_t seed) : m_random(seed) {}

    // The first and second operand (atan2's y and x, yl2x's y and x); false
    // for the share built to fall back.
    bool next(FastFunction f, SoftExtended& a, SoftExtended& b) {
        // One-operand functions leave b at zero, and it still goes to the distance measurement and
        // into the example text.
        b = {};
        const bool nearBoundary = below(4) == 0;
        switch (f) {
        case FastFunction::Atan2:
            if (!nearBoundary) {
                a = signed_(anyExponent(kExponentBias - 80, 160));
                // arctan's x = 1 for a quarter of them
                b = below(4) == 0 ? fromInt32(1) : signed_(anyExponent(kExponentBias - 80, 160));
            } else if (below(2)) {
                // y/x exact and tiny: atan(y/x) just below it
                b = signed_(packToExtended(false, kExponentBias - 20 + below(40), kIntegerBit));
                // x is a power of two, so the quotient keeps y's significand unrounded. The ratio
                // r lies 30 to 89 binades below 1, and arctan's relative gap of about r²/3
                // therefore runs from about 2^-60 down to about 2^-180.
                a = signed_(packToExtended(false, expOfExtended(b) - 30 - below(60), sparse()));
            } else {
                a = signed_(denormalOrTiny());
                b = signed_(anyExponent(kExponentBias - 20, 40));
            }
            break;
        case FastFunction::Yl2x:
            if (!nearBoundary) {
                // y·log2 x for ln's y = ln 2 in a quarter
                a = below(4) == 0 ? ln2() : signed_(anyExponent(kExponentBias - 40, 80));
                b = positive();
            } else {
                // x a power of two, or just beside one: exact (or tied) products
                // and products just beside them; y also huge or tiny
                a = signed_(packToExtended(false, kExponentBias - 40 + below(80), sparse()));
                // A quarter of these move to exponent fields 0x7FF7 to 0x7FFE or 1 to 8, the two
                // ends of the normal range, where the product can overflow or underflow.
                if (below(4) == 0)
                    a = packToExtended(signOfExtended(a), below(2) ? 0x7FFE - below(8) : 1 + below(8), a.significand);
                const int exponent = below(4) == 0 ? kExponentBias : kExponentBias - 16000 + below(32000);  // 1 among them
                // With the exponent at the bias these are 1, 1 + 2^-63 and 2 − 2^-63: a power of
                // two, its upper neighbour and the last value before the next power.
                const std::uint64_t beside[] = {kIntegerBit, kIntegerBit | 1, ~std::uint64_t{0}};
                b = packToExtended(false, exponent, beside[below(3)]);
            }
            break;
        case FastFunction::Exp2m1:
            if (!nearBoundary) {
                // exp's fraction |x| ≤ 1/2, and the whole domain |x| ≤ 1
                a = signed_(anyExponent(kExponentBias - 1 - below(70), 1));
            } else if (below(2)) {
                a = signed_(denormalOrTiny());
            } else {
                // sixty-fourths (no reduction remainder), the ends, and beyond
                const std::int32_t k = std::int32_t(below(129)) - 64;
                // k runs from −64 to 64 and has at most six significant bits, so k/64 is exact
                // even at 24-bit precision. The other half has magnitudes from 1 to just under 8.
                a = below(2) ? div(fromInt32(k), fromInt32(64)) : signed_(anyExponent(kExponentBias, 3));
            }
            break;
        case FastFunction::Sin:
        case FastFunction::Cos:
            if (!nearBoundary) {
                a = phase();
            } else if (below(2)) {
                // sin x ≈ x, cos x ≈ 1 − x²/2 just below 1
                a = signed_(below(2) ? denormalOrTiny() : anyExponent(kExponentBias - 64, 40));
            } else {
                // about and beyond the end of the fast path's range
                a = signed_(anyExponent(kExponentBias + 16, 12));
            }
            break;
        }
        return !nearBoundary;
    }

    std::uint16_t controlWord() {
        static constexpr std::uint16_t kPrecisions[] = {kPrecision24, kPrecision53, kPrecision64};
        static constexpr std::uint16_t kRoundings[] = {kRoundNearest, kRoundDown, kRoundUp, kRoundTowardZero};
        return std::uint16_t(0x007F | kPrecisions[below(3)] | kRoundings[below(4)]);
    }

private:
    std::uint64_t bits() { return m_random(); }
    // Gives 0 to n − 1. n must be positive: zero would divide by zero, and a negative n would
    // become a huge unsigned modulus.
    int below(int n) { return int(m_random() % std::uint64_t(n)); }

    SoftExtended anyExponent(int lowest, int span) {
        return packToExtended(false, lowest + below(span), bits() | kIntegerBit);
    }
    SoftExtended signed_(SoftExtended x) { return (bits() & 1) ? negate(x) : x; }
    // a significand with its few set bits high, so that products are short
    std::uint64_t sparse() { return kIntegerBit | (bits() >> (1 + below(63)) << below(8) >> below(8)); }
    // Half have exponent field 0 and a significand shifted right by 0 to 63, which spreads the
    // leading bit over the positions and now and then gives zero. The rest are normal numbers
    // below 2^-59.
    SoftExtended denormalOrTiny() {
        if (below(2))
            return packToExtended(false, 0, bits() >> below(64));
        return anyExponent(1, kExponentBias - 60);
    }
    // magnitudes over the whole range, and ratios just beside 1
    SoftExtended positive() {
        if (below(2))
            return anyExponent(1, 0x7FFD);
        // The shift of at least one clears the top bit, so ~noise has it set. After a shift of 63
        // noise is 0 or 1, which gives 1 or 1 + 2^-63 on the upper side and 1 − 2^-64 or 1 − 2^-63
        // on the lower.
        const std::uint64_t noise = bits() >> (1 + below(63));
        return below(2) ? packToExtended(false, kExponentBias, kIntegerBit | noise)
                        : packToExtended(false, kExponentBias - 1, ~noise);
    }
    // the locus's phase: |φ| < 4π, half of them beside a multiple of π/2
    SoftExtended phase() {
        if (below(2))
            return signed_(anyExponent(kExponentBias - 64, 68));
        static constexpr std::uint64_t kHalfPi = 0xC90FDAA22168C235;
        const std::int32_t quarters = std::int32_t(below(17)) - 8;
        const SoftExtended multiple = mul(fromInt32(quarters), packToExtended(false, kExponentBias, kHalfPi));
        // The offset lies between 2^-89 and 2^-4, so the smallest ones can vanish in the
        // addition's rounding and leave the rounded multiple itself.
        return add(multiple, signed_(anyExponent(kExponentBias - 70 - below(20), 66)));
    }

    std::mt19937_64 m_random;
};

struct Outcome {
    SoftExtended value;
    std::uint16_t flags = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The reset comes first, so that it cannot undo the control word and flags of an earlier call do
// not reach this status. The call finishes before the status is read, since the call is what
// raises the flags.
template <typename Call>
Outcome run(std::uint16_t cw, Call call) {
    resetToStartState();
    setControlWord(cw);
    const SoftExtended v = call();
    return {v, statusWord()};
}

std::string hex(SoftExtended v) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned(v.signExponent),
                  static_cast<unsigned long long>(v.significand));
    return text;
}

}  // namespace

std::string_view nameOf(FastFunction f) {
    switch (f) {
    case FastFunction::Atan2: return "atan2";
    case FastFunction::Yl2x: return "yl2x";
    case FastFunction::Exp2m1: return "exp2m1";
    case FastFunction::Sin: return "sin";
    case FastFunction::Cos: return "cos";
    }
    return "?";
}

// A fallback is tallied but is no difference in itself. The ordinary totals are part of the
// overall ones, so a caller gets the boundary share's figures by subtraction.
PathComparison compareFastWithAccurate(FastFunction f, std::uint64_t count, std::uint64_t seed, std::size_t keep) {
    PathDraw draw(seed);
    PathComparison c;
    for (std::uint64_t i = 0; i < count; ++i) {
        SoftExtended a, b;
        const bool ordinary = draw.next(f, a, b);
        const std::uint16_t cw = draw.controlWord();
        Outcome fast, accurate;
        const std::uint64_t fallbacksBefore = detail::accurateFallbacks();
        switch (f) {
        case FastFunction::Atan2:
            fast = run(cw, [&] { return atan2(a, b); });
            accurate = run(cw, [&] { return detail::accurateAtan2(a, b); });
            break;
        case FastFunction::Yl2x:
            fast = run(cw, [&] { return yl2x(a, b); });
            accurate = run(cw, [&] { return detail::accurateYl2x(a, b); });
            break;
        case FastFunction::Exp2m1:
            fast = run(cw, [&] { return exp2m1(a); });
            accurate = run(cw, [&] { return detail::accurateExp2m1(a); });
            break;
        case FastFunction::Sin:
            fast = run(cw, [&] { return sin(a); });
            accurate = run(cw, [&] { return detail::accurateSin(a); });
            break;
        case FastFunction::Cos:
            fast = run(cw, [&] { return cos(a); });
            accurate = run(cw, [&] { return detail::accurateCos(a); });
            break;
        }
        ++c.count;
        // Taken before the distance is measured, so that evaluations made there stay out of the
        // tally.
        const std::uint64_t fellBack = detail::accurateFallbacks() - fallbacksBefore;
        c.fallbacks += fellBack;
        if (ordinary) {
            ++c.ordinary;
            c.ordinaryFallbacks += fellBack;
        }
        // Measured for equal outcomes too, so that a drifting approximation shows before it rounds
        // to a different result.
        c.largestDistance = std::max(c.largestDistance, detail::fastPathDistance(f, a, b));
        if (fast == accurate)
            continue;
        ++c.differing;
        if (c.examples.size() < keep) {
            char control[8];
            std::snprintf(control, sizeof control, "%04X", unsigned(cw));
            c.examples.push_back(std::string(nameOf(f)) + "(" + hex(a) + ", " + hex(b) + ") cw " + control +
                                 ": fast " + hex(fast.value) + " flags " + std::to_string(fast.flags) +
                                 ", accurate " + hex(accurate.value) + " flags " +
                                 std::to_string(accurate.flags));
        }
    }
    return c;
}

}  // namespace fg::soft::paths
