#include "pole_locus.h"

#include <algorithm>

#include "x87.h"

namespace fg {

namespace {


fg::ext absolute(fg::ext x) { return x < 0.0L ? -x : x; }

fg::ext modulus(Complex z) {
    const fg::ext re = absolute(z.real());
    const fg::ext im = absolute(z.imag());
    const fg::ext big = std::max(re, im);
    if (big == 0.0L)
        return 0.0L;
    const fg::ext small = std::min(re, im) / big;
    return big * x87::sqrt(1.0L + small * small);
}

void include(LocusBox& box, Complex s) {
    box.ReMin = std::min(box.ReMin, s.real());
    box.ReMax = std::max(box.ReMax, s.real());
    box.ImMin = std::min(box.ImMin, s.imag());
    box.ImMax = std::max(box.ImMax, s.imag());
}

bool hasLocus(const OpenLoop& loop) { return loop.Gain != 0.0L && loop.Numerator.Degree >= 0; }

// The meetings: roots of d(s) = s·a′(s) − m·a(s), d_i = (i − m)·a_i, off the
// origin, where V = −a(s)/(K·s^m) is real and positive.
std::vector<LocusMeeting> meetings(const OpenLoop& loop) {
    std::vector<LocusMeeting> found;
    const Polynomial& a = loop.Denominator;
    Polynomial d;
    for (int i = 0; i <= a.Degree; ++i)
        d.Coefficients[std::size_t(i)] = static_cast<fg::ext>(i - loop.ZeroPower) * a[i];
    d.Trim();
    const Roots candidates = RootsOf(d);
    for (int i = 0; i < candidates.Count; ++i) {
        Complex s = candidates.Values[std::size_t(i)];
        if (s == Complex(0.0L))
            continue;
        if (i > 0 && s == candidates.Values[std::size_t(i - 1)])
            continue;
        for (int step = 0; step < 4; ++step) {
            const Complex slope = d.DerivativeAt(s);
            if (slope == Complex(0.0L))
                break;
            const Complex next = s - d.At(s) / slope;
            s = s.imag() == 0.0L ? Complex(next.real(), 0.0L) : next;
        }
        Complex power = 1.0L;
        for (int k = 0; k < loop.ZeroPower; ++k)
            power *= s;
        const Complex v = -a.At(s) / (loop.Gain * power);
        if (absolute(v.imag()) <= 1e-9L * modulus(v) && v.real() > 0.0L)
            found.push_back({v.real(), s});
    }
    std::sort(found.begin(), found.end(),
              [](const LocusMeeting& x, const LocusMeeting& y) { return x.V < y.V; });
    return found;
}

// --- Sampling -----------------------------------------------------------------------

struct Sample {
    fg::ext V = 0.0L;
    std::array<Complex, kMaxLoopDegree> S{};
    int Count = 0;
    std::array<bool, kMaxLoopDegree> AfterInfinity{};

