#!/usr/bin/env python3
"""Writes everything that follows from the published shapes and the command
table, so that the page and the native side can never disagree:

- web/src/bindings/bindings.ts: the page's types, one function per command
  with its {status, data | error} answer, one accessor per event and the
  constants;
- web/src/bindings/registry.json: the published registry: every type with
  its module, documentation, rules and fields or variants, the commands in
  their order, the events and the constants;
- include/pilvar/<lib>/shapes.hpp of pilvar-core and pilvar-engine: the
  shape tables that the JSON writer and the strict reader visit (wire.hpp).

Inputs: tools/shapes/*.txt of pilvar-core, pilvar-engine and apps/desktop
(format in pilvar-core/tools/shapes/README.md), pilvar-core/tools/
convert_options.txt (the options' fields and enumerations) and
tools/bindings.txt. Runs with no arguments from any folder; the outputs are
checked in and the build never runs it.
"""
import json
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
DESKTOP = HERE.parent
ROOT = DESKTOP.parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
import gen_common  # noqa: E402

SHAPE_DIRS = [ROOT / "pilvar-core/tools/shapes", ROOT / "pilvar-engine/tools/shapes", HERE / "shapes"]
OPTIONS = ROOT / "pilvar-core/tools/convert_options.txt"
BINDINGS = HERE / "bindings.txt"
PRIMITIVES = {"bool", "u8", "u32", "f64", "string", "path", "map"}
KINDS = {"record", "enum", "wrapper", "unit"}
COMMAND_COUNT = 52
# The published types of the shared model and the engine, and of the desktop layer.
MODEL_TYPE_COUNT = 78
DESKTOP_TYPE_COUNT = 20
CXX_TYPES = {"double": "f64", "bool": "bool", "std::uint8_t": "u8", "std::uint32_t": "u32",
             "std::optional<std::string>": "string?"}


class Fail(SystemExit):
    pass


def fail(where, message):
    raise Fail(f"{where}: {message}")


# ---------------------------------------------------------------- reading

def read_options():
    """The option enumerations' variants and ConvertOptions' fields."""
    enums, fields = {}, []
    for line in OPTIONS.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        kind, *cells = line.split("\t")
        if kind in ("enum", "snake", "extern"):
            values = []
            for variant in cells[1].split():
                values += enums[variant[:-3]] if variant.endswith("...") else [variant]
            enums[cells[0]] = values
        elif kind == "field":
            name, type_, _, meaning = cells
            fields.append((name, CXX_TYPES.get(type_, type_), meaning))
    return enums, fields


def parse_type(text, where):
    if text.endswith("?"):
        return ("opt", parse_type(text[:-1], where))
    if text.startswith("[") and text.endswith("]"):
        return ("list", parse_type(text[1:-1], where))
    if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", text):
        fail(where, f"bad type {text!r}")
    return ("prim", text) if text in PRIMITIVES else ("ref", text)


