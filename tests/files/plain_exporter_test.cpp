// The exporter's files without Qt: ChainExporter on plain pixels makes
// every output of the default chain, in a program that links no Qt.
#include <gtest/gtest.h>
#include <string>

#include "chain_exporter.h"

namespace fg {
namespace {

TEST(PlainPixelExporter, MakesEveryOutputOfTheDefaultChainWithoutQt) {
    ChainJob job;
    job.Bode = "bode.png";
    job.Nyquist = "ortskurve.svg";
    job.Phase = "phase.png";
    job.Step = "step.png";
    job.Wok = "wok.svg";
    job.CsvBode = "bode.csv";
    job.CsvNyquist = "ortskurve.csv";
    job.CsvPhase = "phase.csv";
    job.CsvStep = "step.csv";
    job.CsvWok = "wok.csv";
    job.Margins = true;
    job.Stability = true;
    ChainExporter exporter(PixelRasterFactory());
    const ChainProducts products = exporter.Render(job, ".");

    ASSERT_EQ(products.Files.size(), 10u);
    for (const OutputFile& file : products.Files) {
        SCOPED_TRACE(file.Path);
        if (file.Path.ends_with(".png"))
            EXPECT_EQ(file.Bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        else if (file.Path.ends_with(".svg"))
            EXPECT_NE(file.Bytes.find("<svg"), std::string::npos);
        else
            EXPECT_GT(file.Bytes.size(), 100u);
    }
    EXPECT_NE(products.StandardOutput.find("Phasenreserve:"), std::string::npos);
    EXPECT_NE(products.StandardOutput.find("Geschlossener Regelkreis:"), std::string::npos);
}

}  // namespace
}  // namespace fg
