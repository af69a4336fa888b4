// Fuzz target: a field text through the conversion and the Real48 store, as
// the draw command takes it, checked against the simple reference.
//
// Input: the lowest bit of the first byte chooses the decimal separator
// (clear: ".", set: ","; the seeds use '0' and '1'); the remaining bytes are
// the field's text, as typed.
//
// A finding is any difference from the reference: a text accepted or
// rejected wrongly, a value not correctly rounded to the extended format,
// stored bytes or an overflow that differ, a message that differs by one
// byte, another exception, or the x87 unit left out of its start state.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "exceptions.h"
#include "fuzz_support.h"
#include "numtext.h"
#include "numtext_reference.h"
#include "real48.h"
#include "x87.h"

namespace {

using namespace fg;
using namespace fg::fuzz;

// Follows the opening quote and the field text in the expected message. The umlaut and the sharp s
// are given as UTF-8 bytes, because messages are compared byte for byte.
const char* const kConvertMessageTail = "' ist kein g\xC3\xBCltiger Flie\xC3\x9F" "kommawert";
// The literal must be split after \x9C: the letters "be" that follow are hex digits and would
// otherwise be read as part of the escape.
const char* const kOverflowText = "\xC3\x9C" "berlauf bei Flie\xC3\x9F" "kommaoperation";

const char* VerdictName(RoundingVerdict verdict) {
    switch (verdict) {
    case RoundingVerdict::Correct: return "correct";
    case RoundingVerdict::TooLarge: return "too large: the text's value lies below its rounding interval";
    case RoundingVerdict::TooSmall: return "too small: the text's value lies above its rounding interval";
    case RoundingVerdict::WrongSign: return "wrong sign";
    case RoundingVerdict::NotFinite: return "not a finite, canonical extended value";
    }
    return "?";
}

// The exact value of six Real48 bytes, decoded by the layout alone.
fg::ext ValueOfBytes(const Real48Bytes& bytes) {
    // An exponent byte of 0 means zero whatever the other five bytes hold, and the result is
    // always +0.
    if (bytes[0] == 0)
        return 0.0L;
    // Bytes 1 to 5 hold the fraction, least significant first, so the loop runs from byte 5 down.
    // The mask then drops bit 39, which is the sign.
    std::uint64_t fraction = 0;
    for (int i = 4; i >= 0; --i)
        fraction = (fraction << 8) | bytes[1 + i];
    fraction &= (std::uint64_t{1} << 39) - 1;
    // Puts back the implied leading bit and scales. For 81 00 00 00 00 00 this is 2^39 × 2^(129 −
    // 129 − 39) = 1. Forty significant bits fit the extended format, so nothing is rounded.
    const fg::ext magnitude =
        std::ldexp(static_cast<fg::ext>((std::uint64_t{1} << 39) | fraction), int(bytes[0]) - 129 - 39);
    return (bytes[5] & 0x80) ? -magnitude : magnitude;
}

// Takes one value through Real48 and back. An empty expected result means the store has to raise
// EOverflow; otherwise the bytes, the value read back and the x87 state are checked in turn.
void CheckStore(fg::ext value, const std::string& context) {
    const std::optional<Real48Bytes> expected = ReferenceStore(value);
    Real48Bytes got;
    fg::ext readBack;
    try {
        const Real48 stored = value;
        got = stored.ToBytes();
        readBack = stored;
    } catch (const EOverflow& e) {
        if (expected)
            Fail("store overflowed", "expected bytes " + HexOfBytes(*expected) + "\n" + context);
        if (e.Message() != kOverflowText)
            Fail("overflow message differs", "got \"" + e.Message() + "\"\n" + context);
        CheckStartState("after a store overflow\n" + context);
        return;
    } catch (const std::exception& e) {
        // Fail does not return, so the code below the handlers runs only when got and readBack
        // have both been assigned.
        Fail("store raised another exception", std::string("got \"") + e.what() + "\"\n" + context);
    }

    if (!expected)
        Fail("store did not overflow", "got bytes " + HexOfBytes(got) + "\n" + context);
    if (got != *expected)
        Fail("stored bytes differ",
             "expected " + HexOfBytes(*expected) + "\ngot      " + HexOfBytes(got) + "\n" + context);
    // Signs are compared separately because −0 equals +0, and a zero must read back as +0.
    const fg::ext exact = ValueOfBytes(got);
    if (readBack != exact || std::signbit(readBack) != std::signbit(exact))
        Fail("stored value reads back wrongly",
             "expected " + HexOfExtended(exact) + "\ngot      " + HexOfExtended(readBack) + "\n" + context);
    CheckStartState("after a store\n" + context);
}

// The reference must itself catch what it is there to catch: before the
// first input, it has to tell right from wrong on values known by heart.
void SelfCheckReference() {
    const auto judge = [](std::string_view text, fg::ext value) {
        const std::optional<DecimalText> number = ParseReference(text, '.');
        if (!number)
            Fail("reference self-check", "rejects \"" + std::string(text) + "\"");
        return JudgeRounding(*number, value);
    };
    const auto expectJudged = [&](std::string_view text, fg::ext value, RoundingVerdict expected) {
        if (judge(text, value) != expected)
            Fail("reference self-check", "misjudges " + HexOfExtended(value) + " for \"" + std::string(text) + "\"");
    };
    // Tests a value together with both its neighbours, so a judge that is too lenient by one unit
    // in the last place is caught as well as one that is too strict.
    const auto expectAround = [&](std::string_view text, fg::ext value) {
        expectJudged(text, value, RoundingVerdict::Correct);
        expectJudged(text, std::nextafter(value, HUGE_VALL), RoundingVerdict::TooLarge);
        expectJudged(text, std::nextafter(value, -HUGE_VALL), RoundingVerdict::TooSmall);
    };
    expectAround("0.1", 0xC.CCCCCCCCCCCCCCDp-7L);
    expectAround("20E-3", 0xA.3D70A3D70A3D70Ap-9L);
    expectAround("1E-4", 0xD.1B71758E219652Cp-17L);
    // Above 2^64 neighbours lie 2 apart, so 2^64 + 1 and 2^64 + 3 are exact midpoints. The first
    // goes down to 2^64, the second up to 2^64 + 4. The third text exceeds the first midpoint by
    // only 10^−12 and must go up.
    expectAround("18446744073709551617", 0x1p64L);  // tie, even below
    expectAround("18446744073709551619", 0x1p64L + 4);  // tie, even above
    expectAround("18446744073709551617.000000000001", 0x1p64L + 2);
    expectAround("3.6E-4951", 0x1p-16445L);  // smallest subnormal
    expectAround("1E4931", 0xAC23C22116CBF8A4p+16317L);
    expectJudged("-2", 2.0L, RoundingVerdict::WrongSign);
    // Lies below half the smallest subnormal, about 1.8E-4951, so zero is the correct result.
    expectJudged("1E-4952", 0.0L, RoundingVerdict::Correct);
    expectJudged("1E-4952", 0x1p-16445L, RoundingVerdict::TooLarge);
    expectJudged("0", -0.0L, RoundingVerdict::WrongSign);

    const auto expectGrammar = [](std::string_view text, char separator, bool accepted) {
        if (ParseReference(text, separator).has_value() != accepted)
            Fail("reference self-check", std::string(accepted ? "rejects" : "accepts") + " \"" + std::string(text) + "\"");
    };
    // "1E4999" passes because its fourth exponent digit follows 499, while "1E5000" below fails on
    // the prefix 500. A lone separator counts as a number, a lone sign does not.
    for (std::string_view text : {"1E500", "1E0000000005", "1E4999", "1E", "1e-", ".", "-.E5", " +2 ", "0.5"})
        expectGrammar(text, '.', true);
    for (std::string_view text : {"1E5000", "1E-5000", "", "-", "E5", "2 0", "\t2", "2\t", "- 2", "0,5", "1E5E5"})
        expectGrammar(text, '.', false);
    expectGrammar("0,5", ',', true);
    expectGrammar("0.5", ',', false);
    // The second text lies just under the largest finite value and must stay in range; 1.19E4932
    // is past the midpoint above it.
    if (!BeyondExtendedRange(*ParseReference("1.19E4932", '.')) ||
        BeyondExtendedRange(*ParseReference("1.18973149535723176502E4932", '.')))
        Fail("reference self-check", "misplaces the end of the extended range");

    const auto expectStore = [](fg::ext value, std::optional<Real48Bytes> expected) {
        if (ReferenceStore(value) != expected)
            Fail("reference self-check", "stores " + HexOfExtended(value) + " wrongly");
    };
    expectStore(-1.0L, Real48Bytes{0x81, 0, 0, 0, 0, 0x80});
    expectStore(0xC.CCCCCCCCCCCCCCDp-7L, Real48Bytes{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C});
    // Ties round away from zero here, unlike in the text conversion: 2^−40 is half of the last
    // kept bit, 2^−39, and raises it. One extended step less, on the next line, leaves it alone.
    expectStore(-(1.0L + 0x1p-40L), Real48Bytes{0x81, 0x01, 0, 0, 0, 0x80});
    expectStore(1.0L + 0x1p-40L - 0x1p-63L, Real48Bytes{0x81, 0, 0, 0, 0, 0});
    // The largest Real48 is 2^127 − 2^87, so 2^127 − 2^86 is the midpoint to 2^127. Just below it
    // the largest value is stored; on it the carry lifts the exponent byte to 256, an overflow.
    expectStore(std::nextafter(0x1p127L - 0x1p86L, 0.0L), Real48Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    expectStore(0x1p127L - 0x1p86L, std::nullopt);
    // Rounding comes before the underflow test: the exponent byte would be 0, but the carry
    // reaches 2^−128 and makes it 1. Plain 2^−129 has no carry and becomes zero.
    expectStore(0x1p-128L - 0x1p-169L, Real48Bytes{0x01, 0, 0, 0, 0, 0});
    expectStore(0x1p-129L, Real48Bytes{});
    expectStore(-0.0L, Real48Bytes{});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SelfCheckReference();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string context = std::string("text \"") + Printable(text) + "\", separator '" + separator + "'";

    // Starts each input from the state CheckStartState demands, so that a deviation found later
    // arose during this input.
    x87::resetToStartState();
    const std::optional<DecimalText> reference = ParseReference(text, separator);
    // An out-of-range text fits the grammar but must still be rejected, with the same exception
    // and message as a malformed one.
    const bool beyondRange = reference && BeyondExtendedRange(*reference);

    fg::ext value;
    try {
        value = TextToFloat(text, std::string_view(&separator, 1));
    } catch (const EConvertError& e) {
        if (reference && !beyondRange)
            Fail("text rejected", "the grammar accepts it and its value is in range\n" + context);
        // The message must quote the text unchanged, zero bytes included; Printable is applied
        // only for the report.
        const std::string expected = "'" + std::string(text) + kConvertMessageTail;
        if (e.Message() != expected)
            Fail("conversion message differs",
                 "expected \"" + Printable(expected) + "\"\ngot      \"" + Printable(e.Message()) + "\"\n" + context);
        CheckStartState("after a rejected text\n" + context);
        return 0;
    } catch (const std::exception& e) {
        Fail("conversion raised another exception", std::string("got \"") + e.what() + "\"\n" + context);
    }

    if (!reference)
        Fail("text accepted", "the grammar rejects it; got " + HexOfExtended(value) + "\n" + context);
    if (beyondRange)
        Fail("text accepted", "its value rounds beyond the extended range; got " + HexOfExtended(value) + "\n" + context);
    const RoundingVerdict verdict = JudgeRounding(*reference, value);
    if (verdict != RoundingVerdict::Correct)
        Fail("value not correctly rounded", std::string(VerdictName(verdict)) + "; got " + HexOfExtended(value) + "\n" + context);
    CheckStartState("after an accepted text\n" + context);

    // The store is tested with the converted value, already known to be correctly rounded, so a
    // finding here concerns Real48 and not the conversion.
    CheckStore(value, context + ", value " + HexOfExtended(value));
    return 0;
}
