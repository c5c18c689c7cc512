#!/usr/bin/env python3
"""Generates src/foundations/symbol_tables.cpp from data/symbols/{sym,emoji}.txt.

The data format is described at the top of each data file. The script checks
what it can without Unicode segmentation data (names, modifiers, repeated
modifier sets); the library's tests check that every text is one grapheme
cluster and that the counts are right.

Usage: tools/gen_symbol_tables.py  (run from anywhere; paths are relative to
the library folder)
"""

import re
import sys
import unicodedata
from pathlib import Path

LIBRARY = Path(__file__).resolve().parent.parent
DATA = LIBRARY / "data" / "symbols"
OUTPUT = LIBRARY / "src" / "foundations" / "symbol_tables.cpp"

NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_-]*$")
CODE_POINTS = re.compile(r"^U\+[0-9A-F]{4,6}(\+U\+[0-9A-F]{4,6})*$")
# Words of the language that cannot follow a dot in field access.
KEYWORDS = {
    "none", "auto", "true", "false", "not", "and", "or", "let", "set", "show",
    "context", "if", "else", "for", "in", "while", "break", "continue",
    "return", "import", "include", "as",
}


class DataError(Exception):
    pass


class Definition:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.text = None  # one text
        self.variants = None  # list of [modifiers, text, deprecation]
        self.module = None  # list of Definition
        self.deprecation = None


def parse_text(token, where):
    if CODE_POINTS.match(token):
        return "".join(chr(int(p, 16)) for p in token.replace("U+", "").split("+"))
    if token.startswith("U+"):
        raise DataError(f"{where}: malformed code points {token!r}")
    return token


def check_name(name, where):
    if not NAME.match(name) or name in KEYWORDS:
        raise DataError(f"{where}: invalid name {name!r}")


def parse(path):
    root = []
    stack = [root]
    current = None  # the definition or variant a "!" line applies to
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path.name}:{number}"
        stripped = raw.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if stripped.startswith("! "):
            if current is None:
                raise DataError(f"{where}: deprecation without a definition")
            if isinstance(current, Definition):
                current.deprecation = stripped[2:]
            else:
                current[2] = stripped[2:]
            continue
        if raw.startswith("@module "):
            definition = Definition(raw[len("@module "):].strip(), where)
            check_name(definition.name, where)
            definition.module = []
            stack[-1].append(definition)
            stack.append(definition.module)
            current = definition
            continue
        if raw.strip() == "@end":
            if len(stack) == 1:
                raise DataError(f"{where}: @end without @module")
            stack.pop()
            current = None
            continue
        if raw.startswith("  "):
            definition = stack[-1][-1] if stack[-1] else None
            if definition is None or definition.variants is None:
                raise DataError(f"{where}: variant outside a variant definition")
            parts = stripped.split(" ")
            if len(parts) != 2:
                raise DataError(f"{where}: expected modifiers and a text")
            modifiers = "" if parts[0] == "-" else parts[0]
            variant = [modifiers, parse_text(parts[1], where), None]
            definition.variants.append(variant)
            current = variant
            continue
        if stripped.endswith(":") and " " not in stripped:
            definition = Definition(stripped[:-1], where)
            check_name(definition.name, where)
            definition.variants = []
            stack[-1].append(definition)
            current = definition
            continue
        parts = stripped.split(" ")
        if len(parts) != 2:
            raise DataError(f"{where}: expected a name and a text")
        definition = Definition(parts[0], where)
        check_name(definition.name, where)
        definition.text = parse_text(parts[1], where)
        stack[-1].append(definition)
        current = definition
    if len(stack) != 1:
        raise DataError(f"{path.name}: @module without @end")
    return root


def check(definitions):
    names = set()
    for definition in definitions:
        if definition.name in names:
            raise DataError(f"{definition.line}: repeated name {definition.name!r}")
        names.add(definition.name)
        if definition.module is not None:
            check(definition.module)
        elif definition.variants is not None:
            if not definition.variants:
                raise DataError(f"{definition.line}: no variants")
            sets = set()
            for modifiers, text, _ in definition.variants:
                parts = modifiers.split(".") if modifiers else []
                for part in parts:
                    if not NAME.match(part) or part in KEYWORDS:
                        raise DataError(f"{definition.line}: invalid modifier {part!r}")
                if len(set(parts)) != len(parts):
                    raise DataError(f"{definition.line}: repeated modifier in {modifiers!r}")
                key = frozenset(parts)
                if key in sets:
                    raise DataError(f"{definition.line}: repeated variant {modifiers!r}")
                sets.add(key)
                if not text:
                    raise DataError(f"{definition.line}: empty text")
        elif not definition.text:
            raise DataError(f"{definition.line}: empty text")