def read_shapes(option_enums, option_fields):
    types = {}
    for folder in SHAPE_DIRS:
        for path in sorted(folder.glob("*.txt")):
            rel = path.relative_to(ROOT)
            current = item = None
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                where = f"{rel}:{number}"
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                depth = len(line) - len(line.lstrip(" "))
                word, _, rest = line.strip().partition(" ")
                if depth == 0:
                    if word != "type":
                        fail(where, f"expected a type, found {word!r}")
                    name, kind, module = rest.split()
                    if kind not in KINDS:
                        fail(where, f"unknown kind {kind!r}")
                    if name in types:
                        fail(where, f"{name} is declared twice")
                    current = types[name] = {"name": name, "kind": kind, "module": module, "doc": [],
                                             "rules": {}, "cxx": None, "cxx_variant": False,
                                             "fields": [], "variants": [], "where": where}
                    item = None
                elif depth == 2:
                    item = None
                    if word == "doc":
                        current["doc"].append(rest)
                    elif word == "rule":
                        key, _, value = rest.partition(" ")
                        current["rules"][key] = value or True
                    elif word == "cxx":
                        parts = rest.split()
                        if len(parts) != 2:
                            fail(where, "expected the C++ type and its header")
                        current["cxx"] = tuple(parts)
                    elif word == "cxx-variant":
                        current["cxx_variant"] = True
                    elif word == "variants-of":
                        if rest not in option_enums:
                            fail(where, f"{rest} is not an option enumeration")
                        current["variants"] += [{"name": v, "doc": [], "data": None, "member": None}
                                                for v in option_enums[rest]]
                    elif word == "fields-of":
                        for name, type_, _ in option_fields:
                            current["fields"].append({"name": name, "type": parse_type(type_, where),
                                                      "doc": [], "member": name,
                                                      "default": False})
                    elif word == "field-doc":
                        name, _, text = rest.partition(" ")
                        known = [f for f in current["fields"] if f["name"] == name]
                        if not known:
                            fail(where, f"{name} is not a field of {current['name']}")
                        known[0]["doc"].append(text)
                    elif word == "field":
                        name, type_, *member = rest.split()
                        item = {"name": name, "type": parse_type(type_, where), "doc": [],
                                "member": member[0][1:] if member else name, "default": False}
                        current["fields"].append(item)
                    elif word == "variant":
                        name, *data = rest.split()
                        member = None
                        if data and data[-1].startswith("@"):
                            member = data.pop()[1:]
                        if not data:
                            shape = None
                        elif len(data) == 1 and ":" not in data[0]:
                            shape = ("one", parse_type(data[0], where))
                        else:
                            shape = ("fields", [(f, parse_type(t, where)) for f, t in
                                                (d.split(":") for d in data)])
                        known = [v for v in current["variants"] if v["name"] == name]
                        if known:
                            item = known[0]
                            item.update(data=shape, member=member)
                        else:
                            item = {"name": name, "doc": [], "data": shape, "member": member}
                            current["variants"].append(item)
                    else:
                        fail(where, f"unknown line {word!r}")
                elif depth == 4 and item is not None:
                    if word == "doc":
                        item["doc"].append(rest)
                    elif word == "rule" and rest == "default":
                        item["default"] = True
                    else:
                        fail(where, f"unknown line {word!r}")
                else:
                    fail(where, "unexpected indentation")
    return types


def read_bindings():
    commands, events, constants = [], [], []
    command = None
    for number, line in enumerate(BINDINGS.read_text(encoding="utf-8").splitlines(), 1):
        where = f"{BINDINGS.relative_to(ROOT)}:{number}"
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("  doc"):
            command["doc"].append(line.strip()[4:])
            continue
        word, _, rest = line.partition(" ")
        if word == "command":
            head, _, result = rest.partition(" -> ")
            name, mode, *args = head.split()
            if mode not in ("sync", "async"):
                fail(where, f"{mode!r} is neither sync nor async")
            pool = lane = window = False
            while args and args[0] in ("pool", "lane", "window"):
                pool, lane = pool or args[0] == "pool", lane or args[0] == "lane"
                window = window or args[0] == "window"
                args = args[1:]
            if (pool or lane) and mode != "sync":
                fail(where, "only a sync command moves to the pool")
            if pool and lane:
                fail(where, "a command runs on the pool or in its window's lane, not both")
            if result:
                form, _, value = result.partition(" ")
                if form not in ("result", "plain") or (form == "plain" and not value):
                    fail(where, f"bad result {result!r}")
                result = (form, parse_type(value, where) if value else None)
            else:
                result = ("none", None)
            command = {"name": name, "async": mode == "async", "pool": pool, "lane": lane, "window": window, "doc": [], "result": result,
                       "args": [(a, parse_type(t, where)) for a, t in (x.split(":") for x in args)]}
            commands.append(command)
        elif word == "event":
            match = re.fullmatch(r'"([^"]+)" ([A-Za-z]+)', rest)
            if not match:
                fail(where, "expected an event name in quotes and a payload type")
            events.append((match[1], match[2]))
        elif word == "constant":
            name, _, value = rest.partition(" ")
            constants.append((name, json.loads(value)))
        else:
            fail(where, f"unknown line {word!r}")
    return commands, events, constants


