// The root locus: the closed loop's poles, the roots of a(s) + V·b(s)
// (closed_loop.h), as V runs from 0 to ∞.
//
// Features, computed without sampling:
//   - the open-loop poles (roots of a, where the branches start) and zeros
//     (roots of b: m-fold 0), the poles at V = 1;
//   - the meetings (breakaway and break-in points): multiple roots of
//     a + V·b for V > 0. There c = c′ = 0, which with b = K·s^m leaves
//     s·a′(s) − m·a(s) = 0 (a′(s) = 0 for m = 0) and V = −a(s)/(K·s^m) real
//     and positive; the roots of that polynomial are refined by Newton's
//     method in the extended format;
//   - the crossings of the imaginary axis (CriticalGains, stability.h);
//   - the asymptotes of the q = deg a − deg b branches that go to infinity
//     as V → ∞: centre (Σ poles − Σ zeros)/q, angles (2l + 1)·π/q for
//     K > 0 and 2l·π/q for K < 0. An improper loop (deg b > deg a) has
//     branches coming from infinity as V → 0 instead; it has no asymptotes
//     here.
// Branches, sampled: every point is a root of a + V·b for its V, as
// RootsOf gives it (found from the neighbouring samples' roots by
// RootsFrom; the open-loop poles at V = 0 included), with its backward
// error; consecutive V are refined until no pole moves by more than the
// given step between them inside the view (outside it, by more than a
// tenth of its modulus), or, where a branch runs straight at that
// resolution, until the chords between the points are at most 16 steps
// long and within a quarter step of the parabola through each chord's
// ends and its middle sample; so a branch drawn point to point stays
// within half a step of the true one.
// Each V's roots are joined to the branches by nearest distance, so a
// branch runs on through a meeting or a crossing of two branches rather
// than jumping to another. The meetings' and crossings' own V are among the
// samples, so the drawn branches pass through those points.
#pragma once

#include <vector>

#include "closed_loop.h"
#include "stability.h"

namespace fg {

struct LocusPoint {
    fg::ext V = 0.0L;
    Complex S;
    // The branch went through infinity since the point before (where the
    // top coefficient of a + V·b cancels between their two V): the two are
    // not joined.
    bool AfterInfinity = false;
};

struct LocusBranch {
    std::vector<LocusPoint> Points;  // V ascending
};

// A multiple closed-loop pole at V > 0.
struct LocusMeeting {
    fg::ext V = 0.0L;
    Complex S;
};

// A rectangle of the s-plane.
struct LocusBox {
    fg::ext ReMin = 0.0L, ReMax = 0.0L, ImMin = 0.0L, ImMax = 0.0L;
    bool Contains(Complex s) const {
        return s.real() >= ReMin && s.real() <= ReMax && s.imag() >= ImMin && s.imag() <= ImMax;
    }
};

struct RootLocus {
    std::vector<Complex> OpenLoopPoles;
    std::vector<Complex> OpenLoopZeros;
    Roots PolesAtOne;
    std::vector<LocusMeeting> Meetings;
    std::vector<CriticalGain> Crossings;
    int AsymptoteCount = 0;
    fg::ext AsymptoteCentre = 0.0L;
    std::vector<fg::ext> AsymptoteAngles;  // radians, in (−π, π]
    // Every finite feature above (the asymptotes' centre where two or more
    // go to infinity) and the origin.
    LocusBox Features;
    std::vector<LocusBranch> Branches;
};

// The features; no branches.
RootLocus RootLocusFeatures(const OpenLoop& loop);

// Samples the branches into `locus` (its features computed before), with
// at most `step` between consecutive points inside `view`, or 16 steps
// where a branch is straight at that scale. The V range
// runs from where every branch lies within step/2 of its open-loop pole
// (or, coming from infinity, beyond the view) to where every branch lies
// within step/2 of its zero or beyond the view.
void TraceRootLocus(const OpenLoop& loop, const LocusBox& view, fg::ext step, RootLocus& locus);

}  // namespace fg
