// The response to a unit step of a rational transfer function whose poles
// are complex in general:
//   H(s) = C · s^j / Π_{i=1…N} (s − r_i),   j ∈ {0, 1}, N ≤ kMaxPoles,
// H already holding the step's 1/s among its poles. With j = 0 the response
// is h(t) = C · e[r_1 … r_N](t), the divided difference of z ↦ e^(z·t) over
// the poles; with j = 1 Leibniz's rule s·f = r_1·f[r_1 …] + f[r_2 …], r_1
// the pole of least magnitude, brings it back to that form.
//
// The divided differences are taken over the scaled nodes w = r·t, shifted
// down by the largest real part where it lies above 0, so that no
// exponential exceeds 1 in magnitude. The nodes are put once into an order
// in which every group of poles closer together than some distance stands
// in one run (the order of single-linkage merging); a run of scaled nodes
// within 1 of its last node is summed as a Taylor series about it (exact
// for repeated poles, free of cancellation for nearly repeated ones), a
// longer run by the difference recurrence, whose divisor is then at least a
// sixth of the run's diameter. Everything is computed in the extended
// format, by the unit's own operations (no library call for a complex
// product, quotient or exponential); no step sets an x87 fault flag (values beyond kStepRangeLimit are
// flagged, never computed).
#pragma once

#include <array>
#include <complex>

#include "step_response.h"

namespace fg {

class ComplexStep {
public:
    static constexpr int kMaxPoles = 8;

    ComplexStep() = default;
    // C, j and the poles (conjugate pairs complete, so that h is real).
    // With j = 1 and no pole, or j = 0 and no pole, H is a polynomial; its
    // δ(t) and δ′(t) weights are ImpulseWeight and DoubletWeight.
    ComplexStep(fg::ext factor, int zeroPower, const std::complex<fg::ext>* poles,
                int count);

    // The regular part at t ≥ 0 (at t = 0 its value just after the step);
    // negative t is taken as 0.
    StepValue At(fg::ext t) const;

    fg::ext ImpulseWeight() const { return m_impulse; }
    fg::ext DoubletWeight() const { return m_doublet; }

    // The scaled nodes' order and their poles.
    struct Nodes {
        std::array<std::complex<fg::ext>, kMaxPoles> Poles{};
        int Count = 0;
    };

private:
    struct Scaled {
        fg::ext Re;  // the real part of the mantissa: h is real
        fg::ext Im;
        fg::ext Exponent;
    };
    static Scaled term(const Nodes& nodes, fg::ext t);

    fg::ext m_factor = 0.0L;
    Nodes m_all;
    Nodes m_rest;
    std::complex<fg::ext> m_lead;
    bool m_leibniz = false;
    fg::ext m_impulse = 0.0L;
    fg::ext m_doublet = 0.0L;
};

}  // namespace fg
