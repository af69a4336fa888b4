#include "draw_command.h"

#include "bode.h"
#include "nyquist.h"
#include "x87.h"

namespace fg {

void RunDrawCommand(TSystemParams& params, const FieldTexts& texts,
                    std::string_view decimalSeparator, TSystemSet ticked, DrawingSurface& bode,
                    DrawingSurface& nyquist, NyquistLocus* nyquistLocus,
                    BodeCurve* bodeCurve) {
    // A flag left pending by code outside the command must never be
    // reported as the command's own, and one the command leaves behind
    // (a rejected text may stop half-way through its conversion) must not
    // reach whoever computes next.
    x87::resetToStartState();
    try {
        StoreParams(params, texts, decimalSeparator);
        if (bodeCurve)
            DrawBode(bode, ticked, params, *bodeCurve);
        else
            DrawBode(bode, ticked, params);
        if (nyquistLocus)
            DrawNyquist(nyquist, ticked, params, *nyquistLocus);
        else
            DrawNyquist(nyquist, ticked, params);
    } catch (...) {
        x87::resetToStartState();
        throw;
    }
    x87::resetToStartState();
}

}  // namespace fg
