// Complex division as g++ does it for std::complex<long double>: libgcc's
// __divxc3 (GCC 12). Smith's method, scaled where the parts lie near the
// ends of the range, with the NaN results of infinite or zero operands
// recovered as C99 Annex G asks. A template, so that the software build's
// `ext` divides with the same steps and the unit's build can hold the
// steps to the library (complex_division_test).
#pragma once

#include <cmath>
#include <limits>

namespace fg {

template <class T>
void DivideComplex(T a, T b, T c, T d, T& x, T& y) {
    using std::copysign;
    using std::fabs;
    using std::isfinite;
    using std::isinf;
    using std::isnan;
    const T kBig = std::numeric_limits<T>::max() / T(2);
    const T kMin = std::numeric_limits<T>::min();
    const T kMin2 = std::numeric_limits<T>::epsilon();
    const T kMinScale = T(1) / std::numeric_limits<T>::epsilon();
    const T kMax2 = kBig * kMin2;

    if (fabs(c) < fabs(d)) {
        if (fabs(d) >= kBig) {
            a = a / T(2);
            b = b / T(2);
            c = c / T(2);
            d = d / T(2);
        }
        if (fabs(d) < kMin2) {
            a = a * kMinScale;
            b = b * kMinScale;
            c = c * kMinScale;
            d = d * kMinScale;
        } else if ((fabs(a) < kMin && fabs(b) < kMax2 && fabs(d) < kMax2) ||
                   (fabs(b) < kMin && fabs(a) < kMax2 && fabs(d) < kMax2)) {
            a = a * kMinScale;
            b = b * kMinScale;
            c = c * kMinScale;
            d = d * kMinScale;
        }
        const T ratio = c / d;
        const T denom = (c * ratio) + d;
        if (fabs(ratio) > kMin) {
            x = ((a * ratio) + b) / denom;
            y = ((b * ratio) - a) / denom;
        } else {
            x = ((c * (a / d)) + b) / denom;
            y = ((c * (b / d)) - a) / denom;
        }
    } else {
        if (fabs(c) >= kBig) {
            a = a / T(2);
            b = b / T(2);
            c = c / T(2);
            d = d / T(2);
        }
        if (fabs(c) < kMin2) {
            a = a * kMinScale;
            b = b * kMinScale;
            c = c * kMinScale;
            d = d * kMinScale;
        } else if ((fabs(a) < kMin && fabs(b) < kMax2 && fabs(c) < kMax2) ||
                   (fabs(b) < kMin && fabs(a) < kMax2 && fabs(c) < kMax2)) {
            a = a * kMinScale;
            b = b * kMinScale;
            c = c * kMinScale;
            d = d * kMinScale;
        }
        const T ratio = d / c;
        const T denom = (d * ratio) + c;
        if (fabs(ratio) > kMin) {
            x = ((b * ratio) + a) / denom;
            y = (b - (a * ratio)) / denom;
        } else {
            x = (a + (d * (b / c))) / denom;
            y = (b - (d * (a / c))) / denom;
        }
    }

    if (isnan(x) && isnan(y)) {
        const T inf = std::numeric_limits<T>::infinity();
        if (c == T(0) && d == T(0) && (!isnan(a) || !isnan(b))) {
            x = copysign(inf, c) * a;
            y = copysign(inf, c) * b;
        } else if ((isinf(a) || isinf(b)) && isfinite(c) && isfinite(d)) {
            a = copysign(isinf(a) ? T(1) : T(0), a);
            b = copysign(isinf(b) ? T(1) : T(0), b);
            x = inf * (a * c + b * d);
            y = inf * (b * c - a * d);
        } else if ((isinf(c) || isinf(d)) && isfinite(a) && isfinite(b)) {
            c = copysign(isinf(c) ? T(1) : T(0), c);
            d = copysign(isinf(d) ? T(1) : T(0), d);
            x = T(0) * (a * c + b * d);
            y = T(0) * (b * c - a * d);
        }
    }
}

}  // namespace fg
