// The chain's response h(t) to a unit step at t = 0.
//
// The ticked elements make a rational G(s): the gains KP, Kp_t1, KP_t2, Ki,
// KD, KD_t1 as factors, s for D, s/(1 + s·T1_d) for DT1, 1/s for I, and one
// lag 1/(1 + s·T) for each of T, PT1 (T1_p) and PT2 (T11_p, T12_P). A time
// constant of 0 makes its lag 1. Writing each lag as (1/T)/(s − λ) with
// λ = −1/T, the step's transform is
//   H(s) = G(s)/s = C · s^m / (s^(k+1) · Π (s − λ_i)),   C = K / Π T_i,
// K the product of the ticked gains, m the zeros at 0 (D, DT1), k the pole
// of I. Every pole is real, so after cancelling powers of s
//   h(t) = C · e[ν_1 … ν_N](t),  e[…](t) the divided difference of
//                                z ↦ e^(z·t) over the poles ν (0 repeated),
// and where one power of s is left over (D and DT1 without I) Leibniz's
// rule s·f = λ_1·f[λ_1 …] + f[λ_2 …] brings it back to that form.
//
// The divided differences are taken over z = ν·t, shifted down by the
// largest node where it lies above 0, so that no exponential exceeds 1 and
// a stable chain needs one per distinct pole and no more: nodes closer than
// 1 to each other are summed as a Taylor series about the upper node (exact
// for repeated poles, and free of the cancellation of a partial-fraction
// sum for nearly repeated ones); nodes further apart use the difference
// recurrence, whose two terms then differ enough not to cancel. Everything is computed in the
// extended format from the stored Real48 values; no step sets an x87 fault
// flag (values beyond kStepRangeLimit are flagged, never computed).
#pragma once

#include <array>

#include "elements.h"

namespace fg {

// The largest |h(t)| the response computes; beyond it a value is flagged.
inline constexpr fg::ext kStepRangeLimit = 1e4000L;

// m · 10^Exponent with m one of 1, 2, 5.
struct RoundNumber {
    int Mantissa = 1;
    int Exponent = 0;
    // The value in the extended format (10^Exponent correctly rounded, then
    // multiplied by the mantissa).
    fg::ext Value() const;
    friend bool operator==(const RoundNumber&, const RoundNumber&) = default;
};

// The round number nearest to x > 0 on a logarithmic scale (1 for 1.4,
// 2 for 1.5, 5 for 3.2 and 7, 10 for 7.1); a tie goes up.
RoundNumber NearestRoundNumber(fg::ext x);

// The largest |time constant| among the ticked elements' nonzero ones
// (T, T1_p, T1_d, T11_p, T12_P of the elements they belong to); 0 when
// there is none.
fg::ext LargestTimeConstant(TSystemSet ticked, const TSystemParams& params);

// The fastest exponential growth of the chain's step response: 1/|T| of
// the ticked elements' negative time constants, the largest; 0 when none
// grows.
fg::ext FastestGrowth(TSystemSet ticked, const TSystemParams& params);

// The time a response growing as e^(growth·t) takes to leave the range
// (kStepRangeLimit): ln(10^4000)/growth; 0 for no growth.
fg::ext TimeToLeaveRange(fg::ext growth);

// The end of the step response's time axis: the round number nearest to six
// times the largest |time constant|; 1 (second) for a chain without one.
RoundNumber StepTimeEnd(TSystemSet ticked, const TSystemParams& params);

// One value of the response.
struct StepValue {
    fg::ext Value = 0.0L;  // ±kStepRangeLimit when BeyondRange
    bool BeyondRange = false;  // |h(t)| exceeds kStepRangeLimit
};

// The response of one chain, prepared once, evaluated at any t ≥ 0.
class StepResponse {
public:
    static constexpr int kMaxNodes = 7;  // 0 twice (I and the step), five lags

    StepResponse(TSystemSet ticked, const TSystemParams& params);

    // The regular part of h at t ≥ 0, without impulses; at t = 0 the value
    // just after the step, h(0+). Negative t is taken as 0.
    StepValue At(fg::ext t) const;

    // The weight w of an impulse w·δ(t) at t = 0 (D alone, D with a DT1 and
    // no other lag, …); 0 when there is none.
    fg::ext ImpulseWeight() const { return m_impulse; }
    // The weight of a doublet w·δ′(t) (D and DT1 with T1_d = 0 and no lag,
    // no I), which no curve can show; 0 when there is none.
    fg::ext DoubletWeight() const { return m_doublet; }
    // h(0+): the height the response jumps to at t = 0 from h(0−) = 0.
    fg::ext Jump() const { return At(0.0L).Value; }
    // Whether h(t) settles (every lag stable, no ramp), and where.
    bool HasFinalValue() const { return m_hasFinal; }
    fg::ext FinalValue() const { return m_final; }

private:
    // The divided difference's nodes: the poles as rates, ascending.
    struct Nodes {
        std::array<fg::ext, kMaxNodes> Rates{};
        int Count = 0;
    };
    // e[nodes](t) as r·e^Z, Z the largest node times t where that is above
    // 0, else 0.
    struct Scaled {
        fg::ext Mantissa;
        fg::ext Exponent;
    };
    static Scaled term(const Nodes& nodes, fg::ext t);

    fg::ext m_factor = 0.0L;  // C
    Nodes m_all;                  // every pole of the regular part
    Nodes m_rest;                 // Leibniz's second sum: m_all without m_lead
    fg::ext m_lead = 0.0L;    // λ_1 of Leibniz's rule
    bool m_leibniz = false;       // one power of s left over
    fg::ext m_impulse = 0.0L;
    fg::ext m_doublet = 0.0L;
    bool m_hasFinal = false;
    fg::ext m_final = 0.0L;
};

}  // namespace fg
