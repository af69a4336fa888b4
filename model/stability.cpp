#include "stability.h"

#include <algorithm>
#include <limits>

#include "frequency_response.h"
#include "x87.h"

namespace fg {

namespace {

constexpr fg::ext kEpsilon = std::numeric_limits<fg::ext>::epsilon();
constexpr fg::ext kLeadingCancellation = 64.0L * kEpsilon;

fg::ext absolute(fg::ext x) { return x < 0.0L ? -x : x; }

fg::ext modulus(Complex z) {
    const fg::ext re = absolute(z.real());
    const fg::ext im = absolute(z.imag());
    const fg::ext big = std::max(re, im);
    if (big == 0.0L)
        return 0.0L;
    const fg::ext small = std::min(re, im) / big;
    return big * x87::sqrt(1.0L + small * small);
}

int rightLags(const OpenLoop& loop) {
    int count = 0;
    for (int i = 0; i < loop.LagCount; ++i)
        count += loop.TimeConstants[std::size_t(i)] < 0.0L;
    return count;
}

// The coefficient i of a + V·b and the sum of its terms' magnitudes.
fg::ext termSum(const OpenLoop& loop, fg::ext v, int i) {
    return absolute(loop.Denominator[i]) + v * absolute(loop.Numerator[i]);
}

// How many of the lowest coefficients of a + V·b vanish against their terms:
// the closed loop's poles at the origin.
int polesAtOrigin(const OpenLoop& loop, fg::ext v, const Polynomial& c) {
    int count = 0;
    while (count < c.Degree &&
           absolute(c[count]) <= kAxisTolerance * termSum(loop, v, count))
        ++count;
    return count;
}

// Fujiwara's bound: every root of c[low …] has modulus at most
// 2·max |c_(n−i)/c_n|^(1/i) (the last term halved first). Reversed, the
// bound on 1/|z| of the same roots.
fg::ext rootBound(const Polynomial& c, int low, bool reversed) {
    const int n = c.Degree - low;
    const auto coefficient = [&](int i) { return reversed ? c[c.Degree - i] : c[low + i]; };
    const fg::ext lead = absolute(coefficient(n));
    fg::ext bound = 0.0L;
    for (int i = 1; i <= n; ++i) {
        fg::ext ratio = absolute(coefficient(n - i)) / lead;
        if (i == n)
            ratio /= 2.0L;
        if (ratio == 0.0L)
            continue;
        bound = std::max(bound, x87::exp(x87::ln(ratio) / static_cast<fg::ext>(i)));
    }
    return 2.0L * bound;
}

}  // namespace

// --- The verdict from the poles ------------------------------------------------

bool LeadingTermCancels(const OpenLoop& loop, fg::ext v) {
    const int n = std::max(loop.Denominator.Degree, loop.Numerator.Degree);
    if (n < 0)
        return false;
    const fg::ext top = loop.Denominator[n] + v * loop.Numerator[n];
    return absolute(top) <= kLeadingCancellation * termSum(loop, v, n);
}

StabilityVerdict VerdictFromPoles(const OpenLoop& loop, fg::ext v) {
    if (LeadingTermCancels(loop, v))
        return {LoopStability::Undefined, 0};
    const Polynomial c = CharacteristicPolynomial(loop, v);
    const Roots poles = RootsOf(c);
    const int atOrigin = polesAtOrigin(loop, v, c);

    // The poles nearest the origin are the ones the coefficients put there.
    std::array<fg::ext, kMaxLoopDegree> moduli{};
    for (int i = 0; i < poles.Count; ++i)
        moduli[std::size_t(i)] = modulus(poles.Values[std::size_t(i)]);
    std::array<bool, kMaxLoopDegree> origin{};
    for (int taken = 0; taken < atOrigin; ++taken) {
        int nearest = -1;
        for (int i = 0; i < poles.Count; ++i)
            if (!origin[std::size_t(i)] &&
                (nearest < 0 || moduli[std::size_t(i)] < moduli[std::size_t(nearest)]))
                nearest = i;
        origin[std::size_t(nearest)] = true;
    }

    int right = 0;
    bool onAxis = atOrigin > 0;
    for (int i = 0; i < poles.Count; ++i) {
        if (origin[std::size_t(i)])
            continue;
        const fg::ext re = poles.Values[std::size_t(i)].real();
        if (absolute(re) <= kAxisTolerance * moduli[std::size_t(i)])
            onAxis = true;
        else if (re > 0.0L)
            ++right;
    }
    if (right > 0)
        return {LoopStability::Unstable, right};
    return {onAxis ? LoopStability::Marginal : LoopStability::Stable, 0};
}

StabilityVerdict ClosedLoopVerdict(TSystemSet ticked, const TSystemParams& params) {
    return VerdictFromPoles(OpenLoopOf(ticked, params), 1.0L);
}

std::string VerdictText(const StabilityVerdict& verdict) {
    const std::string lead = "Geschlossener Regelkreis: ";
    switch (verdict.Kind) {
    case LoopStability::Stable: return lead + "stabil";
    case LoopStability::Marginal: return lead + "grenzstabil";
    case LoopStability::Undefined: return lead + "nicht definiert (1 + G(\u221E) = 0)";
    case LoopStability::Unstable:
        return lead + "instabil (" + std::to_string(verdict.RightPoles) +
               (verdict.RightPoles == 1 ? " Pol rechts)" : " Pole rechts)");
    }
    return lead;
}

std::string DecidingNote(const StabilityVerdict& verdict, const StabilityMargins& margins,
                         const OpenLoop& loop) {
    if (verdict.Kind == LoopStability::Marginal || verdict.Kind == LoopStability::Undefined ||
        (!margins.Gain && !margins.Phase))
        return {};
    if (rightLags(loop) > 0)
        return "Offener Kreis mit Polen rechts: es entscheiden die Pole";
    const bool suggestsStable = (!margins.Gain || margins.Gain->Margin > 0.0L) &&
                                (!margins.Phase || margins.Phase->Margin > 0.0L);
    if (suggestsStable != (verdict.Kind == LoopStability::Stable))
        return "Die Reserven t\u00E4uschen hier: es entscheiden die Pole";
    return {};
}

// --- The Nyquist criterion ---------------------------------------------------------

Complex ChainTransfer(TSystemSet ticked, const TSystemParams& params, Complex s) {
    Complex g = 1.0L;
    const auto lag = [&](fg::ext t) { return 1.0L / (1.0L + s * t); };
    for (TSystemKind kind : kEvaluationOrder) {
        if (!ticked.Contains(kind))
            continue;
        switch (kind) {
        case TSystemKind::P: g *= static_cast<fg::ext>(params.KP); break;
        case TSystemKind::PT1: g *= static_cast<fg::ext>(params.Kp_t1) * lag(params.T1_p); break;
        case TSystemKind::I: g *= static_cast<fg::ext>(params.Ki) / s; break;
        case TSystemKind::D: g *= static_cast<fg::ext>(params.KD) * s; break;
        case TSystemKind::T: g *= lag(params.T); break;
        case TSystemKind::DT1: g *= static_cast<fg::ext>(params.KD_t1) * s * lag(params.T1_d); break;
        case TSystemKind::PT2:
            g *= static_cast<fg::ext>(params.KP_t2) * lag(params.T11_p) * lag(params.T12_P);
            break;
        }
    }
    return g;
}

namespace {

// Follows arg F(s(t)) for t from t0 to t1 piece by piece.
template <typename Path, typename Function>
class ArgumentTracker {
public:
    ArgumentTracker(Path path, Function f) : m_path(path), m_f(f) {}

