"""The styles' share of the element glue, used by ../gen_elements.py.

For each settable field whose value type is built this gives the setter
(`HeadingElem::set_outlined`, `TableCell::set_internal_11`) that pushes a
property for it onto a style list, and, once the field's default is declared
in defaults.tsv, the three style accessors of its table entry
(`get_with_styles`, `get_from_styles`, `materialize`), which read the default
through the row.
"""
import pathlib
import re

from declarations import read_table

HERE = pathlib.Path(__file__).resolve().parent
STYLES_HEADER = "selvo/library/foundations/styles.hpp"


class DefaultsError(Exception):
    pass


def read_defaults():
    """(module, element type, field) -> the default's C++ expression."""
    defaults = {}
    for where, cells in read_table(HERE / "defaults.tsv", 5):
        key = tuple(cells[:3])
        if key in defaults:
            raise DefaultsError(f"{where}: {'.'.join(key)} declared twice")
        defaults[key] = cells[3]
    return defaults


_DEFAULTS = None


def defaults():
    global _DEFAULTS
    if _DEFAULTS is None:
        _DEFAULTS = read_defaults()
    return _DEFAULTS


def default_of(element, field):
    return defaults().get((element.module, element.type_name, field.name))


def check_defaults(modules, types):
    """Every row names a built settable or parameter-only field."""
    known = set()
    for _, elements in modules:
        for element in elements:
            for field in element.fields:
                if (field.flags["settable"] or field.param) and not field.type.waiting(types):
                    known.add((element.module, element.type_name, field.name))
    for key in defaults():
        if key not in known:
            raise DefaultsError(f"defaults.tsv: {'.'.join(key)} is no built settable or "
                                "parameter-only field")


DEFAULTS_HEADER = "selvo/library/foundations/field_defaults.hpp"
# A default may name the element kinds of other modules (`layout::RepeatElem`).
OTHER_MODULE = re.compile(r"\b([a-z]+)::[A-Z]\w*")
# The same, with the kind's type name.
OTHER_MODULE_KIND = re.compile(r"\b([a-z]+)::([A-Z]\w*)")


def default_headers(module, elements, module_names):
    """The headers a module's default functions need beyond its own."""
    headers = {DEFAULTS_HEADER}
    for element in elements:
        for field in element.fields:
            expression = default_of(element, field)
            for name in OTHER_MODULE.findall(expression or ""):
                if name in module_names and name != module:
                    headers.add(f"selvo/library/elements/{name}.hpp")
    return sorted(headers)


def default_function(element, field):
    return f"default_{element.type_name}_{field.member}"


def default_lines(element, types):
    """The default functions of the element's fields (source file): each
    builds its value once and hands out a pointer to it, which the field's
    row reads as the field's value type."""
    out = []
    for field in element.fields:
        expression = default_of(element, field)
        if expression is None or field.type.waiting(types):
            continue
        cpp = field.type.cpp(types)
        out.append(f"const void* {default_function(element, field)}() {{")
        out.append(f"  static const {cpp} kValue = {cpp}{expression};")
        out.append("  return &kValue;")
        out.append("}")
    return out


def default_slot(element, field, types):
    """The field's `default_ref`, for the fields whose default is declared."""
    if field.type.waiting(types) or default_of(element, field) is None:
        return "nullptr"
    return f"&{default_function(element, field)}"


def setter_name(name):
    return "set_" + name.replace("-", "_")


def settable_rows(element, types):
    """(field id, name, value type) of the settable fields whose type is built,
    the settable internal fields after the declared ones."""
    settable = [(i, f.name, f.type) for i, f in enumerate(element.fields)
                if f.flags["settable"]]
    first_internal = len(element.fields)
    settable += [(first_internal + i, f"internal-{first_internal + i}", f.type)
                 for i, f in enumerate(element.internals) if f.settable]
    return [(index, name, type_expr) for index, name, type_expr in settable
            if not type_expr.waiting(types)]


def setter_lines(element, types):
    """The declarations of the setters of the element's settable fields (the
    element's struct). Their bodies are in the module's source, so that a
    file reading the records does not instantiate a block per field type."""
    return [f"  static void {setter_name(name)}(Styles& styles, {type_expr.cpp(types)} value);"
            for _, name, type_expr in settable_rows(element, types)]


def setter_definitions(element, types, block_name):
    """The setters' bodies (source file); `block_name` names the function
    that makes the block of a value type."""
    out = []
    for index, name, type_expr in settable_rows(element, types):
        cpp = type_expr.cpp(types)
        out.append(f"void {element.type_name}::{setter_name(name)}(Styles& styles, {cpp} value) {{")
        out.append(f"  styles.set(Property(elem(), {index}, {block_name(cpp, type_expr)}(std::move(value))));")
        out.append("}")
    return out
