#include "pole_locus.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "fields.h"
#include "x87.h"

namespace fg {
namespace {

using K = TSystemKind;

LocusBox viewAround(const LocusBox& features) {
    const fg::ext span = std::max<fg::ext>({features.ReMax - features.ReMin,
                                       features.ImMax - features.ImMin, 1e-6L});
    return {features.ReMin - span / 4, features.ReMax + span / 4, features.ImMin - span / 4,
            features.ImMax + span / 4};
}

// The true branch from q to p, followed in small steps of V (each root the
// one nearest the root before, steps shortened until it moves by at most a
// quarter step and the next nearest root lies twice as far): it ends at p,
// and it stays within half a step of the chord q–p.
void expectChordOnBranch(const OpenLoop& loop, const LocusPoint& q, const LocusPoint& p,
                         fg::ext step, const std::string& what) {
    const Complex chord = p.S - q.S;
    const fg::ext length = std::abs(chord);
    const auto offChord = [&](Complex s) {
        const fg::ext along = std::clamp<fg::ext>(
            ((s - q.S) * std::conj(chord)).real() / (length * length), 0.0L, 1.0L);
        return std::abs(s - (q.S + along * chord));
    };
    Complex s = q.S;
    fg::ext v = q.V;
    fg::ext dv = (p.V - q.V) / 16.0L;
    fg::ext deviation = 0.0L;
    for (int tries = 0; v < p.V; ++tries) {
        ASSERT_LT(tries, 20000) << what << ": the branch from V " << double(q.V) << " not followed";
        const fg::ext to = std::min(v + dv, p.V);
        const Roots roots = ClosedLoopPoles(loop, to);
        int nearest = 0;
        for (int i = 1; i < roots.Count; ++i)
            if (std::abs(roots.Values[std::size_t(i)] - s) < std::abs(roots.Values[std::size_t(nearest)] - s))
                nearest = i;
        const fg::ext move = std::abs(roots.Values[std::size_t(nearest)] - s);
        bool clear = true;
        for (int i = 0; i < roots.Count; ++i)
            if (i != nearest && std::abs(roots.Values[std::size_t(i)] - s) < 2.0L * move)
                clear = false;
        if (move > step / 4.0L || !clear) {
            dv /= 2.0L;
            continue;
        }
        s = roots.Values[std::size_t(nearest)];
        v = to;
        deviation = std::max(deviation, offChord(s));
        dv *= 1.5L;
    }
    EXPECT_LE(std::abs(s - p.S), 1e-9L * step) << what << ": the chord from V " << double(q.V)
                                               << " ends on another branch";
    EXPECT_LE(deviation, step / 2.0L) << what << ": the chord from V " << double(q.V) << " to "
                                      << double(p.V);
}

// Every point is a root for its V, V rises along each branch, and
// consecutive points inside the view lie at most 16 steps apart on one
// branch, their chord within half a step of it (outside the view, a tenth
// of their modulus apart).
void expectTrueAndContinuous(const OpenLoop& loop, const RootLocus& locus, const LocusBox& view,
                             fg::ext step, const std::string& what) {
    for (std::size_t b = 0; b < locus.Branches.size(); ++b) {
        const std::vector<LocusPoint>& points = locus.Branches[b].Points;
        ASSERT_FALSE(points.empty()) << what;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const LocusPoint& p = points[i];
            ASSERT_LE(BackwardError(CharacteristicPolynomial(loop, p.V), p.S), 1e-18L)
                << what << " branch " << b << " V " << double(p.V);
            if (i == 0)
                continue;
            const LocusPoint& q = points[i - 1];
            ASSERT_GT(p.V, q.V) << what;
            const int top = std::max(loop.Denominator.Degree, loop.Numerator.Degree);
            const auto topAt = [&](fg::ext v) {
                return loop.Denominator[top] + v * loop.Numerator[top];
            };
            // Through infinity, where the top coefficient changes its sign.
            ASSERT_EQ(p.AfterInfinity, std::signbit(topAt(p.V)) != std::signbit(topAt(q.V))) << what;
            if (p.AfterInfinity)
                continue;
            const fg::ext jump = std::abs(p.S - q.S);
            const bool inside = view.Contains(p.S) || view.Contains(q.S);
            const fg::ext limit = inside ? 16.0001L * step
                                             : std::max(step, 0.1L * std::min(std::abs(p.S), std::abs(q.S)));
            // Outside the view, a root near infinity can move faster than the
            // samples' V can come closer.
            if (!inside && p.V <= q.V * (1.0L + 1e-14L))
                continue;
            ASSERT_LE(jump, limit)
                << what << " branch " << b << " at V " << double(p.V) << " from "
                << double(q.S.real()) << "+j" << double(q.S.imag()) << " to " << double(p.S.real())
                << "+j" << double(p.S.imag());
            if (inside && jump > step)
                expectChordOnBranch(loop, q, p, step, what + " branch " + std::to_string(b));
        }
    }
}

TEST(RootLocus, RandomChainsGiveTrueContinuousBranches) {
    std::mt19937_64 rng(1919);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto value = [&]() -> fg::ext {
        const fg::ext magnitude = std::pow(10.0L, static_cast<fg::ext>(unit(rng) * 1.5));
        return rng() % 5 == 0 ? -magnitude : magnitude;
    };
    for (int trial = 0; trial < 60; ++trial) {
        TSystemSet ticked;
        for (int k = 0; k < kSystemKindCount; ++k)
            if (rng() % 2)
                ticked.Include(TSystemKind(k));
        TSystemParams p;
        p.KP = value();
        p.Kp_t1 = value();
        p.KP_t2 = value();
        p.Ki = value();
        p.KD = value();
        p.KD_t1 = value();
        p.T = value();
        p.T1_p = value();
        p.T1_d = value();
        p.T11_p = value();
        p.T12_P = value();
        const OpenLoop loop = OpenLoopOf(ticked, p);
        RootLocus locus = RootLocusFeatures(loop);
        const LocusBox view = viewAround(locus.Features);
        const fg::ext step = (view.ReMax - view.ReMin) / 400;
        TraceRootLocus(loop, view, step, locus);
        expectTrueAndContinuous(loop, locus, view, step, "trial " + std::to_string(trial));
        EXPECT_EQ(x87::statusWord() & x87::kFaultFlags, 0) << trial;
    }
}

// The window's chains at its start-up values, in a view as the page's.
TEST(RootLocus, WindowChainsGiveTrueContinuousBranches) {
    TSystemParams p;
    StoreParams(p, DefaultFieldTexts(), ".");
    for (const TSystemSet ticked : {TSystemSet{K::PT1, K::DT1},
                                    TSystemSet{K::P, K::T, K::PT1, K::PT2, K::I, K::D, K::DT1}}) {
        const OpenLoop loop = OpenLoopOf(ticked, p);
        RootLocus locus = RootLocusFeatures(loop);
        const LocusBox view = viewAround(locus.Features);
        const fg::ext step = (view.ReMax - view.ReMin) / 400;
        TraceRootLocus(loop, view, step, locus);
        expectTrueAndContinuous(loop, locus, view, step, "window chain");
    }
}

struct MeetingCase {
    const char* name;
    TSystemSet ticked;
    fg::ext t1, t2;
    // the closed forms: breakaway point and V·K there
    fg::ext s, vk;
};
void PrintTo(const MeetingCase& c, std::ostream* os) { *os << c.name; }

class Breakaway : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(Breakaway, ExactAndOnTheBranches) {
    const MeetingCase& c = GetParam();
    TSystemParams p;
    p.Kp_t1 = 2.0L;
    p.T1_p = c.t1;
    p.T = c.t2;
    p.Ki = 1.0L;
    const OpenLoop loop = OpenLoopOf(c.ticked, p);
    RootLocus locus = RootLocusFeatures(loop);
    ASSERT_EQ(locus.Meetings.size(), 1u);
    EXPECT_NEAR(double(locus.Meetings[0].S.real() / c.s), 1.0, 1e-17);
    EXPECT_EQ(locus.Meetings[0].S.imag(), 0.0L);
    EXPECT_NEAR(double(locus.Meetings[0].V * 2.0L / c.vk), 1.0, 1e-17);

