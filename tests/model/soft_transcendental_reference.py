#!/usr/bin/env python3
"""The software transcendentals against an independent high-precision
reference, where their values come nearest to a rounding boundary.

soft_transcendental_dump (given as the first argument) computes each case
under the four rounding controls; this script computes the same function
with mpmath at 1,000 bits and again at 2,000 (the case fails unless both
round alike), rounds it to the 64-bit significand the same way and compares
the bits, and PE, which every transcendental result here sets. The
arithmetic beneath (+ − × ÷ √, one rounding each) is held the same way on
the same structures, PE where inexact.

The functions are the unit's instructions, each correctly rounded: ln is
fldln2 (ln 2 rounded under the control) times log2 x in one rounding, sine
and cosine reduce x by the unit's π/2, P = 0xC90FDAA22168C234C × 2^−67, to
r = x − j·P with j the nearest integer to x/P. The cases: the families
x = 2^k·(1 ± 2^−j), j = 59 … 63, whose values lie within 1e-20 of a unit
in the last place from a midpoint or a representable value, through every
function; cases found to round the wrong way; sine and cosine up to 2^63;
2^x − 1 outside [−1, 1], where the result is the true value rounded.

Requires python3-mpmath; without it the test fails.
"""
import subprocess
import sys

try:
    import mpmath
    from mpmath import mpf
    from mpmath.libmp import mpf_add, mpf_div, mpf_mul, mpf_pos, mpf_sqrt, mpf_sub
except ImportError:
    sys.exit("soft_transcendental_reference.py needs python3-mpmath (scripts/deps.sh test installs it)")

ROUNDINGS = {"nearest": "n", "down": "f", "up": "c", "zero": "d"}
BIAS = 16383
PE = 0x20
P_HALF = mpmath.ldexp(mpf(0xC90FDAA22168C234C, prec=68), -67)  # exact


def value_of(hex_text):
    se = int(hex_text[:4], 16)
    sig = int(hex_text[4:], 16)
    exponent = se & 0x7FFF
    value = mpf(sig) * mpf(2) ** ((exponent if exponent else 1) - BIAS - 63)
    return -value if se >> 15 else value


def hex_of(sign, biased, sig):
    return "%04X%016X" % ((0x8000 if sign else 0) | biased, sig)


def extended(sign, k, m_bits):
    """2^k times the 64-bit significand m_bits (bit 63 = 1)."""
    return hex_of(sign, k + BIAS, m_bits)


def rounded(value, rounding):
    """The value rounded to the extended format's normal range (the cases
    stay inside it) or beyond it to ∞ or the largest finite value."""
    sign, man, exp, bc = mpf_pos(value._mpf_, 64, ROUNDINGS[rounding])
    if man == 0:
        return hex_of(sign, 0, 0)
    top = exp + bc - 1
    if top > BIAS:
        toward_infinity = rounding == "nearest" or (rounding == "up") == (not sign)
        return hex_of(sign, 0x7FFF, 1 << 63) if toward_infinity else hex_of(sign, 0x7FFE, (1 << 64) - 1)
    assert top + BIAS >= 1, "denormal result outside the table's reach"
    return hex_of(sign, top + BIAS, man << (64 - bc))


def true_value(function, rounding, args):
    a = value_of(args[0])
    if function == "ln":
        return value_of(rounded(mpmath.ln(2), rounding)) * mpmath.log(a, 2)
    if function == "yl2x":
        return a * mpmath.log(value_of(args[1]), 2)
    if function == "atan2":
        return mpmath.atan2(a, value_of(args[1]))
    if function == "exp2m1":
        return mpmath.power(2, a) - 1
    j = mpmath.floor(a / P_HALF + mpf(1) / 2)
    r = a - j * P_HALF
    quadrant = (int(j) + (1 if function == "cos" else 0)) % 4
    return [mpmath.sin, mpmath.cos, lambda t: -mpmath.sin(t), lambda t: -mpmath.cos(t)][quadrant](r)


ARITHMETIC = {"add": mpf_add, "sub": mpf_sub, "mul": mpf_mul, "div": mpf_div}


