#include "complex_step.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "x87.h"

namespace fg {

namespace {

// A complex number with only the operations the response needs.
struct Cx {
    fg::ext Re = 0.0L;
    fg::ext Im = 0.0L;
};

Cx operator+(Cx a, Cx b) { return {a.Re + b.Re, a.Im + b.Im}; }
Cx operator-(Cx a, Cx b) { return {a.Re - b.Re, a.Im - b.Im}; }
Cx operator*(Cx a, Cx b) { return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re}; }
Cx operator*(fg::ext a, Cx b) { return {a * b.Re, a * b.Im}; }

Cx of(const std::complex<fg::ext>& z) { return {z.real(), z.imag()}; }

// ln of kStepRangeLimit: 4000 · ln 10.
constexpr fg::ext kLnRangeLimit = 9210.340371976182736L;
// Below this, e^x is 0 in the extended format.
constexpr fg::ext kNegligibleExponent = -11500.0L;
// Beyond this, e^x would overflow the extended format (about e^11356).
constexpr fg::ext kLargestSafeExponent = 11000.0L;
// Scaled nodes no further than this from a run's last node are summed as a
// Taylor series about it.
constexpr fg::ext kClusterRadius = 1.0L;
constexpr int kTaylorTerms = 24;
constexpr int kFactorials = ComplexStep::kMaxPoles + kTaylorTerms + 1;

// 2π in three parts for reducing an angle: the first two of 32 bits, so
// that k times them is exact for |k| < 2^32; the third the rest.
constexpr fg::ext kTwoPi1 = 0x1.921fb544p+2L;
constexpr fg::ext kTwoPi2 = 0x1.0b4611a6p-32L;
constexpr fg::ext kTwoPi3 = 0x1.3198a2e03707344ap-67L;
constexpr fg::ext kInverseTwoPi = 0x1.45f306dc9c882a54p-3L;
// Beyond this |angle| the reduction's k leaves 32 bits (and the product
// r·t has lost most digits of its phase): the angle counts as 0.
constexpr fg::ext kLargestAngle = 2.6e10L;

struct InverseFactorials {
    std::array<fg::ext, kFactorials> Values;
    InverseFactorials() {
        Values[0] = 1.0L;
        for (int k = 1; k < kFactorials; ++k)
            Values[std::size_t(k)] = Values[std::size_t(k - 1)] / static_cast<fg::ext>(k);
    }
};
const InverseFactorials kInverseFactorials;

fg::ext magnitude(fg::ext x) { return x < 0.0L ? -x : x; }

fg::ext expOrZero(fg::ext x) {
    if (x < kNegligibleExponent)
        return 0.0L;
    if (x == 0.0L)
        return 1.0L;
    return x87::exp(x);
}

// An angle brought into [−π, π] (about), exact to the extended format's
// resolution of 2π's multiples for |x| below 2^32 turns.
fg::ext reduceAngle(fg::ext x) {
    if (magnitude(x) <= 3.0L || magnitude(x) > kLargestAngle)
        return magnitude(x) > kLargestAngle ? 0.0L : x;
    fg::ext k = x * kInverseTwoPi;
    // nearest integer with the start state's rounding, without leaving
    // the extended format
    constexpr fg::ext kShift = 0x1p63L;
    k = k < 0.0L ? (k - kShift) + kShift : (k + kShift) - kShift;
    return ((x - k * kTwoPi1) - k * kTwoPi2) - k * kTwoPi3;
}

// a / b for b ≠ 0, scaled by b's larger part (Smith's method), so that no
// intermediate square leaves the range.
Cx operator/(Cx a, Cx b) {
    if (magnitude(b.Re) >= magnitude(b.Im)) {
        const fg::ext r = b.Im / b.Re;
        const fg::ext d = b.Re + b.Im * r;
        return {(a.Re + a.Im * r) / d, (a.Im - a.Re * r) / d};
    }
    const fg::ext r = b.Re / b.Im;
    const fg::ext d = b.Re * r + b.Im;
    return {(a.Re * r + a.Im) / d, (a.Im * r - a.Re) / d};
}

// |a|, without overflow of the squares.
fg::ext Magnitude(Cx a) {
    const fg::ext x = magnitude(a.Re);
    const fg::ext y = magnitude(a.Im);
    const fg::ext large = std::max(x, y);
    if (large == 0.0L)
        return 0.0L;
    const fg::ext small = std::min(x, y) / large;
    return large * x87::sqrt(1.0L + small * small);
}

// e^w for Re w ≤ 0 (or any w whose exponential the caller knows to be in
// range).
Cx expOf(Cx w) {
    const fg::ext size = expOrZero(w.Re);
    if (size == 0.0L)
        return {};
    if (w.Im == 0.0L)
        return {size, 0.0L};
    const fg::ext angle = reduceAngle(w.Im);
    return {size * x87::cos(angle), size * x87::sin(angle)};
}

// Puts the nodes into the order of single-linkage merging: the two groups
// with the closest pair of members join, the group whose largest real part
// is smaller first. Any run of the result that holds two nodes a distance d
// apart then lies within a group all of whose members are linked by steps
// of at most d, so its diameter is at most (count − 1)·d.
void linkageOrder(ComplexStep::Nodes& nodes) {
    const int n = nodes.Count;
    std::array<std::array<int, ComplexStep::kMaxPoles>, ComplexStep::kMaxPoles> groups{};
    std::array<int, ComplexStep::kMaxPoles> sizes{};
    int groupCount = n;
    for (int i = 0; i < n; ++i) {
        groups[std::size_t(i)][0] = i;
        sizes[std::size_t(i)] = 1;
    }
    const auto distance = [&](int a, int b) {
        return Magnitude(of(nodes.Poles[std::size_t(a)]) - of(nodes.Poles[std::size_t(b)]));
    };
    const auto linkage = [&](int g, int h) {
        fg::ext best = -1.0L;
        for (int i = 0; i < sizes[std::size_t(g)]; ++i)
            for (int k = 0; k < sizes[std::size_t(h)]; ++k) {
                const fg::ext d =
                    distance(groups[std::size_t(g)][std::size_t(i)], groups[std::size_t(h)][std::size_t(k)]);
                if (best < 0.0L || d < best)
                    best = d;
            }
        return best;
    };
    const auto largestReal = [&](int g) {
        fg::ext largest = nodes.Poles[std::size_t(groups[std::size_t(g)][0])].real();
        for (int i = 1; i < sizes[std::size_t(g)]; ++i)
            largest = std::max(largest, nodes.Poles[std::size_t(groups[std::size_t(g)][std::size_t(i)])].real());
        return largest;
    };
    while (groupCount > 1) {
        int first = 0, second = 1;
        fg::ext best = linkage(0, 1);
        for (int g = 0; g < groupCount; ++g)
            for (int h = g + 1; h < groupCount; ++h) {
                const fg::ext d = linkage(g, h);
                if (d < best) {
                    best = d;
                    first = g;
                    second = h;
                }
            }
        if (largestReal(second) < largestReal(first))
            std::swap(first, second);
        // `second` appended to `first`; `first` takes the lower slot
        auto merged = groups[std::size_t(first)];
        int size = sizes[std::size_t(first)];
        for (int i = 0; i < sizes[std::size_t(second)]; ++i)
            merged[std::size_t(size++)] = groups[std::size_t(second)][std::size_t(i)];
        const int low = std::min(first, second);
        const int high = std::max(first, second);
        groups[std::size_t(low)] = merged;
        sizes[std::size_t(low)] = size;
        groups[std::size_t(high)] = groups[std::size_t(groupCount - 1)];
        sizes[std::size_t(high)] = sizes[std::size_t(groupCount - 1)];
        --groupCount;
    }
    ComplexStep::Nodes ordered;
    ordered.Count = n;
    for (int i = 0; i < n; ++i)
        ordered.Poles[std::size_t(i)] = nodes.Poles[std::size_t(groups[0][std::size_t(i)])];
    nodes = ordered;
}

// The divided difference of exp over w[i … j] as a Taylor series about
// w[j], given e^w[j]: e^w[j] · Σ_d h_d(u)/(n + d)!, u = w − w[j], h_d the
// complete homogeneous symmetric polynomial of degree d. With every |u| at
// most `radius` ≤ 1 the remainder after d terms is below radius^d/(d!·n!),
// and the sum is at least e^−1·cos 1/n! in magnitude.
Cx taylorDividedDifference(const Cx* w, int i, int j, fg::ext radius, Cx expTop) {
    std::size_t terms = 0;
    for (fg::ext bound = radius; terms < kTaylorTerms && bound > 1e-21L;
         bound *= radius / static_cast<fg::ext>(terms + 2))
        ++terms;
    std::array<Cx, kTaylorTerms + 1> h;
    h[0] = {1.0L, 0.0L};
    std::fill_n(h.begin() + 1, terms, Cx{});
    for (int k = i; k < j; ++k) {
        const Cx u = w[k] - w[j];
        for (std::size_t d = 1; d <= terms; ++d)
            h[d] = h[d] + u * h[d - 1];
    }
    const std::size_t n = std::size_t(j - i);
    Cx sum;
    for (std::size_t d = terms + 1; d-- > 0;)
        sum = sum + kInverseFactorials.Values[n + d] * h[d];
    return expTop * sum;
}

class ExpDividedDifference {
public:
    ExpDividedDifference(const Cx* w, int count) : m_w(w) {
        for (int i = 0; i < count; ++i) {
            const bool repeated = i > 0 && w[i].Re == w[i - 1].Re && w[i].Im == w[i - 1].Im;
            m_exp[std::size_t(i)] = repeated ? m_exp[std::size_t(i - 1)] : expOf(w[i]);
        }
    }

