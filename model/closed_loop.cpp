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

// Aberth–Ehrlich on the n = Degree − low roots of q = p / s^low; gives q.
Polynomial aberth(const Polynomial& p, int low, Complex* z) {
    const int n = p.Degree - low;
    Polynomial q;  // p / s^low
    for (int i = low; i <= p.Degree; ++i)
        q.Coefficients[std::size_t(i - low)] = p[i];
    q.Degree = n;
    startingPoints(p, low, z);

    // Once every root has reached the rounding level, two more sweeps move
    // each by its last correction: a root stops at the first value below
    // that level, which can still be some way above the noise.
    std::array<bool, kMaxLoopDegree> done{};
    int polish = 2;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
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
                break;
        }
    }
    return q;
}

// Makes the roots of a real polynomial exactly real or exact conjugate
// pairs. A root whose real part is as good a root as itself becomes real;
// the others are paired with the nearest conjugate of the other sign.
void symmetrize(const Polynomial& p, Complex* z, int n) {
    for (int i = 0; i < n; ++i) {
        if (z[i].imag() == 0.0L)
            continue;
        const Complex real(z[i].real(), 0.0L);
        if (atRoundingLevel(p, real, p.At(real)) ||
            BackwardError(p, real) <= BackwardError(p, z[i]))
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
// level, the cluster is that one multiple root and every member becomes
// the mean. Two distinct roots that close would leave p' far from 0.
constexpr fg::ext kClusterWidth = 1e-4L;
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
        if (!multiple)
            continue;
        for (int i = 0; i < n; ++i)
            if (group[std::size_t(i)] == g)
                z[i] = mean;
    }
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
    // Insertion sort: at most six values.
    const auto before = [](Complex x, Complex y) {
        return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
    };
    for (int i = 1; i < roots.Count; ++i)
        for (int k = i; k > 0 && before(roots.Values[std::size_t(k)], roots.Values[std::size_t(k - 1)]); --k)
            std::swap(roots.Values[std::size_t(k)], roots.Values[std::size_t(k - 1)]);
    return roots;
}

Roots ClosedLoopPoles(const OpenLoop& loop, fg::ext v) {
    return RootsOf(CharacteristicPolynomial(loop, v));
}

}  // namespace fg
