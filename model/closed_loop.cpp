#include "closed_loop.h"

#include <algorithm>
#include <limits>

#include "frequency_response.h"
#include "x87.h"

namespace fg {

namespace {

constexpr fg::ext kEpsilon = std::numeric_limits<fg::ext>::epsilon();
constexpr fg::ext kTwoPi = 4.0L * x87::kHalfPi;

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

// p times (1 + s·t).
void multiplyByLag(Polynomial& p, fg::ext t) {
    for (int i = p.Degree + 1; i > 0; --i)
        p.Coefficients[std::size_t(i)] += t * p.Coefficients[std::size_t(i - 1)];
    ++p.Degree;
}

}  // namespace

// --- Polynomials ---------------------------------------------------------------

void Polynomial::Trim() {
    Degree = kMaxLoopDegree;
    while (Degree >= 0 && Coefficients[std::size_t(Degree)] == 0.0L)
        --Degree;
}

Complex Polynomial::At(Complex s) const {
    if (Degree < 0)
        return 0.0L;
    Complex value = (*this)[Degree];
    for (int i = Degree - 1; i >= 0; --i)
        value = value * s + (*this)[i];
    return value;
}

Complex Polynomial::DerivativeAt(Complex s) const {
    if (Degree < 1)
        return 0.0L;
    Complex value = static_cast<fg::ext>(Degree) * (*this)[Degree];
    for (int i = Degree - 1; i >= 1; --i)
        value = value * s + static_cast<fg::ext>(i) * (*this)[i];
    return value;
}

fg::ext Polynomial::MagnitudeSum(fg::ext r) const {
    fg::ext sum = 0.0L;
    for (int i = Degree; i >= 0; --i)
        sum = sum * r + absolute((*this)[i]);
    return sum;
}

fg::ext BackwardError(const Polynomial& p, Complex s) {
    const fg::ext scale = p.MagnitudeSum(modulus(s));
    if (scale == 0.0L)
        return 0.0L;
    return modulus(p.At(s)) / scale;
}

// --- The open loop -------------------------------------------------------------

OpenLoop OpenLoopOf(TSystemSet ticked, const TSystemParams& params) {
    OpenLoop loop;
    int zeros = 0;
    int poles = 0;
    const auto addLag = [&](fg::ext t) {
        if (t != 0.0L)
            loop.TimeConstants[std::size_t(loop.LagCount++)] = t;
    };
    for (TSystemKind kind : kEvaluationOrder) {
        if (!ticked.Contains(kind))
            continue;
        bool hasGain = false;
        const Real48 gain = ElementGain(kind, params, hasGain);
        if (hasGain)
            loop.Gain *= gain;
        switch (kind) {
        case TSystemKind::P: break;
        case TSystemKind::PT1: addLag(params.T1_p); break;
        case TSystemKind::I: ++poles; break;
        case TSystemKind::D: ++zeros; break;
        case TSystemKind::T: addLag(params.T); break;
        case TSystemKind::DT1: ++zeros; addLag(params.T1_d); break;
        case TSystemKind::PT2: addLag(params.T11_p); addLag(params.T12_P); break;
        }
    }
    const int shared = std::min(zeros, poles);
    loop.ZeroPower = zeros - shared;
    loop.PolePower = poles - shared;

    loop.Numerator.Coefficients[std::size_t(loop.ZeroPower)] = loop.Gain;
    loop.Numerator.Trim();

    Polynomial& a = loop.Denominator;
    a.Coefficients[std::size_t(loop.PolePower)] = 1.0L;
    a.Degree = loop.PolePower;
    for (int i = 0; i < loop.LagCount; ++i)
        multiplyByLag(a, loop.TimeConstants[std::size_t(i)]);
    a.Trim();
    return loop;
}

Polynomial CharacteristicPolynomial(const OpenLoop& loop, fg::ext v) {
    Polynomial c = loop.Denominator;
    for (int i = 0; i <= loop.Numerator.Degree; ++i)
        c.Coefficients[std::size_t(i)] += v * loop.Numerator[i];
    c.Trim();
    return c;
}

// --- Roots -----------------------------------------------------------------------
//
// Aberth–Ehrlich iteration on all roots at once, in the extended format.
// It converges for multiple and clustered roots as well (linearly there),
// and each root stops moving once its value is at the rounding level of
// Horner's rule, |p(z)| ≤ γ·Σ|c_i||z|^i: from then on a step would follow
// rounding noise. Starting points lie on the circles the Newton polygon of
// the coefficients' magnitudes gives, so roots spread over many decades
// start near their own modulus.

namespace {

// Horner's rule in complex arithmetic stays within this multiple of the
// magnitude sum (a generous bound for degree 6).
constexpr fg::ext kRoundingLevel = 64.0L * kEpsilon;
constexpr int kMaxIterations = 500;

// Starting points from the upper convex hull of (i, ln|c_i|).
void startingPoints(const Polynomial& p, int low, Complex* z) {
    const int n = p.Degree - low;
    std::array<int, kMaxLoopDegree + 1> hull{};
    std::array<fg::ext, kMaxLoopDegree + 1> level{};
    int size = 0;
    for (int i = low; i <= p.Degree; ++i) {
        if (p[i] == 0.0L)
            continue;
        level[std::size_t(i)] = x87::ln(absolute(p[i]));
        // Drop the last hull point while it lies on or below the chord.
        while (size >= 2) {
            const int h1 = hull[std::size_t(size - 2)];
            const int h2 = hull[std::size_t(size - 1)];
            const fg::ext cross = (level[std::size_t(h2)] - level[std::size_t(h1)]) * (i - h1) -
                                      (level[std::size_t(i)] - level[std::size_t(h1)]) * (h2 - h1);
            if (cross > 0.0L)
                break;
            --size;
        }
        hull[std::size_t(size++)] = i;
    }
    int next = 0;
    for (int e = 0; e + 1 < size; ++e) {
        const int i = hull[std::size_t(e)];
        const int j = hull[std::size_t(e + 1)];
        const int count = j - i;
        const fg::ext radius =
            x87::exp((level[std::size_t(i)] - level[std::size_t(j)]) / static_cast<fg::ext>(count));
        for (int q = 0; q < count; ++q) {
            const fg::ext angle = kTwoPi * static_cast<fg::ext>(q) / count +
                                      kTwoPi * static_cast<fg::ext>(i - low) / n + 0.4L;
            z[next++] = Complex(radius * x87::cos(angle), radius * x87::sin(angle));
        }
    }
}

bool atRoundingLevel(const Polynomial& p, Complex z, Complex value) {
    return modulus(value) <= kRoundingLevel * p.MagnitudeSum(modulus(z));
}

// A root put in the place of others (the real part of a complex root, the
// mean of a cluster) must be as good a root as each of them: its backward
// error no larger than the worst of theirs, or than 8 units of the format
// (4.3e-19), the noise with which Horner's rule evaluates the backward
// error of an exact root itself. Vanishing to kRoundingLevel is not enough:
// that bound is 64 units, and the mean of two distinct roots 10^−8 apart
// (relative) has a backward error of about 10^−16 · T², far above it.
constexpr fg::ext kBackwardErrorFloor = 8.0L * kEpsilon;

bool asGoodAs(const Polynomial& p, Complex replacement, fg::ext worstReplaced) {
    return BackwardError(p, replacement) <= std::max(worstReplaced, kBackwardErrorFloor);
}

// Aberth–Ehrlich on the n = q.Degree roots of q from the guesses in z, at
// most `iterations` sweeps; false where they ran out before every root
// settled.
bool aberthFrom(const Polynomial& q, Complex* z, int iterations) {
    const int n = q.Degree;
    // Once every root has reached the rounding level, two more sweeps move
    // each by its last correction: a root stops at the first value below
    // that level, which can still be some way above the noise.
    std::array<bool, kMaxLoopDegree> done{};
    int polish = 2;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        bool moved = false;
        for (int i = 0; i < n; ++i) {
            if (done[std::size_t(i)] && polish == 2)
                continue;
            const Complex value = q.At(z[i]);
            if (value == Complex(0.0L))
                continue;
            if (polish == 2 && atRoundingLevel(q, z[i], value)) {
                done[std::size_t(i)] = true;
                continue;
            }
            Complex repulsion = 0.0L;
            for (int j = 0; j < n; ++j)
                if (j != i)
                    repulsion += 1.0L / (z[i] - z[j]);
            const Complex denominator = q.DerivativeAt(z[i]) - value * repulsion;
            if (denominator == Complex(0.0L)) {
                // A stationary point of the Aberth correction: step aside by a
                // small fraction of the root's size.
                z[i] += Complex(0.0L, 1e-3L) * (1.0L + modulus(z[i]));
            } else {
                z[i] -= value / denominator;
            }
            moved = true;
        }
        if (!moved || polish < 2) {
            if (polish-- == 0)
                return true;
        }
    }
    return false;
}

// p / s^low.
Polynomial withoutRootsAtZero(const Polynomial& p, int low) {
    Polynomial q;
    for (int i = low; i <= p.Degree; ++i)
        q.Coefficients[std::size_t(i - low)] = p[i];
    q.Degree = p.Degree - low;
    return q;
}

// Aberth–Ehrlich on the n = Degree − low roots of q = p / s^low from the
// Newton polygon's circles; gives q.
Polynomial aberth(const Polynomial& p, int low, Complex* z) {
    const Polynomial q = withoutRootsAtZero(p, low);
    startingPoints(p, low, z);
    aberthFrom(q, z, kMaxIterations);
    return q;
}

// Roots within this distance of each other (relative) may be one multiple
// root, spread by the iteration (see mergeClusters).
constexpr fg::ext kClusterWidth = 1e-4L;

// Makes the roots of a real polynomial exactly real or exact conjugate
// pairs. A root whose real part is as good a root as itself becomes real,
// unless it lies off the real axis by more than the spread of a multiple
// root (kClusterWidth) and a root nearer the axis (less than half its
// imaginary part off it; so not its own conjugate) lies nearer that real
// part than the root itself: the real part is then as good because of
// that other root (a real root right below a complex pair), and the pair
// stays. The others are paired with the nearest conjugate of the other
// sign.
void symmetrize(const Polynomial& p, Complex* z, int n) {
    const auto nearerThanItself = [&](int i, Complex point) {
        const fg::ext own = z[i].imag() * z[i].imag();
        const fg::ext size = z[i].real() * z[i].real() + own;
        if (own <= kClusterWidth * kClusterWidth * size)
            return false;
        for (int k = 0; k < n; ++k) {
            const Complex d = z[k] - point;
            if (k != i && 4.0L * z[k].imag() * z[k].imag() < own &&
                d.real() * d.real() + d.imag() * d.imag() < own)
                return true;
        }
        return false;
    };
    for (int i = 0; i < n; ++i) {
        if (z[i].imag() == 0.0L)
            continue;
        const Complex real(z[i].real(), 0.0L);
        if (nearerThanItself(i, real))
            continue;
        if (asGoodAs(p, real, BackwardError(p, z[i])))
            z[i] = real;
    }
    std::array<bool, kMaxLoopDegree> paired{};
    for (int i = 0; i < n; ++i) {
        if (z[i].imag() <= 0.0L || paired[std::size_t(i)])
            continue;
        int best = -1;
        fg::ext bestDistance = 0.0L;
        for (int j = 0; j < n; ++j) {
            if (z[j].imag() >= 0.0L || paired[std::size_t(j)])
                continue;
            const fg::ext distance = modulus(z[j] - std::conj(z[i]));
            if (best < 0 || distance < bestDistance) {
                best = j;
                bestDistance = distance;
            }
        }
        if (best < 0) {
            z[i] = Complex(z[i].real(), 0.0L);
            continue;
        }
        const Complex mean((z[i].real() + z[best].real()) / 2.0L,
                           (z[i].imag() - z[best].imag()) / 2.0L);
        z[i] = mean;
        z[best] = std::conj(mean);
        paired[std::size_t(i)] = paired[std::size_t(best)] = true;
    }
    // A lone root below the axis, left without a partner, is real.
    for (int i = 0; i < n; ++i)
        if (z[i].imag() < 0.0L && !paired[std::size_t(i)])
            z[i] = Complex(z[i].real(), 0.0L);
}

Polynomial derivative(const Polynomial& p) {
    Polynomial d;
    for (int i = 1; i <= p.Degree; ++i)
        d.Coefficients[std::size_t(i - 1)] = static_cast<fg::ext>(i) * p[i];
    d.Trim();
    return d;
}

// A g-fold root comes out of the iteration as g roots spread by about
// eps^(1/g) around it, while their mean is accurate to the rounding level.
// Roots within kClusterWidth of each other (relative) form a cluster; where
// p and its first g − 1 derivatives all vanish at the mean, to the rounding
// level, and the mean is as good a root as each member (asGoodAs), the
// cluster is that one multiple root and every member becomes the mean.
// Two distinct roots that close would leave p' far from 0; two distinct
// roots closer still (10^−8 apart, relative) may pass the derivatives'
// test, but not the mean's backward error.
constexpr fg::ext kMultipleRootLevel = 16.0L * kRoundingLevel;

void mergeClusters(const Polynomial& p, Complex* z, int n) {
    std::array<int, kMaxLoopDegree> group{};
    for (int i = 0; i < n; ++i)
        group[std::size_t(i)] = i;
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k < n; ++k)
            if (modulus(z[i] - z[k]) <= kClusterWidth * std::max(modulus(z[i]), modulus(z[k]))) {
                const int from = group[std::size_t(k)];
                const int to = group[std::size_t(i)];
                for (int m = 0; m < n; ++m)
                    if (group[std::size_t(m)] == from)
                        group[std::size_t(m)] = to;
            }
    for (int g = 0; g < n; ++g) {
        int size = 0;
        Complex mean = 0.0L;
        for (int i = 0; i < n; ++i)
            if (group[std::size_t(i)] == g) {
                mean += z[i];
                ++size;
            }
        if (size < 2)
            continue;
        mean /= static_cast<fg::ext>(size);
        // The mean is only as good as the members' spread is symmetric; a
        // g-fold root is a simple root of the (g − 1)-th derivative, where
        // Newton's steps converge fast.
        Polynomial top = p;
        for (int order = 1; order < size; ++order)
            top = derivative(top);
        for (int step = 0; step < 4; ++step) {
            const Complex slope = top.DerivativeAt(mean);
            if (slope == Complex(0.0L))
                break;
            mean -= top.At(mean) / slope;
        }
        Polynomial d = p;
        bool multiple = true;
        for (int order = 0; order < size && multiple; ++order) {
            multiple = modulus(d.At(mean)) <= kMultipleRootLevel * d.MagnitudeSum(modulus(mean));
            d = derivative(d);
        }
        fg::ext worst = 0.0L;
        for (int i = 0; i < n; ++i)
            if (group[std::size_t(i)] == g)
                worst = std::max(worst, BackwardError(p, z[i]));
        if (!multiple || !asGoodAs(p, mean, worst))
            continue;
        for (int i = 0; i < n; ++i)
            if (group[std::size_t(i)] == g)
                z[i] = mean;
    }
}

