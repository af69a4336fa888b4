/*
 * Runs TextToFloat over a table of texts, each under a point and under a comma as the decimal
 * separator. A row's placeholders are first turned into real characters; then a row with a value
 * must convert to exactly that value, and a row without one must throw EConvertError with a
 * message quoting the whole text. Either way the x87 status word must end without fault flags. Two
 * single tests add separators given literally, one of them two bytes long, and values that fit an
 * extended but not a Real48.
 */
#include "numtext.h"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "exceptions.h"
#include "real48.h"
#include "x87.h"

namespace fg {
namespace {

// A row's text uses '#' for the separator under test and '~' for the other
// one, so one table runs under both.
struct TextCase {
    const char* name;
    // A view rather than a C string, so that a row can carry a zero byte: nul_inside gives its
    // length, 3, explicitly.
    std::string_view text;
    std::optional<fg::ext> value;  // nullopt: rejected
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

struct Separators {
    const char* name;
    std::string_view separator;
    char other;
};
void PrintTo(const Separators& c, std::ostream* os) { *os << c.name; }

// Under the comma, "0#5" becomes "0,5" and "0~5" becomes "0.5". Every other byte is copied as it
// stands, zero bytes included, because the loop runs over the view's length.
std::string substitute(std::string_view text, const Separators& seps) {
    std::string out;
    for (char c : text) {
        if (c == '#')
            out += seps.separator;
        else if (c == '~')
            out += seps.other;
        else
            out += c;
    }
    return out;
}

class TextConversion : public testing::TestWithParam<std::tuple<TextCase, Separators>> {};

TEST_P(TextConversion, AcceptsOrRejectsWithTheWholeText) {
    const auto& [row, seps] = GetParam();
    const std::string text = substitute(row.text, seps);
    if (row.value) {
        fg::ext got = 0;
        ASSERT_NO_THROW(got = TextToFloat(text, seps.separator)) << '"' << text << '"';
        // Compared without tolerance: the conversion must round to the same extended value as the
        // compiler does for the literal.
        EXPECT_EQ(got, *row.value) << '"' << text << '"';
        // -0.0 equals 0.0 in the comparison above, so only the sign bit can tell the row "-#" from
        // "#".
        EXPECT_EQ(std::signbit(got), std::signbit(*row.value));
    } else {
        try {
            TextToFloat(text, seps.separator);
            FAIL() << '"' << text << "\" accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + text + "' ist kein gültiger Fließkommawert");
        }
    }
    // nothing the conversion did may surface at a later store
    EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0);
}

// An extended has a 64-bit significand, so from here its neighbours lie 2 apart. 2^64 + 1 is a tie
// and goes to the even 2^64, 2^64 + 3 goes to 2^64 + 4, and a digit twelve places behind the
// separator is enough to lift 2^64 + 1 to 2^64 + 2.
const fg::ext kTwoTo64 = std::ldexp(1.0L, 64);

// The exponent rows mark the limits: 1E-4999 quietly gives zero while 1E-5000 is rejected, and
// 1E4937 is acceptable after 0.000001 because the whole value is only 1e4931. 1.19E4932 lies just
// above the largest extended, about 1.1897E4932.
const TextCase kTextCases[] = {
    {"plain_digit", "2", 2.0L},
    {"spaces_around", "  2  ", 2.0L},
    {"plus_sign", "+2", 2.0L},
    {"minus_sign", "-2", -2.0L},
    {"fraction", "0#5", 0.5L},
    {"leading_separator", "#5", 0.5L},
    {"trailing_separator", "5#", 5.0L},
    {"lone_separator_is_zero", "#", 0.0L},
    {"signed_lone_separator_is_negative_zero", "-#", -0.0L},
    {"separator_then_exponent", "#E5", 0.0L},
    {"default_time_constant", "20E-3", 0.02L},
    {"default_gain", "5E-2", 0.05L},
    {"exponent_letter_alone", "1E", 1.0L},
    {"lower_exponent_letter_alone", "1e", 1.0L},
    {"exponent_sign_without_digits", "1E-", 1.0L},
    {"exponent_with_plus", "1E+3", 1000.0L},
    {"exponent_500_read_whole", "1E500", 1e500L},
    {"exponent_leading_zeros_read_on", "1E0000000005", 1e5L},
    {"tiny_value_underflows_quietly", "1E-4999", 0.0L},
    {"fraction_offsets_exponent", "0#000001E4937", 1e4931L},
    {"correctly_rounded_tenth", "0#1", 0.1L},
    {"tie_rounds_to_even_down", "18446744073709551617", kTwoTo64},
    {"tie_rounds_to_even_up", "18446744073709551619", kTwoTo64 + 4},
    {"above_tie_rounds_up", "18446744073709551617#000000000001", kTwoTo64 + 2},
    {"long_mantissa", "3#14159265358979323846264338327950288419716939937510", 3.14159265358979323846264338327950288L},
    {"empty", "", std::nullopt},
    {"only_spaces", "   ", std::nullopt},
    {"lone_minus", "-", std::nullopt},
    {"lone_plus", "+", std::nullopt},
    {"sign_then_exponent", "-E5", std::nullopt},
    {"exponent_without_mantissa", "E5", std::nullopt},
    {"space_inside", "2 0", std::nullopt},
    {"space_before_exponent", "1 E5", std::nullopt},
    {"space_after_sign", "- 2", std::nullopt},
    {"tab_before", "\t2", std::nullopt},
    {"tab_after", "2\t", std::nullopt},
    {"other_separator", "0~5", std::nullopt},
    {"two_separators", "1#5#", std::nullopt},
    {"two_signs", "+-2", std::nullopt},
    {"exponent_5000_left_over_digit", "1E5000", std::nullopt},
    {"negative_exponent_5000", "1E-5000", std::nullopt},
    {"extended_overflow", "1E4999", std::nullopt},
    {"just_beyond_extended_range", "1#19E4932", std::nullopt},
    {"hexadecimal", "0x10", std::nullopt},
    {"infinity_word", "inf", std::nullopt},
    {"nan_word", "nan", std::nullopt},
    {"trailing_letter", "2a", std::nullopt},
    {"double_exponent", "1E5E5", std::nullopt},
    {"non_ascii_digit", "\xd9\xa3", std::nullopt},
    {"fullwidth_digit", "\xef\xbc\x91", std::nullopt},
    {"umlaut", "\xc3\xa4", std::nullopt},
    {"nul_inside", std::string_view("2\0" "0", 3), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(
    Texts, TextConversion,
    testing::Combine(testing::ValuesIn(kTextCases),
                     testing::Values(Separators{"point", ".", ','}, Separators{"comma", ",", '.'})),
    [](const testing::TestParamInfo<TextConversion::ParamType>& info) {
        // GoogleTest needs unique names of letters, digits and underscores, so new rows must keep
        // to them; "fraction" under the comma becomes fraction_comma.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(TextConversion, TheLocaleSeparatorDecides) {
    EXPECT_EQ(TextToFloat("0,5", ","), 0.5L);
    EXPECT_THROW(TextToFloat("0.5", ","), EConvertError);
    EXPECT_EQ(TextToFloat("0.5", "."), 0.5L);
    EXPECT_THROW(TextToFloat("0,5", "."), EConvertError);
    // a separator of more than one byte, as some locales have
    EXPECT_EQ(TextToFloat("0\xd9\xab" "25", "\xd9\xab"), 0.25L);
}

// 1E39 is above Real48's limit of nearly 2^127, about 1.7E38, so the conversion succeeds and the
// store throws. 1E-40 is below the smallest Real48, 2^-128 or about 2.9E-39, and is stored as zero
// without an exception.
TEST(TextConversion, ValueTooLargeForReal48FailsOnlyAtTheStore) {
    const fg::ext v = TextToFloat("1E39", ".");
    EXPECT_EQ(v, 1e39L);
    EXPECT_THROW(Real48 r = v; (void)r, EOverflow);
    const Real48 tiny = TextToFloat("1E-40", ".");
    EXPECT_EQ(Real48ToExtended(tiny), 0.0L);
}

}  // namespace
}  // namespace fg
