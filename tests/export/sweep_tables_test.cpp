// The CSV values against what the diagrams compute and draw: every pixel of
// both curves as the draw command records it, the Nyquist values as the
// sweep stores them, and the numbers read back from the CSV text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "../diagrams/diagram_cases.h"
#include "draw_command.h"
#include "export_job.h"
#include "frequency_response.h"
#include "number_text.h"
#include "nyquist.h"
#include "phase.h"
#include "step.h"
#include "sweep_tables.h"

namespace fg {
namespace {

using testing::curvePoints;

struct TableCase {
    const char* Name;
    const char* Chain;
    BoxSize Bode;
    BoxSize Nyquist;
    std::vector<std::pair<ParamStep, const char*>> Texts;
};

const TableCase kCases[] = {
    {"window_defaults", "PT1,DT1", kBodeBoxSize, kNyquistBoxSize, {}},
    {"nothing_ticked", "", kBodeBoxSize, kNyquistBoxSize, {}},
    {"all_seven", "P,T,PT1,PT2,I,D,DT1", kBodeBoxSize, kNyquistBoxSize, {}},
    {"integrator_and_pt2_tall_boxes", "I,PT2", {300, 900}, {320, 1000},
     {{ParamStep::Ki, "1"}, {ParamStep::T11_p, "0.5"}}},
    {"zero_gain_locus_at_the_centre", "P", {800, 600}, {801, 599}, {{ParamStep::KP, "0"}}},
    {"differentiator_large_gain_off_the_box", "D,T", {1200, 300}, {90, 70},
     {{ParamStep::KD, "3E5"}, {ParamStep::T, "-2E-3"}}},
    {"one_pixel_boxes", "PT1,DT1,I", {1, 1}, {1, 1}, {}},
    // above about 20000 rad/s the lag's factor is stored as 0
    {"tiny_factor_stored_as_zero", "PT1", kBodeBoxSize, kNyquistBoxSize,
     {{ParamStep::Kp_t1, "1E-35"}}},
    // the step page's impulse, its jump, and samples beyond its range
    {"impulse_of_a_differentiator", "D,P", kBodeBoxSize, kNyquistBoxSize,
     {{ParamStep::KD, "2.5"}, {ParamStep::KP, "0.3"}}},
    {"jump_of_dt1_alone", "DT1", {500, 300}, {300, 500}, {}},
    {"growing_beyond_the_range", "PT2,I", kBodeBoxSize, kNyquistBoxSize,
     {{ParamStep::T11_p, "-1E-3"}, {ParamStep::T12_P, "2"}}},
    // 1 + G(∞) = 0: the closed loop G/(1 + G) = KD·s answers with 0.25·δ(t)
    {"closed_loop_impulse", "DT1", kBodeBoxSize, kNyquistBoxSize,
     {{ParamStep::T1_d, "-0.25"}, {ParamStep::KD_t1, "0.25"}}},
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.Name; }

class SweepTables : public ::testing::TestWithParam<TableCase> {
protected:
    // Runs the draw command on recordings, as the exporter runs it.
    void SetUp() override {
        const TableCase& c = GetParam();
        job.Ticked = ParseChain(c.Chain);
        for (const auto& [step, text] : c.Texts)
            job.Texts[std::size_t(step)] = text;
        bode = std::make_unique<RecordingSurface>(c.Bode.Width, c.Bode.Height);
        nyquist = std::make_unique<RecordingSurface>(c.Nyquist.Width, c.Nyquist.Height);
        // the further pages in the boxes of the Bode and Nyquist diagrams
        phase = std::make_unique<RecordingSurface>(c.Bode.Width, c.Bode.Height);
        step = std::make_unique<RecordingSurface>(c.Nyquist.Width, c.Nyquist.Height);
        RunDrawCommand(params, job.Texts, ".", job.Ticked, *bode, *nyquist, &locus, &curve,
                       {.Phase = phase.get(),
                        .PhaseRecord = &phaseCurve,
                        .Step = step.get(),
                        .StepRecord = &stepCurve});
    }

