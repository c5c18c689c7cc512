#!/usr/bin/env python3
"""Writes the MathML operator dictionary from operators.txt beside this script.

Writes src/operators_data.cpp: the dictionary table (entries of a 16-bit
start key, a byte of category code and run length, and a zero byte, sorted
by key), the fence runs and the inline-axis list. Keys: a character below
U+0400 is its own key, U+2000 to U+2BFF lie at the code point minus 0x1C00,
the two-character operators at 0x320 plus their position; the form adds its
number (infix 0, prefix 1, postfix 2) times 0x1000. Runs of one category
are cut into entries of at most 16 keys.

Checks the rows that the conversion's behaviour rests on (the telling rows
below), the size of the table by form and in keys, and the sizes of the
fence and inline-axis lists. Runs with no arguments from any folder and
leaves an unchanged output alone.
"""

import re
import sys
from pathlib import Path

from gen_tables import DataError, lines_of, write_if_changed

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

FORMS = {"infix": 0, "prefix": 1, "postfix": 2}
# Category letter: (code in the table, form it belongs to).
CATEGORIES = {"A": (0, "infix"), "B": (4, "infix"), "C": (8, "infix"), "K": (12, "infix"),
              "D": (1, "prefix"), "F": (5, "prefix"), "H": (9, "prefix"), "J": (13, "prefix"),
              "E": (2, "postfix"), "G": (6, "postfix"), "I": (10, "postfix")}
PAIR_BASE = 0x320
PAIR_COUNT = 18
MAX_RUN = 16
FENCE_RUNS = 16
INLINE_COUNT = 244
# The size of the compact table: entries of each form (infix, prefix,
# postfix) and the keys they cover. A row left out or added shows here.
ENTRIES_BY_FORM = (113, 61, 62)
KEY_COUNT = 716

# (text, form, category) rows the conversion relies on.
TELLING = [
    ("+", "infix", "B"), ("-", "infix", "B"), ("*", "infix", "C"), (".", "infix", "C"),
    ("/", "infix", "K"), ("\\", "infix", "K"),
    *[(chr(c), "infix", "A") for c in range(0x2190, 0x2196)],
    *[(chr(c), "infix", "B") for c in range(0x2212, 0x2217)],
    ("(", "prefix", "F"), ("[", "prefix", "F"), ("{", "prefix", "F"), ("|", "prefix", "F"),
    ("+", "prefix", "D"), ("-", "prefix", "D"), ("\u00ac", "prefix", "D"), ("||", "prefix", "D"),
    *[(chr(c), "prefix", "J") for c in range(0x220F, 0x2212)],
    *[(chr(c), "prefix", "H") for c in range(0x222B, 0x2234)],
    (")", "postfix", "G"), ("]", "postfix", "G"), ("^", "postfix", "I"), ("_", "postfix", "I"),
    *[(chr(c), "postfix", "E") for c in range(0x2032, 0x2038)],
    ("!!", "postfix", "E"), ("++", "postfix", "E"), ("--", "postfix", "E"), ("||", "postfix", "E"),
    ("=", "infix", None), ("=", "prefix", None), ("=", "postfix", None),
]


def items_of(where, words, pairs):
    """The code points or pair keys of the items, in order."""
    out = []
    for word in words:
        if word.startswith('"'):
            text = word[1:-1]
            if text not in pairs:
                raise DataError(f"{where}: {word} is no listed pair")
            out.append(PAIR_BASE + pairs.index(text))
            continue
        match = re.fullmatch(r"U\+([0-9A-F]{4,5})(?:-U\+([0-9A-F]{4,5}))?", word)
        if not match:
            raise DataError(f"{where}: bad item {word}")
        start = int(match.group(1), 16)
        end = int(match.group(2), 16) if match.group(2) else start
        if end < start:
            raise DataError(f"{where}: empty range {word}")
        out.extend(range(start, end + 1))
    return out


def key_of(where, code, is_pair):
    if is_pair or code < 0x400:
        return code
    if 0x2000 <= code <= 0x2BFF:
        return code - 0x1C00
    raise DataError(f"{where}: U+{code:04X} has no dictionary key")


def read():
    pairs = []
    table = {}  # key with form -> category
    fences = []
    inline = []
    for where, line in lines_of("operators.txt"):
        words = line.split()
        kind = words[0]
        if kind == "pairs":
            pairs = [w[1:-1] for w in words[1:]]
            if len(pairs) != PAIR_COUNT or any(len(p) != 2 or not p.isascii() for p in pairs):
                raise DataError(f"{where}: expected {PAIR_COUNT} ASCII pairs")
        elif kind in FORMS:
            category = words[1]
            if category not in CATEGORIES or CATEGORIES[category][1] != kind:
                raise DataError(f"{where}: category {category} is no {kind} category")
            for word in words[2:]:
                for code in items_of(where, [word], pairs):
                    key = key_of(where, code, word.startswith('"')) + FORMS[kind] * 0x1000
                    if key in table:
                        raise DataError(f"{where}: {word} listed twice in {kind} form")
                    table[key] = category
        elif kind == "fence":
            for word in words[1:]:
                fences.extend(items_of(where, [word], pairs))
        elif kind == "inline":
            inline.extend(items_of(where, words[1:], pairs))
        else:
            raise DataError(f"{where}: unknown line kind {kind}")
    return pairs, table, fences, inline