# ---------------------------------------------------------------- checking

def refs(type_):
    kind, inner = type_
    if kind == "ref":
        yield inner
    elif kind in ("opt", "list"):
        yield from refs(inner)


def type_refs(t):
    for field in t["fields"]:
        yield from refs(field["type"])
    for variant in t["variants"]:
        data = variant["data"]
        if data and data[0] == "one":
            yield from refs(data[1])
        elif data:
            for _, ft in data[1]:
                yield from refs(ft)


def check(types, commands, events):
    for t in types.values():
        for name in type_refs(t):
            if name not in types:
                fail(t["where"], f"{name} is not a published type")
        if t["kind"] == "enum" and not t["variants"]:
            fail(t["where"], "an enumeration needs variants")
        if "unknown" in t["rules"] and (t["kind"] != "record" or t["rules"]["unknown"] != "ignore"):
            fail(t["where"], "only a record ignores unknown members (`rule unknown ignore`)")
        if t["kind"] == "wrapper" and (len(t["fields"]) != 1 or t["rules"].get("transparent") is not True):
            fail(t["where"], "a wrapper has one field and the transparent rule")
        if "tag" in t["rules"] and any(v["data"] and v["data"][0] == "one" for v in t["variants"]):
            fail(t["where"], "a tagged enumeration's variants carry named fields")
        names = [f["name"] for f in t["fields"]] + [v["name"] for v in t["variants"]]
        if len(set(names)) != len(names):
            fail(t["where"], "a field or variant is declared twice")
    desktop = sum(1 for t in types.values() if t["module"].startswith("pilvar_desktop_lib"))
    if (len(types) - desktop, desktop) != (MODEL_TYPE_COUNT, DESKTOP_TYPE_COUNT):
        fail("tools/shapes", f"expected {MODEL_TYPE_COUNT} published types of the model and the engine and "
             f"{DESKTOP_TYPE_COUNT} of the desktop layer, found {len(types) - desktop} and {desktop}")
    if len(commands) != COMMAND_COUNT or len({c["name"] for c in commands}) != COMMAND_COUNT:
        fail(BINDINGS.name, f"expected {COMMAND_COUNT} distinct commands")
    if len({name for name, _ in events}) != len(events):
        fail(BINDINGS.name, "an event is registered twice")
    for command in commands:
        for _, type_ in command["args"]:
            for name in refs(type_):
                if name not in types:
                    fail(BINDINGS.name, f"{command['name']}: {name} is not a published type")


def collect(types, commands, events):
    """Every published type in the order the registry first reaches it:
    the commands' arguments and results, then the events' payloads in the
    order of their names; each type is followed by what it reaches."""
    order = []

    def reach(name):
        if name in order:
            return
        order.append(name)
        for inner in type_refs(types[name]):
            reach(inner)

    for command in commands:
        for _, type_ in command["args"]:
            for name in refs(type_):
                reach(name)
        if command["result"][1]:
            for name in refs(command["result"][1]):
                reach(name)
        if command["result"][0] == "result":
            reach("AppError")
    for _, payload in sorted(events):
        reach(payload)
    missing = sorted(set(types) - set(order))
    if missing:
        fail(BINDINGS.name, f"published types that nothing reaches: {', '.join(missing)}")
    return order


# ---------------------------------------------------------------- names

def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def camel(name):
    head, *rest = name.split("_")
    return head + "".join(part[:1].upper() + part[1:] for part in rest)


def lower_first(name):
    return name[:1].lower() + name[1:]


def field_name(t, name):
    return camel(name) if t["rules"].get("rename") == "camel" else name


def variant_name(t, name):
    rule = t["rules"].get("rename")
    if rule == "snake":
        return snake(name)
    if rule == "lower":
        return name.lower()
    return name


# ---------------------------------------------------------------- TypeScript

TS_PRIMITIVES = {"bool": "boolean", "u8": "number", "u32": "number", "f64": "number",
                 "string": "string", "path": "string", "map": "Record<string, string>"}
TS_BANNER = "// Generated by apps/desktop/tools/gen_bindings.py from the published shapes. Do not edit."