    ChainJob job;
    TSystemParams params{};
    std::unique_ptr<RecordingSurface> bode;
    std::unique_ptr<RecordingSurface> nyquist;
    std::unique_ptr<RecordingSurface> phase;
    std::unique_ptr<RecordingSurface> step;
    NyquistLocus locus;
    BodeCurve curve;
    PhaseCurve phaseCurve;
    StepCurve stepCurve;
};

std::vector<Point> pixelsOf(const auto& points) {
    std::vector<Point> pixels;
    for (const auto& point : points)
        pixels.push_back(point.Pixel);
    return pixels;
}

TEST_P(SweepTables, BodePixelsAreTheRecordedCurve) {
    const std::vector<BodeSweepPoint> points = BodeSweepPoints(curve, job.Ticked, params);
    ASSERT_EQ(points.size(), 3701u);
    EXPECT_EQ(pixelsOf(points), curvePoints(*bode));
    EXPECT_EQ(points.front().Omega, 1.0L);
    EXPECT_EQ(points.back().Omega, 1001000.0L);
}

TEST_P(SweepTables, NyquistPixelsAreTheRecordedCurveAndItsValuesTheStoredOnes) {
    const std::vector<NyquistSweepPoint> points = NyquistSweepPoints(locus);
    ASSERT_EQ(points.size(), 951u);
    EXPECT_EQ(pixelsOf(points), curvePoints(*nyquist));

    // the values as a sweep of its own stores them, and the chain's
    // magnitude and phase as the model gives them at each frequency
    NyquistLocus swept;
    SweepNyquist(job.Ticked, params, swept);
    ASSERT_EQ(swept.Count, 951);
    Real48 omega = 0.0L;
    for (int i = 0; i < swept.Count; ++i) {
        const NyquistSweepPoint& point = points[std::size_t(i)];
        EXPECT_EQ(point.Real.ToBytes(), swept.RealParts[std::size_t(i)].ToBytes()) << "point " << i + 1;
        EXPECT_EQ(point.Imag.ToBytes(), swept.ImagParts[std::size_t(i)].ToBytes()) << "point " << i + 1;
        omega = NextSweepFrequency(omega);
        EXPECT_EQ(point.Omega.ToBytes(), omega.ToBytes());
        const ChainValue chain = ChainResponse(job.Ticked, params, omega);
        EXPECT_EQ(point.Magnitude.ToBytes(), chain.Magnitude.ToBytes()) << "point " << i + 1;
        EXPECT_EQ(point.Phase.ToBytes(), chain.Phase.ToBytes()) << "point " << i + 1;
    }
}

// The CSV text gives back every value: extended ones through strtold,
// Real48 ones through strtod.
TEST_P(SweepTables, CsvTextReadsBackToTheValuesExactly) {
    const std::vector<BodeSweepPoint> bodePoints = BodeSweepPoints(curve, job.Ticked, params);
    std::istringstream bodeCsv(BodeCsv(bodePoints));
    std::string line;
    std::getline(bodeCsv, line);
    EXPECT_EQ(line, "omega,magnitude,log10_magnitude,x,y,phase_deg");
    for (const BodeSweepPoint& point : bodePoints) {
        ASSERT_TRUE(std::getline(bodeCsv, line));
        char* at = line.data();
        const auto extended = [&at] { const fg::ext v = std::strtold(at, &at); ++at; return v; };
        const auto integer = [&at] { const long v = std::strtol(at, &at, 10); ++at; return v; };
        EXPECT_EQ(extended(), point.Omega);
        EXPECT_EQ(extended(), point.Magnitude);
        EXPECT_EQ(extended(), point.LogMagnitude);
        EXPECT_EQ(integer(), point.Pixel.X);
        EXPECT_EQ(integer(), point.Pixel.Y);
        if (std::isnan(point.PhaseDegrees))
            EXPECT_EQ(*at, '\0') << "no phase: an empty last cell in " << line;
        else
            EXPECT_EQ(extended(), point.PhaseDegrees) << line;
    }
    EXPECT_FALSE(std::getline(bodeCsv, line));

    const std::vector<NyquistSweepPoint> nyquistPoints = NyquistSweepPoints(locus);
    std::istringstream nyquistCsv(NyquistCsv(nyquistPoints));
    std::getline(nyquistCsv, line);
    EXPECT_EQ(line, "omega,magnitude,phase,re,im,x,y");
    for (const NyquistSweepPoint& point : nyquistPoints) {
        ASSERT_TRUE(std::getline(nyquistCsv, line));
        char* at = line.data();
        const auto stored = [&at] { const double v = std::strtod(at, &at); ++at; return v; };
        const auto integer = [&at] { const long v = std::strtol(at, &at, 10); ++at; return v; };
        for (const Real48 value : {point.Omega, point.Magnitude, point.Phase, point.Real, point.Imag})
            EXPECT_EQ(stored(), static_cast<fg::ext>(value)) << line;
        EXPECT_EQ(integer(), point.Pixel.X);
        EXPECT_EQ(integer(), point.Pixel.Y);
    }
}

// The lines of a CSV text after its header, each split at its commas.
std::vector<std::vector<std::string>> CsvCells(const std::string& text, const std::string& header) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, header);
    std::vector<std::vector<std::string>> rows;
    while (std::getline(lines, line)) {
        std::vector<std::string>& cells = rows.emplace_back();
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;
             start = comma + 1)
            cells.push_back(line.substr(start, comma - start));
        cells.push_back(line.substr(start));
    }
    return rows;
}

