// The exporter's texts on their own: numbers under a comma locale, the
// margins' zero, quoted texts and the progress line.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch.h"
#include "chain_job.h"
#include "german_locale.h"
#include "margins_report.h"
#include "number_text.h"

namespace {

// Sets LC_NUMERIC to the German locale while it lives, as Qt does once an
// image is asked for.
class GermanNumbers {
public:
    // LOCPATH must be set before setlocale, which looks there for the locale. Without a folder, or
    // when setlocale returns null, the object stays inactive and the test has to ask Active().
    // Both settings hold for the whole process.
    GermanNumbers() {
        const QString folder = fg::testing::GermanLocaleFolder();
        if (folder.isEmpty())
            return;
        setenv("LOCPATH", folder.toLocal8Bit().constData(), 1);
        m_active = std::setlocale(LC_NUMERIC, fg::testing::kGermanLocale) != nullptr;
    }
    // Goes back to "C", the numeric locale a C program starts with, rather than to a saved one,
    // and removes LOCPATH. Being a destructor, it also runs when the test skips or an assertion
    // returns early.
    ~GermanNumbers() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool Active() const { return m_active; }

private:
    bool m_active = false;
};

TEST(ExportText, NumbersIgnoreTheLocale) {
    const GermanNumbers german;
    if (!german.Active())
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    // Proves that the comma is really in force; otherwise the checks below could pass without
    // testing anything.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the C library writes a comma now

    // values far from 1 take the library's path
    for (const fg::ext value : {1.00000000000006329019e-25L, 1.5e300L, 3e-4900L, 0.25L}) {
        // One more than the capacity for the terminator, which is written here at the end pointer
        // that WriteExtended returns.
        char text[fg::kNumberTextCapacity + 1];
        *fg::WriteExtended(text, value) = '\0';
        EXPECT_EQ(std::string(text).find(','), std::string::npos) << text;
        long double back = 0;
        std::from_chars(text, text + std::strlen(text), back);  // strtold would take a comma now
        // Exact equality: the text must hold enough digits to give back the very same extended
        // value.
        EXPECT_EQ(fg::ext(back), value) << text;
    }

    // Frequencies are shown with four decimals and margins with two, so 5.72474 becomes 5.7247 and
    // 13.979 becomes 13.98, with points despite the locale.
    const fg::StabilityMargins margins{fg::Crossover{5.72474L, 50.891L},
                                       fg::Crossover{10.0L, 13.979L}};
    EXPECT_EQ(fg::MarginsReport(margins), "Durchtrittsfrequenz:   5.7247 rad/s\n"
                                          "Phasenreserve:         50.89°\n"
                                          "Phasenschnittfrequenz: 10.0000 rad/s\n"
                                          "Amplitudenreserve:     13.98 dB\n");
}

// The sign depends on the rounded text, not on the value: -0.001 gives 0.00 and -0.00001 gives
// 0.0000, while -0.006 rounds to -0.01 and keeps its minus.
TEST(ExportText, MarginsThatRoundToZeroHaveNoSign) {
    const fg::StabilityMargins margins{fg::Crossover{1.0L, -0.001L},
                                       fg::Crossover{-0.00001L, -0.0L}};
    EXPECT_EQ(fg::MarginsReport(margins), "Durchtrittsfrequenz:   1.0000 rad/s\n"
                                          "Phasenreserve:         0.00°\n"
                                          "Phasenschnittfrequenz: 0.0000 rad/s\n"
                                          "Amplitudenreserve:     0.00 dB\n");
    const fg::StabilityMargins negative{fg::Crossover{1.0L, -0.006L}, std::nullopt};
    EXPECT_NE(fg::MarginsReport(negative).find("Phasenreserve:         -0.01°"), std::string::npos);
}

TEST(ExportText, QuotedTextsStayOneReadableLine) {
    struct Case {
        std::string Text;
        std::string Quoted;
    };
    // Control characters and bytes that are not valid UTF-8 appear as \xNN, and a backslash is
    // doubled so that it cannot be mistaken for such an escape. Sixty characters still appear
    // whole; a longer text is cut there and ends in an ellipsis.
    const Case cases[] = {
        {"0.5", "'0.5'"},
        {"Größe", "'Größe'"},
        {"a\nb\tc\x7f", "'a\\x0Ab\\x09c\\x7F'"},
        {"\xC3", "'\\xC3'"},                  // a sequence cut short
        {"\xC0\xAF", "'\\xC0\\xAF'"},         // overlong
        {"\xC2\x9B", "'\\xC2\\x9B'"},         // a C1 control
        {"back\\slash", "'back\\\\slash'"},
        {std::string(60, 'x'), "'" + std::string(60, 'x') + "'"},
        {std::string(1 << 20, 'x'), "'" + std::string(60, 'x') + "…'"},
        {std::string(100, '\0'), "'" + [] {
             // The limit counts characters of the text, not of its escaped form: 60 zero bytes
             // become 240 characters here.
             std::string zeros;
             for (int i = 0; i < 60; ++i)
                 zeros += "\\x00";
             return zeros;
         }() + "…'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fg::Quoted(c.Text), c.Quoted) << c.Quoted;
}

// Covers widths of 0 and 1 and a total of 0 rows, where there is no room or nothing to divide by.
TEST(ExportText, ProgressLineFitsEveryTerminalWidth) {
    for (int columns = 0; columns <= 200; ++columns)
        for (const auto& [done, rows] : {std::pair<std::size_t, std::size_t>{0, 7},
                                         {3, 7}, {7, 7}, {999999, 1000000}, {0, 0}}) {
            std::string line = fg::ProgressLine(done, rows, columns);
            ASSERT_TRUE(line.ends_with("\033[K")) << line;
            // Takes off the three bytes of the erase sequence, which fill no column on the
            // terminal.
            line.resize(line.size() - 3);
            // The last column stays free: at 80 columns the line has at most 79 bytes, and at 0 or
            // 1 it must be empty.
            EXPECT_LT(int(line.size()), std::max(columns, 1)) << columns << ": " << line;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        }
    // 20 of 40 rows fill half of a bar 40 cells wide.
    EXPECT_TRUE(fg::ProgressLine(20, 40, 80).starts_with("[" + std::string(20, '#') +
                                                         std::string(20, '.') + "] 20/40"));
}

}  // namespace