    Roots AsRoots() const {
        Roots roots;
        roots.Count = Count;
        roots.Values = S;
        return roots;
    }
};

fg::ext squaredModulus(Complex z) { return z.real() * z.real() + z.imag() * z.imag(); }

// The roots for v, found afresh or, given `guesses` (one for each root,
// from the samples close by), from them.
Sample sampleAt(const OpenLoop& loop, fg::ext v, const Roots* guesses = nullptr) {
    const Polynomial c = CharacteristicPolynomial(loop, v);
    const Roots roots = guesses ? RootsFrom(c, *guesses) : RootsOf(c);
    Sample sample;
    sample.V = v;
    sample.S = roots.Values;
    sample.Count = roots.Count;
    return sample;
}

// `next` reordered so that next.S[i] continues prev.S[i]: the pairs taken
// nearest first.
Sample matched(const Sample& prev, const Sample& next) {
    const int n = next.Count;
    std::array<bool, kMaxLoopDegree> prevTaken{}, nextTaken{};
    std::array<std::array<fg::ext, kMaxLoopDegree>, kMaxLoopDegree> distances;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            distances[std::size_t(i)][std::size_t(j)] = squaredModulus(next.S[std::size_t(j)] - prev.S[std::size_t(i)]);
    Sample out = next;

    // Where each root before has a different nearest root after, as along
    // a branch drawn pixel by pixel, the nearest-first pairing is that one:
    // the nearest pair left is always some root's own nearest.
    std::array<int, kMaxLoopDegree> nearest{};
    std::array<bool, kMaxLoopDegree> hit{};
    bool distinct = true;
    for (int i = 0; i < n && distinct; ++i) {
        int best = 0;
        for (int j = 1; j < n; ++j)
            if (distances[std::size_t(i)][std::size_t(j)] < distances[std::size_t(i)][std::size_t(best)])
                best = j;
        distinct = !hit[std::size_t(best)];
        hit[std::size_t(best)] = true;
        nearest[std::size_t(i)] = best;
    }
    if (distinct) {
        for (int i = 0; i < n; ++i)
            out.S[std::size_t(i)] = next.S[std::size_t(nearest[std::size_t(i)])];
        return out;
    }

    // Otherwise the nearest pair first, then the nearest of those left.
    for (int taken = 0; taken < n; ++taken) {
        int bestI = -1, bestJ = -1;
        fg::ext best = 0.0L;
        for (int i = 0; i < n; ++i) {
            if (prevTaken[std::size_t(i)])
                continue;
            for (int j = 0; j < n; ++j) {
                if (nextTaken[std::size_t(j)])
                    continue;
                const fg::ext distance = distances[std::size_t(i)][std::size_t(j)];
                if (bestI < 0 || distance < best) {
                    bestI = i;
                    bestJ = j;
                    best = distance;
                }
            }
        }
        prevTaken[std::size_t(bestI)] = nextTaken[std::size_t(bestJ)] = true;
        out.S[std::size_t(bestI)] = next.S[std::size_t(bestJ)];
    }
    return out;
}

// Where the samples go as they are taken: each root onto its branch. The
// last one is kept whole, for the next to be matched to it.
struct Trail {
    Sample Last;
    std::vector<LocusBranch>* Branches = nullptr;

    const Sample& back() const { return Last; }
    void push_back(const Sample& sample) {
        Last = sample;
        for (int i = 0; i < sample.Count; ++i)
            (*Branches)[std::size_t(i)].Points.push_back(
                {sample.V, sample.S[std::size_t(i)], sample.AfterInfinity[std::size_t(i)]});
    }
};

class Tracer {
public:
    Tracer(const OpenLoop& loop, const LocusBox& view, fg::ext step)
        : m_loop(loop), m_step(step) {
        m_view = view;
        m_view.ReMin -= step;
        m_view.ReMax += step;
        m_view.ImMin -= step;
        m_view.ImMax += step;
        m_far = 4.0L * std::max({modulus({view.ReMin, view.ImMin}), modulus({view.ReMin, view.ImMax}),
                                 modulus({view.ReMax, view.ImMin}), modulus({view.ReMax, view.ImMax})});
        m_count = std::max(loop.Denominator.Degree, loop.Numerator.Degree);
    }

    int Count() const { return m_count; }

    // The sample at v, moved by a hair where v is the factor at which the
    // top coefficient cancels and a root is at infinity.
    // With `guesses`, the roots are sought from them first.
    Sample At(fg::ext v, const Roots* guesses = nullptr) const {
        Sample sample = sampleAt(m_loop, v, guesses);
        for (int nudge = 0; sample.Count != m_count && nudge < 8; ++nudge) {
            v *= 1.0L + 1e-12L;
            sample = sampleAt(m_loop, v);
        }
        return sample;
    }

    bool Beyond(Complex s) const { return modulus(s) > m_far; }

    fg::ext topAt(fg::ext v) const {
        return m_loop.Denominator[m_count] + v * m_loop.Numerator[m_count];
    }

