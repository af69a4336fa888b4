// The texts a person reads: each format against the C library's printf in
// the C locale where they mean the same, and the separator given.
#include "number_format.h"

#include <gtest/gtest.h>

namespace fg {
namespace {

struct FormatCase {
    const char* name;
    std::string text;
    std::string expected;
    // gtest would otherwise print the strings' raw bytes, unused buffer included
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

const FormatCase kCases[] = {
    {"fixed_with_a_comma", FormatFixed(78.8961L, 2, ","), "78,90"},
    {"fixed_negative", FormatFixed(-258.5788L, 2, "."), "-258.58"},
    {"fixed_negative_zero_has_no_sign", FormatFixed(-0.004L, 2, ","), "0,00"},
    {"fixed_without_decimals_has_no_separator", FormatFixed(2.4L, 0, ","), "2"},
    {"significant_as_printf_g", FormatSignificant(31623.0L, 4, ","), "3,162E+04"},
    {"significant_small_with_exponent", FormatSignificant(2e-5L, 4, "."), "2E-05"},
    {"significant_drops_trailing_zeros", FormatSignificant(0.5L, 4, ","), "0,5"},
    {"significant_whole_number", FormatSignificant(1000.0L, 4, ","), "1000"},
    {"short_two_decimals", FormatShortNumber(0.25L, ","), "0,25"},
    {"short_whole", FormatShortNumber(10.0L, ","), "10"},
    {"short_large_rounds_to_whole", FormatShortNumber(1234.4L, ","), "1234"},
    {"short_three_digits_of_a_small_one", FormatShortNumber(0.0012345L, ","), "0,00123"},
    {"step_label_exponent", FormatStepNumber(2.5e-7L, ","), "2,5E-7"},
};

class NumberFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormat, WritesTheExpectedText) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberFormat, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fg
