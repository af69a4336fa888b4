// The draw command as every caller runs it: stores, then Bode, then Nyquist,
// the first failure ending it, the arithmetic unit clean afterwards.
#include <gtest/gtest.h>
#include <optional>

#include "bode.h"
#include "diagram_cases.h"
#include "draw_command.h"
#include "nyquist.h"
#include "phase.h"
#include "step.h"
#include "root_locus.h"
#include "stability.h"
#include "x87.h"

namespace fg {
namespace {

using testing::curvePoints;
using testing::defaultParams;
using testing::kDefaultChain;

bool unitInStartState() {
    // Both words count: the status word may hold no fault flag, and the control word, which sets
    // precision, rounding and the masked exceptions, must be the one of the start.
    return (x87::statusWord() & x87::kFaultFlags) == 0 &&
           x87::controlWord() == x87::kStartControlWord;
}

TEST(DrawCommand, StoresTheTextsThenDrawsBothDiagramsAsTheRoutinesDo) {
    TSystemParams params;
    RecordingSurface bode(433, 441), nyquist(450, 441);
    RunDrawCommand(params, DefaultFieldTexts(), ".", kDefaultChain, bode, nyquist);

    const TSystemParams expected = defaultParams();
    // The stored bytes are compared, which is stricter than comparing values after conversion. The
    // steps are numbered from 0, so the loop reaches every parameter.
    for (int step = 0; step < kParamCount; ++step)
        EXPECT_EQ(ParamOfStep(params, ParamStep(step)).ToBytes(),
                  ParamOfStep(expected, ParamStep(step)).ToBytes())
            << QualifiedFieldName(ParamStep(step));

    RecordingSurface bodeAlone(433, 441), nyquistAlone(450, 441);
    DrawBode(bodeAlone, kDefaultChain, expected);
    DrawNyquist(nyquistAlone, kDefaultChain, expected);
    EXPECT_EQ(curvePoints(bode), curvePoints(bodeAlone));
    EXPECT_EQ(curvePoints(nyquist), curvePoints(nyquistAlone));
    // curvePoints sees only steps with the red pen 3 pixels wide. The number of all steps also
    // covers grid, frame and labels, though not where they lie.
    EXPECT_EQ(bode.Ops().size(), bodeAlone.Ops().size());
    EXPECT_EQ(nyquist.Ops().size(), nyquistAlone.Ops().size());
    EXPECT_TRUE(unitInStartState());
}

bool says(const RecordingSurface& surface, std::string_view text) {
    // The whole text has to match, not a part of it, so the wording and the decimal separator in
    // it matter.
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
    // Seven right poles are more than this chain with its two poles can have, so the expected
    // verdict can only come from the run having written it.
    StabilityVerdict verdict{LoopStability::Undefined, 7};
    FurtherPages further;
    further.Phase = &phase;
    further.RootLocus = &locus;
    further.RootLocusRecord = &locusRecord;
    further.Verdict = &verdict;
    // The default texts are read here with a comma and in other tests with a point; they have to
    // convert under both.
    RunDrawCommand(params, DefaultFieldTexts(), ",", kDefaultChain, bode, nyquist, nullptr,
                   nullptr, further);
    EXPECT_EQ(verdict, (StabilityVerdict{LoopStability::Stable, 0}));
    EXPECT_TRUE(says(phase, "Geschlossener Regelkreis: stabil"));
    // its margins (phase margin +101,6°) agree with the verdict: no note
    EXPECT_FALSE(says(phase, "Die Reserven t\u00E4uschen hier: es entscheiden die Pole"));
    // One pole for each of the two lag elements, PT1 and DT1.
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
    // 2.5 is a sum of powers of two and fits Real48 exactly, so no tolerance is needed.
    EXPECT_EQ(static_cast<fg::ext>(params.KP), 2.5L);
    EXPECT_THROW(RunDrawCommand(params, texts, ".", kDefaultChain, bode, nyquist), EConvertError);
}

struct Ending {
    const char* Name;
    // Each case replaces one field of the default texts, and the other ten stay valid. The failure
    // can then only come from this text together with the ticked elements.
    ParamStep Step;
    const char* Text;
    TSystemSet Ticked;
    std::type_index Raised;
    PageOutcome Bode;
    PageOutcome Nyquist;
    bool Stored;  // all eleven texts stored: the further pages are drawn
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.Name; }

class DrawCommandEnding : public ::testing::TestWithParam<Ending> {};

// A rejected text ends the command before any page. A failure in the Bode
// diagram or the Ortskurve is those pages' own: the phase page with its
// margins, the step response, the root locus and the verdict are drawn from
// the stored parameters all the same, as they are drawn alone, and then
// the failure travels on.
TEST_P(DrawCommandEnding, EndsAtTheFirstFailureWithTheUnitClean) {
    const Ending& e = GetParam();
    FieldTexts texts = DefaultFieldTexts();
    texts[std::size_t(e.Step)] = e.Text;
    TSystemParams params;
    params.T12_P = 7.0L;  // the last step: only a complete store overwrites it
    RecordingSurface bode(433, 441), nyquist(450, 441), phase(433, 441), step(450, 441),
        wok(kRootLocusWidth, kRootLocusHeight);
    StabilityMargins margins;
    // Margins and verdict start with recognisable values. When the texts are rejected they must
    // still be there afterwards; otherwise the run has to replace them.
    margins.Gain = Crossover{1.0L, 2.0L};
    StabilityVerdict verdict{LoopStability::Undefined, 7};
    StepCurve stepRecord;
    RootLocusCurve wokRecord;
    DrawOutcome outcome;

    try {
        RunDrawCommand(params, texts, ".", e.Ticked, bode, nyquist, nullptr, nullptr,
                       {.Phase = &phase,
                        .Margins = &margins,
                        .Step = &step,
                        .StepRecord = &stepRecord,
                        .RootLocus = &wok,
                        .RootLocusRecord = &wokRecord,
                        .Verdict = &verdict},
                       &outcome);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& failure) {
        // Catching by reference keeps the object's own type, so typeid names the derived exception
        // and a row cannot pass with a mere relative of the expected one.
        EXPECT_EQ(std::type_index(typeid(failure)), e.Raised);
    }
    // Checked before anything else, because the margins and pages computed below for comparison
    // use the arithmetic unit themselves.
    EXPECT_TRUE(unitInStartState());
    EXPECT_EQ(outcome.Bode, e.Bode);
    EXPECT_EQ(outcome.Nyquist, e.Nyquist);
    // A failed page is not an empty one: what was drawn before the failure stays on it. Only an
    // untouched page has no steps at all.
    EXPECT_EQ(!bode.Ops().empty(), e.Bode != PageOutcome::Untouched);
    EXPECT_EQ(!nyquist.Ops().empty(), e.Nyquist != PageOutcome::Untouched);
    EXPECT_EQ(params.T12_P.ToBytes(),
              (e.Stored ? defaultParams().T12_P : Real48(7.0L)).ToBytes())
        << "the last parameter";
    // Holds for the failed page too, so a diagram that breaks off in the middle of its curve has
    // to put the pen back.
    EXPECT_EQ(bode.Pen.Color(), clBlack);
    EXPECT_EQ(nyquist.Pen.Color(), clBlack);

    const PageOutcome further = e.Stored ? PageOutcome::Drawn : PageOutcome::Untouched;
    EXPECT_EQ(outcome.Phase, further);
    EXPECT_EQ(outcome.Step, further);
    EXPECT_EQ(outcome.RootLocus, further);
    if (!e.Stored) {
        EXPECT_TRUE(phase.Ops().empty() && step.Ops().empty() && wok.Ops().empty());
        EXPECT_EQ(margins.Gain->Frequency, 1.0L) << "the margins stay as they were";
        EXPECT_EQ(verdict.RightPoles, 7);
        return;
    }
    // Computed from the parameters the run itself has stored, so this compares the calculation and
    // not the reading of the texts, which the first test covers.
    const StabilityMargins own = ComputeMargins(e.Ticked, params);
    EXPECT_EQ(margins.Gain.has_value(), own.Gain.has_value());
    // Both must hold a value before they are dereferenced. A difference in presence has already
    // been reported by the line above.
    if (margins.Gain && own.Gain) {
        EXPECT_EQ(margins.Gain->Frequency, own.Gain->Frequency);
    }
    EXPECT_EQ(margins.Phase.has_value(), own.Phase.has_value());
    if (margins.Phase && own.Phase) {
        EXPECT_EQ(margins.Phase->Margin, own.Phase->Margin);
    }
    EXPECT_EQ(verdict, ClosedLoopVerdict(e.Ticked, params));

    RecordingSurface phaseAlone(433, 441), stepAlone(450, 441),
        wokAlone(kRootLocusWidth, kRootLocusHeight);
    // The calculations just made may have left fault flags behind, which the pages drawn alone
    // could take for their own.
    x87::resetToStartState();
    DrawPhase(phaseAlone, e.Ticked, params, own, ".", nullptr, true);
    DrawStep(stepAlone, e.Ticked, params, ".");
    DrawRootLocus(wokAlone, e.Ticked, params, ".");
    // Leaves the unit in its start state for the tests that follow in the same process.
    x87::resetToStartState();
    EXPECT_EQ(curvePoints(phase), curvePoints(phaseAlone));
    EXPECT_EQ(phase.Ops().size(), phaseAlone.Ops().size());
    EXPECT_EQ(curvePoints(step), curvePoints(stepAlone));
    EXPECT_EQ(step.Ops().size(), stepAlone.Ops().size());
    EXPECT_EQ(wok.Ops().size(), wokAlone.Ops().size());
    EXPECT_FALSE(stepRecord.Samples.empty());
}

// P and PT1 with gains −1 and −2: the Bode diagram fails on the first
// negative factor's logarithm, though the loop's gain is +2.
const TSystemSet kPAndPt1{TSystemKind::P, TSystemKind::PT1};

// The rows follow the order of the command. "2x" is no number and 1E50 exceeds Real48's largest
// value of about 1.7E38, so both end it while storing. A negative gain fails at the logarithm in
// the Bode diagram, before Nyquist is begun. DT1 with T1 = 0 passes the Bode diagram and divides
// by zero only in Nyquist.
INSTANTIATE_TEST_SUITE_P(
    Failures, DrawCommandEnding,
    ::testing::Values(
        Ending{"rejected_text", ParamStep::Kp_t1, "2x", kDefaultChain, typeid(EConvertError),
               PageOutcome::Untouched, PageOutcome::Untouched, false},
        Ending{"value_beyond_real48", ParamStep::T1_d, "1E50", kDefaultChain, typeid(EOverflow),
               PageOutcome::Untouched, PageOutcome::Untouched, false},
        Ending{"negative_gain_in_bode", ParamStep::KP, "-2", TSystemSet{TSystemKind::P},
               typeid(EInvalidOp), PageOutcome::Failed, PageOutcome::Untouched, true},
        Ending{"negative_lag_gain_in_bode", ParamStep::Kp_t1, "-3", TSystemSet{TSystemKind::PT1},
               typeid(EInvalidOp), PageOutcome::Failed, PageOutcome::Untouched, true},
        Ending{"dt1_without_lag_in_nyquist", ParamStep::T1_d, "0", kDefaultChain,
               typeid(EZeroDivide), PageOutcome::Drawn, PageOutcome::Failed, true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.Name); });

TEST(DrawCommand, TwoNegativeGainsFailTheBodeDiagramAloneAndTheLoopIsDrawn) {
    FieldTexts texts = DefaultFieldTexts();
    texts[std::size_t(ParamStep::KP)] = "-1";
    texts[std::size_t(ParamStep::Kp_t1)] = "-2";
    TSystemParams params;
    RecordingSurface bode(433, 441), nyquist(450, 441), step(450, 441),
        wok(kRootLocusWidth, kRootLocusHeight);
    StabilityVerdict verdict{LoopStability::Undefined, 7};
    DrawOutcome outcome;
    // The members not named keep their defaults, so no phase page is asked for and only the step
    // response, the root locus and the verdict are checked.
    EXPECT_THROW(RunDrawCommand(params, texts, ".", kPAndPt1, bode, nyquist, nullptr, nullptr,
                                {.Step = &step, .RootLocus = &wok, .Verdict = &verdict},
                                &outcome),
                 EInvalidOp);
    EXPECT_EQ(outcome.Bode, PageOutcome::Failed);
    EXPECT_EQ(outcome.Step, PageOutcome::Drawn);
    EXPECT_EQ(outcome.RootLocus, PageOutcome::Drawn);
    // 1 + 2/(1 + s·T1): one pole at −3/T1, stable
    EXPECT_EQ(verdict, (StabilityVerdict{LoopStability::Stable, 0}));
    EXPECT_TRUE(unitInStartState());
}

TEST(DrawCommand, AFlagLeftPendingBeforeItIsNotItsOwn) {
    // volatile makes the compiler read the value at run time, so the logarithm is really executed
    // and sets the flag instead of being folded away.
    volatile fg::ext minusOne = -1.0L;
    volatile fg::ext invalid = x87::ln(minusOne);  // sets the invalid-operation flag
    (void)invalid;
    // Without the flag set the test would pass without showing anything, so this condition is made
    // sure of first.
    ASSERT_NE(x87::statusWord() & x87::kInvalidFlag, 0);

    TSystemParams params;
    RecordingSurface bode(433, 441), nyquist(450, 441);
    // If the command did not start from a cleared unit, its first check for faults would find the
    // old flag and raise an invalid operation for a drawing that has none.
    EXPECT_NO_THROW(RunDrawCommand(params, DefaultFieldTexts(), ".", kDefaultChain, bode, nyquist));
    EXPECT_TRUE(unitInStartState());
}

}  // namespace
}  // namespace fg