    // Two branches pass through the point at its V, not beside it.
    const LocusBox view = viewAround(locus.Features);
    const fg::ext step = (view.ReMax - view.ReMin) / 400;
    TraceRootLocus(loop, view, step, locus);
    int through = 0;
    for (const LocusBranch& branch : locus.Branches)
        for (const LocusPoint& point : branch.Points)
            if (point.V == locus.Meetings[0].V && std::abs(point.S - locus.Meetings[0].S) <= 1e-9L * std::abs(c.s))
                ++through;
    EXPECT_EQ(through, 2);
    expectTrueAndContinuous(loop, locus, view, step, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    ClosedForms, Breakaway,
    ::testing::Values(
        // (1 + s·T1)(1 + s·T2): s = −(T1 + T2)/(2·T1·T2), V·K = (T1 − T2)²/(4·T1·T2)
        MeetingCase{"PT1_PT1", {K::PT1, K::T}, 1.0L, 0.25L, -2.5L, 0.5625L},
        MeetingCase{"PT1_PT1_far_apart", {K::PT1, K::T}, 100.0L, 0.015625L, -32.005L, 1599.5000390625L},
        // s(1 + s·T): s = −1/(2T), V·K = 1/(4T)
        MeetingCase{"I_PT1", {K::I, K::PT1}, 0.5L, 0.0L, -1.0L, 0.5L}));

TEST(RootLocus, AsymptotesOfIntegratorWithTwoLags) {
    TSystemParams p;
    p.Ki = 1.0L;
    p.KP_t2 = 1.0L;
    p.T11_p = 1.0L;
    p.T12_P = 0.5L;
    RootLocus locus = RootLocusFeatures(OpenLoopOf({K::I, K::PT2}, p));
    ASSERT_EQ(locus.AsymptoteCount, 3);
    EXPECT_NEAR(double(locus.AsymptoteCentre), -1.0, 1e-18);  // (0 − 1 − 2)/3
    ASSERT_EQ(locus.AsymptoteAngles.size(), 3u);
    EXPECT_NEAR(double(locus.AsymptoteAngles[0]), M_PI / 3, 1e-15);
    EXPECT_NEAR(double(locus.AsymptoteAngles[1]), M_PI, 1e-15);
    EXPECT_NEAR(double(locus.AsymptoteAngles[2]), -M_PI / 3, 1e-15);
    // A negative gain turns them by half a sector.
    p.Ki = -1.0L;
    locus = RootLocusFeatures(OpenLoopOf({K::I, K::PT2}, p));
    EXPECT_NEAR(double(locus.AsymptoteAngles[0]), 0.0, 1e-18);
    // The crossing of the imaginary axis, with the features box holding it.
    p.Ki = 1.0L;
    locus = RootLocusFeatures(OpenLoopOf({K::I, K::PT2}, p));
    ASSERT_EQ(locus.Crossings.size(), 1u);
    EXPECT_GE(locus.Features.ImMax, locus.Crossings[0].Omega);
    EXPECT_LE(locus.Features.ReMin, -2.0L);
    EXPECT_GE(locus.Features.ReMax, 0.0L);
}

}  // namespace
}  // namespace fg