fg::ext Extended(const std::string& cell) {
    char* end = nullptr;
    const fg::ext value = std::strtold(cell.c_str(), &end);
    EXPECT_TRUE(!cell.empty() && *end == '\0') << cell;
    return value;
}

int Pixel(const std::string& cell) {
    std::size_t used = 0;
    const int value = std::stoi(cell, &used);
    EXPECT_EQ(used, cell.size()) << cell;
    return value;
}

// The phase file: every point the page drew, its values read back exactly,
// at the Bode sweep's frequencies; the header alone where the page has no
// curve.
TEST_P(SweepTables, PhaseCsvIsTheDrawnCurveExactly) {
    const std::vector<std::vector<std::string>> rows =
        CsvCells(PhaseCsv(phaseCurve), "omega,phase_deg,x,y");
    const std::vector<Point> drawn = curvePoints(*phase);
    ASSERT_EQ(rows.size(), drawn.size());
    const std::vector<BodeSweepPoint> bodePoints = BodeSweepPoints(curve, job.Ticked, params);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_EQ(Extended(rows[i][0]), bodePoints[i].Omega);
        EXPECT_EQ(Extended(rows[i][1]), ChainPhaseDegrees(job.Ticked, params, bodePoints[i].Omega))
            << "point " << i + 1;
        EXPECT_EQ((Point{Pixel(rows[i][2]), Pixel(rows[i][3])}), drawn[i]) << "point " << i + 1;
    }
    const bool hasPhase = std::string(GetParam().Name) != "zero_gain_locus_at_the_centre";
    EXPECT_EQ(rows.size(), hasPhase ? 3701u : 0u);
}

