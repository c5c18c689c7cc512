#!/usr/bin/env python3
"""Generates the glue of every native function from tools/natives/*.txt.

Each data file declares one family of native functions: per function its
name, title, documentation, return description and parameters (kind, C++
type, default, documentation). For each file this writes the `.inc` named by
its `output` line, holding per function

  - the typed parameter declarations and their list (which documentation and
    introspection read),
  - a forward declaration of the hand-written body, which receives the call
    site and every parameter already extracted and typed,
  - the call glue, which takes the declared parameters out of the call in
    order, rejects what is left and calls the body,
  - the `NativeFuncData` record,

and per scope list a function binding its records in order, then the
list's float constants. The source file
that includes the `.inc` (at namespace scope, after the return descriptions
and helpers it names) defines the bodies.

The file format is described in tools/natives/README.md. Run from anywhere;
the outputs are checked in and the build never runs this script.
"""
import pathlib
import re
import shlex
import sys

from declarations import DataError, cpp_string, read_lines

HERE = pathlib.Path(__file__).resolve().parent
LIBRARY = HERE.parent
DATA = HERE / "natives"

KINDS = {"positional", "optional", "named", "variadic"}
# Names a body parameter may not take in C++.
RESERVED = {"default", "signed", "unsigned", "int", "float", "double", "bool", "char",
            "auto", "new", "delete", "class", "struct", "union", "this", "template",
            "operator", "register", "return", "switch", "case", "do", "for", "while", "if",
            "else", "not", "and", "or", "xor", "const", "static", "inline", "namespace"}


def identifier(name):
    return re.sub(r"[^A-Za-z0-9]", "_", name)


def camel(ident):
    return "".join(part[:1].upper() + part[1:] for part in ident.split("_") if part)


def body_param_name(name):
    ident = identifier(name)
    return ident + "_" if ident in RESERVED else ident


class Param:
    def __init__(self, name, kind, type_, options):
        self.name, self.kind, self.type = name, kind, type_
        self.spanned = self.live = False
        self.default = None
        self.doc = []
        for option in options:
            if option == "spanned":
                self.spanned = True
            elif option == "live":
                self.live = True
            elif option.startswith("default="):
                self.default = option[len("default="):]
            else:
                raise DataError(f"unknown option {option}")
        if self.default is not None and self.kind not in ("optional", "named"):
            raise DataError(f"parameter {name}: only optional and named parameters have a default")
        if self.spanned and self.kind == "optional":
            raise DataError(f"parameter {name}: an optional parameter cannot be spanned")

    def declaration(self):
        """The typed declaration template."""
        if self.kind == "positional":
            return "Positional"
        if self.kind == "optional":
            return "OptionalPositionalOr" if self.default is not None else "OptionalPositional"
        if self.kind == "named":
            return "NamedOr" if self.default is not None else "Named"
        return "Variadic"

    def value_type(self):
        """What the body receives."""
        t = self.type
        if self.kind == "variadic":
            inner = f"Spanned<{t}>" if self.spanned else t
            return f"std::vector<{inner}>"
        if self.kind in ("optional", "named") and self.default is None:
            t = f"std::optional<{t}>"
        return f"Spanned<{t}>" if self.spanned else t


class Function:
    def __init__(self, name, ident, defaults):
        self.name = name
        self.ident = ident or defaults["ident-prefix"] + identifier(name)
        self.record = "k" + camel(self.ident)
        self.source = defaults["source"]
        self.path = defaults["path-prefix"] + identifier(name)
        self.scope = defaults["scope"]
        self.title = None
        self.returns = None
        self.keywords = []
        self.contextual = False
        self.public = False
        self.define_scope = None
        self.doc = []
        self.params = []


