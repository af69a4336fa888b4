#include "step_response.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "x87.h"

namespace fg {

namespace {

// ln of kStepRangeLimit: 4000 · ln 10.
constexpr fg::ext kLnRangeLimit = 9210.340371976182736L;
// Below this, e^x is 0 in the extended format (its smallest subnormal is
// about e^−11400); skipping it saves the instruction and its underflow.
constexpr fg::ext kNegligibleExponent = -11500.0L;
// Beyond this, e^x would overflow the extended format (about e^11356).
constexpr fg::ext kLargestSafeExponent = 11000.0L;

// Nodes no further apart than this are summed as a Taylor series; further
// apart, the recurrence's two terms differ by at least a fixed fraction of
// the larger, so the subtraction loses a few bits at most.
constexpr fg::ext kClusterWidth = 1.0L;
// Taylor terms beyond the first: the n-th remainder is below 1/(n!·24!),
// under 10^−23 of the sum, which is at least e^−1/n!.
constexpr int kTaylorTerms = 24;

constexpr int kFactorials = StepResponse::kMaxNodes + kTaylorTerms + 1;

struct InverseFactorials {
    std::array<fg::ext, kFactorials> Values;
    InverseFactorials() {
        Values[0] = 1.0L;
        for (int k = 1; k < kFactorials; ++k)
            Values[std::size_t(k)] = Values[std::size_t(k - 1)] / static_cast<fg::ext>(k);
    }
};
const InverseFactorials kInverseFactorials;

fg::ext expOrZero(fg::ext x) {
    if (x < kNegligibleExponent)
        return 0.0L;
    if (x == 0.0L)
        return 1.0L;
    return x87::exp(x);
}

// The divided difference of exp over the nodes w[i … j] (ascending, all
// ≤ 0), given e^w[j], as e^w[j] · Σ_d h_d(u)/(n + d)! with u = w − w[j] and
// h_d the complete homogeneous symmetric polynomial of degree d. The terms
// stop where the remainder, below width^d/(d!·n!), is under 10^−21 of the
// sum, which is at least e^−1/n!.
fg::ext taylorDividedDifference(const fg::ext* w, int i, int j, fg::ext expTop) {
    const fg::ext width = w[j] - w[i];
    std::size_t terms = 0;
    for (fg::ext bound = width; terms < kTaylorTerms && bound > 1e-21L;
         bound *= width / static_cast<fg::ext>(terms + 2))
        ++terms;
    std::array<fg::ext, kTaylorTerms + 1> h;
    h[0] = 1.0L;
    std::fill_n(h.begin() + 1, terms, 0.0L);
    for (int k = i; k < j; ++k) {
        const fg::ext u = w[k] - w[j];
        for (std::size_t d = 1; d <= terms; ++d)
            h[d] += u * h[d - 1];
    }
    const std::size_t n = std::size_t(j - i);
    fg::ext sum = 0.0L;
    for (std::size_t d = terms + 1; d-- > 0;)
        sum += h[d] * kInverseFactorials.Values[n + d];
    return expTop * sum;
}

// The divided difference of exp over w[0 … count − 1], ascending, none
// above 0. Subranges are computed once, as the recurrence first needs them.
class ExpDividedDifference {
public:
    ExpDividedDifference(const fg::ext* w, int count) : m_w(w) {
        for (int i = 0; i < count; ++i) {
            const bool repeated = i > 0 && w[i] == w[i - 1];
            m_exp[std::size_t(i)] = repeated ? m_exp[std::size_t(i - 1)] : expOrZero(w[i]);
        }
    }