// Sorted by real part, then imaginary part (insertion sort: at most six).
void sortRoots(Roots& roots) {
    const auto before = [](Complex x, Complex y) {
        return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
    };
    for (int i = 1; i < roots.Count; ++i)
        for (int k = i; k > 0 && before(roots.Values[std::size_t(k)], roots.Values[std::size_t(k - 1)]); --k)
            std::swap(roots.Values[std::size_t(k)], roots.Values[std::size_t(k - 1)]);
}

// Newton's steps from a guess before RootsFrom gives up on it: from a near
// guess a simple root settles in two or three.
constexpr int kNewtonSteps = 8;

// p(z) and p'(z) in one pass of Horner's rule, with the complex products
// written out (no library call for the rare overflow cases, which roots of
// these polynomials never come near).
void valueAndSlope(const Polynomial& p, Complex z, Complex& value, Complex& slope) {
    const fg::ext x = z.real(), y = z.imag();
    fg::ext vr = p[p.Degree], vi = 0.0L, dr = 0.0L, di = 0.0L;
    for (int i = p.Degree - 1; i >= 0; --i) {
        const fg::ext nr = dr * x - di * y + vr;
        di = dr * y + di * x + vi;
        dr = nr;
        const fg::ext wr = vr * x - vi * y + p[i];
        vi = vr * y + vi * x;
        vr = wr;
    }
    value = Complex(vr, vi);
    slope = Complex(dr, di);
}

