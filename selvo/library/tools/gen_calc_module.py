#!/usr/bin/env python3
"""Generates the records of the calc module from calc_module.txt.

Writes src/foundations/calc_module_table.inc: one array of parameter records
per function, the function records in binding order and the constants. The
source file that includes it provides the types.

Writes src/foundations/calc_natives_table.inc: the same functions as native
function records, with one typed parameter declaration per parameter, a
forward declaration of each call glue (`<name>_call`, defined by the source
file that includes the table) and the records in binding order.

Run from anywhere; the outputs are checked in and the build never runs this
script.
"""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE / "calc_module.txt"
OUT = HERE.parent / "src" / "foundations" / "calc_module_table.inc"
NATIVES_OUT = HERE.parent / "src" / "foundations" / "calc_natives_table.inc"

KINDS = {"positional", "named", "variadic"}
TYPES = {"Num": "num", "DecNum": "dec_num", "AngleLike": "angle_like", "ToAbs": "to_abs",
         "float": "float_", "int": "int_", "uint": "uint", "any": "any"}
RESULTS = {"any": "any", "number": "number", "float": "float_", "int": "int_",
           "angle": "angle", "bool": "bool_"}
CONSTANTS = {"inf": "std::numeric_limits<double>::infinity()", "pi": "std::numbers::pi",
             "tau": "2.0 * std::numbers::pi", "e": "std::numbers::e"}
EXPECTED_FUNCTIONS = 41


def fail(line_number, message):
    sys.exit(f"calc_module.txt:{line_number}: {message}")


