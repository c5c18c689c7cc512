#!/usr/bin/env python3
"""Generates the grapheme cluster tables from the Unicode 15.1 data files.

Usage: gen_grapheme_tables.py
Reads GraphemeBreakProperty, emoji-data (Extended_Pictographic),
DerivedCoreProperties (InCB) and GraphemeBreakTest from the shared data folder
beside the repository and writes, in place:
  src/grapheme_tables.hpp         one byte of properties per code point, as a
                                  two-stage lookup table
  tests/grapheme_break_cases.inc  the conformance cases of GraphemeBreakTest
The outputs are checked in; the build never runs this script.
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[2]


def find_data():
    # The shared data folder sits beside the repository; a linked working
    # tree one level further down finds it beside its parent folder.
    for folder in REPO.parents:
        candidate = folder / "shared" / "data" / "unicode"
        if candidate.is_dir():
            return candidate
    return REPO.parent / "shared" / "data" / "unicode"


DATA = find_data()
BREAK_PROPERTY = DATA / "15.1.0-GraphemeBreakProperty.txt"
EMOJI_DATA = DATA / "15.1.0-emoji-data.txt"
CORE_PROPERTIES = DATA / "15.1.0-DerivedCoreProperties.txt"
BREAK_TEST = DATA / "15.1.0-GraphemeBreakTest.txt"
TABLES = HERE.parent / "src" / "grapheme_tables.hpp"
CASES = HERE.parent / "tests" / "grapheme_break_cases.inc"

# Grapheme_Cluster_Break values in the order of the C++ enum; Other is 0 so
# that the default of every unlisted code point is the zero byte.
BREAK_VALUES = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator", "Prepend",
                "SpacingMark", "L", "V", "T", "LV", "LVT"]
ENUM_NAMES = {"Regional_Indicator": "RegionalIndicator"}
INCB_VALUES = ["None", "Linker", "Consonant", "Extend"]

# Layout of a property byte.
PICTOGRAPHIC_BIT = 1 << 4
INCB_SHIFT = 5

CODE_POINTS = 0x110000


def read_property_file(path):
    """(line number, fields) of each data line of a Unicode property file."""
    rows = []
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split(";")]
        rows.append((number, fields))
    return rows


def code_range(text):
    first, _, last = text.partition("..")
    return int(first, 16), int(last or first, 16)


def build_properties():
    props = bytearray(CODE_POINTS)
    assigned = bytearray(CODE_POINTS)
    for number, fields in read_property_file(BREAK_PROPERTY):
        if len(fields) != 2 or fields[1] not in BREAK_VALUES:
            sys.exit(f"{BREAK_PROPERTY}:{number}: cannot read {fields!r}")
        first, last = code_range(fields[0])
        value = BREAK_VALUES.index(fields[1])
        for c in range(first, last + 1):
            if assigned[c]:
                sys.exit(f"{BREAK_PROPERTY}:{number}: U+{c:04X} listed twice")
            assigned[c] = 1
            props[c] = value
    pictographic = 0
    for number, fields in read_property_file(EMOJI_DATA):
        if len(fields) != 2:
            sys.exit(f"{EMOJI_DATA}:{number}: cannot read {fields!r}")
        if fields[1] != "Extended_Pictographic":
            continue
        first, last = code_range(fields[0])
        for c in range(first, last + 1):
            props[c] |= PICTOGRAPHIC_BIT
            pictographic += 1
    incb = 0
    for number, fields in read_property_file(CORE_PROPERTIES):
        if len(fields) < 2 or fields[1] != "InCB":
            continue
        if len(fields) != 3 or fields[2] not in INCB_VALUES[1:]:
            sys.exit(f"{CORE_PROPERTIES}:{number}: cannot read {fields!r}")
        first, last = code_range(fields[0])
        value = INCB_VALUES.index(fields[2])
        for c in range(first, last + 1):
            props[c] |= value << INCB_SHIFT
            incb += 1
    if not pictographic or not incb:
        sys.exit("no Extended_Pictographic or InCB values found")
    check_assumptions(props)
    return props


def check_assumptions(props):
    """The segmenter relies on these; a later Unicode version that breaks one
    must fail here rather than segment wrongly."""
    for c in range(CODE_POINTS):
        gcb = props[c] & 0x0F
        incb = props[c] >> INCB_SHIFT
        name = BREAK_VALUES[gcb]
        # InCB Linker and Extend never break from what precedes them, so a
        # conjunct sequence lies within one cluster.
        if incb in (1, 3) and name not in ("Extend", "ZWJ"):
            sys.exit(f"U+{c:04X}: InCB {INCB_VALUES[incb]} with break property {name}")
        if incb == 2 and name != "Other":
            sys.exit(f"U+{c:04X}: InCB Consonant with break property {name}")
        if props[c] & PICTOGRAPHIC_BIT and name != "Other":
            sys.exit(f"U+{c:04X}: Extended_Pictographic with break property {name}")
        # The reverse walk counts regional indicators by their four bytes.
        if name == "Regional_Indicator" and c < 0x10000:
            sys.exit(f"U+{c:04X}: regional indicator outside the four-byte range")


def two_stage(props):
    """The smallest two-stage split: (shift, index, blocks, limit)."""
    limit = CODE_POINTS
    while limit > 0 and props[limit - 1] == 0:
        limit -= 1
    best = None
    for shift in range(4, 10):
        size = 1 << shift
        covered = (limit + size - 1) // size * size
        seen = {}
        index = []
        blocks = []
        for start in range(0, covered, size):
            block = bytes(props[start:start + size])
            if block not in seen:
                seen[block] = len(blocks)
                blocks.append(block)
            index.append(seen[block])
        index_bytes = 1 if len(blocks) <= 256 else 2
        cost = len(index) * index_bytes + len(blocks) * size
        if best is None or cost < best[0]:
            best = (cost, shift, index, blocks, covered)
    _, shift, index, blocks, covered = best
    return shift, index, blocks, covered


def rows(values, per_line, fmt):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def write_tables(props):
    shift, index, blocks, covered = two_stage(props)
    index_type = "std::uint8_t" if len(blocks) <= 256 else "std::uint16_t"
    data = [b for block in blocks for b in block]
    enum = ",\n".join(f"  {ENUM_NAMES.get(v, v)}" for v in BREAK_VALUES)
    TABLES.write_text(f"""\
