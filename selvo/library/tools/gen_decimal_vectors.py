#!/usr/bin/env python3
"""Writes tests/data/decimal_vectors.txt: reference results for the decimal
operations, computed exactly with Python's decimal and fractions modules.

Run from anywhere, with no arguments: python3 selvo/library/tools/gen_decimal_vectors.py
The output is checked in; the build never runs this script.

Each line: operation, left operand, right operand, expected result, separated
by tabs. Numbers are written as the decimal type writes them (hyphen-minus,
exactly `scale` digits after the point); "none" marks an absent result.
"""

import decimal
import random
from fractions import Fraction
from pathlib import Path

MAX_SCALE = 28
LIMIT = 1 << 96
EXACT = decimal.Context(prec=1000, rounding=decimal.ROUND_HALF_EVEN, Emax=10**6, Emin=-10**6,
                        traps=[decimal.InvalidOperation, decimal.DivisionByZero])


def text(negative, mantissa, scale):
    digits = str(mantissa).rjust(scale + 1, "0")
    body = digits if scale == 0 else digits[:-scale] + "." + digits[-scale:]
    return ("-" if negative else "") + body


def parts(d):
    """(negative, mantissa, scale) of a Decimal with exponent <= 0."""
    sign, digits, exp = d.as_tuple()
    mantissa = int("".join(map(str, digits)) or "0")
    if exp > 0:
        mantissa *= 10 ** exp
        exp = 0
    return bool(sign), mantissa, -exp


def fmt(d):
    return "none" if d is None else text(*parts(d))


def make(negative, mantissa, scale):
    return decimal.Decimal(text(negative, mantissa, scale))


def fit(d):
    """An exact result brought into range: digits dropped while the scale
    exceeds 28 or the mantissa 96 bits, rounded half to even."""
    negative, mantissa, scale = parts(d)
    if scale <= MAX_SCALE and mantissa < LIMIT:
        return make(negative, mantissa, scale)
    for s in range(min(scale, MAX_SCALE), -1, -1):
        q = d.quantize(decimal.Decimal(1).scaleb(-s), rounding=decimal.ROUND_HALF_EVEN,
                       context=EXACT)
        n, m, sc = parts(q)
        if m < LIMIT:
            return make(negative, m, sc)
    return None


def add(a, b):
    return fit(EXACT.add(a, b))


def sub(a, b):
    return fit(EXACT.subtract(a, b))


def mul(a, b):
    return fit(EXACT.multiply(a, b))


def round_half_even(fr):
    return round(fr)  # Fraction rounds half to even


def div(a, b):
    if b.is_zero():
        return None
    negative = a.is_signed() != b.is_signed()
    q = Fraction(a) / Fraction(b)
    ideal = parts(a)[2] - parts(b)[2]
    # The exact quotient at the scale closest to the ideal one, when it fits.
    for s in range(max(ideal, 0), MAX_SCALE + 1):
        m = q * 10 ** s
        if m.denominator == 1:
            if abs(m.numerator) < LIMIT:
                return make(negative, abs(m.numerator), s)
            break
    # Otherwise as many digits after the point as fit.
    for s in range(MAX_SCALE, -1, -1):
        m = abs(round_half_even(q * 10 ** s))
        if m < LIMIT:
            return make(negative, m, s)
    return None


def rem(a, b):
    if b.is_zero():
        return None
    return fit(EXACT.remainder(a, b))


def div_euclid(a, b):
    if b.is_zero():
        return None
    q = Fraction(a) / Fraction(b)
    t = int(q)  # toward zero
    r = Fraction(a) - Fraction(b) * t
    if r < 0:
        t = t - 1 if b > 0 else t + 1
    if abs(t) >= LIMIT:
        return None
    return make(t < 0, abs(t), 0)


def rem_euclid(a, b):
    r = rem(a, b)
    if r is None:
        return None
    if r < 0:
        return add(r, b.copy_abs())
    return r


def round_digits(a, digits):
    negative, mantissa, scale = parts(a)
    if digits >= 0:
        if digits >= scale:
            return a
        return a.quantize(decimal.Decimal(1).scaleb(-digits), rounding=decimal.ROUND_HALF_UP,
                          context=EXACT)
    n = -digits
    if scale + n > MAX_SCALE:
        return make(negative, 0, 0)
    shifted = Fraction(a) / 10 ** n
    whole = int(abs(shifted) + Fraction(1, 2))  # ties away from zero
    m = whole * 10 ** n
    if m >= LIMIT:
        return None
    return make(negative, m, 0)


