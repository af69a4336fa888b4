#!/usr/bin/env python3
"""The closed loop's step response against an independent high-precision
reference.

For every chain of the table below, closed_step_dump (the first argument)
prints the stored parameters, the closed loop's curve as DrawStep drew it
and the characteristics beside it. This script forms, with mpmath at 80
digits and from the same stored values, the open loop G = b/a as
polynomials, the closed loop's step transform H(s) = b(s) / (s·(a(s) + b(s))),
takes its polynomial part off as impulses, finds the poles with
mpmath.polyroots (equal ones merged by their multiplicity) and sums the
residues of H(s)·e^(st), repeated poles by their Laurent series. A chain
passes when every drawn value differs from the reference by at most 1e-10
of the largest |h| on the page, the values flagged as beyond range are
exactly those beyond it, the impulse, the doublet and the final value
agree, the characteristics hold on the reference (h there within 1e-9 of
the band's edge, the peak within 1e-10 of the reference's maximum), and no
x87 fault flag was left set.

Requires python3-mpmath; without it the test fails.
"""
import random
import subprocess
import sys

try:
    import mpmath
    from mpmath import mp, mpf, mpc
except ImportError:
    sys.exit("closed_step_reference.py needs python3-mpmath (scripts/deps.sh test installs it)")

mp.dps = 80

RANGE_LIMIT = mpf(10) ** 4000
TOLERANCE = mpf("1e-10")
# Below the extended format's smallest subnormal a value can only be 0: a
# page whose values all lie there (a decay sampled far beyond its time
# constants) is compared with that floor.
FLOOR = mpf(2) ** -16445
BAND = mpf("0.02")

# (name, chain, fields). The closed loop of PT2 with T11 = 1, T12 = 0.5 has
# a double pole at −1.5 where Kp = (T11 − T12)²/(4·T11·T12) = 0.125.
CHAINS = [
    ("P alone: a constant", "P", ""),
    ("PT1 alone", "PT1", ""),
    ("default chain", "PT1,DT1", ""),
    ("all seven", "P,T,PT1,PT2,I,D,DT1", ""),
    ("I alone", "I", ""),
    ("I with PT2 below the critical gain", "I,PT2", "I.Ki=1 PT2.T11=0.1 PT2.T12=0.1"),
    ("I with PT2 above the critical gain", "I,PT2", "I.Ki=40 PT2.T11=0.1 PT2.T12=0.1"),
    ("double pole at the breakaway", "PT2", "PT2.Kp=0.125 PT2.T11=1 PT2.T12=0.5"),
    ("one part in 1e9 beside the breakaway", "PT2", "PT2.Kp=0.125000000125 PT2.T11=1 PT2.T12=0.5"),
    ("one part in 1e9 below the breakaway", "PT2", "PT2.Kp=0.124999999875 PT2.T11=1 PT2.T12=0.5"),
    # Kp·Ki such that D = 1/(2·√(Ki·T)) = 0.001 for I,PT1: Ki·T = 250000
    ("lightly damped pair, D = 0.001", "I,PT1", "I.Ki=250000 PT1.Kp=1 PT1.T1=1"),
    ("lightly damped pair with a fast lag", "I,PT1,T", "I.Ki=250000 PT1.Kp=1 PT1.T1=1 T.T=1E-9"),
    ("poles over ten decades", "PT1,PT2", "PT1.Kp=1 PT1.T1=1E5 PT2.Kp=1 PT2.T11=1 PT2.T12=1E-5"),
    ("ten decades with I", "I,T,PT1", "I.Ki=1E-5 T.T=1E-5 PT1.Kp=1 PT1.T1=1"),
    ("D alone: a jump", "D", ""),
    # Two real poles near 17.28 (relative 1e-9 apart), once merged into a
    # double pole that put h(100) 1.5e-10 of max|h| off.
    ("twin poles of two negative lags", "P,PT2,PT1",
     "P.P=0.0076181 PT2.Kp=15.3911846026246677516507 PT2.T11=-0.0563759 "
     "PT2.T12=-0.059454 PT1.T1=19.1432"),
    ("D with DT1", "D,DT1", ""),
    ("DT1 alone: a jump", "DT1", ""),
    ("DT1 with T1 = -KD: an impulse", "DT1", "DT1.KD=0.5 DT1.T1=-0.5"),
    ("D with DT1 of T1 = 0", "D,DT1", "DT1.T1=0"),
    ("I with D", "I,D", ""),
    ("negative PT1 stabilised by feedback (1 + Kp < 0)", "PT1", "PT1.Kp=-3 PT1.T1=-0.5"),
    ("negative PT1 left unstable", "PT1", "PT1.Kp=0.5 PT1.T1=-0.5"),
    ("unstable growth beyond range", "I,PT2", "I.Ki=1E6 PT2.T11=0.1 PT2.T12=0.1"),
    ("negative gain", "PT1", "PT1.Kp=-0.5"),
    ("pole at 0 from the loop", "PT1", "PT1.Kp=-1"),
    ("zero gain", "PT1,I", "PT1.Kp=0"),
]