// The step file: a line per sample, the drawn points in order (after the
// jump's start at h = 0), empty cells where the page draws nothing, the
// impulse's weight on the first line, and the closed loop's values.
TEST_P(SweepTables, StepCsvIsTheDrawnCurveExactly) {
    const std::vector<std::vector<std::string>> rows =
        CsvCells(StepCsv(stepCurve), "t,h,x,y,impulse,h_closed,impulse_closed");
    ASSERT_EQ(rows.size(), stepCurve.Samples.size());
    ASSERT_GE(rows.size(), 2u);
    std::vector<Point> inRange;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& cells = rows[i];
        const StepSample& sample = stepCurve.Samples[i];
        ASSERT_EQ(cells.size(), 7u) << "line " << i + 2;
        const StepSample& closed = stepCurve.Closed.Samples.at(i);
        if (closed.BeyondRange || !stepCurve.Closed.Computable)
            EXPECT_EQ(cells[5], "") << "line " << i + 2;
        else
            EXPECT_EQ(Extended(cells[5]), closed.H) << "line " << i + 2;
        EXPECT_EQ(Extended(cells[0]), sample.T);
        if (sample.BeyondRange) {
            EXPECT_EQ(cells[1] + cells[2] + cells[3], "") << "line " << i + 2;
        } else {
            EXPECT_EQ(Extended(cells[1]), sample.H) << "line " << i + 2;
            inRange.push_back({Pixel(cells[2]), Pixel(cells[3])});
        }
        if (i == 0)
            EXPECT_EQ(Extended(cells[4]), stepCurve.ImpulseWeight);
        else
            EXPECT_EQ(cells[4], "") << "line " << i + 2;
        if (i == 0 && stepCurve.Closed.Computable)
            EXPECT_EQ(Extended(cells[6]), stepCurve.Closed.ImpulseWeight);
        else
            EXPECT_EQ(cells[6], "") << "line " << i + 2;
    }
    EXPECT_EQ(Extended(rows[0][0]), 0.0L);
    EXPECT_EQ(Extended(rows.back()[0]), stepCurve.TimeEnd.Value());
    if (std::string(GetParam().Name) == "closed_loop_impulse") {
        EXPECT_EQ(Extended(rows[0][6]), 0.25L);
    }

    std::vector<Point> drawn = curvePoints(*step);
    const bool jumps = !stepCurve.Samples[0].BeyondRange && stepCurve.Samples[0].H != 0.0L;
    if (jumps) {
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front().X, inRange.front().X);
        drawn.erase(drawn.begin());
    }
    EXPECT_EQ(drawn, inRange);

    const std::string name = GetParam().Name;
    // G = 1 without elements: h = 1 from t = 0 on
    EXPECT_EQ(jumps, name == "jump_of_dt1_alone" || name == "differentiator_large_gain_off_the_box" ||
                         name == "nothing_ticked" || name == "closed_loop_impulse");
    EXPECT_EQ(stepCurve.ImpulseWeight != 0.0L, name == "impulse_of_a_differentiator");
    // (the negative T of the large differentiator grows beyond the range on
    // the axis its closed loop's time constant of 3E5 s asks for)
    EXPECT_EQ(inRange.size() < rows.size(), name == "growing_beyond_the_range" ||
                                                name == "differentiator_large_gain_off_the_box");
}

