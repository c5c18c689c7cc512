"""The set rules of the element kinds, used by ../gen_elements.py.

A set rule (the `set` slot of an element's record) starts from an empty
style list and, for each settable field of the table in table order whose
argument is given, casts it and pushes it with the field's setter; the
argument is taken as the constructor takes it (positional settable fields by
`find`, the others by `named`, through the instance casts.tsv names for the
field or else the cast of the field's type). Then it pushes the internal
fields that the kind declares with `pushes <value>`, unconditionally. A cast
error ends the rule with that error and drops the list. Arguments the rule
does not take stay in the list for the caller's `Args::finish`, which
reports the first one; so naming a field that is not settable is the
"unexpected argument" error.

A named settable field whose type (or cast) is not built yet cannot be
set: the rule fails when its argument is given, naming the field, and works
for the other fields. A kind without settable fields shares one rule that
returns an empty list and leaves the arguments alone. A kind that declares
`set own` writes its rule itself (a static `set` of its struct). A kind
whose rule takes a parameter-only field (a shorthand such as the `x` of
`pad`) needs its own rule, and so does one whose positional settable field
waits for its type: both keep a placeholder that fails with a message
naming the element.
"""
import gen_casts_part

SET_KINDS = ("generated", "own")


def settable_fields(element):
    return [f for f in element.fields if f.flags["settable"]]


def pushed_internals(element):
    """(field id, internal) for the internal fields a set rule pushes."""
    first = len(element.fields)
    return [(first + i, internal) for i, internal in enumerate(element.internals)
            if internal.pushes is not None]


def rule_kind(element, users, types):
    """How the kind's set rule comes about: "own", "empty", "generated" or
    "later" (the placeholder)."""
    if element.set_rule == "own":
        return "own"
    if not settable_fields(element) and not pushed_internals(element):
        return "empty"
    if any(field.param for field in element.fields):
        return "later"
    if any(waits(element, field, users, types) and field.flags["positional"]
           for field in settable_fields(element)):
        return "later"
    if any(internal.type.waiting(types) for _, internal in pushed_internals(element)):
        return "later"
    return "generated"


waits = gen_casts_part.waits


def set_function(element, users, types, setter_name):
    t = element.type_name
    fields = settable_fields(element)
    engine = gen_casts_part.engine_param(element, fields, users, types)
    out = [f"DiagResult<Styles> set_{gen_casts_part.gen_ident(t)}({engine}, "
           f"Args&{' args' if fields else ''}) {{", "  Styles styles;"]
    for field in fields:
        local = f"{field.member}_arg"
        if waits(element, field, users, types):
            name = gen_casts_part.gen_string(field.name)
            out.append(f"  SELVO_CHECK(refuse_waiting_field({t}::kVtable, args, {name}));")
            continue
        instance = users.get(f"{t}::{field.name}")
        out.append(f"  SELVO_TRY(auto {local}, {gen_casts_part.take_field(element, field, users, types)});")
        value = f"std::move(*{local})"
        if instance is not None and instance.spanned() and not field.loads:
            value += ".v"
        out.append(f"  if ({local}) {t}::{setter_name(field.name)}(styles, {value});")
    for index, internal in pushed_internals(element):
        cpp = internal.type.cpp(types)
        out.append(f"  {t}::set_internal_{index}(styles, {cpp}{internal.pushes});")
    out += ["  return styles;", "}", ""]
    return out


def set_functions(elements, users, types, setter_name):
    """The generated set rules of a module's kinds, for its source file."""
    out = []
    for element in elements:
        if rule_kind(element, users, types) == "generated":
            out += set_function(element, users, types, setter_name)
    return out


def set_slot(element, users, types):
    t = element.type_name
    return {"own": f"&{t}::set", "empty": "&empty_set", "later": f"&unbuilt_set<{t}>",
            "generated": f"&set_{gen_casts_part.gen_ident(t)}"}[rule_kind(element, users, types)]


def own_set_line(element, types):
    """The declaration of a kind's own set rule in its struct, if it has one,
    and, when the kind keeps settable fields only in the styles, the record
    its rule fills for them (`push_given_fields` pushes it)."""
    if element.set_rule != "own":
        return []
    out = ["  static DiagResult<Styles> set(Engine& engine, Args& args);"]
    style_only = [f for f in element.fields if f.style_only and not f.type.waiting(types)]
    if style_only:
        out += ["  // What a set rule gives the fields only the styles keep, in field order.",
                "  struct Settings {"]
        out += [f"    Settable<{f.type.cpp(types)}> {f.member};" for f in style_only]
        tied = ", ".join(f"self.{f.member}" for f in style_only)
        # Through a record of a dependent type, like the kind's own `stored()`:
        # only the set rule's source instantiates the tuple.
        out += ["    template <class Self = Settings>",
                f"    auto stored() const {{ const Self& self = *this; return std::tie({tied}); }}",
                "  };"]
    return out