fg::ext squaredModulus(Complex z) { return z.real() * z.real() + z.imag() * z.imag(); }

// Newton's method on one root from its guess, until its value is at the
// rounding level, then one step more (the root stops at the first value
// below that level, which can still be some way above the noise); false
// where it does not get there.
bool newtonFrom(const Polynomial& p, Complex& z) {
    for (int step = 0; step < kNewtonSteps; ++step) {
        Complex value, slope;
        valueAndSlope(p, z, value, slope);
        const fg::ext slopeNorm = squaredModulus(slope);
        if (slopeNorm == 0.0L)
            return false;
        const Complex correction((value.real() * slope.real() + value.imag() * slope.imag()) / slopeNorm,
                                 (value.imag() * slope.real() - value.real() * slope.imag()) / slopeNorm);
        const fg::ext level = kRoundingLevel * p.MagnitudeSum(x87::sqrt(squaredModulus(z)));
        z -= correction;
        if (squaredModulus(value) <= level * level)
            return true;
    }
    return false;
}

// Newton's method as newtonFrom on a real root from a real guess, in real
// arithmetic: the iterates of a real guess stay real.
bool newtonReal(const Polynomial& p, fg::ext& x) {
    for (int step = 0; step < kNewtonSteps; ++step) {
        fg::ext value = p[p.Degree], slope = 0.0L;
        for (int i = p.Degree - 1; i >= 0; --i) {
            slope = slope * x + value;
            value = value * x + p[i];
        }
        if (slope == 0.0L)
            return false;
        const fg::ext level = kRoundingLevel * p.MagnitudeSum(x < 0.0L ? -x : x);
        x -= value / slope;
        if ((value < 0.0L ? -value : value) <= level)
            return true;
    }
    return false;
}