    // The continuous change of arg F along the path, over `pieces` equal
    // pieces of t, each halved until it is followed safely.
    fg::ext Change(fg::ext t0, fg::ext t1, int pieces) {
        fg::ext total = 0.0L;
        Complex previous = m_f(m_path(t0));
        for (int i = 0; i < pieces; ++i) {
            const fg::ext a = t0 + (t1 - t0) * static_cast<fg::ext>(i) / pieces;
            const fg::ext b = t0 + (t1 - t0) * static_cast<fg::ext>(i + 1) / pieces;
            const Complex next = m_f(m_path(b));
            total += piece(a, b, previous, next, 0);
            previous = next;
        }
        return total;
    }

private:
    static fg::ext turn(Complex from, Complex to) {
        const Complex q = to * std::conj(from);
        return x87::atan2(q.imag(), q.real());
    }

    fg::ext piece(fg::ext a, fg::ext b, Complex fa, Complex fb, int depth) {
        const fg::ext m = (a + b) / 2.0L;
        const Complex fm = m_f(m_path(m));
        const fg::ext whole = turn(fa, fb);
        const fg::ext first = turn(fa, fm);
        const fg::ext second = turn(fm, fb);
        const bool small = absolute(first) < x87::kPi / 4.0L && absolute(second) < x87::kPi / 4.0L;
        if ((small && absolute(first + second - whole) < 1e-12L) || depth >= kMaxDepth)
            return first + second;
        return piece(a, m, fa, fm, depth + 1) + piece(m, b, fm, fb, depth + 1);
    }