def entries_of(table):
    """Runs of consecutive keys of one category, cut at MAX_RUN keys."""
    entries = []
    for key in sorted(table):
        last = entries[-1] if entries else None
        if (last and last[0] + last[1] == key and last[2] == table[key] and last[1] < MAX_RUN):
            last[1] += 1
        else:
            entries.append([key, 1, table[key]])
    return entries


def runs_of(codes):
    runs = []
    for code in sorted(set(codes)):
        if runs and runs[-1][0] + runs[-1][1] == code:
            runs[-1][1] += 1
        else:
            runs.append([code, 1])
    return runs


def lookup(table, pairs, text, form):
    """The table's category of a text, with the key rules but without the fixed ones."""
    if len(text) == 2:
        key = PAIR_BASE + pairs.index(text)
    else:
        key = key_of("check", ord(text), False)
    return table.get(key + FORMS[form] * 0x1000)


def check(table, pairs, fences, inline, entries):
    for text, form, category in TELLING:
        found = lookup(table, pairs, text, form)
        if found != category:
            raise DataError(f"{text!r} in {form} form is {found}, expected {category}")
    forms = tuple(sum(1 for e in entries if e[0] >> 12 == f) for f in range(len(FORMS)))
    keys = sum(e[1] for e in entries)
    if forms != ENTRIES_BY_FORM or keys != KEY_COUNT:
        raise DataError(f"the table has {len(entries)} entries {forms} over {keys} keys, expected "
                        f"{sum(ENTRIES_BY_FORM)} entries {ENTRIES_BY_FORM} over {KEY_COUNT} keys")
    if len(runs_of(fences)) != FENCE_RUNS:
        raise DataError(f"{len(runs_of(fences))} fence runs, expected {FENCE_RUNS}")
    if len(inline) != INLINE_COUNT or inline != sorted(set(inline)):
        raise DataError(f"{len(inline)} inline-axis operators, expected {INLINE_COUNT} sorted")
    if any(code > 0xFFFF for code in inline):
        raise DataError("the inline-axis list holds 16-bit code points only")


def write(entries, fences, inline):
    out = ["// Written by tools/gen_operators.py from tools/operators.txt; do not edit.\n\n",
           '#include "operators_data.hpp"\n\nnamespace selvo::html::mathml::data {\n\n']
    forms = [sum(1 for e in entries if e[0] >> 12 == f) for f in range(3)]
    keys = sum(e[1] for e in entries)
    out.append(f"// {len(entries)} entries ({forms[0]} infix, {forms[1]} prefix, {forms[2]} postfix) "
               f"covering {keys} keys.\n")
    out.append(f"const std::array<DictEntry, {len(entries)}> kDictionary = {{{{\n")
    for start, length, category in entries:
        code = CATEGORIES[category][0]
        out.append(f"    {{0x{start:04X}, 0x{(code << 4) | (length - 1):02X}, 0}},\n")
    out.append("}};\n\n")
    runs = runs_of(fences)
    out.append(f"const std::array<FenceRun, {len(runs)}> kFenceRuns = {{{{\n")
    for start, count in runs:
        out.append(f"    {{0x{start:04X}, {count}}},\n")
    out.append("}};\n\n")
    out.append(f"const std::array<std::uint16_t, {len(inline)}> kInlineAxis = {{{{\n")
    for at in range(0, len(inline), 8):
        out.append("    " + ", ".join(f"0x{c:04X}" for c in inline[at:at + 8]) + ",\n")
    out.append("}};\n\n}  // namespace selvo::html::mathml::data\n")
    header = ["// Written by tools/gen_operators.py from tools/operators.txt; do not edit.\n",
              "#pragma once\n\n#include <array>\n#include <cstdint>\n\n",
              "namespace selvo::html::mathml::data {\n\n",
              "// A run of keys: the first key, the category code in the high four bits and the\n",
              "// run length minus one in the low four, and a zero byte.\n",
              "struct DictEntry {\n  std::uint16_t start;\n  std::uint8_t category_run;\n",
              "  std::uint8_t zero;\n};\n\n",
              "struct FenceRun {\n  std::uint16_t start;\n  std::uint16_t count;\n};\n\n",
              f"extern const std::array<DictEntry, {len(entries)}> kDictionary;\n",
              f"extern const std::array<FenceRun, {len(runs)}> kFenceRuns;\n",
              f"extern const std::array<std::uint16_t, {len(inline)}> kInlineAxis;\n\n",
              "}  // namespace selvo::html::mathml::data\n"]
    return "".join(out), "".join(header)


def main():
    try:
        pairs, table, fences, inline = read()
        entries = entries_of(table)
        check(table, pairs, fences, inline, entries)
    except DataError as error:
        print(f"gen_operators.py: {error}", file=sys.stderr)
        return 1
    source, header = write(entries, fences, inline)
    write_if_changed(ROOT / "src" / "operators_data.cpp", source)
    write_if_changed(ROOT / "src" / "operators_data.hpp", header)
    return 0


if __name__ == "__main__":
    sys.exit(main())
