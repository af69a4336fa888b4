// ChainExporter on plain pixels with the carried glyphs makes the very
// files it makes on the desktop's QImages with QPainter's texts: every
// PNG, SVG, CSV file and the standard output, byte for byte, over the
// default chain and seeded ones, with both separators, overlays on and
// off, and with a failing chain failing alike.
#include <gtest/gtest.h>
#include <string>

#include "../diagrams/seeded_chains.h"
#include "chain_exporter.h"
#include "desktop_rasters.h"
#include "exceptions.h"
#include "failure_text.h"

namespace fg {
namespace {

ChainJob everyOutput(const testing::SeededChain& chain, bool overlays, bool svg) {
    ChainJob job;
    job.Texts = chain.Texts;
    job.Ticked = chain.Ticked;
    const std::string image = svg ? ".svg" : ".png";
    job.Bode = "bode" + image;
    job.Nyquist = "ortskurve" + image;
    job.Phase = "phase" + image;
    job.Step = "step" + image;
    job.Wok = "wok" + image;
    job.CsvBode = "bode.csv";
    job.CsvNyquist = "ortskurve.csv";
    job.CsvPhase = "phase.csv";
    job.CsvStep = "step.csv";
    job.CsvWok = "wok.csv";
    job.Margins = true;
    job.Stability = true;
    job.Elements = overlays;
    job.Asymptotes = overlays;
    return job;
}

// The products, and the failure's message: of a rejected text, which makes
// nothing, or of a page that failed beside those made.
struct Outcome {
    ChainProducts Products;
    std::string Failure;
};
Outcome render(ChainExporter& exporter, const ChainJob& job, std::string_view separator) {
    try {
        ChainProducts products = exporter.Render(job, separator);
        std::string failure = products.Failure ? FailureText(products.Failure) : std::string();
        return {std::move(products), std::move(failure)};
    } catch (const Exception& e) {
        return {{}, e.what()};
    }
}

class PlainPixelExporter : public ::testing::TestWithParam<const char*> {};

TEST_P(PlainPixelExporter, MakesTheDesktopsFilesByteForByte) {
    const std::string separator = GetParam();
    ChainExporter desktop(DesktopRasterFactory());
    ChainExporter plain(PixelRasterFactory());
    int index = 0;
    int failed = 0;
    for (const testing::SeededChain& chain : testing::SeededChains(60, separator, 22)) {
        const ChainJob job = everyOutput(chain, index % 2 == 1, index % 3 == 2);
        const Outcome expected = render(desktop, job, separator);
        const Outcome actual = render(plain, job, separator);
        ASSERT_EQ(actual.Failure, expected.Failure) << "chain " << index;
        failed += !expected.Failure.empty();
        ASSERT_EQ(actual.Products.Files.size(), expected.Products.Files.size()) << "chain " << index;
        for (std::size_t i = 0; i < expected.Products.Files.size(); ++i) {
            EXPECT_EQ(actual.Products.Files[i].Path, expected.Products.Files[i].Path);
            EXPECT_TRUE(actual.Products.Files[i].Bytes == expected.Products.Files[i].Bytes)
                << "chain " << index << ": " << expected.Products.Files[i].Path << " differs";
        }
        EXPECT_EQ(actual.Products.StandardOutput, expected.Products.StandardOutput) << "chain " << index;
        ++index;
    }
    // the table reaches the failures too
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, index / 2);
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, PlainPixelExporter, ::testing::Values(".", ","),
                         [](const auto& info) {
                             return std::string(info.param) == "." ? "point" : "comma";
                         });

}  // namespace
}  // namespace fg
