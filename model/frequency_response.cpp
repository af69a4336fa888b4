/*
 * Evaluates the ticked elements, connected in series, at one frequency. Magnitude is formed as a
 * product and argument as a sum of angles, so no complex number is built whose angle would need
 * unwrapping. The signs of the gains are dropped from the magnitude and return as a single −π in
 * the argument. The functions keep no state between calls.
 */
#include "frequency_response.h"

#include <limits>

namespace fg {

namespace {

using x87::kPi;

fg::ext absolute(fg::ext x) { return x < 0.0L ? -x : x; }

}  // namespace

Real48 ElementGain(TSystemKind kind, const TSystemParams& params, bool& hasGain) {
    hasGain = true;
    switch (kind) {
    case TSystemKind::P: return params.KP;
    case TSystemKind::PT1: return params.Kp_t1;
    case TSystemKind::I: return params.Ki;
    case TSystemKind::D: return params.KD;
    case TSystemKind::DT1: return params.KD_t1;
    case TSystemKind::PT2: return params.KP_t2;
    case TSystemKind::T: break;
    }
    // The flag is what tells T from an element whose stored gain is 0, as both return 0.
    hasGain = false;
    return Real48();
}

namespace {

// Whether the product of the ticked gains is negative. Asked at every
// frequency, so written out rather than looped.
bool negativeGain(TSystemSet ticked, const TSystemParams& params) {
    const auto negative = [&](TSystemKind kind, Real48 gain) {
        return int(ticked.Contains(kind) && gain < 0.0L);
    };
    const int count = negative(TSystemKind::P, params.KP) + negative(TSystemKind::PT1, params.Kp_t1) +
                      negative(TSystemKind::I, params.Ki) + negative(TSystemKind::D, params.KD) +
                      negative(TSystemKind::DT1, params.KD_t1) +
                      negative(TSystemKind::PT2, params.KP_t2);
    // Parity replaces the product: gains −2, 3 and −5 count two negatives, so the result is false.
    // A gain of 0 is not counted; zeroGain detects that case.
    return count % 2 == 1;
}

// Whether a ticked gain is 0, which makes G = 0 at every frequency.
bool zeroGain(TSystemSet ticked, const TSystemParams& params) {
    for (TSystemKind kind : kEvaluationOrder) {
        bool hasGain = false;
        const Real48 gain = ElementGain(kind, params, hasGain);
        // Without the hasGain test, the 0 returned for T would make every chain containing T look
        // like G = 0.
        if (ticked.Contains(kind) && hasGain && gain == 0.0L)
            return true;
    }
    return false;
}

// −atan(ω·T): the argument of 1 / (1 + jω·T), as the increments form it.
fg::ext lagArgument(Real48 t, fg::ext omega) { return x87::arctan(-omega * t); }

}  // namespace

fg::ext ChainMagnitude(TSystemSet ticked, const TSystemParams& params, fg::ext omega) {
    fg::ext magnitude = 1.0L;
    for (TSystemKind kind : kEvaluationOrder) {
        if (!ticked.Contains(kind))
            continue;
        bool hasGain = false;
        const Real48 gain = ElementGain(kind, params, hasGain);
        if (hasGain)
            magnitude *= absolute(gain);
        switch (kind) {
        case TSystemKind::P: break;
        case TSystemKind::PT1: magnitude *= Lag(params.T1_p, omega); break;
        case TSystemKind::I: magnitude /= omega; break;
        case TSystemKind::D: magnitude *= omega; break;
        case TSystemKind::T: magnitude *= Lag(params.T, omega); break;
        case TSystemKind::DT1: magnitude *= omega * Lag(params.T1_d, omega); break;
        case TSystemKind::PT2:
            magnitude *= Lag(params.T11_p, omega) * Lag(params.T12_P, omega);
            break;
        }
    }
    return magnitude;
}

fg::ext ChainArgument(TSystemSet ticked, const TSystemParams& params, fg::ext omega) {
    fg::ext argument = negativeGain(ticked, params) ? -kPi : 0.0L;
    forEachInEvaluationOrder([&](auto kind) {
        if (!ticked.Contains(kind))
            return;
        if constexpr (kind == TSystemKind::PT1)
            argument += lagArgument(params.T1_p, omega);
        else if constexpr (kind == TSystemKind::I)
            argument -= x87::kHalfPi;
        else if constexpr (kind == TSystemKind::D)
            argument += x87::kHalfPi;
        else if constexpr (kind == TSystemKind::T)
            argument += lagArgument(params.T, omega);
        else if constexpr (kind == TSystemKind::DT1)
            argument += x87::kHalfPi + lagArgument(params.T1_d, omega);
        else if constexpr (kind == TSystemKind::PT2)
            argument += lagArgument(params.T11_p, omega) + lagArgument(params.T12_P, omega);
    });
    return argument;
}

FrequencyResponse ChainFrequencyResponse(TSystemSet ticked, const TSystemParams& params,
                                         fg::ext omega) {
    return {ChainMagnitude(ticked, params, omega), ChainArgument(ticked, params, omega)};
}

fg::ext ChainPhaseDegrees(TSystemSet ticked, const TSystemParams& params, fg::ext omega) {
    // Without this test a chain with G = 0 would return a finite angle that looks like a real
    // phase.
    if (zeroGain(ticked, params))
        return std::numeric_limits<fg::ext>::quiet_NaN();
    return ChainArgument(ticked, params, omega) * x87::kDegreesPerRadian;
}

fg::ext IncrementsOffset(TSystemSet ticked, const TSystemParams& params) {
    fg::ext offset = negativeGain(ticked, params) ? -kPi : 0.0L;
    // At ω·T1_d = −1 the increment atan(1/(ω·T1_d)) is −π/4, while ChainArgument adds π/2 + π/4 =
    // 3π/4, exactly π more. Together with a negative gain product the two corrections cancel to 0.
    if (ticked.Contains(TSystemKind::DT1) && params.T1_d < 0.0L)
        offset += kPi;
    return offset;
}

}  // namespace fg