def ts_type(type_):
    kind, inner = type_
    if kind == "prim":
        return TS_PRIMITIVES[inner]
    if kind == "ref":
        return inner
    if kind == "list":
        text = ts_type(inner)
        return f"({text})[]" if " " in text else f"{text}[]"
    return f"{ts_type(inner)} | null"


def ts_doc(lines, indent=""):
    if not lines:
        return []
    if len(lines) == 1:
        return [f"{indent}/** {lines[0]} */"]
    return [f"{indent}/**", *(f"{indent} * {line}" for line in lines), f"{indent} */"]


def ts_fields(t, fields, indent):
    out = []
    for field in fields:
        out += ts_doc(field["doc"], indent)
        out.append(f"{indent}{field_name(t, field['name'])}: {ts_type(field['type'])};")
    return out


def ts_definition(t):
    out = ts_doc(t["doc"])
    name = t["name"]
    if t["kind"] == "record":
        out += [f"export type {name} = {{", *ts_fields(t, t["fields"], "  "), "};"]
    elif t["kind"] == "wrapper":
        out.append(f"export type {name} = {ts_type(t['fields'][0]['type'])};")
    elif t["kind"] == "unit":
        out.append(f"export type {name} = null;")
    else:
        tag = t["rules"].get("tag")
        out.append(f"export type {name} =")
        for variant in t["variants"]:
            spelled = variant_name(t, variant["name"])
            data = variant["data"]
            out += ts_doc(variant["doc"], "  ")
            if tag:
                fields = [{"name": f, "type": ft, "doc": []} for f, ft in (data[1] if data else [])]
                members = [f'{tag}: "{spelled}"'] + [f"{f['name']}: {ts_type(f['type'])}" for f in fields]
                out.append(f"  | {{ {'; '.join(members)} }}")
            elif data is None:
                out.append(f'  | "{spelled}"')
            elif data[0] == "one":
                out.append(f"  | {{ {spelled}: {ts_type(data[1])} }}")
            else:
                inner = "; ".join(f"{f}: {ts_type(ft)}" for f, ft in data[1])
                out.append(f"  | {{ {spelled}: {{ {inner} }} }}")
        out[-1] += ";"
    return out


def ts_result(command):
    form, value = command["result"]
    if form == "none":
        return "void"
    if form == "plain":
        return ts_type(value)
    return f"Result<{ts_type(value) if value else 'null'}, AppError>"


def typescript(types, order, commands, events, constants):
    out = [TS_BANNER,
           "// The page's side of every command, event and constant of the native side.",
           "",
           'import { invoke, listen, type Unlisten } from "./transport";',
           "",
           "/** The answer of a command that can fail. */",
           "export type Result<T, E> =",
           '  | { status: "ok"; data: T }',
           '  | { status: "error"; error: E };',
           ""]
    for name in order:
        out += ts_definition(types[name]) + [""]
    out += ["// Commands, in the order of the native side's table.", ""]
    for command in commands:
        params = ", ".join(f"{camel(a)}: {ts_type(t)}" for a, t in command["args"])
        args = "{ " + ", ".join(camel(a) for a, _ in command["args"]) + " }" if command["args"] else "{}"
        call = f'invoke("{command["name"]}", {args})'
        out += ts_doc(command["doc"])
        function = camel(command["name"])
        out.append(f"export async function {function}({params}): Promise<{ts_result(command)}> {{")
        form = command["result"][0]
        if form == "result":
            data = ts_type(command["result"][1]) if command["result"][1] else "null"
            out += [f"  try {{",
                    f'    return {{ status: "ok", data: (await {call}) as {data} }};',
                    f"  }} catch (error) {{",
                    f"    if (error instanceof Error) throw error;",
                    f'    return {{ status: "error", error: error as AppError }};',
                    f"  }}"]
        elif form == "plain":
            out.append(f"  return (await {call}) as {ts_result(command)};")
        else:
            out.append(f"  await {call};")
        out += ["}", ""]
    out += ["/** Every command function, by the name the page calls it. */",
            "export const commands = {",
            *(f"  {camel(c['name'])}," for c in commands),
            "};",
            "",
            "/** One event: listen to it, once, or send it to the native side's listeners. */",
            "export type EventAccessor<T> = {",
            "  readonly name: string;",
            "  listen(handler: (payload: T) => void): Promise<Unlisten>;",
            "  once(handler: (payload: T) => void): Promise<Unlisten>;",
            "  emit(payload: T): Promise<void>;",
            "};",
            "",
            "function event<T>(name: string): EventAccessor<T> {",
            "  return {",
            "    name,",
            "    listen: (handler) => listen(name, (payload) => handler(payload as T)),",
            "    once: async (handler) => {",
            "      const stop = await listen(name, (payload) => {",
            "        stop();",
            "        handler(payload as T);",
            "      });",
            "      return stop;",
            "    },",
            "    emit: (payload) => emitEvent(name, payload),",
            "  };",
            "}",
            "",
            'import { emit as emitEvent } from "./transport";',
            "",
            "// Events, in the order of their names."]
    for name, payload in sorted(events):
        out.append(f'export const {lower_first(payload)} = event<{payload}>("{name}");')
    out += ["", "/** Every event accessor, by its payload type's name. */", "export const events = {",
            *(f"  {lower_first(payload)}," for _, payload in sorted(events)), "};", "",
            "// Constants."]
    for name, value in sorted(constants):
        out.append(f"export const {name} = {json.dumps(sort_keys(value), ensure_ascii=False)} as const;")
    return out


