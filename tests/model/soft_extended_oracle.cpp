/*
 * Runs one case through the x87 unit and through the software arithmetic and compares the two
 * outcomes, value bits and sticky flags alike. For the basic operations a seeded Draw makes
 * operands and a control word, onHardware and inSoftware pack their results the same way, and
 * compareWithHardware counts the cases whose outcomes are unequal. For the transcendental
 * functions FunctionDraw makes the arguments, and measureAgainstHardware reports how far apart the
 * results lie instead of demanding equality. Both sides depend on a control word and flags that
 * outlive a call, so each run sets them first and puts them back afterwards.
 */
#include "soft_extended_oracle.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "real48.h"
#include "soft_transcendental.h"

namespace fg::soft::oracle {

namespace {

// --- The hardware side ------------------------------------------------------
//
// Each instruction runs in one asm block: the control word loaded, the
// flags cleared, the operands loaded from memory as 80 bits (which raises
// nothing, whatever they hold), the instruction, the result stored, the
// status word read, the caller's control word back.

struct Bits80 {
    // The first ten bytes are the unit's memory format for an 80-bit value: the significand, then
    // sign and exponent. fldt and fstpt touch only those ten, so the field order must stay; pad
    // fills the struct to 16 bytes.
    std::uint64_t significand;
    std::uint16_t signExponent;
    std::uint16_t pad[3];
};

Bits80 bits80Of(SoftExtended x) { return {x.significand, x.signExponent, {}}; }

// Only the bits in kStickyFlags are kept, so whatever else the status word holds cannot make two
// outcomes unequal.
Outcome outcomeOf(const Bits80& r, std::uint16_t status) {
    return {r.significand, r.signExponent, std::uint16_t(status & kStickyFlags)};
}

// Naming all eight registers makes the compiler keep no value of its own on the x87 stack across a
// block. The loads need free registers, and each block must leave the stack as empty as it found
// it.
#define FG_X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

// st = a, st(1) = b, then `insn` leaving its result in st.
#define FG_X87_BINARY(insn)                                                                  \
    [](const Case& c) {                                                                     \
        const Bits80 a = bits80Of(c.a), b = bits80Of(c.b);                                  \
        Bits80 r{};                                                                         \
        std::uint16_t status, saved;                                                        \
        asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"                         \
                     "fldt %[b]\n\tfldt %[a]\n\t" insn "\n\t"                               \
                     "fstpt %[r]\n\tfstp %%st(0)\n\tfnstsw %[sw]\n\tfldcw %[saved]"         \
                     : [r] "=m"(r), [sw] "=m"(status), [saved] "=m"(saved)                  \
                     : [a] "m"(a), [b] "m"(b), [cw] "m"(c.controlWord)                      \
                     : FG_X87_CLOBBERS);                                                    \
        return outcomeOf(r, status);                                                        \
    }

// One load is balanced by the one pop in fstpt, so the second pop of the binary form has no place
// here. The instruction has to replace st without pushing or popping.
#define FG_X87_UNARY(insn)                                                              \
    [](const Case& c) {                                                                \
        const Bits80 a = bits80Of(c.a);                                                \
        Bits80 r{};                                                                    \
        std::uint16_t status, saved;                                                   \
        asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"                    \
                     "fldt %[a]\n\t" insn "\n\t"                                       \
                     "fstpt %[r]\n\tfnstsw %[sw]\n\tfldcw %[saved]"                    \
                     : [r] "=m"(r), [sw] "=m"(status), [saved] "=m"(saved)             \
                     : [a] "m"(a), [cw] "m"(c.controlWord)                             \
                     : FG_X87_CLOBBERS);                                               \
        return outcomeOf(r, status);                                                   \
    }

// a compared with b: the ordering from ZF, PF, CF as the unit sets them.
#define FG_X87_COMPARE(insn)                                                              \
    [](const Case& c) {                                                                  \
        const Bits80 a = bits80Of(c.a), b = bits80Of(c.b);                               \
        std::uint8_t zf, pf, cf;                                                         \
        std::uint16_t status, saved;                                                     \
        asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"                      \
                     "fldt %[b]\n\tfldt %[a]\n\t" insn "p %%st(1), %%st\n\t"              \
                     "setz %[zf]\n\tsetp %[pf]\n\tsetc %[cf]\n\t"                        \
                     "fstp %%st(0)\n\tfnstsw %[sw]\n\tfldcw %[saved]"                    \
                     : [zf] "=m"(zf), [pf] "=m"(pf), [cf] "=m"(cf), [sw] "=m"(status),   \
                       [saved] "=m"(saved)                                               \
                     : [a] "m"(a), [b] "m"(b), [cw] "m"(c.controlWord)                   \
                     : "cc", FG_X87_CLOBBERS);                                           \
        Ordering o = Ordering::Greater;                                                  \
        if (pf)                                                                          \
            o = Ordering::Unordered;                                                     \
        else if (zf)                                                                     \
            o = Ordering::Equal;                                                         \
        else if (cf)                                                                     \
            o = Ordering::Less;                                                          \
        return Outcome{std::uint64_t(o), 0, std::uint16_t(status & kStickyFlags)};       \
    }

// a stored as an integer of type T by `insn`.
#define FG_X87_TO_INTEGER(T, insn)                                                     \
    [](const Case& c) {                                                               \
        const Bits80 a = bits80Of(c.a);                                               \
        T r = 0;                                                                      \
        std::uint16_t status, saved;                                                  \
        asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"                   \
                     "fldt %[a]\n\t" insn " %[r]\n\t"                                 \
                     "fnstsw %[sw]\n\tfldcw %[saved]"                                 \
                     : [r] "=m"(r), [sw] "=m"(status), [saved] "=m"(saved)            \
                     : [a] "m"(a), [cw] "m"(c.controlWord)                            \
                     : FG_X87_CLOBBERS);                                              \
        return Outcome{std::uint64_t(std::int64_t(r)), 0,                             \
                       std::uint16_t(status & kStickyFlags)};                         \
    }

// The integer or double in a's significand loaded by `insn`.
#define FG_X87_LOAD(T, insn)                                                          \
    [](const Case& c) {                                                              \
        const T v = T(c.a.significand);                                              \
        Bits80 r{};                                                                  \
        std::uint16_t status, saved;                                                 \
        asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"                  \
                     insn " %[v]\n\tfstpt %[r]\n\t"                                  \
                     "fnstsw %[sw]\n\tfldcw %[saved]"                                \
                     : [r] "=m"(r), [sw] "=m"(status), [saved] "=m"(saved)           \
                     : [v] "m"(v), [cw] "m"(c.controlWord)                           \
                     : FG_X87_CLOBBERS);                                             \
        return outcomeOf(r, status);                                                 \
    }

Outcome hardwareToDouble(const Case& c) {
    const Bits80 a = bits80Of(c.a);
    std::uint64_t r = 0;
    std::uint16_t status, saved;
    asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"
                 "fldt %[a]\n\tfstpl %[r]\n\t"
                 "fnstsw %[sw]\n\tfldcw %[saved]"
                 : [r] "=m"(r), [sw] "=m"(status), [saved] "=m"(saved)
                 : [a] "m"(a), [cw] "m"(c.controlWord)
                 : FG_X87_CLOBBERS);
    return {r, 0, std::uint16_t(status & kStickyFlags)};
}

// The program's own store, under the case's control word.
Outcome hardwareToReal48(const Case& c) {
    // The value is assembled byte by byte because a memcpy converts nothing and raises no flag,
    // even for a signalling NaN or an invalid encoding.
    long double x;
    std::memcpy(&x, &c.a.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &c.a.signExponent, 2);
    std::uint16_t saved;
    // The flags are cleared after the new control word is loaded, so the status read below shows
    // only what came after this point.
    asm volatile("fnstcw %0\n\tfldcw %1\n\tfnclex" : "=m"(saved) : "m"(c.controlWord));
    // The destination starts at 0.25, and inSoftware starts its bits from the same value. If a
    // store is refused and leaves its destination alone, both sides still hold equal bits.
    Real48 stored = 0.25L;
    const bool ok = StoreWithoutFaultCheck(x, stored);
    // Read before the conversion to double below, whose own flags would otherwise be mixed in with
    // those of the store.
    const std::uint16_t status = x87::statusWord();
    // The flags go before the caller's control word returns. If that word unmasks an exception
    // whose flag is still set, the next waiting x87 instruction would fault.
    asm volatile("fnclex\n\tfldcw %0" : : "m"(saved));
    const double value = static_cast<double>(static_cast<long double>(stored));
    // Here high carries the success result instead of a sign and exponent, so a disagreement about
    // whether the store worked counts as a difference even when the values match.
    return {std::bit_cast<std::uint64_t>(value), std::uint16_t(ok),
            std::uint16_t(status & kStickyFlags)};
}

// --- The software side ---------------------------------------------------------

template <typename F>
Outcome runSoftware(const Case& c, F&& f) {
    // The order matters: flags are cleared before f and read straight after it, and they overwrite
    // whatever f put into o.flags. The reset at the end keeps one case's rounding and precision
    // settings from reaching the arithmetic that draws the next case.
    setControlWord(c.controlWord);
    clearFlags();
    Outcome o = f();
    o.flags = statusWord();
    resetToStartState();
    return o;
}

// The zero flags are a placeholder that runSoftware replaces.
Outcome ofValue(SoftExtended x) { return {x.significand, x.signExponent, 0}; }

}  // namespace

// These texts are also what soft_extended_compare matches its operation list against, whole and
// with case respected, so renaming one changes what its command line accepts.
std::string_view nameOf(Operation op) {
    switch (op) {
    case Operation::Add: return "add";
    case Operation::Sub: return "sub";
    case Operation::Mul: return "mul";
    case Operation::Div: return "div";
    case Operation::Sqrt: return "sqrt";
    case Operation::RoundToIntegral: return "roundToIntegral";
    case Operation::CompareQuiet: return "compareQuiet";
    case Operation::CompareSignalling: return "compareSignalling";
    case Operation::FromInt32: return "fromInt32";
    case Operation::FromInt64: return "fromInt64";
    case Operation::ToInt32: return "toInt32";
    case Operation::ToInt64: return "toInt64";
    case Operation::TruncToInt32: return "truncToInt32";
    case Operation::TruncToInt64: return "truncToInt64";
    case Operation::FromDouble: return "fromDouble";
    case Operation::ToDouble: return "toDouble";
    case Operation::ToReal48: return "toReal48";
    }
    // Reached only by a value without a case above, so a newly added operation prints as "?" until
    // it is named here.
    return "?";
}

// Each macro expands to a lambda that is called on the spot. The binary forms hold a in st and b
// in st(1), so "fsub %st(1), %st" computes a − b and fdiv computes a / b. Operations with one
// operand ignore c.b.
Outcome onHardware(Operation op, const Case& c) {
    switch (op) {
    case Operation::Add: return FG_X87_BINARY("fadd %%st(1), %%st")(c);
    case Operation::Sub: return FG_X87_BINARY("fsub %%st(1), %%st")(c);
    case Operation::Mul: return FG_X87_BINARY("fmul %%st(1), %%st")(c);
    case Operation::Div: return FG_X87_BINARY("fdiv %%st(1), %%st")(c);
    case Operation::Sqrt: return FG_X87_UNARY("fsqrt")(c);
    case Operation::RoundToIntegral: return FG_X87_UNARY("frndint")(c);
    case Operation::CompareQuiet: return FG_X87_COMPARE("fucomi")(c);
    case Operation::CompareSignalling: return FG_X87_COMPARE("fcomi")(c);
    // For the loads, c.a.significand holds the source itself, not a significand. The macro narrows
    // it to the given type, so fromInt32 uses just the low 32 bits.
    case Operation::FromInt32: return FG_X87_LOAD(std::int32_t, "fildl")(c);
    case Operation::FromInt64: return FG_X87_LOAD(std::int64_t, "fildll")(c);
    case Operation::ToInt32: return FG_X87_TO_INTEGER(std::int32_t, "fistpl")(c);
    case Operation::ToInt64: return FG_X87_TO_INTEGER(std::int64_t, "fistpll")(c);
    // fisttp, an SSE3 instruction, truncates whatever the control word's rounding field says,
    // whereas the fistp forms above follow that field.
    case Operation::TruncToInt32: return FG_X87_TO_INTEGER(std::int32_t, "fisttpl")(c);
    case Operation::TruncToInt64: return FG_X87_TO_INTEGER(std::int64_t, "fisttpll")(c);
    // The double travels as a 64-bit integer up to fldl, so no earlier floating-point copy can
    // alter a signalling NaN or raise a flag.
    case Operation::FromDouble: return FG_X87_LOAD(std::uint64_t, "fldl")(c);
    case Operation::ToDouble: return hardwareToDouble(c);
    case Operation::ToReal48: return hardwareToReal48(c);
    }
    return {};
}

// Each case has to pack its result exactly as the matching macro in onHardware does, because the
// outcomes are compared field by field without knowing the operation. Comparisons put the Ordering
// in low and leave high at 0.
Outcome inSoftware(Operation op, const Case& c) {
    const SoftExtended a = c.a, b = c.b;
    return runSoftware(c, [&]() -> Outcome {
        switch (op) {
        case Operation::Add: return ofValue(add(a, b));
        case Operation::Sub: return ofValue(sub(a, b));
        case Operation::Mul: return ofValue(mul(a, b));
        case Operation::Div: return ofValue(div(a, b));
        case Operation::Sqrt: return ofValue(sqrt(a));
        case Operation::RoundToIntegral: return ofValue(roundToIntegral(a));
        case Operation::CompareQuiet: return {std::uint64_t(compareQuiet(a, b)), 0, 0};
        case Operation::CompareSignalling: return {std::uint64_t(compareSignalling(a, b)), 0, 0};
        case Operation::FromInt32: return ofValue(fromInt32(std::int32_t(a.significand)));
        case Operation::FromInt64: return ofValue(fromInt64(std::int64_t(a.significand)));
        // Widening through int64_t extends the sign, as the hardware macro does: a result of −1
        // becomes FFFFFFFFFFFFFFFF on both sides. Converting through an unsigned 32-bit type would
        // give 00000000FFFFFFFF and a false difference.
        case Operation::ToInt32: return {std::uint64_t(std::int64_t(toInt32(a))), 0, 0};
        case Operation::ToInt64: return {std::uint64_t(toInt64(a)), 0, 0};
        case Operation::TruncToInt32: return {std::uint64_t(std::int64_t(truncToInt32(a))), 0, 0};
        case Operation::TruncToInt64: return {std::uint64_t(truncToInt64(a)), 0, 0};
        case Operation::FromDouble:
            return ofValue(fromDouble(std::bit_cast<double>(a.significand)));
        case Operation::ToDouble: return {std::bit_cast<std::uint64_t>(toDouble(a)), 0, 0};
        case Operation::ToReal48: {
            // The same starting value as in hardwareToReal48; the two must be changed together.
            std::uint64_t bits = std::bit_cast<std::uint64_t>(0.25);
            const bool ok = roundToReal48(a, bits);
            return {bits, std::uint16_t(ok), 0};
        }
        }
        return {};
    });
}

namespace {

// Sign and exponent come first, then the significand, so 1.0 prints as 3FFF:8000000000000000.
std::string hex80(SoftExtended x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04X:%016" PRIX64, x.signExponent, x.significand);
    return buf;
}

std::string hexOutcome(const Outcome& o) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04X:%016" PRIX64 " flags %02X", o.high, o.low, o.flags);
    return buf;
}

}  // namespace

// a 128-bit key of exponent and fraction
static unsigned __int128 u128Key(std::uint64_t exponent, std::uint64_t fraction) {
    // The exponent sits just above a 63-bit fraction, which takes up to 78 bits and so does not
    // fit in 64. Since the fraction stays below 2^63, the last value of one binade and the first
    // of the next have keys that differ by exactly 1.
    return (static_cast<unsigned __int128>(exponent) << 63) + fraction;
}

// Both operands are printed even where the operation reads only the first, and the control word is
// included, so one line is enough to repeat the case by hand.
std::string describe(std::string_view name, const Case& c, const Outcome& hardware,
                     const Outcome& software) {
    char cw[8];
    std::snprintf(cw, sizeof cw, "%04X", c.controlWord);
    return std::string(name) + "(" + hex80(c.a) + ", " + hex80(c.b) + ") cw " + cw +
           ": hardware " + hexOutcome(hardware) + ", software " + hexOutcome(software);
}

// --- Drawing the operands ---------------------------------------------------------

namespace {

// Produces the cases for the basic operations from one generator, weighted towards encodings and
// magnitudes where rounding, overflow and underflow are decided. Every choice consumes numbers
// from the same sequence, so adding or removing a single draw changes all later cases for a given
// seed.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : m_random(seed) {}

    std::uint64_t bits() { return m_random(); }
    // Gives 0 to n − 1; n must be positive.
    int below(int n) { return int(m_random() % std::uint64_t(n)); }
    bool coin() { return (m_random() & 1) != 0; }

    // Significands with structure: random, sparse (few set bits at the top,
    // so that sums and products are exact or tie), runs of ones or zeros
    // ending near a rounding point, or a single bit.
    std::uint64_t significand() {
        switch (below(6)) {
        case 0:
        case 1: return bits() | 0x8000000000000000;
        case 2: {
            // kept runs from 1 to 64, so the shift runs from 63 down to 0 and never reaches 64,
            // which would be undefined. With kept = 3 only the top three bits can be set.
            const int kept = 1 + below(64);
            return (bits() | 0x8000000000000000) & (~std::uint64_t{0} << (64 - kept));
        }
        case 3: {
            // a rounding point of 24, 40, 53 or 64 bits, with what lies below it
            static constexpr int kPoints[] = {24, 40, 53, 64};
            const int point = kPoints[below(4)];
            std::uint64_t s = bits() | 0x8000000000000000;
            const int below_ = 64 - point;
            // For the 64-bit point nothing lies below within the significand, so it stays random.
            // Skipping the block also avoids a shift by −1.
            if (below_ > 0) {
                const std::uint64_t half = std::uint64_t{1} << (below_ - 1);
                const std::uint64_t mask = (std::uint64_t{1} << below_) - 1;
                static constexpr std::int64_t kNear[] = {0, 1, -1, 2, -2};
                // For the 53-bit point 11 bits lie below, so half is 400 and mask is 7FF in
                // hexadecimal, and those bits become 3FE to 402: the exact tie or up to two units
                // to either side. The mask keeps a negative offset from spilling into the bits
                // above.
                s = (s & ~mask) | ((half + std::uint64_t(kNear[below(5)])) & mask);
            }
            return s;
        }
        case 4: {
            const int ones = below(65);
            // 64 is handled apart because shifting by the full width is undefined. With ones = 4
            // the run is F000000000000000, and its complement with the top bit restored is
            // 8FFFFFFFFFFFFFFF.
            const std::uint64_t run = ones == 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> ones);
            return coin() ? (run | 0x8000000000000000) : (~run | 0x8000000000000000);
        }
        // The second bit falls in positions 0 to 62, so it never coincides with the top bit and
        // exactly two bits are set.
        default: return 0x8000000000000000 | (std::uint64_t{1} << below(63));
        }
    }

    // An exponent near one of the interesting places, or anywhere.
    int exponent() {
        switch (below(8)) {
        // This can be 0, which together with the set top bit from significand() makes a
        // pseudo-denormal.
        case 0: return below(0x7FFF);                          // anywhere finite
        case 1: return 0x7FFE - below(70);                     // near overflow
        case 2: return 1 + below(70);                          // near underflow
        // Exponents −1100 to −1021: from well below the smallest subnormal double, 2^−1074, up to
        // just past the smallest normal one, 2^−1022.
        case 3: return kExponentBias - 1100 + below(80);       // double's subnormals
        case 4: return kExponentBias + 1000 + below(30);       // double's overflow
        case 5: return kExponentBias - 135 + below(12);        // Real48's bottom
        case 6: return kExponentBias + 120 + below(12);        // Real48's top
        default: return kExponentBias - 70 + below(140);       // ordinary magnitudes
        }
    }

    SoftExtended special() {
        const bool sign = coin();
        switch (below(9)) {
        case 0: return packToExtended(sign, 0, 0);
        case 1: return packToExtended(sign, kMaxExponent, 0x8000000000000000);
        // Bits 63 and 62 are both set, which makes a quiet NaN with a random payload.
        case 2: return packToExtended(sign, kMaxExponent, 0xC000000000000000 | (bits() >> 2));
        // The shift leaves bit 62 clear, which makes the NaN signalling. The final 1 keeps the
        // fraction from being zero, since that pattern would be infinity.
        case 3: return packToExtended(sign, kMaxExponent, 0x8000000000000000 | (bits() >> 2) | 1);
        case 4: return kDefaultNaN;
        // The shift is at least 1, so the integer bit is clear, and larger shifts reach down to
        // the smallest denormals.
        case 5: return packToExtended(sign, 0, bits() >> (1 + below(63)));  // denormal
        case 6: return packToExtended(sign, 0, bits() | 0x8000000000000000);  // pseudo-denormal
        case 7: return packToExtended(sign, 1 + below(0x7FFF), bits() >> 1);  // unsupported
        default: return packToExtended(sign, kExponentBias + below(64), significand());
        }
    }

    SoftExtended value() {
        switch (below(10)) {
        // Any 80 bits at all, valid encoding or not, so combinations that no other branch builds
        // can turn up too.
        case 0: return {bits(), std::uint16_t(bits())};
        case 1:
        case 2: return special();
        default: return packToExtended(coin(), exponent(), significand());
        }
    }

    // A second operand placed so that the result of `op` lands near the
    // edges, or cancels.
    SoftExtended partner(Operation op, SoftExtended a) {
        const int ea = expOfExtended(a);
        // Two thirds of the partners are ordinary values. An a with exponent 0 or the highest
        // exponent gives no usable starting point for the sums below, so it gets one as well.
        if (below(3) != 0 || ea == 0 || ea == kMaxExponent)
            return value();
        static constexpr int kTargets[] = {0x7FFE, 0x7FFF, 1, 0, -40, -63, -64, kExponentBias};
        // Aims at a biased exponent for the result, up to two either side of the chosen target.
        // Targets of 0 and below lie in the denormal range, and around −63 the result is about to
        // vanish altogether.
        const int target = kTargets[below(8)] + below(5) - 2;
        int eb = ea + below(7) - 3;
        if (op == Operation::Mul)
            eb = target - ea + kExponentBias;
        else if (op == Operation::Div)
            eb = ea - target + kExponentBias;
        // The wanted exponent may not exist in the format. Only 1 to kMaxExponent − 1 is used, and
        // anything else falls back to an unaimed value.
        if (eb <= 0 || eb >= kMaxExponent)
            return value();
        std::uint64_t sig = significand();
        // For the other operations eb is within 3 of ea, and half the time the significand is a's
        // with one random bit and some of the low eight flipped. When exponents match and the
        // signs make it a subtraction, nearly everything cancels.
        if (op != Operation::Mul && op != Operation::Div && coin())
            sig = a.significand ^ (std::uint64_t{1} << below(64)) ^ (bits() & 0xFF);
        // The flips above can clear the integer bit, so it is set again to keep the operand
        // normal.
        return packToExtended(coin(), eb, sig | 0x8000000000000000);
    }

    // Integers near the ranges' edges, halves, and small ones.
    SoftExtended integral() {
        const bool sign = coin();
        int exponent = kExponentBias + below(64);
        switch (below(4)) {
        case 0: exponent = kExponentBias + 29 + below(5); break;   // around 2^31
        case 1: exponent = kExponentBias + 61 + below(5); break;   // around 2^63
        case 2: exponent = kExponentBias - 3 + below(6); break;     // around 1
        default: break;
        }
        std::uint64_t sig = significand();
        if (coin()) {
            // an integer, a half, or just beside them, at this exponent
            const int fractionBits = 63 - (exponent - kExponentBias);
            // fractionBits counts the bits below the units place: 58 for a value between 32 and
            // 64. Values under 1 would need a shift of 64 or more, and from 2^63 up no fraction is
            // left, so both keep their random significand.
            if (fractionBits > 0 && fractionBits < 64) {
                const std::uint64_t mask = (std::uint64_t{1} << fractionBits) - 1;
                sig &= ~mask;
                switch (below(4)) {
                case 0: break;
                // With 4 fraction bits the mask is 15, and the three variants set 8, 9 and 7
                // sixteenths: the tie and its neighbours, which decide how each rounding mode
                // goes.
                case 1: sig |= (mask >> 1) + 1; break;        // exactly .5
                case 2: sig |= (mask >> 1) + 2; break;           // just above .5
                default: sig |= mask >> 1; break;             // just below .5
                }
                sig |= 0x8000000000000000;
            }
        }
        return packToExtended(sign, exponent, sig);
    }

    std::uint64_t doubleBits() {
        switch (below(5)) {
        case 0: return bits();
        // An exponent field of 0, 1 or 2, so the values fall on both sides of the border between
        // subnormal and normal doubles.
        case 1: return (bits() & 0x800FFFFFFFFFFFFF) | (std::uint64_t(below(3)) << 52);  // subnormal-ish
        case 2: return bits() | 0x7FF0000000000000;                                      // ∞ and NaNs
        case 3: return bits() & 0x800FFFFFFFFFFFFF;                                      // subnormal
        // An exponent field from 983 to 1062, that is magnitudes from 2^−40 to just under 2^40.
        default: return (bits() & 0x800FFFFFFFFFFFFF) | (std::uint64_t(1023 + below(80) - 40) << 52);
        }
    }

    std::uint16_t controlWord() {
        // Listing an entry twice doubles its chance: half the cases use 64-bit precision, and two
        // in five round to nearest.
        static constexpr std::uint16_t kPrecisions[] = {kPrecision24, kPrecision53, kPrecision64,
                                                        kPrecision64};
        static constexpr std::uint16_t kRoundings[] = {kRoundNearest, kRoundDown, kRoundUp,
                                                       kRoundTowardZero, kRoundNearest};
        // The low six bits of 7F mask all the unit's exceptions. With one of them unmasked, a
        // raised flag would end in a fault instead of a result to compare.
        return std::uint16_t(0x007F | kPrecisions[below(4)] | kRoundings[below(5)]);
    }

    Case next(Operation op) {
        Case c;
        c.controlWord = controlWord();
        switch (op) {
        case Operation::FromInt32:
        case Operation::FromInt64: {
            const int width = op == Operation::FromInt32 ? 32 : 64;
            // The random shift spreads the integers over all magnitudes instead of crowding them
            // near the top of the range.
            std::uint64_t v = bits() >> below(width);
            if (coin())
                v = 0 - v;
            // One case in eight is the most negative integer, which has no positive counterpart.
            // For 32 bits it is 80000000, which the next statement extends to FFFFFFFF80000000.
            if (below(8) == 0)
                v = std::uint64_t{1} << (width - 1);
            c.a.significand = width == 32 ? std::uint64_t(std::int64_t(std::int32_t(v))) : v;
            return c;
        }
        case Operation::FromDouble: c.a.significand = doubleBits(); return c;
        case Operation::ToInt32:
        case Operation::ToInt64:
        case Operation::TruncToInt32:
        case Operation::TruncToInt64:
        case Operation::RoundToIntegral: c.a = coin() ? integral() : value(); return c;
        default: break;
        }
        c.a = value();
        c.b = partner(op, c.a);
        // The aimed operand would otherwise always come second. The swap lets it be the first one
        // too, which matters for subtraction, division and the one-operand operations that end up
        // here.
        if (coin())
            std::swap(c.a, c.b);
        return c;
    }

private:
    std::mt19937_64 m_random;
};

}  // namespace

std::uint64_t compareWithHardware(Operation op, std::uint64_t count, std::uint64_t seed,
                                  std::vector<std::string>& differences, std::size_t keep) {
    // Each call starts its own generator, so an operation sees the same cases whether it is run
    // alone or after others.
    Draw draw(seed);
    std::uint64_t differing = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const Case c = draw.next(op);
        const Outcome hardware = onHardware(op, c);
        const Outcome software = inSoftware(op, c);
        if (hardware == software)
            continue;
        // keep limits the whole vector, entries already there included, while the count returned
        // still covers every differing case.
        if (differences.size() < keep)
            differences.push_back(describe(nameOf(op), c, hardware, software));
        ++differing;
    }
    return differing;
}

}  // namespace fg::soft::oracle

