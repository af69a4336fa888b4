// The chain as the open loop of a unity negative feedback loop, as two real
// polynomials, and the closed loop's poles.
//
// The ticked elements make G(s) = b(s) / a(s) with
//   b(s) = K · s^m,   a(s) = s^k · Π (1 + s·T_i),
// K the product of the ticked gains (KP, Kp_t1, KP_t2, Ki, KD, KD_t1; T has
// none), m the zeros at 0 (one each for D and DT1), k the pole of I, and one
// lag for each of T, PT1 (T1_p), DT1 (T1_d) and PT2 (T11_p, T12_P); a time
// constant of 0 makes its lag 1. The powers of s that b and a share are
// cancelled, so at most one of m, k is left. Coefficients are ascending and
// formed in the extended format from the stored Real48 values, each product
// rounded once per factor; the degree is at most 6.
//
// With a factor V > 0 on the whole open loop (V = 1: the chain as typed),
// the closed loop's poles are the roots of a(s) + V·b(s).
#pragma once

#include <array>
#include <complex>

#include "elements.h"

namespace fg {

using Complex = std::complex<fg::ext>;

inline constexpr int kMaxLoopDegree = 6;

// c[0] + c[1]·s + … + c[Degree]·s^Degree, c[Degree] ≠ 0; the zero
// polynomial has Degree −1. Coefficients above Degree are 0.
struct Polynomial {
    std::array<fg::ext, kMaxLoopDegree + 1> Coefficients{};
    int Degree = -1;

    fg::ext operator[](int i) const { return Coefficients[std::size_t(i)]; }
    // Sets Degree to the highest nonzero coefficient.
    void Trim();
    // The value at s by Horner's rule, and its derivative.
    Complex At(Complex s) const;
    Complex DerivativeAt(Complex s) const;
    // Σ |c_i|·|s|^i: the scale against which a value at s is small.
    fg::ext MagnitudeSum(fg::ext modulus) const;
};

// |p(s)| / Σ |c_i|·|s|^i: the relative change of the coefficients that
// makes s an exact root. 0 for an exact root, and for s = 0 where c_0 = 0.
fg::ext BackwardError(const Polynomial& p, Complex s);

// The open loop G = b/a of the ticked elements, from the stored parameters.
struct OpenLoop {
    Polynomial Numerator;    // b(s) = Gain · s^ZeroPower (zero polynomial for K = 0)
    Polynomial Denominator;  // a(s) = s^PolePower · Π (1 + s·T_i), a(0) = 1 without I
    fg::ext Gain = 1.0L; // K, 1 for no element ticked
    int ZeroPower = 0;       // m after cancelling
    int PolePower = 0;       // k after cancelling
    // The nonzero time constants of the lags, in the evaluation order
    // (PT1, T, DT1, PT2's two); each lag's pole is −1/T_i.
    std::array<fg::ext, 5> TimeConstants{};
    int LagCount = 0;
};

OpenLoop OpenLoopOf(TSystemSet ticked, const TSystemParams& params);

// a(s) + V·b(s), trimmed to its true degree.
Polynomial CharacteristicPolynomial(const OpenLoop& loop, fg::ext v);

// The roots of a polynomial of degree ≤ kMaxLoopDegree, with multiplicity.
// Real coefficients give exact conjugate pairs and exactly real roots where
// a real root is as good as the computed one; sorted by real part, then
// imaginary part. Every root's backward error is at the rounding level of
// the extended format (a few 10^−18), multiple roots included: a k-fold
// root comes out as k roots within about eps^(1/k) of it.
struct Roots {
    std::array<Complex, kMaxLoopDegree> Values{};
    int Count = 0;
    const Complex* begin() const { return Values.data(); }
    const Complex* end() const { return Values.data() + Count; }
};

// A constant polynomial (or the zero polynomial) has no roots.
Roots RootsOf(const Polynomial& p);

// The closed loop's poles for the factor V: RootsOf(CharacteristicPolynomial).
Roots ClosedLoopPoles(const OpenLoop& loop, fg::ext v);

}  // namespace fg