#pragma once
// Generated by tools/gen_grapheme_tables.py from the Unicode 15.1 files
// {BREAK_PROPERTY.name}, {EMOJI_DATA.name} and
// {CORE_PROPERTIES.name}; do not edit.
//
// One property byte per code point: bits 0-3 the grapheme cluster break
// value, bit 4 Extended_Pictographic, bits 5-6 the Indic conjunct break
// value. Code points from kGraphemeLimit on have the byte 0.

#include <cstdint>

namespace selvo::utils::grapheme::detail {{

enum class BreakValue : std::uint8_t {{
{enum}
}};

enum class ConjunctValue : std::uint8_t {{ None, Linker, Consonant, Extend }};

inline constexpr std::uint8_t kBreakValueMask = 0x0F;
inline constexpr std::uint8_t kPictographicBit = 0x{PICTOGRAPHIC_BIT:02X};
inline constexpr int kConjunctShift = {INCB_SHIFT};

inline constexpr int kGraphemeBlockShift = {shift};
inline constexpr char32_t kGraphemeLimit = 0x{covered:X};

// The block of each {1 << shift} code points below kGraphemeLimit.
inline constexpr {index_type} kGraphemeBlockIndex[{len(index)}] = {{
{rows(index, 24, str)}
}};

// The distinct blocks, {len(blocks)} of {1 << shift} property bytes.
inline constexpr std::uint8_t kGraphemeBlocks[{len(data)}] = {{
{rows(data, 32, str)}
}};

}}  // namespace selvo::utils::grapheme::detail
""")
    return len(index) * (1 if len(blocks) <= 256 else 2) + len(data)


def write_cases():
    cases = []
    for number, raw in enumerate(BREAK_TEST.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        tokens = line.split()
        marks = tokens[0::2]
        points = tokens[1::2]
        if len(marks) != len(points) + 1 or any(m not in ("÷", "×") for m in marks) or \
                marks[0] != "÷" or marks[-1] != "÷":
            sys.exit(f"{BREAK_TEST}:{number}: cannot read {raw!r}")
        for p in points:
            int(p, 16)
        # ASCII marks: '|' a break, '+' none.
        text = " ".join(("|" if m == "÷" else "+") + (" " + p if i < len(points) else "")
                        for i, (m, p) in enumerate(zip(marks, points + [""])))
        cases.append(f'    {{{number}, "{text}"}},')
    CASES.write_text(f"""\
// Generated by tools/gen_grapheme_tables.py from {BREAK_TEST.name}; do not edit.
// Each case: its line in that file, then the code points in hex with '|'
// where a cluster boundary lies and '+' where none does.
{chr(10).join(cases)}
""")
    return len(cases)


def main():
    for path in (BREAK_PROPERTY, EMOJI_DATA, CORE_PROPERTIES, BREAK_TEST):
        if not path.is_file():
            sys.exit(f"missing {path}")
    size = write_tables(build_properties())
    count = write_cases()
    print(f"wrote {TABLES} ({size} bytes) and {CASES} ({count} cases)")


if __name__ == "__main__":
    main()