// --- The transcendental instructions ------------------------------------------------

namespace fg::soft::oracle {

namespace {

// st(1) = a, st = b, then `insn` leaving its result in st and nothing else.
#define FG_X87_TWO_TO_ONE(insn, pops)                                                        \
    [](SoftExtended first, SoftExtended second, std::uint16_t cw) {                         \
        const Bits80 a = bits80Of(first), b = bits80Of(second);                             \
        Bits80 r{};                                                                         \
        std::uint16_t status, saved;                                                        \
        asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"                         \
                     "fldt %[a]\n\tfldt %[b]\n\t" insn "\n\t"                               \
                     "fstpt %[r]\n\t" pops "fnstsw %[sw]\n\tfldcw %[saved]"                 \
                     : [r] "=m"(r), [sw] "=m"(status), [saved] "=m"(saved)                  \
                     : [a] "m"(a), [b] "m"(b), [cw] "m"(cw)                                 \
                     : FG_X87_CLOBBERS);                                                    \
        return outcomeOf(r, status);                                                        \
    }

// One load and one pop, so this suits only instructions that leave a single value, as f2xm1, fsin
// and fcos do. One that pushes a second result, such as fptan, would leave a register occupied.
#define FG_X87_ONE(insn)                                                                 \
    [](SoftExtended operand, std::uint16_t cw) {                                        \
        const Bits80 a = bits80Of(operand);                                             \
        Bits80 r{};                                                                     \
        std::uint16_t status, saved;                                                    \
        asm volatile("fnstcw %[saved]\n\tfldcw %[cw]\n\tfnclex\n\t"                     \
                     "fldt %[a]\n\t" insn "\n\t"                                        \
                     "fstpt %[r]\n\tfnstsw %[sw]\n\tfldcw %[saved]"                     \
                     : [r] "=m"(r), [sw] "=m"(status), [saved] "=m"(saved)              \
                     : [a] "m"(a), [cw] "m"(cw)                                         \
                     : FG_X87_CLOBBERS);                                                \
        return outcomeOf(r, status);                                                    \
    }

long double longDoubleOf(SoftExtended x) {
    // Copying the ten bytes avoids any conversion, and starting from 0.0L gives the rest of the
    // object a defined value.
    long double v = 0.0L;
    std::memcpy(&v, &x.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.signExponent, 2);
    return v;
}

// One of x87.h's compositions under `cw`.
template <typename F>
Outcome composed(std::uint16_t cw, F&& f) {
    // Unlike the asm blocks, f is compiled code that may use many x87 instructions, so the control
    // word is switched around the whole call.
    std::uint16_t saved;
    asm volatile("fnstcw %0\n\tfldcw %1\n\tfnclex" : "=m"(saved) : "m"(cw));
    long double r = f();
    // An empty block that claims to read and write r in memory. It forces the result to be
    // computed and stored before the status is read; without it the compiler could move the
    // arithmetic past that point and the flags would be missed.
    asm volatile("" : "+m"(r));
    const std::uint16_t status = x87::statusWord();
    asm volatile("fnclex\n\tfldcw %0" : : "m"(saved));
    Outcome o;
    std::memcpy(&o.low, &r, 8);
    std::memcpy(&o.high, reinterpret_cast<const char*>(&r) + 8, 2);
    o.flags = std::uint16_t(status & kStickyFlags);
    return o;
}

}  // namespace

Outcome onHardware(Function f, const Case& c) {
    switch (f) {
    case Function::Atan2: return FG_X87_TWO_TO_ONE("fpatan", "")(c.a, c.b, c.controlWord);
    case Function::Yl2x: return FG_X87_TWO_TO_ONE("fyl2x", "")(c.a, c.b, c.controlWord);
    case Function::Scale:
        // fscale scales st by the power in st(1) and pops neither. So the power c.b is loaded
        // first, and the extra fstp removes it after the result is stored.
        return FG_X87_TWO_TO_ONE("fscale", "fstp %%st(0)\n\t")(c.b, c.a, c.controlWord);
    case Function::Exp2m1: return FG_X87_ONE("f2xm1")(c.a, c.controlWord);
    case Function::Sin: return FG_X87_ONE("fsin")(c.a, c.controlWord);
    case Function::Cos: return FG_X87_ONE("fcos")(c.a, c.controlWord);
    case Function::Arctan:
        // Arctan, Ln and Exp are compared with the x87::unit functions and not with one
        // instruction, so they go through composed.
        return composed(c.controlWord, [&] { return x87::unit::arctan(longDoubleOf(c.a)); });
    case Function::Ln: return composed(c.controlWord, [&] { return x87::unit::ln(longDoubleOf(c.a)); });
    case Function::Exp: return composed(c.controlWord, [&] { return x87::unit::exp(longDoubleOf(c.a)); });
    }
    return {};
}

// Operands are passed in the order a, b for every two-operand function, including scale; the swap
// in onHardware only serves the register layout.
Outcome inSoftware(Function f, const Case& c) {
    return runSoftware(c, [&]() -> Outcome {
        switch (f) {
        case Function::Atan2: return ofValue(atan2(c.a, c.b));
        case Function::Yl2x: return ofValue(yl2x(c.a, c.b));
        case Function::Scale: return ofValue(scale(c.a, c.b));
        case Function::Exp2m1: return ofValue(exp2m1(c.a));
        case Function::Sin: return ofValue(sin(c.a));
        case Function::Cos: return ofValue(cos(c.a));
        case Function::Arctan: return ofValue(arctan(c.a));
        case Function::Ln: return ofValue(ln(c.a));
        case Function::Exp: return ofValue(exp(c.a));
        }
        return {};
    });
}

namespace {

// Finite values of one sign ordered as integers: the distance in units in
// the last place, across binades.
std::uint64_t ulpsBetween(const Outcome& a, const Outcome& b) {
    const auto key = [](const Outcome& o) {
        const int exponent = o.high & 0x7FFF;
        const std::uint64_t fraction = o.low & 0x7FFFFFFFFFFFFFFF;
        const bool integerBit = (o.low >> 63) != 0;
        // a denormal continues the smallest binade downward
        return u128Key(exponent == 0 ? 0 : std::uint64_t(exponent - (integerBit ? 0 : 1)),
                       integerBit ? fraction : o.low);
    };
    // Opposite signs, infinities and NaNs have no distance and give the largest number. That
    // includes +0 against −0.
    if ((a.high & 0x8000) != (b.high & 0x8000) || (a.high & 0x7FFF) == 0x7FFF ||
        (b.high & 0x7FFF) == 0x7FFF)
        return ~std::uint64_t{0};
    const auto ka = key(a), kb = key(b);
    const auto d = ka > kb ? ka - kb : kb - ka;
    // A distance that needs more than 64 bits is capped at the same largest number.
    return d >> 64 ? ~std::uint64_t{0} : std::uint64_t(d);
}

// Produces arguments for the transcendental functions, kept to ranges chosen per function instead
// of Draw's arbitrary encodings: no NaN, infinity or invalid pattern is built on purpose.
class FunctionDraw {
public:
    explicit FunctionDraw(std::uint64_t seed) : m_random(seed) {}

