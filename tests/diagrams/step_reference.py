#!/usr/bin/env python3
"""The step response page against an independent high-precision reference.

For every chain of the table below, step_dump (given as the first argument)
prints the stored parameters and the curve DrawStep drew. This script forms
H(s) = G(s)/s from the same stored values as polynomials, takes the
polynomial part off as impulses and sums the residues of H(s)·e^(st) at its
poles, repeated poles by their Laurent series, all with mpmath at 80
digits. A chain passes when every drawn value differs from the reference by
at most 1e-10 of the largest |h| on the page, the values flagged as beyond
range are exactly those beyond it, the impulse, the doublet and the final
value agree, and no x87 fault flag was left set.

Requires python3-mpmath; without it the test fails.
"""
import random
import subprocess
import sys

try:
    import mpmath
    from mpmath import mp, mpf
except ImportError:
    sys.exit("step_reference.py needs python3-mpmath (scripts/deps.sh test installs it)")

mp.dps = 80

RANGE_LIMIT = mpf(10) ** 4000
TOLERANCE = mpf("1e-10")
# Below the extended format's smallest subnormal a value can only be 0: a
# page whose values all lie there (a decay sampled far beyond its time
# constants) is compared with that floor.
FLOOR = mpf(2) ** -16445

# (name, chain, fields): every element alone, pairs, equal and nearly equal
# time constants, a spread of twelve decades, negative time constants
CHAINS = [
    ("nothing ticked", "-", ""),
    ("P alone", "P", ""),
    ("T alone", "T", ""),
    ("PT1 alone", "PT1", ""),
    ("PT2 alone, equal lags", "PT2", ""),
    ("PT2 alone, unequal lags", "PT2", "PT2.T12=0.03"),
    ("I alone", "I", ""),
    ("D alone", "D", ""),
    ("DT1 alone", "DT1", ""),
    ("DT1 with T1 = 0", "DT1", "DT1.T1=0"),
    ("default chain", "PT1,DT1", ""),
    ("all seven", "P,T,PT1,PT2,I,D,DT1", ""),
    ("T equal to PT1's T1", "T,PT1", "T.T=0.02"),
    ("T, PT1 and PT2 all equal", "T,PT1,PT2", "T.T=0.1 PT1.T1=0.1"),
    ("PT2 lags one part in 1e9 apart", "PT2", "PT2.T12=0.1000000001"),
    ("three lags 1e-9 apart with I", "T,PT2,I",
     "T.T=0.1 PT2.T11=0.1000000001 PT2.T12=0.0999999999"),
    ("four lags 1e-9 apart with D", "T,PT1,PT2,D",
     "T.T=2 PT1.T1=2.000000002 PT2.T11=1.999999998 PT2.T12=2.000000004"),
    ("time constants 1e-6 to 1e6", "T,PT1,PT2,DT1,I",
     "T.T=1E-6 PT1.T1=1E6 PT2.T11=1 PT2.T12=1E3 DT1.T1=1E-3"),
    ("1e-6 and 1e6 alone together", "T,PT1", "T.T=1E-6 PT1.T1=1E6"),
    ("negative PT1", "PT1", "PT1.T1=-0.5"),
    ("negative and positive PT2", "PT2", "PT2.T11=-1 PT2.T12=2"),
    ("negative DT1", "DT1", "DT1.T1=-1E-3"),
    ("small negative T beside a slow PT1", "T,PT1", "T.T=-1E-3 PT1.T1=1"),
    ("growth beyond range", "T,PT1", "T.T=-1E-4 PT1.T1=1"),
    ("D with DT1: impulse and jump", "D,DT1", ""),
    ("D with DT1 and PT1", "D,DT1,PT1", ""),
    ("D with DT1 of T1 = 0: doublet", "D,DT1", "DT1.T1=0"),
    ("I with D", "I,D", ""),
    ("I with PT2", "I,PT2", ""),
    ("I twice over with equal lags", "I,T,PT2", "T.T=0.1"),
    ("P with I", "P,I", ""),
    ("zero gain", "PT1,I", "PT1.Kp=0"),
    ("tiny and huge gains", "P,PT1,DT1", "P.P=1E-30 PT1.Kp=1E30 DT1.KD=3E7"),
]


def random_chains(count, seed=14):
    """Chains of random elements with time constants from 1e-6 to 1e6, some
    negative, some repeated, the same on every run."""
    generator = random.Random(seed)
    kinds = ["P", "T", "PT1", "PT2", "I", "D", "DT1"]
    times = ["T.T", "PT1.T1", "PT2.T11", "PT2.T12", "DT1.T1"]
    chains = []
    for i in range(count):
        ticked = [k for k in kinds if generator.random() < 0.5] or ["PT2"]
        fields = {}
        for name in times:
            value = 10 ** generator.uniform(-6, 6)
            if generator.random() < 0.2:
                value = -value
            if fields and generator.random() < 0.3:
                value = float(generator.choice(list(fields.values())))
            fields[name] = f"{value:.6g}"
        settings = " ".join(f"{name}={text}" for name, text in fields.items())
        chains.append((f"random chain {i + 1}: {','.join(ticked)} {settings}", ",".join(ticked),
                       settings))
    return chains


CHAINS += random_chains(12)


def parse_dump(text):
    chains = []
    current = None
    for line in text.splitlines():
        words = line.split()
        if words[0] == "param":
            if current is None:
                current = {"params": {}, "samples": []}
            current["params"][words[1]] = mpf(float(words[2]))
        elif words[0] in ("impulse", "doublet", "end"):
            current[words[0]] = mpf(words[1])
        elif words[0] == "final":
            current["final"] = None if words[1] == "none" else mpf(words[1])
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