def parse(path):
    defaults = {"source": None, "ident-prefix": "", "path-prefix": "", "scope": None}
    spec = {"output": None, "functions": [], "constants": [], "scopes": [], "element_scopes": []}
    function = param = None
    lines = read_lines(path)
    while True:
        try:
            line = next(lines, None)
        except DataError as error:
            sys.exit(str(error))
        if line is None:
            break
        try:
            indent, word, rest = line.indent, line.word, line.rest
            if indent == 0:
                function = param = None
                if word == "output":
                    spec[word] = rest
                elif word in ("source", "ident-prefix", "path-prefix"):
                    defaults[word] = "" if rest == "-" else rest
                elif word in ("scope", "element-scope"):
                    defaults["scope"] = None if rest == "-" else rest
                    if rest != "-" and rest not in spec["scopes"]:
                        spec["scopes"].append(rest)
                    if word == "element-scope":
                        if rest == "-":
                            raise DataError("element-scope <list>")
                        spec["element_scopes"].append(rest)
                elif word == "constant":
                    name, value = rest.split(maxsplit=1)
                    if value not in FLOAT_CONSTANTS:
                        raise DataError(f"unknown constant value {value}")
                    if defaults["scope"] is None:
                        raise DataError("a constant is bound in a scope list")
                    spec["constants"].append((name, value, defaults["scope"]))
                elif word == "function":
                    fields = rest.split()
                    if not 1 <= len(fields) <= 2:
                        raise DataError("function <name> [<ident>]")
                    if defaults["source"] is None:
                        raise DataError("no source file declared")
                    function = Function(fields[0], fields[1] if len(fields) == 2 else None, defaults)
                    spec["functions"].append(function)
                else:
                    raise DataError(f"unknown directive {word}")
            elif function is None:
                raise DataError("line outside a function")
            elif indent == 2 and word == "param":
                fields = rest.split(" default=", 1)
                head = fields[0].split()
                if len(head) < 3 or head[1] not in KINDS:
                    raise DataError(f"bad parameter: {rest}")
                options = head[3:] + ([f"default={fields[1]}"] if len(fields) == 2 else [])
                param = Param(head[0], head[1], head[2], options)
                function.params.append(param)
            elif indent == 2 and word == "doc":
                function.doc.append(rest)
                param = None
            elif indent == 4 and word == "doc" and param is not None:
                param.doc.append(rest)
            elif indent == 2 and param is None and word in ("title", "returns", "path", "source",
                                                             "record", "define-scope"):
                setattr(function, word.replace("-", "_"), rest)
            elif indent == 2 and word == "keywords":
                function.keywords = shlex.split(rest)
            elif indent == 2 and word in ("contextual", "public") and not rest:
                setattr(function, word, True)
            else:
                raise DataError(f"unexpected line: {line.text}")
        except DataError as error:
            sys.exit(f"{line.where}: {error}")
    if spec["output"] is None:
        sys.exit(f"{path.name}: no output declared")
    records = [function.record for function in spec["functions"]]
    for record in sorted({r for r in records if records.count(r) > 1}):
        sys.exit(f"{path.name}: two functions have the record {record}")
    for function in spec["functions"]:
        names = [param.name for param in function.params]
        if len(set(names)) != len(names):
            sys.exit(f"{path.name}: function {function.name}: a parameter is declared twice")
        if not function.title or not function.doc:
            sys.exit(f"{path.name}: function {function.name}: title and doc are required")
        live = [p for p in function.params if p.live]
        if live and any(p.kind in ("positional", "optional") and not p.live
                        for p in function.params[function.params.index(live[0]):]):
            sys.exit(f"{path.name}: function {function.name}: a positional parameter after a "
                     "live one would be taken before it")
    return spec


