// The closed loop's response to a unit step of the reference.
//
// The chain is the open loop G = b/a of a unity negative feedback loop
// (closed_loop.h: b = K·s^m, a = s^k·Π(1 + s·T_i), common powers of s
// cancelled), so the closed loop is T = b/(a + b) and the step's transform
//   H(s) = K·s^m / (s·p(s)),   p = a + b with the roots r_i and lead c_n.
// With m ≥ 1 one s cancels (p(0) = 1 there) and H = (K/c_n)·s^(m−1)/Π(s − r_i);
// with m = 0, H = (K/c_n)/(s·Π(s − r_i)). Either is a ComplexStep: the poles
// are complex in general, repeated and nearly repeated ones included.
//
// A closed loop whose p has the degree of a and b together is proper, and
// its response has no impulse; it jumps at t = 0 to K/c_n where b has p's
// degree (D alone, DT1 alone). Where 1 + G(∞) = 0 the leading terms cancel,
// T is improper, and the response of the rational function b/(a + b) holds
// an impulse (or a δ′ term) at t = 0: the loop itself is then not defined
// (`Defined` false), and where p vanishes altogether (P alone with KP = −1)
// nothing is left to compute (`Computable` false).
#pragma once

#include "closed_loop.h"
#include "complex_step.h"
#include "step_characteristics.h"
#include "step_response.h"

namespace fg {

class ClosedStepResponse {
public:
    ClosedStepResponse(TSystemSet ticked, const TSystemParams& params);

    // The regular part at t ≥ 0; at t = 0 its value just after the step.
    StepValue At(fg::ext t) const { return m_step.At(t); }
    fg::ext ImpulseWeight() const { return m_step.ImpulseWeight(); }
    fg::ext DoubletWeight() const { return m_step.DoubletWeight(); }
    fg::ext Jump() const { return m_step.At(0.0L).Value; }

    // 1 + G(∞) ≠ 0: the loop is proper (a zero gain counts as proper).
    bool Defined() const { return m_defined; }
    // a + b is not the zero polynomial: there is a response to compute.
    bool Computable() const { return m_computable; }
    // Defined, and every pole has a negative real part (or the gain is 0).
    bool Stable() const { return m_stable; }
    // T(0) = b(0)/p(0) where stable: 1 with I, 0 with D or DT1,
    // K/(1 + K) otherwise.
    bool HasFinalValue() const { return m_stable; }
    fg::ext FinalValue() const { return m_final; }

    // The slowest of the poles' times, each pole's the shorter of 1/|Re r|
    // (its envelope's time constant) and 20/|Im r| (about three periods);
    // 0 without a pole other than 0.
    fg::ext SlowestTime() const { return m_slowest; }
    // The largest positive real part of a pole: the response's fastest
    // exponential growth; 0 where none grows.
    fg::ext FastestGrowth() const { return m_growth; }

    // The closed loop's characteristics where it is stable: sampled from 0
    // to ten times its slowest envelope's time constant (1/|Re r|, however
    // long: the settling of a lightly damped loop lies far beyond its
    // page's axis), at least kCharacteristicSamples times and four times
    // per radian of every pair whose envelope lasts beyond a thousandth of
    // that span (at most kMaxCharacteristicSamples), then refined on h.
    // Default figures where it is not stable.
    static constexpr int kCharacteristicSamples = 400;
    static constexpr int kMaxCharacteristicSamples = 100000;
    StepCharacteristics Characteristics() const;

    const ComplexStep& Response() const { return m_step; }
    const Roots& Poles() const { return m_poles; }

private:
    ComplexStep m_step;
    Roots m_poles;
    bool m_defined = true;
    bool m_computable = true;
    bool m_stable = true;
    fg::ext m_final = 0.0L;
    fg::ext m_slowest = 0.0L;
    fg::ext m_growth = 0.0L;
};

}  // namespace fg