    Cx Over(int i, int j) {
        if (i == j)
            return m_exp[std::size_t(i)];
        const std::uint64_t bit = std::uint64_t{1} << (i * kN + j);
        Cx& slot = m_known[std::size_t(i)][std::size_t(j)];
        if (m_done & bit)
            return slot;
        fg::ext radius = 0.0L;
        for (int k = i; k < j; ++k)
            radius = std::max(radius, Magnitude(m_w[k] - m_w[j]));
        if (radius <= kClusterRadius)
            slot = taylorDividedDifference(m_w, i, j, radius, m_exp[std::size_t(j)]);
        else
            slot = (Over(i + 1, j) - Over(i, j - 1)) / (m_w[j] - m_w[i]);
        m_done |= bit;
        return slot;
    }

private:
    static constexpr int kN = ComplexStep::kMaxPoles;
    const Cx* m_w;
    std::array<Cx, kN> m_exp;
    std::array<std::array<Cx, kN>, kN> m_known;
    std::uint64_t m_done = 0;
};

}  // namespace

ComplexStep::ComplexStep(fg::ext factor, int zeroPower, const std::complex<fg::ext>* poles,
                         int count)
    : m_factor(factor) {
    if (factor == 0.0L)
        return;
    if (zeroPower == 0) {
        m_all.Count = count;
        std::copy_n(poles, count, m_all.Poles.begin());
        if (count == 0)
            m_impulse = factor;
    } else if (count == 0) {
        m_doublet = factor;
    } else {
        // s / Π(s − r_i) = r_1 / Π(s − r_i) + 1 / Π_{i≥2}(s − r_i); r_1 the
        // pole of least magnitude keeps the first term from dwarfing the sum
        m_leibniz = true;
        m_all.Count = count;
        std::copy_n(poles, count, m_all.Poles.begin());
        int slowest = 0;
        for (int i = 1; i < count; ++i)
            if (Magnitude(of(poles[i])) < Magnitude(of(poles[slowest])))
                slowest = i;
        m_lead = poles[slowest];
        for (int i = 0; i < count; ++i)
            if (i != slowest)
                m_rest.Poles[std::size_t(m_rest.Count++)] = poles[i];
        if (m_rest.Count == 0)
            m_impulse = factor;
    }
    linkageOrder(m_all);
    linkageOrder(m_rest);
}

