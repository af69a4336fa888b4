// The seven transfer elements, the parameter set and the chain response.
//
// Element responses at ω > 0 (lag(T, ω) = 1 / √((T·ω)² + 1), evaluated as
// p := T·ω; q := p·p + 1; r := √q; 1/r):
//   P    KP                                  0
//   PT1  Kp_t1 · lag(T1_p, ω)                atan(−ω·T1_p)
//   I    Ki / ω                              −π/2
//   D    KD · ω                              +π/2
//   T    lag(T, ω)                           atan(−ω·T)
//   DT1  KD_t1·ω / √((T1_d·ω)² + 1)          atan(1 / (ω·T1_d))
//   PT2  KP_t2 · lag(T11_p, ω) · lag(T12_P, ω)  atan(−ω·T11_p) + atan(−ω·T12_P)
// Elements are always taken in the order P, PT1, I, D, T, DT1, PT2.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "real48.h"
#include "x87.h"

namespace fg {

enum class TSystemKind : std::uint8_t { P, T, PT1, PT2, I, D, DT1 };

inline constexpr int kSystemKindCount = 7;

// The evaluation order of both diagrams; it differs from the window's order.
inline constexpr std::array<TSystemKind, kSystemKindCount> kEvaluationOrder = {
    TSystemKind::P, TSystemKind::PT1, TSystemKind::I, TSystemKind::D,
    TSystemKind::T, TSystemKind::DT1, TSystemKind::PT2};

// The set of ticked elements.
class TSystemSet {
public:
    constexpr TSystemSet() = default;
    constexpr TSystemSet(std::initializer_list<TSystemKind> kinds) {
        for (TSystemKind k : kinds)
            Include(k);
    }
    constexpr bool Contains(TSystemKind k) const { return (m_bits >> unsigned(k)) & 1u; }
    constexpr void Include(TSystemKind k) { m_bits |= std::uint8_t(1u << unsigned(k)); }
    constexpr void Exclude(TSystemKind k) { m_bits &= std::uint8_t(~(1u << unsigned(k))); }
    constexpr bool Empty() const { return m_bits == 0; }
    friend constexpr bool operator==(TSystemSet, TSystemSet) = default;

private:
    std::uint8_t m_bits = 0;
};

// The eleven parameters, gains first, then time constants; all 0 at start.
struct TSystemParams {
    Real48 KP, Kp_t1, KP_t2, Ki, KD, KD_t1;
    Real48 T, T1_p, T1_d, T11_p, T12_P;
};

// The draw command's reading order of the eleven fields.
enum class ParamStep : std::uint8_t {
    KP, T, Kp_t1, KP_t2, Ki, KD, KD_t1, T1_p, T1_d, T11_p, T12_P
};
inline constexpr int kParamCount = 11;

// The member of `params` that step `step` writes.
Real48& ParamOfStep(TSystemParams& params, ParamStep step);
inline Real48 ParamOfStep(const TSystemParams& params, ParamStep step) {
    return ParamOfStep(const_cast<TSystemParams&>(params), step);
}

// The default field texts, in step order.
extern const std::array<std::string_view, kParamCount> kDefaultTexts;

// Converts and stores the eleven texts (given in step order) one by one.
// The first failure, a rejected text (EConvertError) or a value beyond the
// Real48 range (EOverflow), ends it: the parameters of earlier steps hold
// their new values, that one and all later ones keep their previous values.
void StoreParams(TSystemParams& params, const std::array<std::string, kParamCount>& texts,
                 std::string_view decimalSeparator);

// --- Element responses, extended precision ---------------------------------
//
// Inline: the diagrams evaluate them thousands of times per run, and with the
// kind known at the call (forEachInEvaluationOrder) each call reduces to its
// own few instructions.

// lag(T, ω) = 1 / √((T·ω)² + 1).
inline fg::ext Lag(fg::ext t, fg::ext omega) {
    const fg::ext p = t * omega;
    const fg::ext q = p * p + 1.0L;
    const fg::ext r = x87::sqrt(q);
    return 1.0L / r;
}

// The whole magnitude factor m(ω) of one element, formed in the extended
// format, as the Bode diagram takes it (PT2 as one product).
inline fg::ext MagnitudeFactor(TSystemKind kind, const TSystemParams& params,
                                   fg::ext omega) {
    switch (kind) {
    case TSystemKind::P: return params.KP;
    case TSystemKind::PT1: return params.Kp_t1 * Lag(params.T1_p, omega);
    case TSystemKind::I: return params.Ki / omega;
    case TSystemKind::D: return params.KD * omega;
    case TSystemKind::T: return Lag(params.T, omega);
    case TSystemKind::DT1: {
        const fg::ext numerator = params.KD_t1 * omega;
        const fg::ext p = params.T1_d * omega;
        const fg::ext denominator = x87::sqrt(p * p + 1.0L);
        return numerator / denominator;
    }
    case TSystemKind::PT2:
        return params.KP_t2 * Lag(params.T11_p, omega) * Lag(params.T12_P, omega);
    }
    return 1.0L;  // unreachable: every kind is listed
}

// --- How a computed value becomes a Real48 -----------------------------------
//
// A sweep stores either value by value, each store first raising a fault
// still pending, as ExtendedToReal48 does (CheckedStores), or a whole block
// of values whose faults the caller reads once at the block's end
// (BlockStores). Both round to the same bits; BlockStores only notes a
// value that the store's range check would reject, for the caller to redo
// the block with CheckedStores, which raises at the very store.

struct CheckedStores {
    static constexpr bool kChecksEachStore = true;
    Real48 operator()(fg::ext x) const { return Real48(x); }
};

struct BlockStores {
    static constexpr bool kChecksEachStore = false;
    bool Rejected = false;  // a value beyond Real48 (or a NaN) was met
    Real48 operator()(fg::ext x) {
        Real48 stored;
        Rejected |= !StoreWithoutFaultCheck(x, stored);
        return stored;
    }
};

namespace detail {

// atan(1 / (ω·T1_d)); T1_d = 0 divides by zero, reported at once when each
// store is checked, else left pending for the block's check.
template <bool kRaiseAtOnce>
inline fg::ext dt1Phase(const TSystemParams& params, fg::ext omega) {
    const fg::ext reciprocal = 1.0L / (omega * params.T1_d);
    if constexpr (kRaiseAtOnce)
        x87::raiseOnFault(reciprocal);
    return x87::arctan(reciprocal);
}

template <bool kRaiseAtOnce>
inline fg::ext phaseIncrement(TSystemKind kind, const TSystemParams& params,
                                  fg::ext omega) {
    switch (kind) {
    case TSystemKind::P: return 0.0L;
    case TSystemKind::PT1: return x87::arctan(-omega * params.T1_p);
    case TSystemKind::I: return -x87::kHalfPi;
    case TSystemKind::D: return x87::kHalfPi;
    case TSystemKind::T: return x87::arctan(-omega * params.T);
    case TSystemKind::DT1: return dt1Phase<kRaiseAtOnce>(params, omega);
    case TSystemKind::PT2:
        return x87::arctan(-omega * params.T11_p) + x87::arctan(-omega * params.T12_P);
    }
    return 0.0L;  // unreachable: every kind is listed
}

}  // namespace detail

// The whole phase increment φ(ω) in radians. DT1 with T1_d = 0 raises
// EZeroDivide.
inline fg::ext PhaseIncrement(TSystemKind kind, const TSystemParams& params,
                                  fg::ext omega) {
    return detail::phaseIncrement<true>(kind, params, omega);
}

// Calls visit(kind) for the seven kinds in the evaluation order, each kind
// as a std::integral_constant, so that switches on it fold away.
namespace detail {
template <typename Visit, std::size_t... I>
[[gnu::always_inline]] inline void visitInEvaluationOrder(Visit& visit, std::index_sequence<I...>) {
    (visit(std::integral_constant<TSystemKind, kEvaluationOrder[I]>{}), ...);
}
}  // namespace detail

template <typename Visit>
[[gnu::always_inline]] inline void forEachInEvaluationOrder(Visit&& visit) {
    detail::visitInEvaluationOrder(visit, std::make_index_sequence<kSystemKindCount>{});
}

// --- The chain in the extended format, nothing rounded ---------------------

// M at ω: the product of the ticked elements' magnitude factors in the
// evaluation order, 1 for none. Negative where the ticked gains make it so.
inline fg::ext ExtendedChainMagnitude(TSystemSet ticked, const TSystemParams& params,
                                          fg::ext omega) {
    fg::ext magnitude = 1.0L;
    for (TSystemKind kind : kEvaluationOrder)
        if (ticked.Contains(kind))
            magnitude *= MagnitudeFactor(kind, params, omega);
    return magnitude;
}

// Φ at ω in radians: the sum of the ticked elements' phase increments in the
// evaluation order, 0 for none. DT1 with T1_d = 0 raises EZeroDivide.
inline fg::ext ExtendedChainPhase(TSystemSet ticked, const TSystemParams& params,
                                      fg::ext omega) {
    fg::ext phase = 0.0L;
    for (TSystemKind kind : kEvaluationOrder)
        if (ticked.Contains(kind))
            phase += PhaseIncrement(kind, params, omega);
    return phase;
}

// --- The chain as the Nyquist diagram applies it ---------------------------

struct ChainValue {
    Real48 Magnitude;  // M
    Real48 Phase;      // Φ in radians
};

// Multiplies M by the element's factor and adds its increment to Φ, each
// stored as Real48 at once; PT2 as two first-order steps (the first carrying
// KP_t2), each rounding magnitude, then phase. Raises what the stores and
// the DT1 phase raise; with BlockStores those faults stay pending instead.
template <typename Stores>
[[gnu::always_inline]] inline void ApplyElement(ChainValue& chain, TSystemKind kind,
                                                const TSystemParams& params, Real48 omega,
                                                Stores& store) {
    if (kind == TSystemKind::PT2) {
        chain.Magnitude = store((params.KP_t2 * Lag(params.T11_p, omega)) * chain.Magnitude);
        chain.Phase = store(chain.Phase + x87::arctan(-omega * params.T11_p));
        chain.Magnitude = store(Lag(params.T12_P, omega) * chain.Magnitude);
        chain.Phase = store(chain.Phase + x87::arctan(-omega * params.T12_P));
        return;
    }
    chain.Magnitude = store(MagnitudeFactor(kind, params, omega) * chain.Magnitude);
    chain.Phase = store(chain.Phase + detail::phaseIncrement<Stores::kChecksEachStore>(
                                          kind, params, omega));
}

inline void ApplyElement(ChainValue& chain, TSystemKind kind, const TSystemParams& params,
                         Real48 omega) {
    CheckedStores store;
    ApplyElement(chain, kind, params, omega, store);
}

// M and Φ of the ticked elements at ω, starting from M = 1, Φ = 0, in the
// evaluation order. No element ticked gives M = 1, Φ = 0.
ChainValue ChainResponse(TSystemSet ticked, const TSystemParams& params, Real48 omega);

}  // namespace fg
