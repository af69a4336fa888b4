// The text of a failure as the window's box and the web page's show it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <ostream>
#include <string>

#include "chain_job.h"
#include "exceptions.h"
#include "failure_text.h"
#include "output_files.h"

namespace {

// Checks two text steps: a table of messages pins when ErrorBoxText adds a closing full stop, and
// thrown objects pin which wording FailureText picks for each exception type. The table rows
// become separately named tests, while the second half goes through textOf, which turns a value
// into a live exception first.
struct BoxTextCase {
    const char* Name;
    std::string Message;
    std::string Shown;
};

// Printed by name: the texts are raw bytes.
void PrintTo(const BoxTextCase& row, std::ostream* out) { *out << row.Name; }

class ErrorBoxTextTest : public testing::TestWithParam<BoxTextCase> {};

TEST_P(ErrorBoxTextTest, FullStopAfterWhatSortsAfterIt) {
    EXPECT_EQ(fg::ErrorBoxText(GetParam().Message), GetParam().Shown);
}

// The rows sit around '.' (0x2E): '-' (0x2D) and the quote (0x27) sort before it and gain nothing,
// '/' (0x2F) sorts after it and gains one.
INSTANTIATE_TEST_SUITE_P(
    Rows, ErrorBoxTextTest,
    testing::Values(
        BoxTextCase{"letter_takes_one", "Fließkommadivision durch Null",
                    "Fließkommadivision durch Null."},
        BoxTextCase{"full_stop_stays_single", "Ende.", "Ende."},
        BoxTextCase{"hyphen_sorts_before_it", "Wert -", "Wert -"},
        BoxTextCase{"slash_sorts_after_it", "Pfad /", "Pfad /."},
        BoxTextCase{"quote_sorts_before_it", "'1,5x' ist kein gültiger Fließkommawert'",
                    "'1,5x' ist kein gültiger Fließkommawert'"},
        BoxTextCase{"umlaut_takes_one", "Größe ü", "Größe ü."},
        BoxTextCase{"broken_last_byte_reads_as_replacement", "kaputt \xC3", "kaputt \xC3."},
        BoxTextCase{"empty_stays_empty", "", ""}),
    [](const testing::TestParamInfo<BoxTextCase>& info) { return info.param.Name; });

// The throw keeps the argument's static type, and catch (...) also takes non-class values such as
// an int. std::current_exception() is null outside a handler, so the call stays inside it.
std::string textOf(const auto& failure) {
    try {
        throw failure;
    } catch (...) {
        return fg::FailureText(std::current_exception());
    }
}

TEST(FailureText, OwnFailuresCarryTheirMessagesOthersAreUnknown) {
    EXPECT_EQ(textOf(fg::EZeroDivide()), fg::kZeroDivideMessage);
    EXPECT_EQ(textOf(fg::OutputFailure("Die Datei kann nicht geschrieben werden")),
              "Die Datei kann nicht geschrieben werden");
    EXPECT_EQ(textOf(fg::UsageError("Die Kettendatei ist leer")), "Die Kettendatei ist leer");
    EXPECT_EQ(textOf(std::bad_alloc()), fg::kOutOfMemoryMessage);
    // The what() text "internal" must not reach the user.
    EXPECT_EQ(textOf(std::runtime_error("internal")), fg::kUnknownFailureMessage);
    EXPECT_EQ(textOf(42), fg::kUnknownFailureMessage);
}

}  // namespace