def random_chains(count, seed=19):
    """Chains of random elements, gains from 1e-3 to 1e3 and time constants
    from 1e-4 to 1e4, some negative, the same on every run."""
    generator = random.Random(seed)
    kinds = ["P", "T", "PT1", "PT2", "I", "D", "DT1"]
    chains = []
    for i in range(count):
        ticked = [k for k in kinds if generator.random() < 0.5] or ["PT2"]
        fields = {}
        for name in ["P.P", "PT1.Kp", "PT2.Kp", "I.Ki", "D.KD", "DT1.KD"]:
            fields[name] = f"{10 ** generator.uniform(-3, 3):.6g}"
        for name in ["T.T", "PT1.T1", "PT2.T11", "PT2.T12", "DT1.T1"]:
            value = 10 ** generator.uniform(-4, 4)
            if generator.random() < 0.15:
                value = -value
            fields[name] = f"{value:.6g}"
        settings = " ".join(f"{name}={text}" for name, text in fields.items())
        chains.append((f"random chain {i + 1}: {','.join(ticked)} {settings}", ",".join(ticked),
                       settings))
    return chains


CHAINS += random_chains(16)


def parse_dump(text):
    chains = []
    current = None
    for line in text.splitlines():
        words = line.split()
        if current is None:
            current = {"params": {}, "samples": [], "characteristics": {}}
        if words[0] == "param":
            current["params"][words[1]] = mpf(float(words[2]))
        elif words[0] in ("impulse", "doublet"):
            current[words[0]] = mpf(words[1])
        elif words[0] == "final":
            current["final"] = None if words[1] == "none" else mpf(words[1])
        elif words[0] == "defined":
            current["defined"] = words[1] == "1"
        elif words[0] in ("rise", "settle"):
            current["characteristics"][words[0]] = None if words[1] == "none" else mpf(words[1])
        elif words[0] == "peak":
            current["characteristics"]["peak"] = (
                None if words[1] == "none" else (mpf(words[1]), mpf(words[2])))
        elif words[0] == "sample":
            current["samples"].append((mpf(words[1]), mpf(words[2]), words[3] == "1"))
        elif words[0] == "x87":
            current["x87"] = int(words[1])
        elif words[0] == "end-of-chain":
            chains.append(current)
            current = None
    return chains