    // Whether every root lies within step/2 of a distinct target, the rest
    // beyond the view.
    bool Settled(const Sample& sample, const std::vector<Complex>& targets) const {
        std::array<bool, kMaxLoopDegree> used{};
        for (Complex target : targets) {
            int best = -1;
            for (int i = 0; i < sample.Count; ++i)
                if (!used[std::size_t(i)] &&
                    (best < 0 || modulus(sample.S[std::size_t(i)] - target) <
                                     modulus(sample.S[std::size_t(best)] - target)))
                    best = i;
            if (best < 0 || modulus(sample.S[std::size_t(best)] - target) > m_step / 2.0L)
                return false;
            used[std::size_t(best)] = true;
        }
        for (int i = 0; i < sample.Count; ++i)
            if (!used[std::size_t(i)] && !Beyond(sample.S[std::size_t(i)]))
                return false;
        return true;
    }

    // Whether every root moves by at most the step inside the view (by a
    // tenth of its modulus outside it) from `prev` to `next`, matched.
    bool WithinStep(const Sample& prev, const Sample& next) const {
        for (int i = 0; i < next.Count; ++i) {
            const Complex from = prev.S[std::size_t(i)];
            const Complex to = next.S[std::size_t(i)];
            if (m_view.Contains(from) || m_view.Contains(to)) {
                if (squaredModulus(to - from) > m_step * m_step)
                    return false;
                continue;
            }
            const fg::ext limit = std::max(m_step, 0.1L * std::min(modulus(from), modulus(to)));
            if (modulus(to - from) > limit)
                return false;
        }
        return true;
    }

    // Whether the branches from `prev` through `mid` to `next` (matched)
    // may be drawn as the two chords: inside the view, each branch's chord
    // prev–next at most kLongestChord steps long, its middle root in the
    // chord's inner part, and the two chords within kChordDeviation steps
    // of the branch if it bends as a parabola through the three roots
    // (a point at the fraction f along the chord and h off it: the branch
    // bulges h/(4f(1 − f)) from the whole chord, f² and (1 − f)² of that
    // from the two halves); outside it, the moves within the step. Every
    // root moves in each half by less than half its distance to the
    // nearest other root, so that no match could be another, and no root
    // passes through infinity.
    bool Straight(const Sample& prev, const Sample& mid, const Sample& next) const {
        const bool top = topAt(prev.V) < 0.0L;
        if ((topAt(mid.V) < 0.0L) != top || (topAt(next.V) < 0.0L) != top)
            return false;
        const int n = prev.Count;
        for (int i = 0; i < n; ++i) {
            const Complex a = prev.S[std::size_t(i)];
            const Complex m = mid.S[std::size_t(i)];
            const Complex b = next.S[std::size_t(i)];
            fg::ext nearestBefore = -1.0L, nearestMiddle = -1.0L;
            for (int j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                const fg::ext before = squaredModulus(prev.S[std::size_t(j)] - a);
                const fg::ext middle = squaredModulus(mid.S[std::size_t(j)] - m);
                if (nearestBefore < 0.0L || before < nearestBefore)
                    nearestBefore = before;
                if (nearestMiddle < 0.0L || middle < nearestMiddle)
                    nearestMiddle = middle;
            }
            if (nearestBefore >= 0.0L &&
                (4.0L * squaredModulus(m - a) >= nearestBefore || 4.0L * squaredModulus(b - m) >= nearestMiddle))
                return false;
            if (!(m_view.Contains(a) || m_view.Contains(m) || m_view.Contains(b))) {
                const auto limit = [&](Complex from, Complex to) {
                    return std::max(m_step, 0.1L * std::min(modulus(from), modulus(to)));
                };
                if (modulus(m - a) > limit(a, m) || modulus(b - m) > limit(m, b))
                    return false;
                continue;
            }
            const Complex chord = b - a;
            const fg::ext length2 = squaredModulus(chord);
            if (length2 > kLongestChord * kLongestChord * m_step * m_step)
                return false;
            if (length2 <= m_step * m_step) {
                // a short chord: the halves by the step alone
                if (squaredModulus(m - a) > m_step * m_step || squaredModulus(b - m) > m_step * m_step)
                    return false;
                continue;
            }
            // (m − a)·conj(chord): along the chord and across it
            const Complex offset = m - a;
            const fg::ext along =
                (offset.real() * chord.real() + offset.imag() * chord.imag()) / length2;
            const fg::ext across =
                absolute(offset.imag() * chord.real() - offset.real() * chord.imag()) /
                x87::sqrt(length2);
            if (along < 0.1L || along > 0.9L)
                return false;
            const fg::ext wider = std::max(along, 1.0L - along);
            if (wider * wider * across > kChordDeviation * m_step * 4.0L * along * (1.0L - along))
                return false;
        }
        return true;
    }

