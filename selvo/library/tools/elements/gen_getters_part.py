"""The style getters, used by ../gen_elements.py.

getters.tsv names, per getter of the styles (`get_text_size`,
`get_page_margin`), the settable field it reads. Each row is checked against
the declarations; once the field's type is built and its default declared
(defaults.tsv), the getter is written:

  - include/selvo/library/style/getters_<module>.hpp declares it, including
    only the headers of its own module's getters' types; style/getters.hpp
    includes them all;
  - the source of the field's kind (src/elements/) defines it beside the
    field's default, as the lookup of the field's own table row, so that the getter and the
    field's accessors can never disagree;
  - tests/elements/getters.inc lists it, and every getter that still waits
    with what it waits for;
  - tests/elements/getters_<module>[_<n>].cpp make its row of the table the
    tests run, a few getters a file and each file including only the records
    of its own kinds, so that no file instantiates the typed reads of every
    field type at once.
"""
import pathlib

import gen_styles_part as styles_part
from declarations import read_table

HERE = pathlib.Path(__file__).resolve().parent
LIBRARY = HERE.parent.parent
HEADER = "selvo/library/style/getters.hpp"
RULES = ("plain", "fold")
# The most rows one test source makes: each row instantiates the reads,
# samples and blocks of its type.
CASES_PER_SOURCE = 24


class GettersError(Exception):
    pass


class Getter:
    def __init__(self, name, module, element, field, index, rule):
        self.name, self.module, self.rule = name, module, rule
        self.element, self.field, self.index = element, field, index

    def waits_for(self, types):
        """What the getter waits for, or None when it can be written."""
        waiting = self.field.type.waiting(types)
        if waiting:
            return waiting
        if styles_part.default_of(self.element, self.field) is None:
            return "default"
        return None

    def cpp_type(self, types):
        return self.field.type.cpp(types)

    def row(self):
        """The field's table row, named from outside the module's namespace."""
        return f"{self.module}::{self.element.type_name}::kVtable.fields[{self.index}]"


def read_getters(modules):
    """The rows of getters.tsv, checked against the declarations."""
    elements = {(e.module, e.type_name): e for _, es in modules for e in es}
    getters = []
    seen = set()
    for where, cells in read_table(HERE / "getters.tsv", 6):
        name, module, type_name, field_name, index_text, rule = cells
        if name in seen:
            raise GettersError(f"{where}: {name} declared twice")
        seen.add(name)
        element = elements.get((module, type_name))
        if element is None:
            raise GettersError(f"{where}: no element {module}.{type_name}")
        names = [f.name for f in element.fields]
        if field_name not in names:
            raise GettersError(f"{where}: {type_name} has no field {field_name}")
        index = names.index(field_name)
        if str(index) != index_text:
            raise GettersError(f"{where}: {type_name}.{field_name} is field {index}, not {index_text}")
        field = element.fields[index]
        if not field.flags["settable"]:
            raise GettersError(f"{where}: {type_name}.{field_name} is not settable")
        if rule not in RULES:
            raise GettersError(f"{where}: rule must be one of {', '.join(RULES)}")
        getters.append(Getter(name, module, element, field, index, rule))
    return getters


def check_folds(getters, types):
    """A built field folds exactly when its getter does; a waiting one is
    checked when its type is built, since its declaration may still change."""
    for getter in getters:
        if getter.field.type.waiting(types):
            continue
        if getter.field.fold != (getter.rule == "fold"):
            word = "declares" if getter.field.fold else "lacks"
            raise GettersError(f"{getter.name}: the rule is {getter.rule} but "
                               f"{getter.element.type_name}.{getter.field.name} {word} 'fold'")


def module_header_name(module):
    return f"selvo/library/style/getters_{module}.hpp"


def built_modules(getters, types):
    """The modules with written getters, in the order of the table, each
    with its written getters."""
    modules = {}
    for getter in getters:
        if getter.waits_for(types) is None:
            modules.setdefault(getter.module, []).append(getter)
    return list(modules.items())


def module_header(module, built, types, stamp):
    headers = set()
    for getter in built:
        for row in getter.field.type.rows(types):
            if row.header != "-":
                headers.add(row.header)
    out = [stamp,
           f"// The style getters of the {module} kinds: the value of one settable field",
           "// under the styles in force (the newest set rule's, or all of them folded),",
           "// else its default.",
           "#pragma once", ""]
    system = sorted(h for h in headers if h.startswith("<"))
    if system:
        out += [f"#include {h}" for h in system] + [""]
    local = {h for h in headers if not h.startswith("<")} | {styles_part.STYLES_HEADER}
    out += [f'#include "{h}"' for h in sorted(local)]
    out += ["", "namespace selvo::library {", ""]
    for getter in built:
        out.append(f"{getter.cpp_type(types)} {getter.name}(const StyleChain& chain);")
    out += ["", "}  // namespace selvo::library"]
    return out