    Case next(Function f) {
        // The control word is not drawn here and keeps the value Case gives it, and so does b for
        // functions of one argument.
        Case c;
        switch (f) {
        case Function::Atan2:
            c.a = signed_(anyExponent(kExponentBias - 80, 160));
            c.b = signed_(anyExponent(kExponentBias - 80, 160));
            break;
        case Function::Arctan:
            // −ω·T: ω from 0.02 to 10^6, T from the fields
            c.a = signed_(anyExponent(kExponentBias - 140, 280));
            break;
        case Function::Yl2x:
            c.a = signed_(anyExponent(kExponentBias - 40, 80));
            c.b = positive();
            break;
        case Function::Ln: c.a = positive(); break;
        case Function::Exp2m1:
            // the fraction of exp's split: |x| ≤ 1/2
            c.a = signed_(anyExponent(kExponentBias - 2 - below(70), 1));
            break;
        case Function::Scale:
            c.a = signed_(anyExponent(1, 0x7FFD));
            // Powers from −16500 to 16499 reach past the format's whole exponent range, so
            // overflow and complete underflow both occur.
            c.b = fromInt32(std::int32_t(below(2 * 16500)) - 16500);
            break;
        case Function::Sin:
        case Function::Cos: c.a = phase(); break;
        case Function::Exp:
            // step responses to 10^±4000 and powers of ten
            c.a = below(2) ? fromDouble((double(bits() >> 11) / 9007199254740992.0 - 0.5) * 2 * 11356)
                           : signed_(anyExponent(kExponentBias - 70, 76));
            break;
        }
        return c;
    }

private:
    std::uint64_t bits() { return m_random(); }
    int below(int n) { return int(m_random() % std::uint64_t(n)); }

