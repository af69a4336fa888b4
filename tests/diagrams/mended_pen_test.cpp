// A run that breaks off must not hand its curve pen to the next blanking
// and the next run's frame: both diagrams leave the pen black, width 1.
#include <gtest/gtest.h>

#include "bode.h"
#include "diagram_cases.h"
#include "exceptions.h"
#include "nyquist.h"

namespace fg {
namespace {

using testing::paramsWith;

struct FailingRun {
    const char* Name;
    testing::DrawRoutine Draw;
    TSystemSet Ticked;
    TSystemParams Params;
};
void PrintTo(const FailingRun& c, std::ostream* os) { *os << c.Name; }

class AfterFailedRun : public ::testing::TestWithParam<FailingRun> {};

TEST_P(AfterFailedRun, NextRunFramesWithBlackPenOfWidthOne) {
    const FailingRun& c = GetParam();
    RecordingSurface surface(450, 441);
    EXPECT_THROW(c.Draw(surface, c.Ticked, c.Params), EMathError);
    surface.Clear();

    c.Draw(surface, testing::kDefaultChain, testing::defaultParams());
    const auto& ops = surface.Ops();
    ASSERT_EQ(ops[1].Kind, SurfaceOpKind::Rectangle);
    EXPECT_EQ(ops[1].State.PenColor, clBlack);
    EXPECT_EQ(ops[1].State.PenWidth, 1);
    // everything up to the curve is drawn black
    for (const SurfaceOp& op : ops) {
        if (op.Kind == SurfaceOpKind::PenColor && op.State.PenColor == clRed)
            break;
        if (op.Kind == SurfaceOpKind::LineTo) {
            ASSERT_EQ(op.State.PenColor, clBlack);
        }
    }
}

const FailingRun kRuns[] = {
    {"bode_negative_gain", DrawBode, {TSystemKind::P}, paramsWith({{&TSystemParams::KP, -2.0L}})},
    {"nyquist_dt1_without_time_constant", DrawNyquist, {TSystemKind::DT1},
     paramsWith({{&TSystemParams::KD_t1, 0.05L}, {&TSystemParams::T1_d, 0.0L}})},
};
INSTANTIATE_TEST_SUITE_P(Diagrams, AfterFailedRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace fg
