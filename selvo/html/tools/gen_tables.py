#!/usr/bin/env python3
"""Writes the HTML target's static tables from the data beside this script.

Reads elements.txt (the element table), attributes.txt (the attribute
records with their value types and the elements that list them),
keywords.txt (the keyword table of attribute values) and display.txt (the
default display of tags and the paragraph-grouping set), and writes:

- src/tables_data.cpp: the keyword, attribute and element tables and the
  display rows;
- src/typed_funcs.cpp: one native function record per element, with its
  parameter list (the element's own attributes, the global ones, the body).

Runs with no arguments from any folder and leaves unchanged outputs alone.
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

NATIVE_KINDS = {
    "none": 1, "none-empty": 2, "none-undefined": 3, "auto": 4, "truefalse": 5, "yesno": 6,
    "onoff": 7, "hdir": 8, "str": 9, "char": 10, "int": 11, "uint": 12, "posint": 13,
    "float": 14, "posfloat": 15, "datetime": 16, "duration": 17, "color": 18, "icon-size": 19,
    "image-candidate": 20, "source-size": 21,
}
GLOBAL_COUNT = 76
ELEMENT_COUNT = 112
ATTR_COUNT = 224
KEYWORD_COUNT = 347
HTML_KEYWORD_COUNT = 237


class DataError(Exception):
    pass


def lines_of(name):
    for number, line in enumerate((HERE / name).read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        yield f"{name}:{number}", line


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ord(ch) < 0x20:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


# ---- keywords -------------------------------------------------------------------

def read_keywords():
    entries = []  # (text, docs)
    ranges = {}
    aria_start = None
    current = None
    for where, line in lines_of("keywords.txt"):
        if line == "aria":
            aria_start = len(entries)
            continue
        if line.startswith("range "):
            words = line.split()
            name = words[1]
            if name in ranges:
                raise DataError(f"{where}: range {name} twice")
            if len(words) > 2:
                if words[2] != "=" or len(words) != 6 or words[3] not in ranges:
                    raise DataError(f"{where}: expected `range <name> = <other> <start> <end>`")
                base = ranges[words[3]]
                start, end = base[0] + int(words[4]), base[0] + int(words[5])
                if not base[0] <= start < end <= base[1]:
                    raise DataError(f"{where}: the part lies outside {words[3]}")
                ranges[name] = [start, end]
                current = None
            else:
                ranges[name] = [len(entries), len(entries)]
                current = name
            continue
        if not line.startswith("  ") or current is None:
            raise DataError(f"{where}: a keyword belongs to a range of its own")
        text, _, docs = line.strip().partition(" | ")
        if (aria_start is None) == bool(docs):
            raise DataError(f"{where}: HTML keywords have no description, ARIA keywords have one")
        entries.append((text, docs))
        ranges[current][1] = len(entries)
    if aria_start != HTML_KEYWORD_COUNT or len(entries) != KEYWORD_COUNT:
        raise DataError(f"keywords.txt: {aria_start} HTML and {len(entries)} keywords in all, "
                        f"expected {HTML_KEYWORD_COUNT} and {KEYWORD_COUNT}")
    return entries, ranges


# ---- value types ----------------------------------------------------------------

def split_top(text, sep):
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


class Types:
    """Parses value types and collects the static arrays their members need."""

    def __init__(self, ranges):
        self.ranges = ranges
        self.arrays = []  # (name, [record texts])

    def record(self, text, where):
        if text == "flag":
            return "{.tag = 0}"
        if text in NATIVE_KINDS:
            return f"{{.tag = {NATIVE_KINDS[text]}}}"
        if text.startswith("kw:"):
            name = text[3:]
            if name not in self.ranges:
                raise DataError(f"{where}: no keyword range {name}")
            start, end = self.ranges[name]
            return f"{{.tag = 22, .start = {start}, .end = {end}}}"
        match = re.fullmatch(r"(any|sep)\((.*)\)", text)
        if not match:
            raise DataError(f"{where}: unknown value type {text}")
        if match.group(1) == "any":
            members = [self.record(part, where) for part in split_top(match.group(2), ";")]
            array = self.array(members)
            return f"{{.tag = 23, .members = {array}, .count = {len(members)}}}"
        parts = split_top(match.group(2), ",")
        if len(parts) != 3 or parts[1] not in ("space", "comma") or parts[2] not in ("short", "long"):
            raise DataError(f"{where}: expected sep(<type>,<space or comma>,<short or long>)")
        item = self.array([self.record(parts[0], where)])
        separator = "U' '" if parts[1] == "space" else "U','"
        shorthand = 1 if parts[2] == "short" else 0
        return f"{{.tag = 24, .item = {item}, .separator = {separator}, .shorthand = {shorthand}}}"

    def array(self, records):
        for name, existing in self.arrays:
            if existing == records:
                return name
        name = f"kMembers{len(self.arrays)}"
        self.arrays.append((name, records))
        return name


# ---- elements and attributes ----------------------------------------------------

def read_elements():
    elements = []
    for where, line in lines_of("elements.txt"):
        name, _, rest = line.partition(" ")
        body = "Content"
        for marker, kind in ((" void", "Void"), (" text", "Text")):
            if rest.endswith(marker):
                rest, body = rest[: -len(marker)], kind
        if not rest.endswith("."):
            raise DataError(f"{where}: a description ends with a full stop")
        elements.append({"name": name, "docs": rest, "body": body, "attrs": []})
    names = [e["name"] for e in elements]
    if len(elements) != ELEMENT_COUNT or names != sorted(names):
        raise DataError(f"elements.txt: {len(elements)} elements, expected {ELEMENT_COUNT} in byte order")
    return elements


def read_attributes(types, elements):
    by_name = {e["name"]: e for e in elements}
    globals_, specific = [], []
    current = None
    for where, line in lines_of("attributes.txt"):
        if line.startswith("  doc "):
            if current is None or current["docs"]:
                raise DataError(f"{where}: one doc line per record")
            current["docs"] = line[len("  doc "):]
            continue
        words = line.split()
        if words[0] == "global" and len(words) == 3:
            current = {"name": words[1], "type": types.record(words[2], where), "docs": "", "on": []}
            globals_.append(current)
        elif words[0] == "attr" and len(words) >= 4:
            on = [] if words[3:] == ["-"] else words[3:]
            for element in on:
                if element not in by_name:
                    raise DataError(f"{where}: no element {element}")
            current = {"name": words[1], "type": types.record(words[2], where), "docs": "", "on": on}
            specific.append(current)
        else:
            raise DataError(f"{where}: expected `global <name> <type>` or `attr <name> <type> <elements>`")
    if len(globals_) != GLOBAL_COUNT or len(globals_) + len(specific) != ATTR_COUNT:
        raise DataError(f"attributes.txt: {len(globals_)} global and {len(specific)} other records, "
                        f"expected {GLOBAL_COUNT} and {ATTR_COUNT - GLOBAL_COUNT}")
    key = lambda record: record["name"].encode()
    records = sorted(globals_, key=key) + sorted(specific, key=key)
    for record in records:
        if not record["docs"]:
            raise DataError(f"attributes.txt: {record['name']} has no description")
    for index, record in enumerate(records):
        for element in record["on"]:
            by_name[element]["attrs"].append(index)
    for element in elements:
        names = [records[i]["name"] for i in element["attrs"]]
        if len(set(names)) != len(names):
            raise DataError(f"attributes.txt: {element['name']} lists a name twice")
    return records


def read_display():
    rows = []
    groups = set()
    for where, line in lines_of("display.txt"):
        words = line.split()
        if words[0] == "group":
            groups.update(words[1:])
            continue
        display, tags = words[0], words[1:]
        rows.extend((tag, display) for tag in tags)
    tags = [t for t, _ in rows]
    if len(set(tags)) != len(tags):
        raise DataError("display.txt: a tag has two displays")
    missing = groups - set(tags)
    if missing:
        raise DataError(f"display.txt: grouped tags without a display: {sorted(missing)}")
    # The counts that realization's callers rely on: 116 tags over 19
    # displays, 39 of them block and 11 none; 55 grouped tags, none of them
    # block, 49 of them grouping.
    counts = {}
    for _, display in rows:
        counts[display] = counts.get(display, 0) + 1
    display_of = dict(rows)
    grouping = [t for t in groups if display_of[t] != "None"]
    if (len(rows), len(counts), counts.get("Block"), counts.get("None"), len(groups), len(grouping)) != \
            (116, 19, 39, 11, 55, 49) or any(display_of[t] == "Block" for t in groups):
        raise DataError("display.txt: the counts of tags, displays and grouped tags are off")
    return rows, groups


# ---- output ---------------------------------------------------------------------

HEADER = "// Generated by tools/gen_tables.py from tools/*.txt. Do not edit.\n"


def write_tables(keywords, types, records, elements, display_rows, groups):
    out = [HEADER, '#include "tables_data.hpp"\n', "\nnamespace selvo::html::data {\n\nnamespace {\n"]
    for name, members in types.arrays:
        out.append(f"\nconstexpr AttrValueType {name}[] = {{\n")
        out.extend(f"    {m},\n" for m in members)
        out.append("};\n")
    for element in elements:
        if element["attrs"]:
            ident = "kAttrsOf_" + element["name"]
            items = ", ".join(str(i) for i in element["attrs"])
            out.append(f"\nconstexpr std::uint8_t {ident}[] = {{{items}}};")
    out.append("\n\n}  // namespace\n\nconst Keyword kKeywords[] = {\n")
    for text, docs in keywords:
        out.append(f"    {{{cpp_string(text)}, {cpp_string(docs)}}},\n")
    out.append("};\n\nconst AttrInfo kAttrs[] = {\n")
    for record in records:
        out.append(f"    {{{record['type']}, {cpp_string(record['name'])},\n     {cpp_string(record['docs'])}}},\n")
    out.append("};\n\nconst ElemInfo kElems[] = {\n")
    for element in elements:
        attrs = ("std::span<const std::uint8_t>(kAttrsOf_" + element["name"] + ")") if element["attrs"] else "{}"
        out.append(f"    {{{cpp_string(element['name'])}, {cpp_string(element['docs'])}, {attrs}, "
                   f"ElemBody::{element['body']}}},\n")
    out.append("};\n\nconst DisplayRow kDisplayRows[] = {\n")
    for tag, display in display_rows:
        grouped = "true" if tag in groups else "false"
        out.append(f"    {{{cpp_string(tag)}, Display::{display}, {grouped}}},\n")
    out.append("};\n\n}  // namespace selvo::html::data\n")
    return "".join(out)


def write_funcs(records, elements):
    out = [HEADER, "// The typed element functions of the html module, one per element.\n",
           '#include "typed_glue.hpp"\n', "\nnamespace selvo::html::typed {\n\nnamespace {\n\n",
           "constexpr std::string_view kTypedKeywords[] = {\"typed-html\"};\n\n",
           "const ParamDecl kAttrParams[] = {\n"]
    for index, record in enumerate(records):
        out.append(f"    {{{cpp_string(record['name'])}, {cpp_string(record['docs'])}, "
                   f"&attr_input<{index}>, nullptr, ParamKind::Named}},\n")
    out.append("};\n")
    global_refs = [f"&kAttrParams[{i}]" for i in range(GLOBAL_COUNT)]
    for element in elements:
        refs = [f"&kAttrParams[{i}]" for i in element["attrs"]] + global_refs
        if element["body"] == "Text":
            refs.append("&kTextBodyParam")
        elif element["body"] == "Content":
            refs.append("&kContentBodyParam")
        out.append(f"\nconstexpr const ParamDecl* kParamsOf_{element['name']}[] = {{\n")
        for start in range(0, len(refs), 6):
            out.append("    " + ", ".join(refs[start:start + 6]) + ",\n")
        out.append("};\n")
    out.append("\n}  // namespace\n\nconst NativeFuncData kTypedElementFuncs[] = {\n")
    for index, element in enumerate(elements):
        name = element["name"]
        title = name[0].upper() + name[1:] if "a" <= name[0] <= "z" else name
        out.append(f"    {{.call = &call_typed<{index}>,\n     .name = {cpp_string(name)},\n"
                   f"     .title = {cpp_string(title)},\n     .docs = {cpp_string(element['docs'])},\n"
                   f"     .keywords = kTypedKeywords,\n     .source_file = \"src/typed_funcs.cpp\",\n"
                   f"     .path = {cpp_string('html::' + name)},\n     .params = kParamsOf_{name},\n"
                   f"     .returns = &returns_content}},\n")
    out.append("};\n\n}  // namespace selvo::html::typed\n")
    return "".join(out)


def write_if_changed(path, text):
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


def main():
    try:
        keywords, ranges = read_keywords()
        types = Types(ranges)
        elements = read_elements()
        records = read_attributes(types, elements)
        display_rows, groups = read_display()
    except DataError as error:
        print(f"gen_tables.py: {error}", file=sys.stderr)
        return 1
    write_if_changed(ROOT / "src" / "tables_data.cpp",
                     write_tables(keywords, types, records, elements, display_rows, groups))
    write_if_changed(ROOT / "src" / "typed_funcs.cpp", write_funcs(records, elements))
    return 0


if __name__ == "__main__":
    sys.exit(main())