    // The biased exponent runs from lowest to lowest + span − 1. lowest must be at least 1 for the
    // set top bit to make a normal number.
    SoftExtended anyExponent(int lowest, int span) {
        return packToExtended(false, lowest + below(span), bits() | 0x8000000000000000);
    }
    SoftExtended signed_(SoftExtended x) {
        return (bits() & 1) ? negate(x) : x;
    }
    // magnitudes over the whole range, and ratios just beside 1
    SoftExtended positive() {
        if (below(2))
            return anyExponent(1, 0x7FFD);
        // Only the significand of near is used below; its exponent has no effect on the result.
        const SoftExtended near = packToExtended(false, kExponentBias - 1 + below(2), bits() | 0x8000000000000000);
        const int shift = below(64);
        // A larger shift moves the value closer to a power of two: with shift 60 and the upper
        // exponent, the first form is 1 plus 8 to 15 units in the last place. The second form
        // approaches 1 or 2 from below, and its shift | 1 is never 0, so the exclusive or cannot
        // clear the top bit.
        return packToExtended(false, kExponentBias - (below(2) ? 0 : 1),
                              below(2) ? (0x8000000000000000 | (near.significand >> shift))
                                       : ~std::uint64_t{0} ^ (near.significand >> (shift | 1)));
    }
    // the locus's phase: sums of arctangents and quarter turns, |φ| < 4π,
    // half of them beside a multiple of π/2
    SoftExtended phase() {
        if (below(2))
            return signed_(anyExponent(kExponentBias - 64, 68));
        static constexpr std::uint64_t kHalfPi = 0xC90FDAA22168C235;
        // From −8 to 8 quarter turns; at 0 the phase is just the small offset added below.
        const std::int32_t quarters = std::int32_t(below(17)) - 8;
        const SoftExtended multiple = mul(fromInt32(quarters), packToExtended(false, kExponentBias, kHalfPi));
        // The offset lies between 2^−89 and 2^−4 in size. Beside a nonzero multiple the smallest
        // ones can vanish in the rounding of add, which leaves the rounded multiple itself as the
        // argument.
        return add(multiple, signed_(anyExponent(kExponentBias - 70 - below(20), 66)));
    }

