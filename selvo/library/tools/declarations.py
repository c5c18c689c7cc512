"""The front end of the library's declaration files, shared by
gen_elements.py (tools/elements/*.txt and its tables) and gen_natives.py
(tools/natives/*.txt).

Both formats are line-based: blank lines and lines starting with `#` (after
any indentation) are skipped; a line is a word and the rest, and its
indentation (0, 2 or 4 spaces) says what it belongs to. Errors name the file
and line. The value types of the element declarations are parsed here too.
"""
import re


class DataError(Exception):
    pass


def cpp_string(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return f'"{escaped}"'


def include_line(header):
    return f"#include {header}" if header.startswith("<") else f'#include "{header}"'


class Line:
    """One declaration line: where it is, its indentation, its first word
    and the rest (as written after the first space)."""

    def __init__(self, where, indent, word, rest, text):
        self.where, self.indent, self.word, self.rest, self.text = where, indent, word, rest, text


def read_lines(path, indents=(0, 2, 4)):
    """The declaration lines of a file, comments and blank lines left out."""
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        where = f"{path.name}:{number}"
        indent = len(raw) - len(raw.lstrip(" "))
        if indent not in indents:
            raise DataError(f"{where}: indentation must be {', '.join(map(str, indents[:-1]))} "
                            f"or {indents[-1]}")
        word, _, rest = raw.strip().partition(" ")
        yield Line(where, indent, word, rest, raw.strip())


def read_table(path, columns):
    """The rows of a tab-separated table (comments and blank lines left out),
    each with where it is."""
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != columns:
            raise DataError(f"{path.name}:{number}: {columns} columns expected, found {len(cells)}")
        yield f"{path.name}:{number}", cells


def write(path, lines):
    """Writes the file unless it holds the text already, so that builds do
    not redo what depends on unchanged outputs."""
    text = "\n".join(lines) + "\n"
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


# ---- Value types -------------------------------------------------------------


class TypeRow:
    """A value type of a type table: its declared name, C++ spelling, header
    and whether it is built yet."""

    def __init__(self, name, cpp, header, status):
        self.name, self.cpp, self.header, self.status = name, cpp, header, status

    @property
    def built(self):
        return self.status == "built"


def read_type_table(path, known=None):
    """A table of value types (name, C++, header, status) added to `known`."""
    types = dict(known or {})
    for where, cells in read_table(path, 4):
        if cells[0] in types:
            raise DataError(f"{where}: {cells[0]} declared twice")
        if cells[3] != "built" and not cells[3].startswith("waits: "):
            raise DataError(f"{where}: status must be 'built' or 'waits: <why>'")
        types[cells[0]] = TypeRow(*cells)
    return types


TOKEN = re.compile(r"\s*([A-Za-z_][A-Za-z0-9_]*|<|>|,)")


class TypeExpr:
    """A parsed value type: a name from a type table with type arguments."""

    def __init__(self, name, args):
        self.name, self.args = name, args

    def rows(self, types):
        yield types[self.name]
        for arg in self.args:
            yield from arg.rows(types)

    def waiting(self, types):
        for row in self.rows(types):
            if not row.built:
                return row.name
        return None

    def cpp(self, types):
        row = types[self.name]
        if not self.args:
            return row.cpp
        return f"{row.cpp}<{', '.join(arg.cpp(types) for arg in self.args)}>"

    def __str__(self):
        return self.name + (f"<{', '.join(map(str, self.args))}>" if self.args else "")


NAMESPACE_OPEN = re.compile(r"^namespace ([A-Za-z_:]*)\s*\{")
NAMESPACE_CLOSE = re.compile(r"^\}\s*//\s*namespace")


def opaque_declaration(row, include_root):
    """The declaration that names a row's class or scoped enumeration without
    its header, as the header declares it (its class key, its underlying
    type); None where the type is no such declaration of the library's own
    namespace (an alias, a template, a type of another library)."""
    if row.header == "-" or row.header.startswith("<") or row.cpp.startswith("std::"):
        return None
    path = include_root / row.header
    if not path.is_file():
        return None
    scope, _, name = row.cpp.rpartition("::")
    expected = "selvo::library" + ("::" + scope if scope else "")
    stack, previous = [], ""
    for line in path.read_text(encoding="utf-8").splitlines():
        opened = NAMESPACE_OPEN.match(line)
        if opened:
            stack.append(opened.group(1))
        elif NAMESPACE_CLOSE.match(line) and stack:
            stack.pop()
        elif "::".join(part for part in stack if part) == expected and "" not in stack:
            record = re.match(r"^(struct|class) " + name + r"(?: final)?\s*(?::[^;{]*)?\{", line)
            if record and not previous.startswith("template"):
                return (scope, f"{record.group(1)} {name};")
            scoped = re.match(r"^enum class " + name + r"(?:\s*:\s*([A-Za-z_:0-9]+))?\s*\{", line)
            if scoped:
                underlying = f" : {scoped.group(1)}" if scoped.group(1) else ""
                return (scope, f"enum class {name}{underlying};")
        if line.strip():
            previous = line
    return None


def declared_types(exprs, types, include_root):
    """What declarations of functions over the given types need: the headers
    of the templates and of the types that cannot be named without them, and
    the opaque declarations of the others. A declaration needs no complete
    type, so a header of declarations stays cheap for the many sources that
    include it; a source that uses a result includes its type's header itself."""
    found, opaque = set(), set()

    def visit(expr):
        row = types[expr.name]
        declared = None if expr.args else opaque_declaration(row, include_root)
        if declared is not None:
            opaque.add(declared)
        elif row.header != "-":
            found.add(row.header)
        for arg in expr.args:
            visit(arg)

    for expr in exprs:
        visit(expr)
    return sorted(found), sorted(opaque)


def opaque_lines(opaque):
    """The opaque declarations of `declared_types`, by namespace, for a header's
    `namespace selvo::library` block."""
    out = []
    for scope in sorted(set(scope for scope, _ in opaque)):
        lines = [text for s, text in opaque if s == scope]
        out += [f"namespace {scope} {{"] + lines + [f"}}  // namespace {scope}"] if scope else lines
    return out


def parse_type(text, types, where):
    tokens = TOKEN.findall(text)
    if "".join(tokens) != text.replace(" ", ""):
        raise DataError(f"{where}: cannot read the type {text!r}")
    position = 0

    def parse():
        nonlocal position
        name = tokens[position]
        if name not in types:
            raise DataError(f"{where}: unknown type {name!r} (declare it in types.tsv)")
        position += 1
        args = []
        if position < len(tokens) and tokens[position] == "<":
            position += 1
            args.append(parse())
            while tokens[position] == ",":
                position += 1
                args.append(parse())
            if tokens[position] != ">":
                raise DataError(f"{where}: '>' expected in {text!r}")
            position += 1
        return TypeExpr(name, args)

    expr = parse()
    if position != len(tokens):
        raise DataError(f"{where}: trailing text in the type {text!r}")
    return expr