def sort_keys(value):
    if isinstance(value, dict):
        return {k: sort_keys(value[k]) for k in sorted(value)}
    if isinstance(value, list):
        return [sort_keys(v) for v in value]
    return value


# ---------------------------------------------------------------- registry

def key_of(types, name):
    return f"{types[name]['module']}::{name}"


def registry_type(types, type_):
    kind, inner = type_
    if kind == "prim":
        return {"map": {"map": ["string", "string"]}, "path": "string"}.get(inner, inner)
    if kind == "ref":
        return {"ref": key_of(types, inner)}
    return {"optional" if kind == "opt" else "list": registry_type(types, inner)}


def doc_text(lines):
    """A doc comment as the registry publishes it: each line with the one
    leading space of its source comment, the lines joined by a line feed."""
    return "\n".join(f" {line}" if line else "" for line in lines)


def registry(types, order, commands, events, constants):
    definitions = {}
    for name in order:
        t = types[name]
        entry = {"name": name, "module": t["module"], "doc": doc_text(t["doc"]), "kind": t["kind"]}
        if t["rules"]:
            entry["rules"] = t["rules"]
        if t["kind"] in ("record", "wrapper"):
            entry["fields"] = []
            for field in t["fields"]:
                item = {"name": field_name(t, field["name"]), "type": registry_type(types, field["type"]),
                        "doc": doc_text(field["doc"])}
                if field["default"]:
                    item["rules"] = {"default": True}
                entry["fields"].append(item)
        if t["kind"] == "enum":
            entry["variants"] = []
            for variant in t["variants"]:
                item = {"name": variant_name(t, variant["name"]), "doc": doc_text(variant["doc"])}
                data = variant["data"]
                if data and data[0] == "one":
                    item["value"] = registry_type(types, data[1])
                elif data:
                    item["fields"] = [{"name": f, "type": registry_type(types, ft)} for f, ft in data[1]]
                entry["variants"].append(item)
        definitions[key_of(types, name)] = entry
    out = {"commands": [], "events": {}, "constants": sort_keys(dict(constants)), "types": definitions}
    for command in commands:
        form, value = command["result"]
        result = {"form": form}
        if form != "none":
            result["value"] = registry_type(types, value) if value else "nothing"
        if form == "result":
            result["error"] = {"ref": key_of(types, "AppError")}
        out["commands"].append({"name": command["name"], "async": command["async"],
                                "args": [{"name": a, "type": registry_type(types, t)} for a, t in command["args"]],
                                "result": result, "doc": doc_text(command["doc"])})
    for name, payload in sorted(events):
        out["events"][name] = {"ref": key_of(types, payload)}
    return json.dumps(out, ensure_ascii=False, indent=1).splitlines()