ComplexStep::Scaled ComplexStep::term(const Nodes& nodes, fg::ext t) {
    const int n = nodes.Count;
    fg::ext top = 0.0L;
    for (int i = 0; i < n; ++i)
        top = std::max(top, nodes.Poles[std::size_t(i)].real() * t);
    std::array<Cx, kMaxPoles> w;
    for (int i = 0; i < n; ++i) {
        const Cx r = of(nodes.Poles[std::size_t(i)]);
        w[std::size_t(i)] = {r.Re * t - top, r.Im * t};
    }
    ExpDividedDifference differences(w.data(), n);
    fg::ext power = 1.0L;
    for (int i = 1; i < n; ++i)
        power *= t;
    const Cx difference = power * differences.Over(0, n - 1);
    return {difference.Re, difference.Im, top};
}

StepValue ComplexStep::At(fg::ext t) const {
    if (!(t > 0.0L))
        t = 0.0L;
    if (m_all.Count == 0)
        return {};

    Scaled sum = term(m_all, t);
    if (m_leibniz) {
        const Cx lead = of(m_lead) * Cx{sum.Re, sum.Im};
        sum.Re = lead.Re;
        if (m_rest.Count > 0) {
            const Scaled rest = term(m_rest, t);
            // m_rest's largest real part never exceeds m_all's
            sum.Re += expOrZero(rest.Exponent - sum.Exponent) * rest.Re;
        }
    }
    // h is real: the poles come in conjugate pairs, and the imaginary part
    // left is rounding
    const fg::ext mantissa = m_factor * sum.Re;
    if (mantissa == 0.0L)
        return {};

    if (sum.Exponent <= 0.0L)
        return {mantissa * expOrZero(sum.Exponent), false};
    const fg::ext logarithm = sum.Exponent + x87::ln(magnitude(mantissa));
    if (logarithm > kLnRangeLimit)
        return {mantissa < 0.0L ? -kStepRangeLimit : kStepRangeLimit, true};
    if (sum.Exponent <= kLargestSafeExponent)
        return {mantissa * x87::exp(sum.Exponent), false};
    const fg::ext value = x87::exp(logarithm);
    return {mantissa < 0.0L ? -value : value, false};
}

}  // namespace fg