def emit(spec, source_name):
    out = [f"// Generated by tools/gen_natives.py from tools/natives/{source_name}. Do not edit.",
           "", "namespace {", ""]
    for scope in spec["scopes"]:
        out.append(f"void bind_{scope}_natives(Scope& scope);")
    if spec["scopes"]:
        out.append("")
    public = []
    for function in spec["functions"]:
        record = function.record
        decls = []
        for param in function.params:
            name = f"{record}{camel(identifier(param.name))}"
            decls.append(name)
            template = f"{param.declaration()}<{param.type}>"
            args = f"{cpp_string(param.name)}, {cpp_string(chr(10).join(param.doc))}"
            if param.default is not None:
                out.append(f"Value {name}_default() {{ return {param.default}; }}")
                args += f", &{name}_default"
            out.append(f"constexpr {template} {name}{{{args}}};")
        if decls:
            refs = ", ".join(f"&{name}.decl" for name in decls)
            out.append(f"constexpr const ParamDecl* {record}Params[] = {{{refs}}};")
        if function.keywords:
            words = ", ".join(cpp_string(word) for word in function.keywords)
            out.append(f"constexpr std::string_view {record}Keywords[] = {{{words}}};")

        live = any(p.live for p in function.params)
        signature = ["const CallSite& call"]
        signature += [f"{p.value_type()} {body_param_name(p.name)}"
                      for p in function.params if not p.live]
        if live:
            signature.append("Args& args")
        out.append(f"DiagResult<Value> {function.ident}({', '.join(signature)});")

        # A glue that takes every parameter serves an argument list and a
        # call's positional values alike; one whose body reads the live list
        # takes the list alone.
        if live:
            out.append(f"DiagResult<Value> {function.ident}_glue(Engine& engine, "
                       "const Context& context, Args& args) {")
        else:
            out.append("template <class A>")
            out.append(f"DiagResult<Value> {function.ident}_glue(Engine& engine, "
                       "const Context& context, A& args) {")
        passed = []
        for param, name in zip(function.params, decls):
            if param.live:
                continue
            local = f"p_{identifier(param.name)}"
            take = "take_spanned" if param.spanned else "take"
            out.append(f"  SELVO_TRY(auto {local}, {take}(args, {name}));")
            passed.append(f"std::move({local})")
        if live:
            out.append("  // The body reads the rest of the live list; what it leaves is")
            out.append("  // reported by the call.")
            passed.append("args")
        else:
            out.append("  SELVO_CHECK(finish_call(args));")
        call_args = ", ".join(["CallSite{engine, context, args.span}"] + passed)
        out.append(f"  return {function.ident}({call_args});")
        out.append("}")

        if live:
            lines = [f"    .call = &{function.ident}_glue,"]
        else:
            lines = [f"    .call = &{function.ident}_glue<Args>,",
                     f"    .call_positional = &{function.ident}_glue<PositionalArgs>,"]
        lines += [f"    .name = {cpp_string(function.name)},",
                  f"    .title = {cpp_string(function.title)},",
                  f"    .docs = {cpp_string(chr(10).join(function.doc))},"]
        if function.keywords:
            lines.append(f"    .keywords = {record}Keywords,")
        lines.append(f"    .source_file = {cpp_string(function.source)},")
        lines.append(f"    .path = {cpp_string(function.path)},")
        if decls:
            lines.append(f"    .params = {record}Params,")
        if function.returns and function.returns != "-":
            lines.append(f"    .returns = &returns_{function.returns},")
        if function.define_scope:
            lines.append(f"    .define_scope = &bind_{function.define_scope}_natives,")
        if function.contextual:
            lines.append("    .contextual = true,")
        definition = [f"constinit const NativeFuncData {record}{{"] + lines + ["};"]
        if function.public:
            public.append(definition)
        else:
            out.extend(definition)
        out.append("")
    out.append("}  // namespace")
    for definition in public:
        out.append("")
        out.extend(definition)
    if spec["scopes"]:
        out.extend(["", "namespace {", ""])
        for scope in spec["scopes"]:
            out.append(f"void bind_{scope}_natives(Scope& scope) {{")
            members = [f.record for f in spec["functions"] if f.scope == scope]
            out.append("  for (const NativeFuncData* function : {")
            for member in members:
                out.append(f"           &{member},")
            out.append("       }) {")
            out.append("    scope.bind_native_func(*function);")
            out.append("  }")
            for name, value, list_name in spec["constants"]:
                if list_name == scope:
                    out.append(f"  scope.define(Str({cpp_string(name)}), "
                               f"Value::from_float({FLOAT_CONSTANTS[value]}));")
            out.append("}")
            out.append("")
        out.append("}  // namespace")
    for scope in spec["element_scopes"]:
        # The associated scope of the element kind that declares
        # `methods <list>`; its generated record names this function.
        out.extend(["", f"Scope element_scope_{scope}() {{", "  Scope scope = Scope::library();",
                    f"  bind_{scope}_natives(scope);", "  return scope;", "}"])
    return "\n".join(out) + "\n"


# The values a `constant` line may give, as C++ expressions.
FLOAT_CONSTANTS = {"inf": "std::numeric_limits<double>::infinity()", "pi": "std::numbers::pi",
                   "tau": "2.0 * std::numbers::pi", "e": "std::numbers::e"}


def main():
    for path in sorted(DATA.glob("*.txt")):
        spec = parse(path)
        (LIBRARY / spec["output"]).write_text(emit(spec, path.name), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
