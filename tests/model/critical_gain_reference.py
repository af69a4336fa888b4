#!/usr/bin/env python3
"""The critical gains and the closed loop's verdict against an independent
high-precision reference.

For every chain of the table below, critical_gain_dump (given as the first
argument) prints the stored parameters, the critical gains V with their
crossing frequencies ω, and the verdict at V = 1 both ways. This script
forms a(s) and b(s) from the same stored values with mpmath at 60 digits,
finds every real ω ≥ 0 and V > 0 with a(jω) + V·b(jω) = 0 from the roots
of Im or Re of a(jω)/(jω)^m, and the closed loop's poles at V = 1. A chain
passes when the critical gains agree in number and each V and ω to a
relative 1e-12, both verdicts match the poles' count on the right (chains
with a pole within 1e-7 of the axis, relative to its modulus, are only
checked for agreement), the program's poles at V = 1 are as many as the
degree of a + b and each one a root to the rounding level (backward error
|c(z)| / Σ|c_i|·|z|^i at most 1e-18: roots merged into one where they are
distinct miss that by far), and no x87 fault flag was left set.

Requires python3-mpmath; without it the test fails.
"""
import random
import subprocess
import sys

try:
    from mpmath import mp, mpf, mpc
    import mpmath
except ImportError:
    sys.exit("critical_gain_reference.py needs python3-mpmath (scripts/deps.sh test installs it)")

mp.dps = 60
TOLERANCE = mpf("1e-12")

CHAINS = [
    ("default chain", "PT1,DT1", ""),
    ("all seven", "P,T,PT1,PT2,I,D,DT1", ""),
    ("I with PT2", "I,PT2", ""),
    ("I with PT2 at its critical gain", "I,PT2", "I.Ki=2 PT2.T11=1 PT2.T12=1 PT2.Kp=1"),
    ("three equal lags", "PT1,PT2", "PT1.T1=0.1 PT2.T11=0.1 PT2.T12=0.1"),
    ("three lags over six decades", "T,PT2", "T.T=1E-3 PT2.T11=1 PT2.T12=1E3"),
    ("I with three lags", "I,T,PT2", "T.T=0.05"),
    ("negative lag stabilised", "PT1", "PT1.Kp=-2 PT1.T1=-1"),
    ("negative lag with I", "I,PT1", "PT1.T1=-0.5"),
    ("negative gain, pole through the origin", "P,PT2", "P.P=-3"),
    ("D with DT1 and PT2", "D,DT1,PT2", ""),
    ("DT1 with PT2", "DT1,PT2", ""),
    ("I, D and four lags", "I,D,T,PT1,PT2", "T.T=0.3 PT1.T1=0.02"),
    # Two poles 1e-7 on either side of −10, which a merge once made one
    # double pole with backward error 2.5e-17.
    ("twin poles 1e-8 apart, relative", "PT2", "PT2.Kp=1E-16"),
    ("twin poles of two negative lags", "P,PT2,PT1",
     "P.P=0.0076181 PT2.Kp=15.3911846026246677516507 PT2.T11=-0.0563759 "
     "PT2.T12=-0.059454 PT1.T1=19.1432"),
    ("double pole at the breakaway", "PT2", "PT2.Kp=0.125 PT2.T11=1 PT2.T12=0.5"),
    ("negative P alone: no pole, not defined at V = 2", "P", "P.P=-0.5"),
    ("negative P with a lag: a pole through the origin", "P,PT1", "P.P=-0.5"),
]
BACKWARD_ERROR = mpf("1e-18")


def random_chains(count, seed=19):
    generator = random.Random(seed)
    kinds = ["P", "T", "PT1", "PT2", "I", "D", "DT1"]
    fields = ["P.P", "PT1.Kp", "PT2.Kp", "I.Ki", "D.KD", "DT1.KD",
              "T.T", "PT1.T1", "PT2.T11", "PT2.T12", "DT1.T1"]
    chains = []
    for i in range(count):
        ticked = [k for k in kinds if generator.random() < 0.55] or ["PT2", "I"]
        settings = []
        for name in fields:
            value = 10 ** generator.uniform(-3, 3)
            if generator.random() < 0.2:
                value = -value
            settings.append(f"{name}={value:.7g}")
        chains.append((f"random chain {i + 1}", ",".join(ticked), " ".join(settings)))
    return chains


CHAINS += random_chains(60)


def parse_dump(text):
    chains, current = [], None
    for line in text.splitlines():
        words = line.split()
        if current is None:
            current = {"params": {}, "gains": []}
        if words[0] == "pole":
            current.setdefault("poles", []).append(mpc(mpf(words[1]), mpf(words[2])))
        elif words[0] == "param":
            current["params"][words[1]] = mpf(float(words[2]))
        elif words[0] == "gain":
            current["gains"].append((mpf(words[1]), mpf(words[2])))
        elif words[0] in ("verdict", "nyquist"):
            current[words[0]] = (words[1], int(words[2]))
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