def reference(function, rounding, args):
    if function in ARITHMETIC or function == "sqrt":
        # one rounding to 64 bits, which mpmath does directly
        rnd = ROUNDINGS[rounding]
        with mpmath.workprec(2000):
            a = value_of(args[0])._mpf_
            def at(bits):
                if function == "sqrt":
                    return mpf(mpf_sqrt(a, bits, rnd))
                return mpf(ARITHMETIC[function](a, value_of(args[1])._mpf_, bits, rnd))
            return rounded(at(64), rounding), at(64) != at(2000)
    results = []
    for bits in (1000, 2000):
        # 2^x − 1 far below −1 needs the bits of 2^x too
        extra = max(0, -int(value_of(args[0]))) if function == "exp2m1" else 0
        with mpmath.workprec(bits + extra):
            results.append(rounded(true_value(function, rounding, args), rounding))
    assert results[0] == results[1], ("reference undecided", function, args)
    return results[0], True


def families():
    cases = []
    one = 1 << 63
    structured = []
    for j in range(59, 64):
        structured.append(one + (1 << (63 - j)))          # 1 + 2^−j
        structured.append(((1 << 64) - (1 << (64 - j))))  # 2·(1 − 2^−j)
    for m in structured:
        for k in list(range(-70, 71)) + [-16000, -1000, 1000, 16000]:
            x = extended(False, k, m)
            cases.append(("ln", x))
            cases.append(("yl2x", extended(False, 0, 1 << 63), x))
        for k in range(-70, 63):
            cases.append(("sin", extended(k % 2 == 1, k, m)))
            cases.append(("cos", extended(k % 2 == 1, k, m)))
        for k in range(-70, 0):
            cases.append(("exp2m1", extended(k % 3 == 0, k, m)))
        for d in range(-70, 71):
            cases.append(("atan2", extended(False, 0, 1 << 63), extended(d % 2 == 1, d, m)))
            cases.append(("atan2", extended(d % 3 == 1, d, m), extended(False, 0, 1 << 63)))
    # the arithmetic beneath, on the same structures: sums that cancel,
    # products and quotients beside a midpoint
    for m in structured:
        cases.append(("sqrt", extended(False, 0, m)))
        cases.append(("sqrt", extended(False, 1, m)))
        for n in structured:
            for op in ARITHMETIC:
                cases.append((op, extended(False, 0, m), extended(m % 3 == 0, -1, n)))
    return cases


NAMED = [
    ("ln", "3FDD8000000000000004"),
    ("ln", "3EDC8000000000000002"),
    ("atan2", "3FFE8000000000000000", "403DFFFFFFFFFFFFFFFF"),  # atan2(0.5, 2^63 − ½)
    ("cos", "403DF0DEC2F8721F3497"),
    ("sin", "403DF0DEC2F8721F3497"),
    ("cos", "C03DC90FDAA22168C234"),
    ("sin", "403DFFFFFFFFFFFFFFFF"),
    ("cos", "403C8000000000000001"),
    ("exp2m1", "C0058C00000000000000"),  # −70
    ("exp2m1", "C00DC000000000000000"),  # −24576
    ("exp2m1", "C0068C80000000000000"),  # −140.5
    ("exp2m1", "40008000000000000001"),  # 2 + 2^−62
    ("exp2m1", "4005C800000000000000"),  # 100
    ("exp2m1", "400D9C42000000000000"),  # 20001
    ("exp2m1", "C000A000000000000000"),  # −2.5
]


def main():
    cases = NAMED + families()
    lines = [f"{c[0]} {r} {' '.join(c[1:])}" for c in cases for r in ROUNDINGS]
    out = subprocess.run([sys.argv[1]], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout.split("\n")
    failures = 0
    for line, got in zip(lines, out):
        function, rounding, *args = line.split()
        expected, inexact = reference(function, rounding, args)
        bits, flags = got.split()
        if bits != expected or bool(int(flags, 16) & PE) != inexact:
            failures += 1
            if failures <= 20:
                print(f"{line}: got {bits} flags {flags}, expected {expected}")
    print(f"{len(lines)} cases, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
