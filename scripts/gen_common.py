"""What the generators of the Pilvar libraries share: writing an output only
when its text changes, and the published enumeration that a class reads
inside its body.

A generator under `<folder>/tools/` imports it with
`sys.path.insert(0, str(<repository root> / "scripts"))`.
"""


def write(path, lines):
    """Writes the lines to `path`, leaving an unchanged file untouched so
    that the build does not see it as new."""
    text = "\n".join(lines) + "\n"
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


def published_enum(stamp, owner, word, enum, count, members):
    """The lines of an enumeration read inside the body of `owner`: the
    enumerators in their published order, their count as `count`, then one
    declaration per member. `members` holds (enumerator, doc lines,
    declaration) triples; `word` names one enumerator in the comment."""
    out = [stamp, f"// Read inside the class body of {owner}.", "",
           f"// The order is published: {word} number is its position here.",
           f"enum class {enum} : std::uint8_t {{"]
    out += [f"  {name}," for name, _, _ in members]
    out += ["};", f"static constexpr std::size_t {count} = {len(members)};", ""]
    for _, docs, declaration in members:
        out += [f"// {doc}" for doc in docs]
        out.append(declaration)
    return out