def open_loop(chain, p):
    """(gain, zeros at 0, poles at 0, lag polynomial) after cancelling."""
    ticked = [] if chain == "-" else chain.split(",")
    gain, zeros, poles, lags = mpf(1), 0, 0, [mpf(1)]
    gains = {"P": "P.P", "PT1": "PT1.Kp", "PT2": "PT2.Kp", "I": "I.Ki", "D": "D.KD", "DT1": "DT1.KD"}
    times = {"T": ["T.T"], "PT1": ["PT1.T1"], "PT2": ["PT2.T11", "PT2.T12"], "DT1": ["DT1.T1"]}
    for kind in ticked:
        if kind in gains:
            gain *= p[gains[kind]]
        for name in times.get(kind, []):
            if p[name] != 0:
                lags = poly_mul(lags, [mpf(1), p[name]])
        zeros += kind in ("D", "DT1")
        poles += kind == "I"
    shared = min(zeros, poles)
    return gain, zeros - shared, poles - shared, lags


def reference(chain, p):
    gain, m, k, lags = open_loop(chain, p)
    a = [mpf(0)] * k + lags
    b = [mpf(0)] * m + [gain]
    n = max(len(a), len(b))
    a += [mpf(0)] * (n - len(a))
    b += [mpf(0)] * (n - len(b))

    gains = []
    if gain != 0:
        # Re a(jω) and Im a(jω)/ω as polynomials in x = ω².
        re = [a[i] * (-1) ** (i // 2) for i in range(0, n, 2)]
        im = [a[i] * (-1) ** (i // 2) for i in range(1, n, 2)]
        cond = im if m % 2 == 0 else re
        while cond and cond[-1] == 0:
            cond.pop()
        # a constant a leaves a + V·b without a pole to cross the origin
        if m == 0 and len(a) > 1 and a[0] != 0 and -a[0] / gain > 0:
            gains.append((-a[0] / gain, mpf(0)))
        if len(cond) > 1:
            for x in mpmath.polyroots(cond[::-1], maxsteps=400, extraprec=400):
                x = mpc(x)
                if abs(x.imag) > mpf(10) ** -40 * abs(x) or x.real <= 0:
                    continue
                w = mpmath.sqrt(x.real)
                value = mpmath.polyval(a[::-1], mpc(0, w)) / (gain * mpc(0, w) ** m)
                v = -value.real
                if v > 0:
                    gains.append((v, w))
        gains.sort()

    c = [a[i] + b[i] for i in range(n)]
    while c and c[-1] == 0:
        c.pop()
    top = max(abs(a[n - 1]), abs(b[n - 1]))
    undefined = len(c) < n and top != 0 and abs(a[n - 1] + b[n - 1]) <= mpf(10) ** -17 * top
    poles = []
    if len(c) > 1:
        poles = [mpc(z) for z in mpmath.polyroots(c[::-1], maxsteps=400, extraprec=400)]
    coefficients = c
    right = sum(1 for z in poles if z.real > 0)
    near_axis = any(abs(z.real) <= mpf("1e-7") * abs(z) for z in poles)
    if undefined:
        kind = "undefined"
    elif right:
        kind = "unstable"
    else:
        kind = "stable"
    return gains, (kind, right if kind == "unstable" else 0), near_axis or undefined, coefficients


def backward_error(c, z):
    """|c(z)| / Σ|c_i|·|z|^i, c ascending."""
    scale = sum(abs(x) * abs(z) ** i for i, x in enumerate(c))
    return abs(mpmath.polyval(c[::-1], z)) / scale if scale else mpf(0)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: critical_gain_reference.py CRITICAL_GAIN_DUMP")
    lines = "\n".join(f"{chain} {settings}".strip() for _, chain, settings in CHAINS) + "\n"
    run = subprocess.run([sys.argv[1]], input=lines, capture_output=True, text=True, check=True)
    dumps = parse_dump(run.stdout)
    if len(dumps) != len(CHAINS):
        sys.exit(f"expected {len(CHAINS)} chains, got {len(dumps)}")
    failures = 0
    for (name, chain, _), dump in zip(CHAINS, dumps):
        problems = []
        gains, verdict, delicate, c = reference(chain, dump["params"])
        poles = dump.get("poles", [])
        if len(poles) != max(len(c) - 1, 0):
            problems.append(f"{len(poles)} poles, degree {max(len(c) - 1, 0)}")
        for z in poles:
            error = backward_error(c, z)
            if error > BACKWARD_ERROR:
                problems.append(f"pole {mpmath.nstr(z, 22)} backward error {mpmath.nstr(error, 3)}")
        if len(gains) != len(dump["gains"]):
            problems.append(f"{len(dump['gains'])} critical gains, reference {len(gains)}")
        else:
            for (v, w), (rv, rw) in zip(dump["gains"], gains):
                if abs(v - rv) > TOLERANCE * rv:
                    problems.append(f"V {mpmath.nstr(v, 20)} vs {mpmath.nstr(rv, 20)}")
                if abs(w - rw) > TOLERANCE * rw:
                    problems.append(f"omega {mpmath.nstr(w, 20)} vs {mpmath.nstr(rw, 20)}")
        if dump["verdict"] != dump["nyquist"]:
            problems.append(f"poles say {dump['verdict']}, Nyquist says {dump['nyquist']}")
        if not delicate and dump["verdict"] != verdict:
            problems.append(f"verdict {dump['verdict']}, reference {verdict}")
        if dump["x87"] != 0:
            problems.append(f"x87 fault flags {dump['x87']} left set")
        if problems:
            failures += 1
            print(f"FAIL {name}: " + "; ".join(problems))
        else:
            print(f"ok   {name}: {len(gains)} critical gains, {dump['verdict'][0]}")
    if failures:
        sys.exit(f"{failures} of {len(CHAINS)} chains differ from the reference")


if __name__ == "__main__":
    main()