    static constexpr int kMaxDepth = 80;
    Path m_path;
    Function m_f;
};

template <typename Path, typename Function>
fg::ext argumentChange(Path path, Function f, fg::ext t0, fg::ext t1, int pieces) {
    return ArgumentTracker<Path, Function>(path, f).Change(t0, t1, pieces);
}

// Z for the contour whose two rays leave the origin at ±θ, θ = π/2 ∓ the
// tolerance (tilted into the right half-plane for `strict`, out of it
// otherwise), with the small arc of radius ε passing the origin on the
// right (strict) or on the left, and the big arc of radius R.
int rightZeros(TSystemSet ticked, const TSystemParams& params, fg::ext v, fg::ext epsilon,
               fg::ext radius, int openLoopRight, int poleAtOrigin, bool strict) {
    const auto f = [&](Complex s) { return 1.0L + v * ChainTransfer(ticked, params, s); };
    const fg::ext tilt = strict ? kAxisTolerance : -kAxisTolerance;
    const Complex up(tilt, x87::sqrt(1.0L - tilt * tilt));
    const fg::ext angle = x87::atan2(up.imag(), up.real());

    const fg::ext lnEpsilon = x87::ln(epsilon);
    const fg::ext lnRadius = x87::ln(radius);
    const auto ray = [&](fg::ext t) { return x87::exp(t) * up; };
    const auto polar = [](fg::ext r) {
        return [r](fg::ext theta) { return Complex(r * x87::cos(theta), r * x87::sin(theta)); };
    };
    const fg::ext alongRay = argumentChange(ray, f, lnEpsilon, lnRadius, 2048);
    const fg::ext bigArc = argumentChange(polar(radius), f, angle, -angle, 256);
    const fg::ext smallArc =
        strict ? argumentChange(polar(epsilon), f, -angle, angle, 256)
               : argumentChange(polar(epsilon), f, -angle, angle - 2.0L * x87::kPi, 256);
    const fg::ext change = 2.0L * alongRay + bigArc + smallArc;
    const fg::ext turns = -change / (2.0L * x87::kPi);
    const int n = static_cast<int>(turns < 0.0L ? turns - 0.5L : turns + 0.5L);
    const int p = openLoopRight + (strict ? 0 : poleAtOrigin);
    return n + p;
}

}  // namespace

StabilityVerdict VerdictFromNyquist(TSystemSet ticked, const TSystemParams& params,
                                    fg::ext v) {
    const OpenLoop loop = OpenLoopOf(ticked, params);
    if (LeadingTermCancels(loop, v))
        return {LoopStability::Undefined, 0};
    const int openRight = rightLags(loop);
    if (v * loop.Gain == 0.0L) {
        if (openRight > 0)
            return {LoopStability::Unstable, openRight};
        return {loop.PolePower > 0 ? LoopStability::Marginal : LoopStability::Stable, 0};
    }

    // The contour's radii: below and beyond every pole and zero of
    // 1 + V·G but a zero the coefficients put at the origin, which the small
    // arc then encloses or passes.
    const Polynomial c = CharacteristicPolynomial(loop, v);
    if (c.Degree < 1)
        return {LoopStability::Stable, 0};
    int low = 0;
    if (loop.PolePower == 0) {
        // G(0) as the limit s → 0: the gains' product, or 0 with a zero
        // left at the origin (the factors themselves would form ∞·0 where
        // I and D cancel).
        const fg::ext atZero = 1.0L + (loop.ZeroPower > 0 ? 0.0L : v * loop.Gain);
        if (absolute(atZero) <= kAxisTolerance * (1.0L + absolute(atZero - 1.0L)))
            low = 1;
    }
    while (low < c.Degree && c[low] == 0.0L)
        ++low;
    fg::ext smallest = low < c.Degree ? 1.0L / rootBound(c, low, true)
                                          : std::numeric_limits<fg::ext>::max();
    fg::ext largest = low < c.Degree ? rootBound(c, low, false) : 0.0L;
    for (int i = 0; i < loop.LagCount; ++i) {
        const fg::ext pole = 1.0L / absolute(loop.TimeConstants[std::size_t(i)]);
        smallest = std::min(smallest, pole);
        largest = std::max(largest, pole);
    }
    if (largest == 0.0L)
        largest = 1.0L;
    if (smallest > largest)
        smallest = largest;
    const fg::ext epsilon = smallest / 4.0L;
    const fg::ext radius = largest * 4.0L;

    const int right = rightZeros(ticked, params, v, epsilon, radius, openRight, loop.PolePower, true);
    const int rightOrOn =
        rightZeros(ticked, params, v, epsilon, radius, openRight, loop.PolePower, false);
    if (right > 0)
        return {LoopStability::Unstable, right};
    return {rightOrOn > right ? LoopStability::Marginal : LoopStability::Stable, 0};
}

// --- Critical gains ------------------------------------------------------------------

std::vector<CriticalGain> CriticalGains(const OpenLoop& loop) {
    std::vector<CriticalGain> gains;
    const fg::ext k = loop.Gain;
    if (k == 0.0L || loop.Numerator.Degree < 0)
        return gains;
    const int m = loop.ZeroPower;
    const Polynomial& a = loop.Denominator;

    // a(jω) = Re + j·ω·Im' with Re = a0 − a2·x + a4·x² − a6·x³ and
    // Im' = a1 − a3·x + a5·x², x = ω².
    Polynomial realPart, imagPart;
    for (int i = 0; i <= kMaxLoopDegree; ++i) {
        const fg::ext sign = (i / 2) % 2 == 0 ? 1.0L : -1.0L;
        if (i % 2 == 0)
            realPart.Coefficients[std::size_t(i / 2)] = sign * a[i];
        else
            imagPart.Coefficients[std::size_t(i / 2)] = sign * a[i];
    }
    realPart.Trim();
    imagPart.Trim();
    const Polynomial& condition = m % 2 == 0 ? imagPart : realPart;

    // V at ω from a(jω) + V·K·(jω)^m = 0.
    const auto gainAt = [&](fg::ext omega) -> fg::ext {
        const fg::ext x = omega * omega;
        const fg::ext re = realPart.At(x).real();
        const fg::ext im = omega * imagPart.At(x).real();
        switch (m) {
        case 0: return -re / k;
        case 1: return -im / (k * omega);
        default: return re / (k * x);
        }
    };

    // A real pole crossing at the origin: a(0) + V·b(0) = 0. Where a is a
    // constant (P alone, say), a + V·b is one too: there is no pole to
    // cross, and at V = −a0/K the loop is not defined (1 + V·G = 0).
    if (m == 0 && a.Degree >= 1 && a[0] != 0.0L && -a[0] / k > 0.0L)
        gains.push_back({-a[0] / k, 0.0L});

    std::vector<fg::ext> squares;
    for (Complex root : RootsOf(condition)) {
        if (root.imag() != 0.0L || root.real() <= 0.0L)
            continue;
        fg::ext x = root.real();
        // Newton's steps on the real root: the roots come with their
        // backward error; a few steps make a simple one exact to rounding.
        for (int step = 0; step < 4; ++step) {
            const fg::ext slope = condition.DerivativeAt(x).real();
            if (slope == 0.0L)
                break;
            const fg::ext next = x - condition.At(x).real() / slope;
            if (!(next > 0.0L))
                break;
            x = next;
        }
        if (std::find(squares.begin(), squares.end(), x) != squares.end())
            continue;
        squares.push_back(x);
        const fg::ext omega = x87::sqrt(x);
        const fg::ext v = gainAt(omega);
        if (v > 0.0L)
            gains.push_back({v, omega});
    }
    std::sort(gains.begin(), gains.end(),
              [](const CriticalGain& x, const CriticalGain& y) { return x.V < y.V; });
    return gains;
}

}  // namespace fg
