#!/usr/bin/env python3
"""Writes src/visualize/cmyk_profile.inc: the program's CMYK input profile.

The profile is an ICC version 2 input profile (class "scnr", data space CMYK,
connection space Lab, white point D50) with one 16-bit lookup table (A2B0,
"mft2"): 4 inputs, 3 outputs, an identity matrix, 48-entry input curves, a
6 x 6 x 6 x 6 grid of Lab values and linear 2-entry output curves.

The grid is a smooth model of process inks: the Lab values of the sixteen
corners of the ink cube (paper, each ink alone, their overprints) are
interpolated multilinearly. The corners fixed by the program's colour model
(paper, cyan, magenta, yellow, key, CMY, CMYK) are exact grid points.
Run with no arguments; the output is checked in.
"""

import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
OUTPUT = HERE.parent / "src" / "visualize" / "cmyk_profile.inc"

GRID = 6
CURVE_ENTRIES = 48

# (cyan, magenta, yellow, key) corner -> (L*, a*, b*).
CORNERS = {
    (0, 0, 0, 0): (100.0, 0.0, 0.0),
    (1, 0, 0, 0): (62.35, -44.17, -50.17),
    (0, 1, 0, 0): (52.04, 80.62, -7.05),
    (0, 0, 1, 0): (94.97, -6.45, 95.52),
    (0, 0, 0, 1): (12.31, 1.99, 0.11),
    (1, 1, 0, 0): (23.0, 17.0, -46.0),
    (1, 0, 1, 0): (48.0, -66.0, 24.0),
    (0, 1, 1, 0): (47.0, 68.0, 48.0),
    (1, 1, 1, 0): (22.77, 0.66, -1.85),
    (1, 0, 0, 1): (8.0, -6.0, -8.0),
    (0, 1, 0, 1): (7.5, 9.0, -1.0),
    (0, 0, 1, 1): (11.5, 0.0, 9.0),
    (1, 1, 0, 1): (3.0, 2.0, -6.0),
    (1, 0, 1, 1): (5.0, -7.0, 3.0),
    (0, 1, 1, 1): (5.0, 8.0, 5.0),
    (1, 1, 1, 1): (0.0, 0.0, 0.0),
}

# The dot gain of each ink: the curve is 1 - (1 - x)^gain, blended into the
# fixed ends of the cyan curve.
GAINS = (1.8, 1.7, 1.6, 1.5)
CYAN_START = (0, 2595, 4096, 5787)
CYAN_END = (63511, 64616, 65535)


def curve(gain, fixed_start=(), fixed_end=()):
    values = [round(65535 * (1 - (1 - i / (CURVE_ENTRIES - 1)) ** gain))
              for i in range(CURVE_ENTRIES)]
    values[:len(fixed_start)] = fixed_start
    if fixed_end:
        values[-len(fixed_end):] = fixed_end
    for i in range(1, CURVE_ENTRIES):
        values[i] = max(values[i], values[i - 1])
    assert values[0] == 0 and values[-1] == 65535
    return values


def lab_at(point):
    lab = [0.0, 0.0, 0.0]
    for corner, value in CORNERS.items():
        weight = 1.0
        for coordinate, bit in zip(point, corner):
            weight *= coordinate if bit else 1 - coordinate
        for i in range(3):
            lab[i] += weight * value[i]
    return lab


def encode_lab(lab):
    L, a, b = lab
    clamp = lambda v: max(0, min(65535, round(v)))
    return (clamp(L * 65280 / 100), clamp((a + 128) * 256), clamp((b + 128) * 256))


def s15(value):
    return struct.pack(">i", round(value * 65536))


def text_description(text):
    ascii_text = text.encode("ascii") + b"\0"
    return (b"desc" + b"\0" * 4 + struct.pack(">I", len(ascii_text)) + ascii_text +
            struct.pack(">II", 0, 0) + struct.pack(">HB", 0, 0) + b"\0" * 67)


def text_type(text):
    return b"text" + b"\0" * 4 + text.encode("ascii") + b"\0"


def xyz_type(xyz):
    return b"XYZ " + b"\0" * 4 + b"".join(s15(v) for v in xyz)


def lut16():
    data = bytearray(b"mft2" + b"\0" * 4)
    data += struct.pack(">BBBB", 4, 3, GRID, 0)
    for row in range(3):
        for column in range(3):
            data += s15(1.0 if row == column else 0.0)
    data += struct.pack(">HH", CURVE_ENTRIES, 2)
    curves = [curve(GAINS[0], CYAN_START, CYAN_END)] + [curve(g) for g in GAINS[1:]]
    for values in curves:
        data += struct.pack(">%dH" % CURVE_ENTRIES, *values)
    # The first input varies slowest.
    for c in range(GRID):
        for m in range(GRID):
            for y in range(GRID):
                for k in range(GRID):
                    point = tuple(v / (GRID - 1) for v in (c, m, y, k))
                    data += struct.pack(">3H", *encode_lab(lab_at(point)))
    for _ in range(3):
        data += struct.pack(">2H", 0, 65535)
    return bytes(data)


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def profile():
    d50 = (0.9642, 1.0, 0.8249)
    tags = [
        (b"desc", text_description("Pilvar CMYK")),
        (b"cprt", text_type("No copyright, use freely")),
        (b"wtpt", xyz_type(d50)),
        (b"A2B0", lut16()),
    ]
    offset = 128 + 4 + 12 * len(tags)
    table = struct.pack(">I", len(tags))
    body = b""
    for signature, data in tags:
        table += signature + struct.pack(">II", offset + len(body), len(data))
        body += pad4(data)
    size = offset + len(body)
    header = (struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000) + b"scnr" +
              b"CMYK" + b"Lab " + struct.pack(">6H", 2026, 1, 1, 0, 0, 0) + b"acsp" +
              b"\0" * 4 + struct.pack(">I", 0) + b"\0" * 8 + b"\0" * 8 +
              struct.pack(">I", 0) + b"".join(s15(v) for v in d50) + b"\0" * 4 + b"\0" * 16 +
              b"\0" * 28)
    assert len(header) == 128
    return header + table + body


def main():
    data = profile()
    lines = ["// Generated by tools/gen_cmyk_profile.py; do not edit.",
             "// The program's CMYK input profile (ICC version 2, %d bytes)." % len(data)]
    for start in range(0, len(data), 16):
        chunk = data[start:start + 16]
        lines.append(" ".join("0x%02x," % byte for byte in chunk))
    OUTPUT.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