def integral(a, rounding):
    q = a.to_integral_value(rounding=rounding, context=EXACT)
    negative, m, _ = parts(q)
    return make(negative, m, 0)


def random_decimal(rng):
    bits = rng.choice([1, 3, 8, 20, 33, 50, 64, 80, 90, 95, 96])
    mantissa = rng.getrandbits(bits)
    scale = rng.choice([0, 0, 1, 2, 3, 5, 10, 18, 27, 28, rng.randint(0, 28)])
    return make(rng.random() < 0.4, mantissa, scale)


EDGES = [
    make(False, LIMIT - 1, 0), make(True, LIMIT - 1, 0), make(False, LIMIT - 1, 28),
    make(False, 1, 28), make(True, 1, 28), make(False, 0, 0), make(True, 0, 0),
    make(False, 0, 5), make(False, 1, 0), make(True, 1, 0), make(False, 15, 1),
    make(False, 150, 2), make(False, 5, 1), make(True, 25, 2), make(False, 3, 0),
    make(False, 7, 0), make(True, 7, 0), make(False, 2, 0), make(True, 2, 0),
    make(False, 10 ** 28, 28), make(False, 12345, 1),
]


def main():
    rng = random.Random(20240611)
    out = []

    def line(op, a, b, result):
        out.append(f"{op}\t{a}\t{b}\t{result}")

    pairs = [(a, b) for a in EDGES for b in EDGES]
    pairs += [(random_decimal(rng), random_decimal(rng)) for _ in range(400)]
    for a, b in pairs:
        line("add", fmt(a), fmt(b), fmt(add(a, b)))
        line("sub", fmt(a), fmt(b), fmt(sub(a, b)))
        line("mul", fmt(a), fmt(b), fmt(mul(a, b)))
        line("div", fmt(a), fmt(b), fmt(div(a, b)))
        line("rem", fmt(a), fmt(b), fmt(rem(a, b)))
        line("div_euclid", fmt(a), fmt(b), fmt(div_euclid(a, b)))
        line("rem_euclid", fmt(a), fmt(b), fmt(rem_euclid(a, b)))
        line("cmp", fmt(a), fmt(b), str((a > b) - (a < b)))

    singles = EDGES + [random_decimal(rng) for _ in range(120)]
    for a in singles:
        for digits in (0, 1, 2, 5, 27, -1, -2, -5, -28, -30):
            line("round", fmt(a), str(digits), fmt(round_digits(a, digits)))
        line("trunc", fmt(a), "-", fmt(integral(a, decimal.ROUND_DOWN)))
        line("floor", fmt(a), "-", fmt(integral(a, decimal.ROUND_FLOOR)))
        line("ceil", fmt(a), "-", fmt(integral(a, decimal.ROUND_CEILING)))
        line("to_f64", fmt(a), "-", repr(float(a)))

    parse_cases = [
        "0", "-0", "+5", "1.50", ".5", "5.", "1_000.5", "_1", "1__2.3_4", "1e3", " 1", "1 ", "",
        "-", "+", ".", "1.2.3", "--1", "0x10", "79228162514264337593543950335",
        "79228162514264337593543950336", "-79228162514264337593543950335",
        "0." + "0" * 28, "0." + "0" * 29, "1." + "1" * 28, "7.9228162514264337593543950335",
        "7.9228162514264337593543950336", "000000000000000000000000000000000001",
    ]
    for s in parse_cases:
        try:
            ok = s and "e" not in s.lower() and "x" not in s and " " not in s \
                and not s.startswith("--")
            d = decimal.Decimal(s.replace("_", ""), context=EXACT) if ok else None
            if d is not None and (not d.is_finite() or parts(d)[1] >= LIMIT
                                  or parts(d)[2] > MAX_SCALE or s.lstrip("+-") in ("", "_")):
                d = None
        except decimal.InvalidOperation:
            d = None
        line("parse", s, "-", fmt(d))

    path = Path(__file__).resolve().parent.parent / "tests" / "data" / "decimal_vectors.txt"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(out) + "\n")
    print(f"wrote {len(out)} vectors to {path}")


if __name__ == "__main__":
    main()