# ---------------------------------------------------------------- C++

CXX_PRIMITIVES = {"bool": "bool", "u8": "std::uint8_t", "u32": "std::uint32_t", "f64": "double",
                  "string": "std::string", "path": "std::filesystem::path",
                  "map": "std::map<std::string, std::string>"}
LIBRARIES = {"pilvar-core": ("pilvar/core", []), "pilvar-engine": ("pilvar/engine", ["pilvar/core/shapes.hpp"]),
             "apps/desktop": ("pilvar/desktop", ["pilvar/engine/shapes.hpp"])}


def cxx_type(types, type_):
    kind, inner = type_
    if kind == "prim":
        return CXX_PRIMITIVES[inner]
    if kind == "opt":
        inner_text = cxx_type(types, inner)
        return inner_text and f"std::optional<{inner_text}>"
    if kind == "list":
        inner_text = cxx_type(types, inner)
        return inner_text and f"std::vector<{inner_text}>"
    t = types[inner]
    if t["kind"] == "wrapper":
        return cxx_type(types, t["fields"][0]["type"])
    return t["cxx"] and t["cxx"][0]


def cxx_strings(names):
    return [f'"{name}"' for name in names]


def cxx_array(element, name, items):
    """A static array member: on one line, or one item a line when long."""
    head = f"  static constexpr std::array<{element}, {len(items)}> {name} = {{"
    line = head + ", ".join(items) + "};"
    if len(line) <= 110:
        return [line]
    return [head, *(f"      {item}," for item in items), "  };"]


def same_type(owner, member, expected):
    """The compile-time check that a C++ member has its declared type."""
    return f"static_assert(std::is_same_v<decltype({owner}::{member}), {expected}>);"


def cxx_shape(types, t):
    cls = t["cxx"][0]
    name = t["name"]
    tag = t["rules"].get("tag", "")
    out = ["template <>", f"struct Shape<{cls}> {{",
           f'  static constexpr std::string_view kName = "{name}";']
    if t["kind"] == "unit":
        return out + ["  static constexpr ShapeKind kKind = ShapeKind::Unit;", "};"]
    if t["kind"] == "record":
        fields = t["fields"]
        default = "true" if t["rules"].get("default") else "false"
        field_defaults = ["true" if f["default"] else "false" for f in fields]
        out += ["  static constexpr ShapeKind kKind = ShapeKind::Record;",
                f"  static constexpr bool kDefault = {default};",
                *(["  static constexpr bool kIgnoreUnknown = true;"] if t["rules"].get("unknown") else []),
                *cxx_array("std::string_view", "kFields", cxx_strings(field_name(t, f["name"]) for f in fields)),
                *cxx_array("bool", "kFieldDefault", field_defaults),
                "", "  template <class Self, class Visit>",
                "  static void visit(Self& self, Visit&& visit) {"]
        for index, field in enumerate(fields):
            if field["member"] == "-":
                if field["type"][0] != "opt":
                    fail(t["where"], f"{field['name']}: only an optional field can be unheld")
                out.append(f"    visit({index}, kUnheld);")
            else:
                out.append(f"    visit({index}, self.{field['member']});")
        out += ["  }", "};"]
        checks = []
        for field in fields:
            if field["member"] == "-":
                continue
            expected = cxx_type(types, field["type"])
            if not expected:
                fail(t["where"], f"{field['name']}: its type has no C++ yet; mark the field `@-`")
            checks.append(same_type(cls, field["member"], expected))
        return out + checks
    variants = t["variants"]
    spellings = cxx_array("std::string_view", "kNames", cxx_strings(variant_name(t, v["name"]) for v in variants))
    if t["cxx_variant"]:
        out += ["  static constexpr ShapeKind kKind = ShapeKind::Variant;",
                f'  static constexpr std::string_view kTag = "{tag}";',
                *spellings,
                "", "  template <class Self, class Visit>",
                "  static void visit_alternative(Self& self, Visit&& visit) {",
                "    using Plain = std::remove_const_t<Self>;"]
        checks = []
        for index, variant in enumerate(variants):
            alternative = f"{cls}::{variant['name']}"
            keyword = "if" if index == 0 else "} else if"
            out.append(f"    {keyword} constexpr (std::is_same_v<Plain, {alternative}>) {{")
            for field, ft in (variant["data"][1] if variant["data"] else []):
                out.append(f'      visit("{field}", self.{field});')
                checks.append(same_type(alternative, field, cxx_type(types, ft)))
            checks.append(f"static_assert(std::is_same_v<std::variant_alternative_t<{index}, "
                          f"decltype({cls}::value)>, {alternative}>);")
        out += ["    }", "  }", "};"]
        return out + checks
    has_data = any(v["data"] for v in variants)
    kind_type = f"{cls}::Kind" if has_data else cls
    values = [f"{kind_type}::{v['name']}" for v in variants]
    out += [f"  static constexpr ShapeKind kKind = ShapeKind::{'KindRecord' if has_data else 'Enum'};",
            *spellings, *cxx_array(kind_type, "kValues", values)]
    if not has_data:
        return out + ["};"]
    data = ["Data::None" if not v["data"] else "Data::One" if v["data"][0] == "one" else "Data::Fields"
            for v in variants]
    out += [f'  static constexpr std::string_view kTag = "{tag}";', *cxx_array("Data", "kData", data),
            "", "  template <class Self, class Visit>",
            "  static void visit_data(Self& self, std::size_t index, Visit&& visit) {",
            "    switch (index) {"]
    checks = []
    for index, variant in enumerate(variants):
        if not variant["data"]:
            continue
        out.append(f"      case {index}:")
        if variant["data"][0] == "one":
            out.append(f'        visit("", self.{variant["member"]});')
            checks.append(same_type(cls, variant["member"], cxx_type(types, variant["data"][1])))
        else:
            for field, ft in variant["data"][1]:
                out.append(f'        visit("{field}", self.{field});')
                checks.append(same_type(cls, field, cxx_type(types, ft)))
        out.append("        break;")
    out += ["      default:", "        break;", "    }", "  }", "};"]
    return out + checks


