// A chain file read from its text, as the web page reads a file the user
// chose: the window's verdicts, the test of UTF-8 included.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "batch_file.h"
#include "chain_job.h"

namespace {

// Opens chooses which half of the test a row runs: the field comes back unchanged, or the whole
// file is refused.
struct Utf8Case {
    const char* Name;
    std::string Text;  // one field's text, as the file holds it
    bool Opens;
};

// Printed by name: the texts are raw bytes.
void PrintTo(const Utf8Case& row, std::ostream* out) { *out << row.Name; }

class ChainFileUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(ChainFileUtf8Test, FieldTextsMustBeUtf8) {
    // The quotes keep the comma of "2,5" inside the field instead of starting a third column.
    const std::string file = "chain,PT1.Kp\nPT1,\"" + GetParam().Text + "\"\n";
    if (GetParam().Opens) {
        const fg::ChainFile chain = fg::ReadChainFileText(file, "k.csv");
        EXPECT_EQ(chain.Texts[2], GetParam().Text);
        EXPECT_EQ(chain.Ticked, fg::TSystemSet{fg::TSystemKind::PT1});
    } else {
        // FAIL ends the test if no exception comes. The message is compared whole, so an error for
        // another reason fails the row too.
        try {
            fg::ReadChainFileText(file, "k.csv");
            FAIL() << "opened";
        } catch (const fg::UsageError& error) {
            EXPECT_STREQ(error.what(), "Die Kettendatei 'k.csv' ist keine Textdatei in UTF-8");
        }
    }
}

// Several rows sit on the limits: F4 8F BF BF is U+10FFFF and F4 90 80 80 one beyond it, ED A0 80
// is the surrogate U+D800, C0 AF is '/' in two bytes, and E2 82 lacks its third byte.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChainFileUtf8Test,
    testing::Values(Utf8Case{"ascii_opens", "2,5", true},
                    Utf8Case{"two_to_four_byte_characters_open", "ä€𝄞", true},
                    Utf8Case{"last_code_point_opens", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"latin1_umlaut_rejected", "\xE4", false},
                    Utf8Case{"stray_continuation_rejected", "a\x80", false},
                    Utf8Case{"overlong_slash_rejected", "\xC0\xAF", false},
                    Utf8Case{"surrogate_rejected", "\xED\xA0\x80", false},
                    Utf8Case{"beyond_last_code_point_rejected", "\xF4\x90\x80\x80", false},
                    Utf8Case{"cut_short_at_end_rejected", "\xE2\x82", false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.Name; });

// The file has two faults, a lone E4 byte and a second chain. The expected message is the one
// about the count, which fixes the order in which they are reported.
TEST(ChainFileText, OtherFailuresComeFirstAndNameTheFile) {
    try {
        fg::ReadChainFileText("chain,PT1.Kp\nPT1,\xE4\nI,1\n", "zwei.csv");
        FAIL() << "opened";
    } catch (const fg::UsageError& error) {
        EXPECT_STREQ(error.what(),
                     "Die Kettendatei 'zwei.csv' enthält 2 Ketten; geöffnet wird genau eine");
    }
}

}  // namespace