    // Appends `target` (unordered) after out.back(), with as many samples
    // between them as the branches' smoothness needs.
    void Refine(Trail& out, const Sample& target, int depth) const {
        const Sample& prev = out.back();
        if (target.Count != prev.Count)
            return;
        Sample next = matched(prev, target);
        const bool smooth = WithinStep(prev, next);
        if (smooth || depth >= kMaxDepth || next.V <= prev.V * (1.0L + 1e-15L)) {
            // Where the top coefficient changes its sign between the two,
            // the root that jumps furthest went through infinity.
            if (!smooth && (topAt(prev.V) < 0.0L) != (topAt(next.V) < 0.0L)) {
                int furthest = 0;
                for (int i = 1; i < next.Count; ++i)
                    if (modulus(next.S[std::size_t(i)] - prev.S[std::size_t(i)]) >
                        modulus(next.S[std::size_t(furthest)] - prev.S[std::size_t(furthest)]))
                        furthest = i;
                next.AfterInfinity[std::size_t(furthest)] = true;
            }
            out.push_back(next);
            return;
        }
        // The branches halfway between the two, point by point, are the
        // guesses for the roots at the middle factor.
        Roots halfway;
        halfway.Count = next.Count;
        for (int i = 0; i < next.Count; ++i)
            halfway.Values[std::size_t(i)] = (prev.S[std::size_t(i)] + next.S[std::size_t(i)]) / 2.0L;
        const Sample middle = At(x87::sqrt(prev.V * next.V), &halfway);
        // Where the branches are straight at pixel scale, the middle is the
        // only sample they need.
        if (middle.Count == prev.Count && middle.V > prev.V && middle.V < next.V) {
            const Sample mid = matched(prev, middle);
            const Sample end = matched(mid, target);
            if (Straight(prev, mid, end)) {
                out.push_back(mid);
                out.push_back(end);
                return;
            }
        }
        Refine(out, middle, depth + 1);
        Refine(out, target, depth + 1);
    }

private:
    static constexpr int kMaxDepth = 48;
    // In steps: the longest chord drawn for a branch inside the view, and
    // how far the two chords through a middle sample may lie from the
    // branch, as a parabola through the three estimates it.
    static constexpr fg::ext kLongestChord = 16.0L;
    static constexpr fg::ext kChordDeviation = 0.25L;
    const OpenLoop& m_loop;
    LocusBox m_view;
    fg::ext m_step;
    fg::ext m_far = 0.0L;
    int m_count = 0;
};

}  // namespace

RootLocus RootLocusFeatures(const OpenLoop& loop) {
    RootLocus locus;
    for (Complex s : RootsOf(loop.Denominator))
        locus.OpenLoopPoles.push_back(s);
    if (hasLocus(loop)) {
        for (int i = 0; i < loop.ZeroPower; ++i)
            locus.OpenLoopZeros.push_back(0.0L);
        locus.PolesAtOne = ClosedLoopPoles(loop, 1.0L);
        locus.Meetings = meetings(loop);
        locus.Crossings = CriticalGains(loop);
        const int q = loop.Denominator.Degree - loop.Numerator.Degree;
        if (q > 0) {
            const Polynomial& a = loop.Denominator;
            locus.AsymptoteCount = q;
            // Σ poles = −a_(n−1)/a_n; every zero is at 0.
            locus.AsymptoteCentre = -a[a.Degree - 1] / a[a.Degree] / static_cast<fg::ext>(q);
            for (int l = 0; l < q; ++l) {
                fg::ext angle = (loop.Gain > 0.0L ? 2.0L * l + 1.0L : 2.0L * l) * x87::kPi / q;
                if (angle > x87::kPi)
                    angle -= 2.0L * x87::kPi;
                locus.AsymptoteAngles.push_back(angle);
            }
        }
    } else {
        locus.PolesAtOne = RootsOf(loop.Denominator);
    }

    LocusBox& box = locus.Features;
    for (Complex s : locus.OpenLoopPoles)
        include(box, s);
    for (Complex s : locus.PolesAtOne)
        include(box, s);
    for (const LocusMeeting& m : locus.Meetings)
        include(box, m.S);
    for (const CriticalGain& c : locus.Crossings) {
        include(box, Complex(0.0L, c.Omega));
        include(box, Complex(0.0L, -c.Omega));
    }
    if (locus.AsymptoteCount >= 2)
        include(box, locus.AsymptoteCentre);
    return locus;
}

void TraceRootLocus(const OpenLoop& loop, const LocusBox& view, fg::ext step, RootLocus& locus) {
    for (LocusBranch& branch : locus.Branches)
        branch.Points.clear();
    if (!hasLocus(loop)) {
        locus.Branches.clear();
        for (Complex s : locus.OpenLoopPoles)
            locus.Branches.push_back({{{0.0L, s, false}}});
        return;
    }
    const Tracer tracer(loop, view, step);
    if (tracer.Count() == 0) {
        locus.Branches.clear();
        return;
    }

    // The factors that must be among the samples, and the range's ends.
    std::vector<fg::ext> special{1.0L};
    for (const LocusMeeting& m : locus.Meetings)
        special.push_back(m.V);
    for (const CriticalGain& c : locus.Crossings)
        special.push_back(c.V);
    fg::ext low = *std::min_element(special.begin(), special.end());
    fg::ext high = *std::max_element(special.begin(), special.end());
    // Each decade's roots from those of the decade before.
    Sample atLow = tracer.At(low);
    for (int decade = 0; decade < 400 && !tracer.Settled(atLow, locus.OpenLoopPoles); ++decade) {
        low /= 10.0L;
        const Roots before = atLow.AsRoots();
        atLow = tracer.At(low, &before);
    }
    Sample atHigh = tracer.At(high);
    for (int decade = 0; decade < 400 && !tracer.Settled(atHigh, locus.OpenLoopZeros); ++decade) {
        high *= 10.0L;
        const Roots before = atHigh.AsRoots();
        atHigh = tracer.At(high, &before);
    }

    // A grid of ten per decade, the special factors among it.
    std::vector<fg::ext> grid = special;
    for (fg::ext v = low; v < high; v *= 1.2589254117941672104L)  // 10^(1/10)
        grid.push_back(v);
    grid.push_back(high);
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());