def cxx_header(types, library, names):
    prefix, extra = LIBRARIES[library]
    headers = sorted({types[n]["cxx"][1] for n in names} | set(extra) | {"pilvar/core/wire.hpp"})
    out = ["// Generated by apps/desktop/tools/gen_bindings.py from tools/shapes/*.txt. Do not edit.",
           "#pragma once",
           "// The shape tables of the published types declared by this library,",
           "// which the JSON writer and reader of pilvar/core/wire.hpp walk.",
           "",
           "#include <array>",
           "#include <cstddef>",
           "#include <cstdint>",
           "#include <filesystem>",
           "#include <map>",
           "#include <optional>",
           "#include <string>",
           "#include <string_view>",
           "#include <type_traits>",
           "#include <variant>",
           "#include <vector>",
           ""]
    out += [f'#include "{h}"' for h in headers]
    out += ["", "namespace pilvar::core::wire {", ""]
    for name in names:
        out += cxx_shape(types, types[name]) + [""]
    out += ["}  // namespace pilvar::core::wire"]
    return ROOT / library / "include" / prefix / "shapes.hpp", out


# ---------------------------------------------------------------- commands

COMMANDS_HEADER = DESKTOP / "include/pilvar/desktop/commands/bodies.hpp"
COMMANDS_TABLE = DESKTOP / "src/commands/table.cpp"


def cxx_arg_type(types, type_, where):
    text = cxx_type(types, type_)
    if not text:
        fail(where, "an argument's type has no C++ yet")
    return text


def cxx_return(types, command):
    form, value = command["result"]
    if form == "none":
        return "void"
    text = cxx_arg_type(types, value, command["name"]) if value else None
    if form == "plain":
        return text
    return f"Reply<{text}>" if text else "Done"