// Where the guesses are closed under conjugation (each real, or its
// conjugate among them), the index of each one's conjugate; false where
// they are not.
bool conjugates(const Roots& guesses, std::array<int, kMaxLoopDegree>& partner) {
    const int n = guesses.Count;
    partner.fill(-1);
    for (int i = 0; i < n; ++i) {
        const Complex g = guesses.Values[std::size_t(i)];
        if (g.imag() == 0.0L) {
            partner[std::size_t(i)] = i;
            continue;
        }
        if (g.imag() < 0.0L)
            continue;
        for (int k = 0; k < n; ++k)
            if (partner[std::size_t(k)] < 0 && guesses.Values[std::size_t(k)] == std::conj(g)) {
                partner[std::size_t(i)] = k;
                partner[std::size_t(k)] = i;
                break;
            }
        if (partner[std::size_t(i)] < 0)
            return false;
    }
    for (int i = 0; i < n; ++i)
        if (partner[std::size_t(i)] < 0)
            return false;
    return true;
}

// Whether two of the n roots lie within kClusterWidth (relative) of each
// other, where they may be one multiple root or one root found twice.
bool anyClose(const Complex* z, int n) {
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k < n; ++k)
            if (squaredModulus(z[i] - z[k]) <= kClusterWidth * kClusterWidth * std::max(squaredModulus(z[i]), squaredModulus(z[k])))
                return true;
    return false;
}

}  // namespace