class Transform:
    """H(s) = G(s)/s as gain · s^zeros / (s^poles_at_zero · Π (1 + s·T))."""

    def __init__(self, chain, p):
        self.gain = mpf(1)
        self.zeros = 0
        self.at_zero = 1  # the step
        self.lags = []
        ticked = [] if chain == "-" else chain.split(",")

        def lag(t):
            if t != 0:
                self.lags.append(t)

        if "P" in ticked:
            self.gain *= p["P.P"]
        if "T" in ticked:
            lag(p["T.T"])
        if "PT1" in ticked:
            self.gain *= p["PT1.Kp"]
            lag(p["PT1.T1"])
        if "PT2" in ticked:
            self.gain *= p["PT2.Kp"]
            lag(p["PT2.T11"])
            lag(p["PT2.T12"])
        if "I" in ticked:
            self.gain *= p["I.Ki"]
            self.at_zero += 1
        if "D" in ticked:
            self.gain *= p["D.KD"]
            self.zeros += 1
        if "DT1" in ticked:
            self.gain *= p["DT1.KD"]
            self.zeros += 1
            lag(p["DT1.T1"])

        common = min(self.zeros, self.at_zero)
        self.zeros -= common
        self.at_zero -= common
        # numerator and denominator in ascending powers of s
        self.num = [mpf(0)] * self.zeros + [self.gain]
        den = [mpf(0)] * self.at_zero + [mpf(1)]
        for t in self.lags:
            den = poly_mul(den, [mpf(1), t])
        self.den = den
        self.impulses = self._divide()
        # the poles with their multiplicities; equal stored values coincide
        self.poles = {}
        for t in self.lags:
            pole = -1 / t
            self.poles[pole] = self.poles.get(pole, 0) + 1
        if self.at_zero:
            self.poles[mpf(0)] = self.poles.get(mpf(0), 0) + self.at_zero
        self.lead = self.den[-1]

    def _divide(self):
        """Takes the polynomial part off num/den: its coefficients are the
        weights of δ, δ′, …"""
        num = list(self.num)
        den = self.den
        quotient = []
        while len(num) >= len(den):
            coefficient = num[-1] / den[-1]
            shift = len(num) - len(den)
            quotient.append((shift, coefficient))
            for i, d in enumerate(den):
                num[shift + i] -= coefficient * d
            num.pop()
        self.num = num
        weights = {}
        for shift, coefficient in quotient:
            weights[shift] = coefficient
        return weights

    def value(self, t):
        """The regular part h(t) as the sum of residues of R(s)/D(s)·e^(st)."""
        if not any(self.num):
            return mpf(0)
        if t == 0:
            # h(0+) = lim s·R(s)/D(s): the residues' sum is exactly 0 there
            # unless R has degree deg D − 1, which no rounding can show
            return self.num[-1] / self.den[-1] if len(self.num) == len(self.den) - 1 else mpf(0)
        total = mpf(0)
        for pole, order in self.poles.items():
            # Laurent coefficient of u^(order−1) of R(a+u) e^((a+u)t) / Q(a+u),
            # Q = lead · Π_{b≠a} (a + u − b)^m_b, as truncated series in u
            series = [mpf(0)] * order
            # R(a + u)
            for power, coefficient in enumerate(self.num):
                for k in range(min(power, order - 1) + 1):
                    series[k] += coefficient * mpmath.binomial(power, k) * pole ** (power - k)
            # e^((a+u)t)
            exp_series = [mpmath.exp(pole * t) * t**k / mpmath.factorial(k) for k in range(order)]
            series = poly_mul(series, exp_series)[:order]
            for other, multiplicity in self.poles.items():
                if other == pole:
                    continue
                d = pole - other
                inverse = [(-1) ** k / d ** (k + 1) for k in range(order)]
                for _ in range(multiplicity):
                    series = poly_mul(series, inverse)[:order]
            total += series[order - 1] / self.lead
        return total

    def final(self):
        if self.gain == 0:
            return mpf(0)
        if any(t < 0 for t in self.lags) or self.at_zero > 1:
            return None
        return self.gain if self.at_zero == 1 else mpf(0)


def check(name, chain, dumped):
    transform = Transform(chain, dumped["params"])
    failures = []
    if dumped["x87"] != 0:
        failures.append(f"x87 fault flags left set: {dumped['x87']}")
    impulse = transform.impulses.get(0, mpf(0))
    doublet = transform.impulses.get(1, mpf(0))
    for what, got, want in (("impulse", dumped["impulse"], impulse),
                            ("doublet", dumped["doublet"], doublet)):
        if abs(got - want) > mpf("1e-15") * abs(want):
            failures.append(f"{what} {got} instead of {want}")
    want_final = transform.final()
    if (dumped["final"] is None) != (want_final is None) or (
            want_final is not None and abs(dumped["final"] - want_final) > mpf("1e-15") * abs(want_final)):
        failures.append(f"final value {dumped['final']} instead of {want_final}")

    references = [transform.value(t) for t, _, _ in dumped["samples"]]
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
        print(f"step_dump answered {len(dumped)} chains of {len(CHAINS)}")
        return 1
    passed = [check(name, chain, d) for (name, chain, _), d in zip(CHAINS, dumped)]
    return 0 if all(passed) else 1


if __name__ == "__main__":
    sys.exit(main())