def header(modules, stamp):
    out = [stamp,
           "// The style getters of every kind; a file that reads the fields of a few",
           "// modules includes their own headers (style/getters_<module>.hpp).",
           "#pragma once", ""]
    out += [f'#include "{module_header_name(module)}"' for module, _ in modules]
    return out


def definitions(module, elements, getters, types):
    """The getters of the given kinds of the module, for the end of the
    source file that holds those kinds."""
    mine = [g for g in getters if g.module == module and g.element in elements
            and g.waits_for(types) is None]
    if not mine:
        return []
    out = ["namespace selvo::library {", ""]
    for getter in mine:
        out.append(f"{getter.cpp_type(types)} {getter.name}(const StyleChain& chain) {{")
        out.append(f"  return style_value<{getter.cpp_type(types)}>(chain, {getter.row()});")
        out.append("}")
    out += ["", "}  // namespace selvo::library", ""]
    return out


def test_table(getters, types, stamp):
    out = [stamp,
           "// SELVO_GETTER(getter, element, field index) per written getter;",
           "// SELVO_WAITING_GETTER(getter, what it waits for) per other one;",
           "// SELVO_GETTER_CASES(name) per function that adds the rows of written",
           "// getters to the table the tests run (getters_<module>[_<n>].cpp).", ""]
    for getter in getters:
        waits = getter.waits_for(types)
        if waits is None:
            out.append(f"SELVO_GETTER({getter.name}, {getter.module}::{getter.element.type_name}, "
                       f"{getter.index})")
        else:
            out.append(f'SELVO_WAITING_GETTER({getter.name}, "{waits}")')
    out.append("")
    for name, _, _ in case_sources(built_modules(getters, types)):
        out.append(f"SELVO_GETTER_CASES({name})")
    return out


def case_sources(modules):
    """Per test source its name and the module and getters whose rows it
    makes: a module's getters in shares of at most CASES_PER_SOURCE."""
    sources = []
    for module, built in modules:
        count = -(-len(built) // CASES_PER_SOURCE)
        size = -(-len(built) // count)
        for number in range(count):
            name = f"getters_{module}" if count == 1 else f"getters_{module}_{number + 1}"
            sources.append((name, module, built[number * size:(number + 1) * size]))
    return sources


def case_source(name, module, built, stamp, kind_header_name):
    kinds = sorted({kind_header_name(g.element) for g in built})
    out = [stamp,
           f"// The rows of the getters test for some getters of the {module} kinds.", "",
           '#include "getters_cases.hpp"', ""]
    out += [f'#include "{h}"' for h in kinds + [module_header_name(module)]]
    out += ["", "namespace selvo::library::getters_test {", "",
            f"void {name}(std::vector<GetterCase>& cases) {{"]
    for getter in built:
        out.append(f'  cases.push_back(make_case<&{getter.name}>("{getter.name}", '
                   f"{getter.module}::{getter.element.type_name}::elem(), {getter.index}));")
    out += ["}", "", "}  // namespace selvo::library::getters_test"]
    return out


def write_all(modules, types, stamp, write, kind_header_name):
    """Checks the table and writes the headers, the test table and the test
    sources (`kind_header_name` names a kind's record header); returns the
    getters for the module sources."""
    getters = read_getters(modules)
    check_folds(getters, types)
    built = built_modules(getters, types)
    for module, mine in built:
        write(LIBRARY / "include" / module_header_name(module), module_header(module, mine, types, stamp))
    write(LIBRARY / "include" / HEADER, header(built, stamp))
    tests = LIBRARY / "tests/elements"
    write(tests / "getters.inc", test_table(getters, types, stamp))
    written = {tests / "getters.inc"}
    for name, module, mine in case_sources(built):
        write(tests / f"{name}.cpp", case_source(name, module, mine, stamp, kind_header_name))
        written.add(tests / f"{name}.cpp")
    for path in tests.glob("getters_*.cpp"):
        if path not in written and path.read_text(encoding="utf-8").startswith(stamp):
            path.unlink()
    stale = LIBRARY / "include/selvo/library/style"
    headers = {LIBRARY / "include" / module_header_name(m) for m, _ in built}
    for path in stale.glob("getters_*.hpp"):
        if path not in headers and path.read_text(encoding="utf-8").startswith(stamp):
            path.unlink()
    return getters