def literal(text):
    """A C++ string literal: printable characters as they are, others as
    escaped UTF-8 bytes (split so that no hex escape swallows a digit)."""
    pieces = []
    plain = ""
    for c in text:
        visible = unicodedata.category(c)[0] not in "MCZ" and c not in '"\\' and c != "\ufe0f"
        if visible or c == " ":
            plain += c
        else:
            if plain:
                pieces.append(plain)
                plain = ""
            pieces.append("".join(f"\\x{b:02X}" for b in c.encode("utf-8")))
    if plain:
        pieces.append(plain)
    if not pieces:
        return '""'
    return " ".join(f'"{piece}"' for piece in pieces)


def identifier(prefix, name):
    """`prefix` followed by the name's ASCII letters and digits in CamelCase."""
    parts = re.split(r"[^A-Za-z0-9]+", name)
    return prefix + "".join(part[:1].upper() + part[1:] for part in parts)


def emit(out, prefix, definitions, used=None):
    """Writes the arrays a definition list needs, children first; returns the
    name of the definition array."""
    used = set() if used is None else used
    arrays = {}
    for index, definition in enumerate(definitions):
        key = f"{identifier(prefix, definition.name)}{index}"
        # Without separators a name ending in digits could meet another's index.
        if key in used:
            raise DataError(f"two arrays would both be named {key}")
        used.add(key)
        if definition.module is not None:
            arrays[index] = emit(out, key, definition.module, used)
        elif definition.variants is not None:
            out.append(f"constexpr VariantEntry {key}[] = {{")
            for modifiers, text, deprecation in definition.variants:
                fields = f'{literal(modifiers)}, {literal(text)}'
                if deprecation is not None:
                    fields += f", std::string_view({literal(deprecation)})"
                out.append(f"    {{{fields}}},")
            out.append("};")
            arrays[index] = key
    table = f"{prefix}Defs"
    out.append(f"constexpr SymbolDefinition {table}[] = {{")
    for index, definition in enumerate(definitions):
        name = literal(definition.name)
        if definition.module is not None:
            body = f"{name}, K::Module, {{}}, {{}}, {arrays[index]}"
        elif definition.variants is not None:
            body = f"{name}, K::Variants, {{}}, {arrays[index]}, {{}}"
        else:
            body = f"{name}, K::Single, {literal(definition.text)}, {{}}, {{}}"
        if definition.deprecation is not None:
            body += f", std::string_view({literal(definition.deprecation)})"
        out.append(f"    {{{body}}},")
    out.append("};")
    out.append("")
    return table


def main():
    out = [
        "// Generated by tools/gen_symbol_tables.py from data/symbols/sym.txt and",
        "// data/symbols/emoji.txt. Do not edit; change the data and regenerate.",
        "",
        '#include "selvo/library/foundations/symbol.hpp"',
        "",
        "namespace selvo::library {",
        "",
        "namespace {",
        "",
        "using K = SymbolDefinition::Kind;",
        "",
    ]
    tables = {}
    for module in ("sym", "emoji"):
        definitions = parse(DATA / f"{module}.txt")
        check(definitions)
        tables[module] = emit(out, identifier("k", module), definitions)
    out += [
        "}  // namespace",
        "",
        f"std::span<const SymbolDefinition> sym_definitions() {{ return {tables['sym']}; }}",
        f"std::span<const SymbolDefinition> emoji_definitions() {{ return {tables['emoji']}; }}",
        "",
        "}  // namespace selvo::library",
        "",
    ]
    OUTPUT.write_text("\n".join(out), encoding="utf-8")


if __name__ == "__main__":
    try:
        main()
    except DataError as error:
        sys.exit(f"gen_symbol_tables: {error}")