    std::mt19937_64 m_random;
};

}  // namespace

// A name in brackets is the single instruction the function is measured against; arctan, ln and
// exp have none because their hardware side is a composition.
std::string_view nameOf(Function f) {
    switch (f) {
    case Function::Atan2: return "atan2 (fpatan)";
    case Function::Arctan: return "arctan";
    case Function::Yl2x: return "yl2x (fyl2x)";
    case Function::Ln: return "ln";
    case Function::Exp2m1: return "exp2m1 (f2xm1)";
    case Function::Scale: return "scale (fscale)";
    case Function::Sin: return "sin (fsin)";
    case Function::Cos: return "cos (fcos)";
    case Function::Exp: return "exp";
    }
    return "?";
}

Distance measureAgainstHardware(Function f, std::uint64_t count, std::uint64_t seed, std::size_t keep) {
    FunctionDraw draw(seed);
    Distance d;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Drawing a case uses the software's own mul, add and conversions, which follow its
        // current control word. The reset makes the arguments independent of whatever ran before
        // the call.
        resetToStartState();
        const Case c = draw.next(f);
        const Outcome hardware = onHardware(f, c);
        const Outcome software = inSoftware(f, c);
        ++d.count;
        // Counted apart from the value, so a case can add to both flagsDiffering and differing.
        if (hardware.flags != software.flags)
            ++d.flagsDiffering;
        if (hardware.low == software.low && hardware.high == software.high) {
            // Value bits agree here, so only the flags can make an example, marked as such. These
            // examples share the limit keep with those whose values differ.
            if (hardware.flags != software.flags && d.examples.size() < keep)
                d.examples.push_back(describe(nameOf(f), c, hardware, software) + " (flags)");
            continue;
        }
        ++d.differing;
        const std::uint64_t ulps = ulpsBetween(hardware, software);
        if (ulps == 1)
            ++d.oneUlp;
        // A maximum of 2^64 − 1 therefore points to a disagreement over sign, infinity or NaN, or
        // to a distance too large to count.
        if (ulps > d.maxUlps)
            d.maxUlps = ulps;
        if (d.examples.size() < keep)
            d.examples.push_back(describe(nameOf(f), c, hardware, software));
    }
    return d;
}

}  // namespace fg::soft::oracle
