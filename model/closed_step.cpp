#include "closed_step.h"

#include <algorithm>
#include <vector>

namespace fg {

namespace {

fg::ext magnitude(fg::ext x) { return x < 0.0L ? -x : x; }

// A pole's time for the axis: its envelope's time constant, but no more
// than about three of its periods, so that a lightly damped pair shows its
// oscillation rather than a band of colour.
constexpr fg::ext kRadiansPerTime = 20.0L;

fg::ext poleTime(const Complex& r) {
    fg::ext time = 0.0L;
    if (r.real() != 0.0L)
        time = 1.0L / magnitude(r.real());
    if (r.imag() != 0.0L) {
        const fg::ext periods = kRadiansPerTime / magnitude(r.imag());
        time = time == 0.0L ? periods : std::min(time, periods);
    }
    return time;
}

}  // namespace

ClosedStepResponse::ClosedStepResponse(TSystemSet ticked, const TSystemParams& params) {
    const OpenLoop loop = OpenLoopOf(ticked, params);
    const Polynomial p = CharacteristicPolynomial(loop, 1.0L);
    if (loop.Numerator.Degree < 0) {
        // no gain: nothing comes round the loop, and nothing out of it
        return;
    }
    m_defined = p.Degree == std::max(loop.Numerator.Degree, loop.Denominator.Degree);
    m_computable = p.Degree >= 0;
    if (!m_computable) {
        m_defined = false;
        m_stable = false;
        return;
    }

    m_poles = RootsOf(p);
    std::array<Complex, ComplexStep::kMaxPoles> nodes{};
    std::copy(m_poles.begin(), m_poles.end(), nodes.begin());
    int count = m_poles.Count;
    // the step's 1/s, cancelled by one zero at 0 where b has one
    const int zeroPower = loop.ZeroPower >= 1 ? loop.ZeroPower - 1 : 0;
    if (loop.ZeroPower == 0)
        nodes[std::size_t(count++)] = 0.0L;
    m_step = ComplexStep(loop.Gain / p[p.Degree], zeroPower, nodes.data(), count);

    m_stable = m_defined && std::all_of(m_poles.begin(), m_poles.end(),
                                        [](const Complex& r) { return r.real() < 0.0L; });
    if (m_stable)
        m_final = loop.ZeroPower == 0 ? loop.Gain / p[0] : 0.0L;
    for (const Complex& r : m_poles) {
        m_slowest = std::max(m_slowest, poleTime(r));
        m_growth = std::max(m_growth, r.real());
    }
}

}  // namespace fg

namespace fg {

StepCharacteristics ClosedStepResponse::Characteristics() const {
    if (!m_stable)
        return {};
    fg::ext envelope = 0.0L;
    // (a real part below 10^−4900 would overflow the reciprocal)
    for (const Complex& r : m_poles)
        envelope = std::max(envelope, 1.0L / std::max(magnitude(r.real()), 1e-4900L));
    const fg::ext span = envelope > 0.0L ? 10.0L * envelope : 1.0L;
    fg::ext radiansPerTime = 0.0L;
    for (const Complex& r : m_poles)
        if (magnitude(r.real()) * span <= 1000.0L)
            radiansPerTime = std::max(radiansPerTime, magnitude(r.imag()));
    const fg::ext wanted = 4.0L * span * radiansPerTime;
    const int count =
        wanted >= kMaxCharacteristicSamples
            ? kMaxCharacteristicSamples
            : std::max(kCharacteristicSamples, static_cast<int>(wanted) + 1);
    std::vector<fg::ext> times(std::size_t(count) + 1);
    for (int i = 0; i <= count; ++i)
        times[std::size_t(i)] = span * static_cast<fg::ext>(i) / static_cast<fg::ext>(count);
    return CharacteristicsOf(m_step, m_final, times);
}

}  // namespace fg