    // the range's low end, taken already
    const Sample first = grid.front() == atLow.V ? atLow : tracer.At(grid.front());
    const int n = first.Count;
    // The branches' vectors of an earlier locus are kept for their room.
    locus.Branches.resize(std::size_t(n));
    // Each branch starts at its open-loop pole (V = 0), the nearest one
    // still free; a branch coming from infinity has none.
    std::vector<bool> used(locus.OpenLoopPoles.size(), false);
    for (int i = 0; i < n; ++i) {
        const Complex start = first.S[std::size_t(i)];
        if (tracer.Beyond(start))
            continue;
        int best = -1;
        for (std::size_t p = 0; p < locus.OpenLoopPoles.size(); ++p)
            if (!used[p] && (best < 0 || modulus(locus.OpenLoopPoles[p] - start) <
                                             modulus(locus.OpenLoopPoles[std::size_t(best)] - start)))
                best = int(p);
        if (best >= 0) {
            used[std::size_t(best)] = true;
            locus.Branches[std::size_t(i)].Points.push_back(
                {0.0L, locus.OpenLoopPoles[std::size_t(best)], false});
        }
    }
    Trail trail{first, &locus.Branches};
    trail.push_back(first);
    for (std::size_t i = 1; i < grid.size(); ++i) {
        // from the roots of the sample before
        const Roots before = trail.back().AsRoots();
        tracer.Refine(trail, tracer.At(grid[i], &before), 0);
    }
}

}  // namespace fg