def cxx_headers_of(types, commands):
    headers = set()

    def add(type_):
        for name in refs(type_):
            if types[name]["cxx"]:
                headers.add(types[name]["cxx"][1])
            elif types[name]["kind"] == "wrapper":
                add(types[name]["fields"][0]["type"])

    for command in commands:
        for _, type_ in command["args"]:
            add(type_)
        if command["result"][1]:
            add(command["result"][1])
    return sorted(headers)


def commands_header(types, commands):
    out = ["// Generated by apps/desktop/tools/gen_bindings.py from tools/bindings.txt. Do not edit.",
           "#pragma once",
           "// The body of every command, with its arguments already read and typed:",
           "// the page's calls reach them through the dispatcher (dispatch.hpp).",
           "",
           "#include <cstdint>",
           "#include <optional>",
           "#include <string>",
           "#include <vector>",
           "",
           '#include "pilvar/desktop/commands/call.hpp"']
    out += [f'#include "{h}"' for h in cxx_headers_of(types, commands)]
    out += ["", "namespace pilvar::desktop::commands {", ""]
    for command in commands:
        params = ["Call& call"] + [f"{cxx_arg_type(types, t, command['name'])} {a}" for a, t in command["args"]]
        out += [f"// {line}" for line in command["doc"]]
        out.append(f"{cxx_return(types, command)} {command['name']}({', '.join(params)});")
    out += ["", "}  // namespace pilvar::desktop::commands"]
    return out


def commands_table(types, commands):
    out = ["// Generated by apps/desktop/tools/gen_bindings.py from tools/bindings.txt. Do not edit.",
           "// Each command's glue: its arguments read by key in declared order, then",
           "// its body, then its answer.",
           "",
           "#include <array>",
           "#include <utility>",
           "",
           '#include "pilvar/desktop/commands/bodies.hpp"',
           '#include "pilvar/desktop/commands/frame.hpp"',
           '#include "pilvar/desktop/shapes.hpp"',
           "",
           "namespace pilvar::desktop::commands::frame {",
           "namespace {",
           ""]
    for command in commands:
        name = command["name"]
        out.append(f"shell::CommandAnswer run_{name}(Call& call, const Args& args) {{")
        if not command["args"]:
            out.append("  (void)args;")
        for arg, type_ in command["args"]:
            out.append(f"  {cxx_arg_type(types, type_, name)} {arg}{{}};")
            out.append(f'  if (auto refused = take(args, "{name}", "{camel(arg)}", {arg})) return *refused;')
        moved = ", ".join(["call"] + [f"std::move({a})" for a, _ in command["args"]])
        if command["result"][0] == "none":
            out += [f"  {name}({moved});", "  return nothing();"]
        else:
            out.append(f"  return respond({name}({moved}));")
        out += ["}", ""]
    out += ["}  // namespace", "",
            f"const std::array<Command, {len(commands)}> kCommands = {{{{"]
    for command in commands:
        execution = ("Execution::Lane" if command["lane"] else
                     "Execution::Blocking" if command["async"] or command["pool"] else "Execution::Direct")
        window = "true" if command["window"] else "false"
        out.append(f'    {{"{command["name"]}", {execution}, {window}, &run_{command["name"]}}},')
    out += ["}};", "", "}  // namespace pilvar::desktop::commands::frame"]
    return out


# ---------------------------------------------------------------- main

def main():
    option_enums, option_fields = read_options()
    types = read_shapes(option_enums, option_fields)
    commands, events, constants = read_bindings()
    check(types, commands, events)
    order = collect(types, commands, events)
    out = DESKTOP / "web/src/bindings"
    gen_common.write(out / "bindings.ts", typescript(types, order, commands, events, constants))
    gen_common.write(out / "registry.json", registry(types, order, commands, events, constants))
    for library in LIBRARIES:
        names = [n for n, t in types.items()
                 if t["cxx"] and t["where"].startswith(library + "/")]
        path, lines = cxx_header(types, library, names)
        gen_common.write(path, lines)
    gen_common.write(COMMANDS_HEADER, commands_header(types, commands))
    gen_common.write(COMMANDS_TABLE, commands_table(types, commands))


if __name__ == "__main__":
    main()