INSTANTIATE_TEST_SUITE_P(Chains, SweepTables, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The phase_deg columns of the Bode file and of the phase file, as texts,
// for a chain given as the exporter's --chain and field texts.
struct PhaseColumns {
    std::vector<std::string> Bode;
    std::vector<std::string> Phase;
};

PhaseColumns phaseColumns(const char* chain,
                          const std::vector<std::pair<ParamStep, std::string>>& texts) {
    ChainJob job;
    job.Ticked = ParseChain(chain);
    for (const auto& [step, text] : texts)
        job.Texts[std::size_t(step)] = text;
    TSystemParams params{};
    RecordingSurface bodeBox(433, 441), nyquistBox(450, 441), phaseBox(433, 441);
    NyquistLocus locus;
    BodeCurve curve;
    auto phaseCurve = std::make_unique<PhaseCurve>();
    RunDrawCommand(params, job.Texts, ".", job.Ticked, bodeBox, nyquistBox, &locus, &curve,
                   {.Phase = &phaseBox, .PhaseRecord = phaseCurve.get()});
    PhaseColumns columns;
    for (const auto& cells : CsvCells(BodeCsv(BodeSweepPoints(curve, job.Ticked, params)),
                                      "omega,magnitude,log10_magnitude,x,y,phase_deg"))
        columns.Bode.push_back(cells.at(5));
    for (const auto& cells : CsvCells(PhaseCsv(*phaseCurve), "omega,phase_deg,x,y"))
        columns.Phase.push_back(cells.at(1));
    return columns;
}

// Chains whose phase runs far from its principal value: both files give
// the textbook branch at ω = 1, the first line.
TEST(SweepTables, BothPhaseColumnsGiveTheTextbookBranch) {
    const struct {
        const char* chain;
        std::vector<std::pair<ParamStep, std::string>> texts;
        double degrees;
    } cases[] = {
        {"I,PT2", {{ParamStep::T11_p, "10"}, {ParamStep::T12_P, "10"}}, -258.5788137},
        {"T,PT1,PT2,I",
         {{ParamStep::T, "10"}, {ParamStep::T1_p, "10"}, {ParamStep::T11_p, "10"},
          {ParamStep::T12_P, "10"}},
         -427.1576275},
        {"DT1", {{ParamStep::KD_t1, "2"}, {ParamStep::T1_d, "-0.5"}}, 116.5650512},
    };
    for (const auto& c : cases) {
        const PhaseColumns columns = phaseColumns(c.chain, c.texts);
        ASSERT_EQ(columns.Bode.size(), 3701u) << c.chain;
        EXPECT_EQ(columns.Bode, columns.Phase) << c.chain;
        EXPECT_NEAR(double(Extended(columns.Bode.front())), c.degrees, 1e-6) << c.chain;
    }
}

// Seeded random chains: ticks, gains and time constants of either sign
// (a negative gain stops the Bode diagram, so gains stay positive); the
// two columns are the same text on every line.
TEST(SweepTables, BodeAndPhaseColumnsAgreeOnRandomChains) {
    std::mt19937 random(18);
    std::uniform_real_distribution<double> exponent(-4.0, 2.0);
    const char* const names[] = {"P", "T", "PT1", "PT2", "I", "D", "DT1"};
    for (int run = 0; run < 24; ++run) {
        std::string chain;
        for (const char* name : names)
            if (random() % 2)
                chain += std::string(chain.empty() ? "" : ",") + name;
        std::vector<std::pair<ParamStep, std::string>> texts;
        for (int step = 0; step < kParamCount; ++step) {
            const bool timeConstant = step == int(ParamStep::T) || step >= int(ParamStep::T1_p);
            const bool negative = timeConstant && random() % 3 == 0;
            char text[32];
            std::snprintf(text, sizeof text, "%s%.6g", negative ? "-" : "",
                          std::pow(10.0, exponent(random)));
            texts.emplace_back(ParamStep(step), text);
        }
        const PhaseColumns columns = phaseColumns(chain.c_str(), texts);
        ASSERT_EQ(columns.Bode.size(), 3701u) << chain;
        EXPECT_EQ(columns.Bode, columns.Phase) << "run " << run << ": " << chain;
    }
}

TEST(SweepTables, WindowDefaultsGiveTheKnownValues) {
    TSystemParams params{};
    RecordingSurface bodeBox(433, 441), nyquistBox(450, 441);
    NyquistLocus locus;
    BodeCurve curve;
    RunDrawCommand(params, DefaultFieldTexts(), ".", kWindowChain, bodeBox, nyquistBox, &locus,
                   &curve);
    const std::vector<BodeSweepPoint> bode = BodeSweepPoints(curve, kWindowChain, params);
    // at ω = 100 the chain's magnitude is about 4.471912, its phase 0.4536479 rad
    EXPECT_NEAR(double(bode[99].Magnitude), 4.471912, 1e-6);
    EXPECT_NEAR(double(bode[99].PhaseDegrees), 0.4536479 * 180 / 3.14159265358979, 1e-4);
    EXPECT_EQ(bode.front().Pixel, (Point{50, 278}));
    EXPECT_EQ(bode.back().Pixel, (Point{446, 299}));

    const std::vector<NyquistSweepPoint> nyquist = NyquistSweepPoints(locus);
    EXPECT_EQ(nyquist[499].Omega.ToBytes(), (Real48::Bytes{0x84, 0xF5, 0xFF, 0xFF, 0xFF, 0x1F}));
    EXPECT_EQ(nyquist.front().Pixel, (Point{225, 220}));
    EXPECT_EQ(nyquist.back().Pixel, (Point{225, 222}));
}

// The quick digits against the C library's, over values of every size the
// tables produce and random bit patterns around them.
TEST(NumberText, ExtendedTextIsPrintfsTwentyOneDigits) {
    std::mt19937_64 random(20261215);
    std::vector<fg::ext> values = {0.0L, -0.0L, 1.0L, -1.0L, 1001000.0L, 0.1L, 1e-30L, 1e20L,
                                       9.99999999999999999999e20L, 1e-300L, 1e300L,
                                       88.8485075838921015828L};
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t significand = random() | (std::uint64_t(1) << 63);
        const auto exponent = std::uint16_t(x87::kExponentBias - 110 + int(random() % 190));
        values.push_back(x87::extendedOfBits(significand, std::uint16_t(exponent | (random() & 1) << 15)));
    }
    for (const fg::ext value : values) {
        char quick[kNumberTextCapacity + 1];
        *WriteExtended(quick, value) = '\0';
        char library[kNumberTextCapacity + 1];
        std::snprintf(library, sizeof library, "%.21Lg", static_cast<long double>(value));
        ASSERT_STREQ(quick, library);
        ASSERT_EQ(fg::ext(std::strtold(quick, nullptr)), value);
    }
}

}  // namespace
}  // namespace fg
