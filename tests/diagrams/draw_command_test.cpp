// The draw command as every caller runs it: stores, then Bode, then Nyquist,
// the first failure ending it, the arithmetic unit clean afterwards.
#include <gtest/gtest.h>
#include <optional>

#include "bode.h"
#include "diagram_cases.h"
#include "draw_command.h"
#include "nyquist.h"
#include "x87.h"

namespace fg {
namespace {

using testing::curvePoints;
using testing::defaultParams;
using testing::kDefaultChain;

bool unitInStartState() {
    return (x87::statusWord() & x87::kFaultFlags) == 0 &&
           x87::controlWord() == x87::kStartControlWord;
}

TEST(DrawCommand, StoresTheTextsThenDrawsBothDiagramsAsTheRoutinesDo) {
    TSystemParams params;
    RecordingSurface bode(433, 441), nyquist(450, 441);
    RunDrawCommand(params, DefaultFieldTexts(), ".", kDefaultChain, bode, nyquist);

    const TSystemParams expected = defaultParams();
    for (int step = 0; step < kParamCount; ++step)
        EXPECT_EQ(ParamOfStep(params, ParamStep(step)).ToBytes(),
                  ParamOfStep(expected, ParamStep(step)).ToBytes())
            << QualifiedFieldName(ParamStep(step));

    RecordingSurface bodeAlone(433, 441), nyquistAlone(450, 441);
    DrawBode(bodeAlone, kDefaultChain, expected);
    DrawNyquist(nyquistAlone, kDefaultChain, expected);
    EXPECT_EQ(curvePoints(bode), curvePoints(bodeAlone));
    EXPECT_EQ(curvePoints(nyquist), curvePoints(nyquistAlone));
    EXPECT_EQ(bode.Ops().size(), bodeAlone.Ops().size());
    EXPECT_EQ(nyquist.Ops().size(), nyquistAlone.Ops().size());
    EXPECT_TRUE(unitInStartState());
}

bool says(const RecordingSurface& surface, std::string_view text) {
    for (const SurfaceOp& op : surface.Ops())
        if (op.Kind == SurfaceOpKind::TextOut && surface.TextOf(op) == text)
            return true;
    return false;
}

// The default chain's phase margin is negative while its closed loop is
// stable: the phase page says so, and which decides.
TEST(DrawCommand, VerdictBelowTheMarginsAndTheRootLocusPage) {
    TSystemParams params;
    RecordingSurface bode(433, 441), nyquist(450, 441), phase(433, 441),
        locus(kRootLocusWidth, kRootLocusHeight);
    RootLocusCurve locusRecord;
    StabilityVerdict verdict{LoopStability::Undefined, 7};
    FurtherPages further;
    further.Phase = &phase;
    further.RootLocus = &locus;
    further.RootLocusRecord = &locusRecord;
    further.Verdict = &verdict;
    RunDrawCommand(params, DefaultFieldTexts(), ",", kDefaultChain, bode, nyquist, nullptr,
                   nullptr, further);
    EXPECT_EQ(verdict, (StabilityVerdict{LoopStability::Stable, 0}));
    EXPECT_TRUE(says(phase, "Geschlossener Regelkreis: stabil"));
    // its margins (phase margin +101,6°) agree with the verdict: no note
    EXPECT_FALSE(says(phase, "Die Reserven t\u00E4uschen hier: es entscheiden die Pole"));
    EXPECT_EQ(locusRecord.Locus.OpenLoopPoles.size(), 2u);
    EXPECT_FALSE(locus.Ops().empty());
    EXPECT_TRUE(unitInStartState());
}

TEST(DrawCommand, TakesTheSeparatorItIsGiven) {
    FieldTexts texts = DefaultFieldTexts();
    texts[std::size_t(ParamStep::KP)] = "2,5";
    TSystemParams params;
    RecordingSurface bode(433, 441), nyquist(450, 441);
    RunDrawCommand(params, texts, ",", kDefaultChain, bode, nyquist);
    EXPECT_EQ(static_cast<fg::ext>(params.KP), 2.5L);
    EXPECT_THROW(RunDrawCommand(params, texts, ".", kDefaultChain, bode, nyquist), EConvertError);
}

struct Ending {
    const char* Name;
    ParamStep Step;
    const char* Text;
    TSystemSet Ticked;
    std::type_index Raised;
    bool BodeDrawn;     // the Bode diagram was begun
    bool NyquistDrawn;  // the Nyquist diagram was begun
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.Name; }

class DrawCommandEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(DrawCommandEnding, EndsAtTheFirstFailureWithTheUnitClean) {
    const Ending& e = GetParam();
    FieldTexts texts = DefaultFieldTexts();
    texts[std::size_t(e.Step)] = e.Text;
    TSystemParams params;
    params.T12_P = 7.0L;  // the last step: only a complete store overwrites it
    RecordingSurface bode(433, 441), nyquist(450, 441), phase(433, 441);
    std::optional<StabilityMargins> margins;
    margins.emplace();
    margins->Gain = Crossover{1.0L, 2.0L};

    try {
        RunDrawCommand(params, texts, ".", e.Ticked, bode, nyquist, nullptr, nullptr,
                       {.Phase = &phase, .Margins = &*margins});
        ADD_FAILURE() << "no failure";
    } catch (const Exception& failure) {
        EXPECT_EQ(std::type_index(typeid(failure)), e.Raised);
    }
    EXPECT_TRUE(unitInStartState());
    EXPECT_EQ(!bode.Ops().empty(), e.BodeDrawn);
    EXPECT_EQ(!nyquist.Ops().empty(), e.NyquistDrawn);
    EXPECT_TRUE(phase.Ops().empty()) << "the phase page follows two whole diagrams only";
    EXPECT_EQ(margins->Gain->Frequency, 1.0L) << "the margins stay as they were";
    const bool storeCompleted = e.BodeDrawn;
    EXPECT_EQ(params.T12_P.ToBytes(),
              (storeCompleted ? defaultParams().T12_P : Real48(7.0L)).ToBytes())
        << "the last parameter";
    EXPECT_EQ(bode.Pen.Color(), clBlack);
    EXPECT_EQ(nyquist.Pen.Color(), clBlack);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DrawCommandEnding,
    ::testing::Values(
        Ending{"rejected_text", ParamStep::Kp_t1, "2x", kDefaultChain, typeid(EConvertError),
               false, false},
        Ending{"value_beyond_real48", ParamStep::T1_d, "1E50", kDefaultChain, typeid(EOverflow),
               false, false},
        Ending{"negative_gain_in_bode", ParamStep::KP, "-2", TSystemSet{TSystemKind::P},
               typeid(EInvalidOp), true, false},
        Ending{"dt1_without_lag_in_nyquist", ParamStep::T1_d, "0", kDefaultChain,
               typeid(EZeroDivide), true, true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.Name); });

TEST(DrawCommand, AFlagLeftPendingBeforeItIsNotItsOwn) {
    volatile fg::ext minusOne = -1.0L;
    volatile fg::ext invalid = x87::ln(minusOne);  // sets the invalid-operation flag
    (void)invalid;
    ASSERT_NE(x87::statusWord() & x87::kInvalidFlag, 0);

    TSystemParams params;
    RecordingSurface bode(433, 441), nyquist(450, 441);
    EXPECT_NO_THROW(RunDrawCommand(params, DefaultFieldTexts(), ".", kDefaultChain, bode, nyquist));
    EXPECT_TRUE(unitInStartState());
}

}  // namespace
}  // namespace fg
