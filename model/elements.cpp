/*
 * Maps parameter steps to their storage and default texts, fills the parameters from field texts,
 * and folds the ticked elements into one magnitude and phase. Storing goes through the same
 * step-to-member mapping that other callers use.
 */
#include "elements.h"

#include "exceptions.h"
#include "fields.h"
#include "numtext.h"
#include "x87.h"

namespace fg {

// Placed by each field's Step, so the order of kFields does not matter; a step without a field
// would keep an empty view.
constexpr std::array<std::string_view, kParamCount> kDefaultTexts = [] {
    std::array<std::string_view, kParamCount> texts;
    for (const FieldInfo& field : kFields)
        texts[std::size_t(field.Step)] = field.DefaultText;
    return texts;
}();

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
        const fg::ext value = TextToFloat(texts[step], decimalSeparator);
        // Conversion to Real48 happens before the assignment, so an overflow leaves this member
        // untouched.
        ParamOfStep(params, ParamStep(step)) = value;
    }
}

ChainValue ChainResponse(TSystemSet ticked, const TSystemParams& params, Real48 omega) {
    ChainValue chain{Real48(1.0L), Real48(0.0L)};
    for (TSystemKind kind : kEvaluationOrder)
        if (ticked.Contains(kind))
            ApplyElement(chain, kind, params, omega);
    return chain;
}

}  // namespace fg