Roots RootsOf(const Polynomial& p) {
    Roots roots;
    if (p.Degree < 1)
        return roots;
    int low = 0;
    while (p[low] == 0.0L)
        ++low;
    roots.Count = p.Degree;
    for (int i = 0; i < low; ++i)
        roots.Values[std::size_t(i)] = 0.0L;
    Complex* z = roots.Values.data() + low;
    const int n = p.Degree - low;
    if (n == 1) {
        z[0] = -p[low] / p[low + 1];
    } else if (n > 1) {
        const Polynomial q = aberth(p, low, z);
        symmetrize(q, z, n);
        mergeClusters(q, z, n);
    }
    sortRoots(roots);
    return roots;
}

Roots RootsFrom(const Polynomial& p, const Roots& guesses) {
    if (p.Degree < 2 || p[0] == 0.0L || guesses.Count != p.Degree)
        return RootsOf(p);
    // Each guess is taken to its own root by Newton's method. Where every
    // one settles and the n roots found lie apart, they are all n roots of
    // p; two that come close may be one root found twice, or a multiple
    // root, which RootsOf tells apart.
    // Guesses closed under conjugation give roots that are: a real guess
    // is taken in real arithmetic, a pair as its upper member, the lower
    // one its exact conjugate; only a pair close to the axis, which may be
    // one real root or two, is then looked at again.
    Roots roots = guesses;
    Complex* z = roots.Values.data();
    const int n = p.Degree;
    std::array<int, kMaxLoopDegree> partner{};
    const bool symmetric = conjugates(guesses, partner);
    bool nearAxis = false;
    for (int i = 0; i < n; ++i) {
        const int k = partner[std::size_t(i)];
        if (!symmetric) {
            if (!newtonFrom(p, z[i]))
                return RootsOf(p);
        } else if (k == i) {
            fg::ext x = z[i].real();
            if (!newtonReal(p, x))
                return RootsOf(p);
            z[i] = Complex(x, 0.0L);
        } else if (z[i].imag() > 0.0L) {
            if (!newtonFrom(p, z[i]))
                return RootsOf(p);
            z[k] = std::conj(z[i]);
            nearAxis |= !(z[i].imag() * z[i].imag() > kClusterWidth * kClusterWidth * squaredModulus(z[i]));
        }
    }
    if (anyClose(z, n))
        return RootsOf(p);
    if (!symmetric || nearAxis) {
        symmetrize(p, z, n);
        if (anyClose(z, n))
            return RootsOf(p);
    }
    sortRoots(roots);
    return roots;
}

Roots ClosedLoopPoles(const OpenLoop& loop, fg::ext v) {
    return RootsOf(CharacteristicPolynomial(loop, v));
}

}  // namespace fg