def cpp_string(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return f'"{escaped}"'


def identifier(name):
    return re.sub(r"[^A-Za-z0-9]", "_", name)


def parse():
    functions, constants = [], []
    function = param = None
    for number, raw in enumerate(SOURCE.read_text(encoding="utf-8").splitlines(), 1):
        if not raw.strip() or raw.startswith("#"):
            continue
        indent = len(raw) - len(raw.lstrip(" "))
        word, _, rest = raw.strip().partition(" ")
        if indent == 0 and word == "function":
            function = {"name": rest, "title": None, "result": None, "keywords": [],
                        "doc": [], "params": []}
            functions.append(function)
            param = None
        elif indent == 0 and word == "constant":
            name, value = rest.split()
            if value not in CONSTANTS:
                fail(number, f"unknown constant value {value}")
            constants.append((name, CONSTANTS[value]))
            function = param = None
        elif function is None:
            fail(number, "line outside a function")
        elif indent == 2 and word == "title":
            function["title"] = rest
        elif indent == 2 and word == "result":
            if rest not in RESULTS:
                fail(number, f"unknown result {rest}")
            function["result"] = RESULTS[rest]
        elif indent == 2 and word == "keywords":
            function["keywords"] = rest.split()
        elif indent == 2 and word == "doc":
            function["doc"].append(rest)
            param = None
        elif indent == 2 and word == "param":
            fields = rest.split()
            if len(fields) < 3 or fields[1] not in KINDS or fields[2] not in TYPES:
                fail(number, f"bad parameter: {rest}")
            param = {"name": fields[0], "kind": fields[1], "type": TYPES[fields[2]],
                     "spanned": False, "default": None, "doc": []}
            for option in fields[3:]:
                if option == "spanned":
                    param["spanned"] = True
                elif option.startswith("default="):
                    param["default"] = option[len("default="):]
                else:
                    fail(number, f"unknown option {option}")
            if (param["kind"] == "named") != (param["default"] is not None):
                fail(number, "named parameters, and only they, have a default")
            function["params"].append(param)
        elif indent == 4 and word == "doc" and param is not None:
            param["doc"].append(rest)
        else:
            fail(number, f"unexpected line: {raw.strip()}")
    for function in functions:
        if not function["title"] or not function["result"] or not function["doc"]:
            sys.exit(f"function {function['name']}: title, result and doc are required")
        for param in function["params"]:
            if not param["doc"]:
                sys.exit(f"function {function['name']}: parameter {param['name']} has no doc")
    if len(functions) != EXPECTED_FUNCTIONS:
        sys.exit(f"{len(functions)} functions, expected {EXPECTED_FUNCTIONS}")
    return functions, constants


def default_fields(param):
    value = param["default"]
    if value is None:
        return ""
    if param["type"] == "float_":
        return f", {float(value)!r}, 0"
    if param["type"] == "int_":
        return f", 0.0, {int(value)}"
    sys.exit(f"parameter {param['name']}: a default needs a float or int type")


def emit(functions, constants):
    out = ["// Generated by tools/gen_calc_module.py from tools/calc_module.txt. Do not edit.",
           ""]
    for function in functions:
        ident = identifier(function["name"])
        out.append(f"constexpr ParamRecord k{ident}_params[] = {{")
        for param in function["params"]:
            out.append(f"    {{{cpp_string(param['name'])},")
            out.append(f"     {cpp_string(chr(10).join(param['doc']))},")
            out.append(f"     ParamKind::{param['kind']}, ParamType::{param['type']}, "
                       f"{'true' if param['spanned'] else 'false'}{default_fields(param)}}},")
        out.append("};")
        if function["keywords"]:
            words = ", ".join(cpp_string(word) for word in function["keywords"])
            out.append(f"constexpr std::string_view k{ident}_keywords[] = {{{words}}};")
        out.append("")
    out.append(f"constexpr FunctionRecord kFunctions[{len(functions)}] = {{")
    for function in functions:
        ident = identifier(function["name"])
        keywords = f"k{ident}_keywords" if function["keywords"] else "{}"
        out.append(f"    {{{cpp_string(function['name'])}, {cpp_string(function['title'])},")
        out.append(f"     {cpp_string(chr(10).join(function['doc']))},")
        out.append(f"     k{ident}_params, ResultKind::{function['result']}, {keywords}}},")
    out.append("};")
    out.append("")
    out.append(f"constexpr ConstantRecord kConstants[{len(constants)}] = {{")
    for name, value in constants:
        out.append(f"    {{{cpp_string(name)}, {value}}},")
    out.append("};")
    return "\n".join(out) + "\n"


# The cast target of each parameter type, the declaration of each kind and the
# return description of each result.
CAST_TARGETS = {"num": "Num", "dec_num": "DecNum", "angle_like": "AngleLike", "to_abs": "ToAbs",
                "float_": "double", "int_": "std::int64_t", "uint": "std::uint64_t",
                "any": "Value"}
DECLARATIONS = {"positional": "Positional", "named": "NamedOr", "variadic": "Variadic"}
RETURNS = {"any": "returns_any", "number": "returns_number", "float_": "returns_float",
           "int_": "returns_int", "angle": "returns_angle", "bool_": "returns_bool"}


def default_value(param):
    if param["type"] == "float_":
        return f"Value::from_float({float(param['default'])!r})"
    if param["type"] == "int_":
        return f"Value::from_int({int(param['default'])})"
    sys.exit(f"parameter {param['name']}: a default needs a float or int type")


def emit_natives(functions, constants):
    out = ["// Generated by tools/gen_calc_module.py from tools/calc_module.txt. Do not edit.",
           ""]
    for function in functions:
        ident = identifier(function["name"])
        decls = []
        for param in function["params"]:
            name = f"k{ident}_{identifier(param['name'])}"
            decls.append(name)
            template = f"{DECLARATIONS[param['kind']]}<{CAST_TARGETS[param['type']]}>"
            docs = cpp_string(chr(10).join(param["doc"]))
            if param["default"] is None:
                out.append(f"constexpr {template} {name}{{{cpp_string(param['name'])}, {docs}}};")
            else:
                out.append(f"Value {name}_default() {{ return {default_value(param)}; }}")
                out.append(f"constexpr {template} {name}{{{cpp_string(param['name'])}, {docs},")
                out.append(f"    &{name}_default}};")
        refs = ", ".join(f"&{name}.decl" for name in decls)
        out.append(f"constexpr const ParamDecl* k{ident}_decls[] = {{{refs}}};")
        if function["keywords"]:
            words = ", ".join(cpp_string(word) for word in function["keywords"])
            out.append(f"constexpr std::string_view k{ident}_keywords[] = {{{words}}};")
        out.append(f"DiagResult<Value> {ident}_call(Engine&, const Context&, Args&);")
        out.append("")
    for function in functions:
        ident = identifier(function["name"])
        out.append(f"constinit const NativeFuncData k{ident}_func{{")
        out.append(f"    .call = &{ident}_call,")
        out.append(f"    .name = {cpp_string(function['name'])},")
        out.append(f"    .title = {cpp_string(function['title'])},")
        out.append(f"    .docs = {cpp_string(chr(10).join(function['doc']))},")
        if function["keywords"]:
            out.append(f"    .keywords = k{ident}_keywords,")
        out.append("    .source_file = kCalcSource,")
        out.append(f"    .path = {cpp_string('calc::' + ident)},")
        out.append(f"    .params = k{ident}_decls,")
        out.append(f"    .returns = &{RETURNS[function['result']]},")
        out.append("};")
        out.append("")
    out.append(f"constexpr const NativeFuncData* kCalcFunctions[{len(functions)}] = {{")
    for function in functions:
        out.append(f"    &k{identifier(function['name'])}_func,")
    out.append("};")
    return "\n".join(out) + "\n"


def main():
    functions, constants = parse()
    OUT.write_text(emit(functions, constants), encoding="utf-8")
    NATIVES_OUT.write_text(emit_natives(functions, constants), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
