// The software transcendentals where the 128-bit stage cannot tell the
// rounding, and where the unit's own domain ends: the expected bits come
// from an independent reference (mpmath at 2,000 bits, as in
// soft_transcendental_reference.py, which runs the whole families). Both
// the functions and their accurate path alone; no unit needed, so in both
// builds.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "soft_transcendental.h"

namespace fg::soft {
namespace {

enum class Function { Ln, Atan2, Exp2m1, Sin, Cos };

constexpr SoftExtended x(std::uint16_t signExponent, std::uint64_t significand) {
    return {significand, signExponent};
}

struct LastStageCase {
    const char* name;
    Function f;
    SoftExtended first;
    SoftExtended second;
    std::uint16_t rounding;
    SoftExtended expected;
    std::uint16_t flags;
};
void PrintTo(const LastStageCase& c, std::ostream* os) { *os << c.name; }

SoftExtended computed(const LastStageCase& c, bool accurateOnly) {
    switch (c.f) {
    case Function::Ln: return accurateOnly ? detail::accurateYl2x(ln2(), c.first) : ln(c.first);
    case Function::Atan2: return accurateOnly ? detail::accurateAtan2(c.first, c.second) : atan2(c.first, c.second);
    case Function::Exp2m1: return accurateOnly ? detail::accurateExp2m1(c.first) : exp2m1(c.first);
    case Function::Sin: return accurateOnly ? detail::accurateSin(c.first) : sin(c.first);
    case Function::Cos: return accurateOnly ? detail::accurateCos(c.first) : cos(c.first);
    }
    return kDefaultNaN;
}

class LastStage : public testing::TestWithParam<LastStageCase> {};

TEST_P(LastStage, RoundsTheTrueValue) {
    const LastStageCase& c = GetParam();
    for (const bool accurateOnly : {false, true}) {
        resetToStartState();
        setControlWord(std::uint16_t(kStartControlWord | c.rounding));
        const SoftExtended r = computed(c, accurateOnly);
        EXPECT_EQ(r, c.expected) << std::hex << r.signExponent << ' ' << r.significand
                                 << (accurateOnly ? " (accurate path)" : "");
        EXPECT_EQ(statusWord(), c.flags) << (accurateOnly ? "accurate path" : "");
    }
}

constexpr std::uint16_t N = kRoundNearest, D = kRoundDown, U = kRoundUp, Z = kRoundTowardZero;
constexpr std::uint16_t OE = kOverflowFlag, PE = kPrecisionFlag;
constexpr SoftExtended kLargest = x(0x7FFE, 0xFFFFFFFFFFFFFFFF);
constexpr SoftExtended kJustAboveMinusOne = x(0xBFFE, 0xFFFFFFFFFFFFFFFF);
constexpr SoftExtended kMinusOne = x(0xBFFF, 0x8000000000000000);

const LastStageCase kLastStageCases[] = {
    // values within 1e-20 of a unit in the last place from a midpoint
    {"ln_of_2_to_the_minus_34_times_1_plus_2_to_the_minus_61", Function::Ln, x(0x3FDD, 0x8000000000000004), {}, N,
     x(0xC003, 0xBC8939774EEC7147), PE},
    {"ln_of_2_to_the_minus_291_times_1_plus_2_to_the_minus_62", Function::Ln, x(0x3EDC, 0x8000000000000002), {}, N,
     x(0xC006, 0xC9B4B13EB37ED74F), PE},
    {"atan2_of_a_half_over_2_to_the_63_less_a_half", Function::Atan2, x(0x3FFE, 0x8000000000000000),
     x(0x403D, 0xFFFFFFFFFFFFFFFF), N, x(0x3FBF, 0x8000000000000001), PE},
    // reduced by the unit's π/2 where j·P is wider than 128 bits
    {"cos_beyond_2_to_the_62", Function::Cos, x(0x403D, 0xF0DEC2F8721F3497), {}, N, x(0xBFF7, 0xF96A66CA21E79D70), PE},
    {"sin_just_below_2_to_the_63_rounded_down", Function::Sin, x(0x403D, 0xFFFFFFFFFFFFFFE0), {}, D,
     x(0xBFFE, 0xF52A91206591BF0F), PE},
    // 2^x − 1 outside [−1, 1]: the true value rounded, exact where it is
    {"exp2m1_of_minus_70", Function::Exp2m1, x(0xC005, 0x8C00000000000000), {}, N, kMinusOne, PE},
    {"exp2m1_of_minus_70_rounded_up", Function::Exp2m1, x(0xC005, 0x8C00000000000000), {}, U, kJustAboveMinusOne, PE},
    {"exp2m1_of_minus_24576", Function::Exp2m1, x(0xC00D, 0xC000000000000000), {}, N, kMinusOne, PE},
    {"exp2m1_of_the_most_negative_toward_zero", Function::Exp2m1, x(0xFFFE, 0xFFFFFFFFFFFFFFFF), {}, Z,
     kJustAboveMinusOne, PE},
    {"exp2m1_of_the_largest_rounded_down", Function::Exp2m1, kLargest, {}, D, kLargest, OE | PE},
    {"exp2m1_of_minus_2_125_rounded_up", Function::Exp2m1, x(0xC000, 0x8800000000000000), {}, U,
     x(0xBFFE, 0xC54FCE4608B6F1B4), PE},
    {"exp2m1_of_10_25_rounded_down", Function::Exp2m1, x(0x4002, 0xA400000000000000), {}, D,
     x(0x4009, 0x9817F0518DB8A96F), PE},
    {"exp2m1_of_3_is_7_flagged_inexact", Function::Exp2m1, x(0x4000, 0xC000000000000000), {}, N, x(0x4001, 0xE000000000000000), PE},
    {"exp2m1_of_minus_3", Function::Exp2m1, x(0xC000, 0xC000000000000000), {}, N, x(0xBFFE, 0xE000000000000000), PE},
    {"exp2m1_of_200_rounded_down", Function::Exp2m1, x(0x4006, 0xC800000000000000), {}, D, x(0x40C6, 0xFFFFFFFFFFFFFFFF), PE},
};

INSTANTIATE_TEST_SUITE_P(Table, LastStage, testing::ValuesIn(kLastStageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fg::soft