    fg::ext Over(int i, int j) {
        if (i == j)
            return m_exp[std::size_t(i)];
        const std::uint64_t bit = std::uint64_t{1} << (i * kN + j);
        fg::ext& slot = m_known[std::size_t(i)][std::size_t(j)];
        if (m_done & bit)
            return slot;
        const fg::ext width = m_w[j] - m_w[i];
        if (width <= kClusterWidth)
            slot = taylorDividedDifference(m_w, i, j, m_exp[std::size_t(j)]);
        else
            slot = (Over(i + 1, j) - Over(i, j - 1)) / width;
        m_done |= bit;
        return slot;
    }

private:
    static constexpr int kN = StepResponse::kMaxNodes;
    const fg::ext* m_w;
    std::array<fg::ext, kN> m_exp;
    std::array<std::array<fg::ext, kN>, kN> m_known;
    std::uint64_t m_done = 0;
};

// Sorts the first `count` values ascending; count is at most kMaxNodes.
void sortAscending(std::array<fg::ext, StepResponse::kMaxNodes>& values, int count) {
    for (int i = 1; i < count; ++i)
        for (int k = i; k > 0 && values[std::size_t(k)] < values[std::size_t(k - 1)]; --k)
            std::swap(values[std::size_t(k)], values[std::size_t(k - 1)]);
}

constexpr int kPowerOfTenBound = 4952;

fg::ext magnitude(fg::ext x) { return x < 0.0L ? -x : x; }

// 10^k, exact as far as the extended format holds it (k ≤ 27), else within
// a few units in the last place. Past 10^±4951 the format holds only
// infinity or zero, so the product stops there whatever k is.
fg::ext powerOfTen(int k) {
    const int n = k < -kPowerOfTenBound || k > kPowerOfTenBound ? kPowerOfTenBound : std::abs(k);
    fg::ext p = 1.0L;
    for (int i = 0; i < n; ++i)
        p *= 10.0L;
    return k < 0 ? 1.0L / p : p;
}

}  // namespace

// --- Time axis -----------------------------------------------------------------

fg::ext RoundNumber::Value() const { return Mantissa * powerOfTen(Exponent); }

RoundNumber NearestRoundNumber(fg::ext x) {
    // the decade 10^e ≤ x < 10^(e+1), first estimated, then made exact
    int e = static_cast<int>(x87::ln(x) / x87::ln(10.0L));
    while (e > -4900 && powerOfTen(e) > x)
        --e;
    while (e < 4900 && powerOfTen(e + 1) <= x)
        ++e;
    // the geometric means of neighbouring round numbers: √2, √10, √50
    const fg::ext r = x / powerOfTen(e);
    if (r < 1.41421356237309504880L)
        return {1, e};
    if (r < 3.16227766016837933200L)
        return {2, e};
    if (r < 7.07106781186547524401L)
        return {5, e};
    return {1, e + 1};
}

namespace {

// Calls take(t) for the time constant of each ticked lag, 0 included.
template <class Take>
void forEachTickedTimeConstant(TSystemSet ticked, const TSystemParams& params, const Take& take) {
    const auto of = [&](TSystemKind kind, Real48 t) {
        if (ticked.Contains(kind))
            take(static_cast<fg::ext>(t));
    };
    of(TSystemKind::T, params.T);
    of(TSystemKind::PT1, params.T1_p);
    of(TSystemKind::PT2, params.T11_p);
    of(TSystemKind::PT2, params.T12_P);
    of(TSystemKind::DT1, params.T1_d);
}

}  // namespace

fg::ext LargestTimeConstant(TSystemSet ticked, const TSystemParams& params) {
    fg::ext largest = 0.0L;
    forEachTickedTimeConstant(ticked, params,
                              [&](fg::ext t) { largest = std::max(largest, magnitude(t)); });
    return largest;
}

fg::ext FastestGrowth(TSystemSet ticked, const TSystemParams& params) {
    fg::ext growth = 0.0L;
    forEachTickedTimeConstant(ticked, params, [&](fg::ext t) {
        if (t < 0.0L)
            growth = std::max(growth, -1.0L / t);
    });
    return growth;
}

fg::ext TimeToLeaveRange(fg::ext growth) {
    // ln(10^4000)
    constexpr fg::ext kRangeLogarithm = 4000.0L * 2.30258509299404568401799145468436421L;
    return growth > 0.0L ? kRangeLogarithm / growth : 0.0L;
}

RoundNumber StepTimeEnd(TSystemSet ticked, const TSystemParams& params) {
    const fg::ext largest = LargestTimeConstant(ticked, params);
    if (largest == 0.0L)
        return {1, 0};
    return NearestRoundNumber(6.0L * largest);
}

// --- The response ------------------------------------------------------------

StepResponse::StepResponse(TSystemSet ticked, const TSystemParams& params) {
    fg::ext gain = 1.0L;
    std::array<fg::ext, kMaxNodes> rates{};
    int lags = 0;
    int zeros = 0;  // powers of s in the numerator
    int integrators = 0;
    bool stable = true;
    const auto lag = [&](Real48 t) {
        const fg::ext timeConstant = t;
        if (timeConstant == 0.0L)
            return;
        gain /= timeConstant;
        rates[std::size_t(lags++)] = -1.0L / timeConstant;
        stable = stable && timeConstant > 0.0L;
    };

    fg::ext k = 1.0L;
    forEachInEvaluationOrder([&](auto kind) {
        if (!ticked.Contains(kind))
            return;
        switch (kind()) {
        case TSystemKind::P: k *= params.KP; break;
        case TSystemKind::PT1: k *= params.Kp_t1; lag(params.T1_p); break;
        case TSystemKind::I: k *= params.Ki; ++integrators; break;
        case TSystemKind::D: k *= params.KD; ++zeros; break;
        case TSystemKind::T: lag(params.T); break;
        case TSystemKind::DT1: k *= params.KD_t1; ++zeros; lag(params.T1_d); break;
        case TSystemKind::PT2:
            k *= params.KP_t2;
            lag(params.T11_p);
            lag(params.T12_P);
            break;
        }
    });
    m_factor = k * gain;
    sortAscending(rates, lags);

    // the poles at 0 left after cancelling: the step's, I's, less D's and DT1's
    const int poles = integrators + 1 - zeros;
    if (poles >= 0) {
        m_all.Count = lags + poles;
        std::copy_n(rates.begin(), lags, m_all.Rates.begin());
        std::fill_n(m_all.Rates.begin() + lags, poles, 0.0L);
        sortAscending(m_all.Rates, m_all.Count);
        if (m_all.Count == 0)
            m_impulse = m_factor;
    } else if (lags == 0) {
        m_doublet = m_factor;
    } else {
        // s / Π(s − λ_i) = λ_1 / Π(s − λ_i) + 1 / Π_{i≥2}(s − λ_i); λ_1 the
        // slowest pole keeps the first term from dwarfing the sum.
        m_leibniz = true;
        m_all.Count = lags;
        std::copy_n(rates.begin(), lags, m_all.Rates.begin());
        const auto slowest = std::min_element(rates.begin(), rates.begin() + lags,
                                              [](fg::ext a, fg::ext b) {
                                                  return magnitude(a) < magnitude(b);
                                              });
        m_lead = *slowest;
        for (int i = 0; i < lags; ++i)
            if (rates.begin() + i != slowest)
                m_rest.Rates[std::size_t(m_rest.Count++)] = rates[std::size_t(i)];
        if (m_rest.Count == 0)
            m_impulse = m_factor;
    }

    // h(∞) = G(0) where nothing grows: K with as many poles at 0 as the step
    // brings, 0 with fewer; a ramp or an unstable lag has none
    if (k == 0.0L) {
        m_hasFinal = true;
    } else if (stable && poles <= 1) {
        m_hasFinal = true;
        m_final = poles == 1 ? k : 0.0L;
    }
}

StepResponse::Scaled StepResponse::term(const Nodes& nodes, fg::ext t) {
    // shifted down by the largest node where it lies above 0, so that no
    // exponential exceeds 1; stable nodes need no shift and no extra e^Z
    const int n = nodes.Count;
    const fg::ext top = std::max(nodes.Rates[std::size_t(n - 1)] * t, 0.0L);
    std::array<fg::ext, kMaxNodes> w;
    for (int i = 0; i < n; ++i)
        w[std::size_t(i)] = nodes.Rates[std::size_t(i)] * t - top;
    if (top > 0.0L)
        w[std::size_t(n - 1)] = 0.0L;
    ExpDividedDifference differences(w.data(), n);
    fg::ext power = 1.0L;
    for (int i = 1; i < n; ++i)
        power *= t;
    return {power * differences.Over(0, n - 1), top};
}

StepValue StepResponse::At(fg::ext t) const {
    if (!(t > 0.0L))
        t = 0.0L;
    if (m_all.Count == 0)
        return {};

    Scaled sum = term(m_all, t);
    if (m_leibniz) {
        sum.Mantissa *= m_lead;
        if (m_rest.Count > 0) {
            const Scaled rest = term(m_rest, t);
            // m_rest's largest node never exceeds m_all's
            sum.Mantissa += rest.Mantissa * expOrZero(rest.Exponent - sum.Exponent);
        }
    }
    const fg::ext mantissa = m_factor * sum.Mantissa;
    if (mantissa == 0.0L)
        return {};

    // e^Z with Z ≤ 0 cannot take a finite mantissa out of range; above 0 the
    // logarithm decides before anything can overflow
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