def poly_mul(a, b):
    out = [mpf(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            out[i + j] += x * y
    return out


def trim(poly):
    while poly and poly[-1] == 0:
        poly = poly[:-1]
    return poly


class ClosedLoop:
    """H(s) = b(s) / (s·(a(s) + b(s))), G = b/a = K·s^m / (s^k·Π(1 + s·T))."""

    def __init__(self, chain, p):
        gain = mpf(1)
        zeros = 0
        integrators = 0
        lags = []
        ticked = [] if chain == "-" else chain.split(",")

        def lag(t):
            if t != 0:
                lags.append(t)

        if "P" in ticked:
            gain *= p["P.P"]
        if "T" in ticked:
            lag(p["T.T"])
        if "PT1" in ticked:
            gain *= p["PT1.Kp"]
            lag(p["PT1.T1"])
        if "PT2" in ticked:
            gain *= p["PT2.Kp"]
            lag(p["PT2.T11"])
            lag(p["PT2.T12"])
        if "I" in ticked:
            gain *= p["I.Ki"]
            integrators += 1
        if "D" in ticked:
            gain *= p["D.KD"]
            zeros += 1
        if "DT1" in ticked:
            gain *= p["DT1.KD"]
            zeros += 1
            lag(p["DT1.T1"])
        common = min(zeros, integrators)
        zeros -= common
        integrators -= common

        a = [mpf(0)] * integrators + [mpf(1)]
        for t in lags:
            a = poly_mul(a, [mpf(1), t])
        b = [mpf(0)] * zeros + [gain]
        size = max(len(a), len(b))
        closed = trim([(a[i] if i < len(a) else 0) + (b[i] if i < len(b) else 0)
                       for i in range(size)])
        self.gain = gain
        self.zero = gain == 0 or not closed
        if self.zero:
            self.num, self.den, self.impulses, self.poles = [], [mpf(1)], {}, {}
            self.stable = gain == 0
            self.final_value = mpf(0) if gain == 0 else None
            return
        num = b
        den = [mpf(0)] + closed
        while num[0] == 0 and den[0] == 0:
            num, den = num[1:], den[1:]
        self.num, self.den = num, den
        self.impulses = self._divide()
        self.poles = {}
        if len(self.den) > 1:
            roots = mpmath.polyroots(list(reversed(self.den)), maxsteps=800, extraprec=600)
            for root in roots:
                root = mpc(root)
                for known in list(self.poles):
                    if abs(root - known) <= mpf("1e-30") * max(abs(known), 1):
                        self.poles[known] += 1
                        break
                else:
                    self.poles[root] = 1
        closed_poles = mpmath.polyroots(list(reversed(closed)), maxsteps=800, extraprec=600) \
            if len(closed) > 1 else []
        self.stable = all(mpc(r).real < 0 for r in closed_poles) and \
            len(closed) - 1 >= len(b) - 1
        self.final_value = gain * (1 if zeros == 0 else 0) / closed[0] if self.stable else None

    def _divide(self):
        num = list(self.num)
        den = self.den
        weights = {}
        while len(num) >= len(den):
            coefficient = num[-1] / den[-1]
            shift = len(num) - len(den)
            weights[shift] = coefficient
            for i, d in enumerate(den):
                num[shift + i] -= coefficient * d
            num.pop()
        self.num = num
        return weights

    def value(self, t):
        if not any(self.num) or not self.poles:
            return mpf(0)
        if t == 0:
            return self.num[-1] / self.den[-1] if len(self.num) == len(self.den) - 1 else mpf(0)
        total = mpc(0)
        lead = self.den[-1]
        for pole, order in self.poles.items():
            series = [mpc(0)] * order
            for power, coefficient in enumerate(self.num):
                for k in range(min(power, order - 1) + 1):
                    series[k] += coefficient * mpmath.binomial(power, k) * pole ** (power - k)
            exp_series = [mpmath.exp(pole * t) * t**k / mpmath.factorial(k) for k in range(order)]
            series = poly_mul(series, exp_series)[:order]
            for other, multiplicity in self.poles.items():
                if other == pole:
                    continue
                d = pole - other
                inverse = [(-1) ** k / d ** (k + 1) for k in range(order)]
                for _ in range(multiplicity):
                    series = poly_mul(series, inverse)[:order]
            total += series[order - 1] / lead
        return total.real


def check_characteristics(loop, dumped, references, failures):
    """The figures hold on the reference: h/h∞ on the band's edge at the rise
    and the settling time, outside the band on one side at every sample
    before the rise and inside at every sample after the settling time, and
    the peak the reference's local maximum."""
    found = dumped["characteristics"]
    final = loop.final_value
    if final is None or final == 0:
        if any(found.get(k) is not None for k in ("rise", "settle", "peak")):
            failures.append(f"characteristics without a final value: {found}")
        return
    y = lambda t: loop.value(t) / final
    for what in ("rise", "settle"):
        t = found.get(what)
        if t is None:
            # the band may be left only beyond the page
            continue
        edge = abs(y(t) - 1) - BAND if t > 0 else mpf(0)
        if abs(edge) > mpf("1e-9"):
            failures.append(f"{what} time {mpmath.nstr(t, 12)}: |h/h∞ − 1| − 2 % = "
                            f"{mpmath.nstr(edge, 3)} on the reference")
    samples = [(t, r / final) for (t, _, _), r in zip(dumped["samples"], references)]
    rise = found.get("rise")
    if rise is not None:
        before = [y for t, y in samples if t < rise]
        below = bool(before) and before[0] < 1
        if any(abs(y - 1) <= BAND or (y < 1) != below for y in before):
            failures.append(f"rise time {mpmath.nstr(rise, 12)}: the band is reached earlier")
    settle = found.get("settle")
    if settle is not None and any(abs(y - 1) > BAND for t, y in samples if t > settle):
        failures.append(f"settling time {mpmath.nstr(settle, 12)}: the band is left later")
    peak = found.get("peak")
    if peak is not None:
        t, h = peak
        try:
            t_ref = mpmath.findroot(lambda x: mpmath.diff(loop.value, x), t)
        except (ValueError, ZeroDivisionError):
            t_ref = t
        h_ref = loop.value(t_ref)
        if abs(h - h_ref) > TOLERANCE * abs(h_ref):
            failures.append(f"peak {mpmath.nstr(h, 15)} at {mpmath.nstr(t, 10)}, reference "
                            f"{mpmath.nstr(h_ref, 15)} at {mpmath.nstr(t_ref, 10)}")


def check(name, chain, dumped):
    loop = ClosedLoop(chain, dumped["params"])
    failures = []
    if dumped["x87"] != 0:
        failures.append(f"x87 fault flags left set: {dumped['x87']}")
    impulse = loop.impulses.get(0, mpf(0))
    doublet = loop.impulses.get(1, mpf(0))
    for what, got, want in (("impulse", dumped["impulse"], impulse),
                            ("doublet", dumped["doublet"], doublet)):
        if abs(got - want) > mpf("1e-15") * abs(want):
            failures.append(f"{what} {got} instead of {want}")
    want_final = loop.final_value
    if (dumped["final"] is None) != (want_final is None) or (
            want_final is not None and abs(dumped["final"] - want_final) > mpf("1e-15") * abs(want_final)):
        failures.append(f"final value {dumped['final']} instead of {want_final}")

    references = [loop.value(t) for t, _, _ in dumped["samples"]]
    drawn = [abs(r) for r, (_, _, beyond) in zip(references, dumped["samples"]) if not beyond]
    largest = max(drawn, default=mpf(0))
    worst = mpf(0)
    for (t, h, beyond), reference in zip(dumped["samples"], references):
        should_be_beyond = abs(reference) > RANGE_LIMIT
        if beyond != should_be_beyond and abs(abs(reference) / RANGE_LIMIT - 1) > mpf("1e-12"):
            failures.append(f"t = {mpmath.nstr(t, 8)}: beyond range {beyond}, reference "
                            f"{mpmath.nstr(reference, 8)}")
            break
        if beyond:
            continue
        error = abs(h - reference)
        worst = max(worst, error)
        if error > TOLERANCE * largest and error > FLOOR:
            failures.append(f"t = {mpmath.nstr(t, 12)}: {mpmath.nstr(h, 21)} instead of "
                            f"{mpmath.nstr(reference, 21)} (largest |h| {mpmath.nstr(largest, 6)})")
            break
    check_characteristics(loop, dumped, references, failures)
    relative = worst / largest if largest else worst
    status = "ok" if not failures else "FAILED"
    print(f"{status:6} {name}: {len(references)} samples, largest error "
          f"{mpmath.nstr(relative, 3)} of largest |h|")
    for failure in failures:
        print(f"       {failure}")
    return not failures


def main():
    dump = sys.argv[1]
    lines = "".join(f"{chain} {fields}\n" for _, chain, fields in CHAINS)
    output = subprocess.run([dump], input=lines, capture_output=True, text=True, check=True).stdout
    dumped = parse_dump(output)
    if len(dumped) != len(CHAINS):
        print(f"closed_step_dump answered {len(dumped)} chains of {len(CHAINS)}")
        return 1
    passed = [check(name, chain, d) for (name, chain, _), d in zip(CHAINS, dumped)]
    return 0 if all(passed) else 1


if __name__ == "__main__":
    sys.exit(main())
