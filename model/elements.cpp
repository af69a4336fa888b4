#include "elements.h"

#include "exceptions.h"
#include "numtext.h"
#include "x87.h"

namespace fg {

const std::array<std::string_view, kParamCount> kDefaultTexts = {
    "2", "1E-2", "2", "2", "2", "5E-2", "5E-2", "20E-3", "1E-4", "10E-2", "10E-2"};

Real48& ParamOfStep(TSystemParams& params, ParamStep step) {
    switch (step) {
    case ParamStep::KP: return params.KP;
    case ParamStep::T: return params.T;
    case ParamStep::Kp_t1: return params.Kp_t1;
    case ParamStep::KP_t2: return params.KP_t2;
    case ParamStep::Ki: return params.Ki;
    case ParamStep::KD: return params.KD;
    case ParamStep::KD_t1: return params.KD_t1;
    case ParamStep::T1_p: return params.T1_p;
    case ParamStep::T1_d: return params.T1_d;
    case ParamStep::T11_p: return params.T11_p;
    case ParamStep::T12_P: return params.T12_P;
    }
    return params.KP;  // unreachable: every step is listed
}

void StoreParams(TSystemParams& params, const std::array<std::string, kParamCount>& texts,
                 std::string_view decimalSeparator) {
    x87::resetToStartState();
    for (int step = 0; step < kParamCount; ++step) {
        const long double value = TextToFloat(texts[step], decimalSeparator);
        ParamOfStep(params, ParamStep(step)) = value;
    }
}

long double Lag(long double t, long double omega) {
    const long double p = t * omega;
    const long double q = p * p + 1.0L;
    const long double r = x87::sqrt(q);
    return 1.0L / r;
}

long double MagnitudeFactor(TSystemKind kind, const TSystemParams& params, long double omega) {
    switch (kind) {
    case TSystemKind::P: return params.KP;
    case TSystemKind::PT1: return params.Kp_t1 * Lag(params.T1_p, omega);
    case TSystemKind::I: return params.Ki / omega;
    case TSystemKind::D: return params.KD * omega;
    case TSystemKind::T: return Lag(params.T, omega);
    case TSystemKind::DT1: {
        const long double numerator = params.KD_t1 * omega;
        const long double p = params.T1_d * omega;
        const long double denominator = x87::sqrt(p * p + 1.0L);
        return numerator / denominator;
    }
    case TSystemKind::PT2:
        return params.KP_t2 * Lag(params.T11_p, omega) * Lag(params.T12_P, omega);
    }
    return 1.0L;  // unreachable: every kind is listed
}

namespace {

// atan(1 / (ω·T1_d)); T1_d = 0 divides by zero, reported at once.
long double dt1Phase(const TSystemParams& params, long double omega) {
    const long double reciprocal = 1.0L / (omega * params.T1_d);
    x87::raiseOnFault(reciprocal);
    return x87::arctan(reciprocal);
}

}  // namespace

long double PhaseIncrement(TSystemKind kind, const TSystemParams& params, long double omega) {
    switch (kind) {
    case TSystemKind::P: return 0.0L;
    case TSystemKind::PT1: return x87::arctan(-omega * params.T1_p);
    case TSystemKind::I: return -x87::kHalfPi;
    case TSystemKind::D: return x87::kHalfPi;
    case TSystemKind::T: return x87::arctan(-omega * params.T);
    case TSystemKind::DT1: return dt1Phase(params, omega);
    case TSystemKind::PT2:
        return x87::arctan(-omega * params.T11_p) + x87::arctan(-omega * params.T12_P);
    }
    return 0.0L;  // unreachable: every kind is listed
}

void ApplyElement(ChainValue& chain, TSystemKind kind, const TSystemParams& params, Real48 omega) {
    if (kind == TSystemKind::PT2) {
        chain.Magnitude = (params.KP_t2 * Lag(params.T11_p, omega)) * chain.Magnitude;
        chain.Phase = chain.Phase + x87::arctan(-omega * params.T11_p);
        chain.Magnitude = Lag(params.T12_P, omega) * chain.Magnitude;
        chain.Phase = chain.Phase + x87::arctan(-omega * params.T12_P);
        return;
    }
    chain.Magnitude = MagnitudeFactor(kind, params, omega) * chain.Magnitude;
    chain.Phase = chain.Phase + PhaseIncrement(kind, params, omega);
}

ChainValue ChainResponse(TSystemSet ticked, const TSystemParams& params, Real48 omega) {
    ChainValue chain{Real48(1.0L), Real48(0.0L)};
    for (TSystemKind kind : kEvaluationOrder)
        if (ticked.Contains(kind))
            ApplyElement(chain, kind, params, omega);
    return chain;
}

}  // namespace fg
